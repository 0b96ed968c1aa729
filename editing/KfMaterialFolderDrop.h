#pragma once

#include <map>
#include <string>

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

// Cue sheets, cue folders, cues, tracks and regions made from waveforms, MIDI
// files and material folders dropped on the cue side of a project.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// Name before renaming -> the unique name it must get.
using DropRenameMap = std::map<std::string, std::string>;

// Folder-creation choices.
constexpr int kFolderChoiceNotApplicable = -1;
constexpr int kFolderChoiceCancelled = 0;
constexpr int kFolderChoiceWhole = 1;
constexpr int kFolderChoicePerMaterial = 2;

// Whether a material folder becomes one object or one object per material;
// asked through the core manager's prompt when the target offers both.
int ChooseMaterialFolderCreation(KfCoreManager* coreManager, Selka::Selka2Object* source,
                                 Selka::Selka2Object* target);

// The replacement for the name, else the empty name (the creator then
// takes its default).
std::string LookUpRenamedName(const DropRenameMap& renameMap, const std::string& name);

// True for a waveform, MIDI file or material folder.
bool IsDroppedMaterial(const Selka::Selka2Object* source);

// The object made for a dropped material (null when nothing was made; the
// reason is logged at level 4).
Selka::Selka2Object* DropMaterial(KfCoreManager* coreManager, Selka::Selka2Object* source,
                                  Selka::Selka2Object* target, int folderChoice, const DropRenameMap& renameMap,
                                  Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
