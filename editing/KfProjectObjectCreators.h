#pragma once

#include <string>

#include "framework/reflection/TypeInfo.h"

class QObject;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBusMap;
class KfOoSoundProgramBank;
class KfOoTargetConfigBase;
class KfOoTargetPreviewSettingDefault;
class KfOoVoicePool;
class KfOoWorkUnit;

// The creators of project objects that are more than a node of the tree:
// files on disk, preview settings, class defaults.
namespace Utils {

// A work unit, on disk at once with its material information where it needs
// it, made current and its first cue sheet selected. Null for an empty name
// or one that a work unit of the project or a folder on disk already has.
KfOoWorkUnit* CreateObject_KfOoWorkUnit(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                        const std::string& name, bool individualMaterials, KfOoBusMap* busMap,
                                        Core::ComponentBase* sender);
// With the dialog the name and the preview setting are asked for, and the
// dialog's preview-setting map is linked to the new configuration; a
// rejected dialog gives null. One undo step.
KfOoTargetConfigBase* CreateObject_KfOoTargetConfig(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                    const TypeInfo& type, const std::string& name, bool withDialog,
                                                    QObject* dialogParent, Core::ComponentBase* sender);
// The class's default codec, stream type, voices and sampling rate.
KfOoVoicePool* CreateObject_KfOoVoicePool(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                          const std::string& name, int minChannels, int maxChannels,
                                          Core::ComponentBase* sender);
// A bank of `programs` sound programs with its folder and file beside the
// project. With the dialog the name and the number of programs are asked
// for, starting from `name`; a rejected dialog gives null.
KfOoSoundProgramBank* CreateObject_KfOoSoundProgramBank(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                        const std::string& name, int programs, bool withDialog,
                                                        QObject* dialogParent, Core::ComponentBase* sender);
// Linked without undo or events; null for a type that is no preview setting.
KfOoTargetPreviewSettingDefault* CreateObject_KfOoTargetPreviewSetting(Selka::Selka2Object* parent,
                                                                       const TypeInfo& type, const std::string& name);
// Takes the object out of its parent and deletes it with its subtree,
// without undo or events (the tool's own settings, which no undo holds).
void DeleteObjectTree(Selka::Selka2Object* object);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
