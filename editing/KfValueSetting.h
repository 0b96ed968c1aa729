#pragma once

#include <string>

#include <QVariant>

namespace Qivx::Core {
class ComponentBase;
class ComponentManager;
class UpdateObjectData;
} // namespace Qivx::Core

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBlock;
class KfOoWaveformSubFolder;

// One change in an undo group named after its field; what setting returned.
bool SetFieldValueInGroup(Core::ComponentManager& manager, const Core::UpdateObjectData& change,
                          Core::ComponentBase* sender);

namespace Utils {

// Applies one checked property edit, with the changes that keep dependent
// data consistent, as one undo step. True only when the field was set.
bool SetValueInternal(Selka::Selka2Object* object, const QVariant& value, const std::string& fieldKey,
                      KfCoreManager* coreManager, Core::ComponentBase* sender, bool checkIds);

// A block's new length shifts the items behind it.
bool SetBlockEndPosition(KfOoBlock* block, const QVariant& value, const std::string& fieldKey,
                         KfCoreManager* coreManager, Core::ComponentBase* sender);
// Locking a folder pins the encoding values it inherits.
bool SetLockEditMaterial(KfOoWaveformSubFolder* folder, const QVariant& value, const std::string& fieldKey,
                         KfCoreManager* coreManager, Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
