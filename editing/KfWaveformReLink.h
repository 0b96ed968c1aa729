#pragma once

#include <string>
#include <vector>

#include "framework/components/UpdateObjectData.h"

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoMaterialInfoFile;
class KfOoWaveform;

namespace Utils {

// A log line kept until the changes it describes have been applied.
struct MaterialMessage {
    int level = 0;
    std::string text;
};

// Points `object` (a waveform region or a key group) at `material` and lets
// the new material take over the settings of the one it replaces. Appends
// the field changes and the messages describing them; `keyText` names the
// material in the link message.
void MakeMaterialLinkChanges(Selka::Selka2Object* object, KfOoWaveform* material, const std::string& keyText,
                             std::vector<Core::UpdateObjectData>& changes, std::vector<MaterialMessage>& messages);

// The part of the material's object path below the material root ("" when
// it lies elsewhere): materials of two material informations are the same
// material when these are equal.
std::string MaterialKey(Selka::Selka2Object* material);

// Applies the changes as one undo step named `groupName`, then logs the
// messages, so that the log describes what stands.
void ApplyMaterialLinkChanges(KfCoreManager* coreManager, const char* groupName,
                              const std::vector<Core::UpdateObjectData>& changes,
                              const std::vector<MaterialMessage>& messages, Core::ComponentBase* sender);

// Relinks the waveform regions among `objects` to the materials at the same
// place below the destination's material root, as one undo step.
bool ReLinkWaveformLink(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                        std::vector<Selka::Selka2Object*> objects, KfCoreManager* coreManager,
                        Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
