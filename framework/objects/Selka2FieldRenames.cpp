#include "framework/objects/Selka2FieldRenames.h"

#include "framework/reflection/ClassTypeInfo.h"

namespace Qivx::Selka {

const Reflection::Field& FindFieldWithRenames(const ClassTypeInfo& classRecord, const TypeInfo& objectType,
                                              const std::string& key, const Selka2FieldRenames& renames,
                                              bool& found)
{
    const Reflection::Field& field = classRecord.FindField(key, found);
    if (found || renames.empty())
        return field;
    auto entry = renames.find(objectType);
    if (entry == renames.end())
        return field;
    auto rename = entry->second.find(key);
    if (rename == entry->second.end())
        return field;
    return classRecord.FindField(rename->second, found);
}

} // namespace Qivx::Selka
