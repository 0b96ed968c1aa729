#include "framework/objects/Selka2ObjectPointer.h"

#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "framework/reflection/ClassTypeInfo.h"

namespace Qivx::Selka {

namespace {

struct CastTable {
    std::mutex mutex;
    std::unordered_map<std::type_index, ObjectPointerCasts> casts;
};

CastTable& Table()
{
    static CastTable table;
    return table;
}

const ObjectPointerCasts* FindCasts(const std::type_info& type)
{
    CastTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.casts.find(type);
    return it == table.casts.end() ? nullptr : &it->second;
}

} // namespace

const ObjectPointerCasts* FindObjectPointerCasts(const std::type_info& pointee)
{
    return FindCasts(pointee);
}

void RegisterObjectPointerCasts(const std::type_info& pointee, ObjectPointerCasts casts)
{
    CastTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.casts.emplace(pointee, casts).second)
        NoteRegistryChange();
}

Selka2Object* AsSelka2Object(const std::type_info& type, const void* object)
{
    if (!object)
        return nullptr;
    if (type == typeid(Selka2Object))
        return static_cast<Selka2Object*>(const_cast<void*>(object));
    const ObjectPointerCasts* casts = FindCasts(type);
    return casts ? casts->toObject(object) : nullptr;
}

void* FromSelka2Object(const std::type_info& type, Selka2Object* object)
{
    if (!object)
        return nullptr;
    if (type == typeid(Selka2Object))
        return object;
    const ObjectPointerCasts* casts = FindCasts(type);
    return casts ? casts->fromObject(object) : nullptr;
}

} // namespace Qivx::Selka
