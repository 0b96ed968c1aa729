#pragma once

#include <string>

#include <QJsonObject>

#include "script/KfApiJson.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

// The object whose id the argument names; null for an empty or unknown id.
inline KfCore::KfOoBase* ResolveArgument(KfApiObjectTable& table, const QJsonObject& arguments, const char* key)
{
    const std::string id = GetJsonString(arguments, key);
    return id.empty() ? nullptr : table.FindObject(id);
}

// The first key's text, or the second's when the first reads empty.
inline std::string FirstArgument(const QJsonObject& arguments, const char* key, const char* otherKey)
{
    std::string text = GetJsonString(arguments, key);
    return text.empty() ? GetJsonString(arguments, otherKey) : text;
}

// The object that the first key names, or the second when the first reads
// empty.
inline KfCore::KfOoBase* ResolveFirstArgument(KfApiObjectTable& table, const QJsonObject& arguments, const char* key,
                                              const char* otherKey)
{
    return ResolveArgument(table, arguments, GetJsonString(arguments, key).empty() ? otherKey : key);
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
