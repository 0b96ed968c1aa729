#include "framework/reflection/ObjectFactory.h"

#include <map>
#include <mutex>

#include "framework/reflection/ClassTypeInfo.h"

namespace Qivx::Selka {

namespace {

struct CreatorTable {
    std::map<std::string, ObjectCreator, std::less<>> creators;
    // The last successful creation by std::string; the build's tasks may
    // create objects at the same time, hence the lock.
    std::mutex cacheMutex;
    std::string cachedName;
    ObjectCreator cachedCreator = nullptr;
};

// Never destroyed, like the class registry.
CreatorTable& Creators()
{
    static CreatorTable* const table = new CreatorTable;
    return *table;
}

ObjectCreator FindCreator(std::string_view typeName)
{
    const CreatorTable& table = Creators();
    auto it = table.creators.find(typeName);
    return it == table.creators.end() ? nullptr : it->second;
}

} // namespace

void RegisterObjectCreator(const char* typeName, ObjectCreator creator)
{
    // What was worked out without the creator no longer holds.
    if (typeName && Creators().creators.emplace(typeName, creator).second)
        NoteRegistryChange();
}

Selka2Object* CreateObjectByTypeName(const char* typeName)
{
    if (!typeName)
        return nullptr;
    ObjectCreator creator = FindCreator(typeName);
    return creator ? creator() : nullptr;
}

Selka2Object* CreateObjectByTypeName(const std::string& typeName)
{
    CreatorTable& table = Creators();
    ObjectCreator creator = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.cacheMutex);
        if (table.cachedCreator && typeName == table.cachedName)
            creator = table.cachedCreator;
    }
    if (!creator) {
        creator = FindCreator(typeName);
        if (!creator)
            return nullptr;
        std::lock_guard<std::mutex> lock(table.cacheMutex);
        table.cachedName = typeName;
        table.cachedCreator = creator;
    }
    return creator();
}

ObjectCreator FindObjectCreator(std::string_view typeName)
{
    return FindCreator(typeName);
}

bool IsObjectCreatable(const char* typeName)
{
    return typeName && FindCreator(typeName) != nullptr;
}

void ClearObjectCreators()
{
    CreatorTable& table = Creators();
    table.creators.clear();
    // A creator cached before the clear must not outlive its registration.
    std::lock_guard<std::mutex> lock(table.cacheMutex);
    table.cachedName.clear();
    table.cachedCreator = nullptr;
}

} // namespace Qivx::Selka
