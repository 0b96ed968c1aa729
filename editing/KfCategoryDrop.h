#pragma once

#include <vector>

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

// Giving dropped cues a category (within the per-cue maximum and one per
// category group) and giving objects a voice-limit group.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoCategory;
class KfOoVoiceLimitGroup;

namespace Utils {

// Most categories a cue may hold: the global settings' value, 16 when the
// project has no global folder.
int GetMaxCategoriesPerCue(Selka::Selka2Object* object);

// Before cues are dropped on a category: logs every problem at level 4; true
// to go on. A reached limit warns and cancels; a category of an already used
// group goes on only when switching is confirmed.
bool CheckCategoryDrop(const std::vector<Selka::Selka2Object*>& cues, KfOoCategory* category,
                       KfCoreManager* coreManager, Core::ComponentBase* sender);
// One undoable change; true when the cue's categories changed.
bool AddCategoryToCue(Selka::Selka2Object* cue, KfOoCategory* category, KfCoreManager* coreManager,
                      Core::ComponentBase* sender);
// Every waveform region in the object's subtree gets the group, in the undo
// group "Set Voice Limit Group".
void SetVoiceLimitGroup(KfCoreManager* coreManager, Selka::Selka2Object* object, KfOoVoiceLimitGroup* group,
                        Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
