#pragma once

#include <string>

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx {
class ClassTypeInfo;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

// Field names and values as scripts write them, and setting them.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// The field key of the class that a script's field name means; the name
// itself when no alias applies.
std::string GetFieldKeyFromApiFieldName(const std::string& name, const ClassTypeInfo& classRecord);

// Direction of ConvertApiValueName.
enum ApiValueDirection : int { StoredToScript = 0, ScriptToStored = 1 };
// The value text under the name the other side uses; unchanged where no
// renaming is known.
std::string ConvertApiValueName(const std::string& fieldKey, const std::string& value, int direction);

// Sets a field that is not a reference from its text, after the edit check,
// as one undo step; true when the value stands (also when it was already so).
bool SetValue(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, Selka::Selka2Object* target,
              const std::string& fieldKey, const std::string& value);
// Sets a reference field to `object` (none clears it).
bool SetValueSelka(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, Selka::Selka2Object* target,
                   const std::string& fieldKey, Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
