#include "build/convert/BuildObjectRegistry.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

using KfTomObjects::KfTomBase;
using KfTomObjects::KfTomConfig;
using KfTomObjects::KfTomCueSheet;

namespace {

using ObjectList = std::vector<KfTomBase*>;
using RootTable = std::unordered_map<const void*, ObjectList>;

struct Tables {
    std::mutex mutex;
    RootTable cueSheets;
    RootTable configs;
};

Tables& GetTables()
{
    static Tables tables;
    return tables;
}

void Register(RootTable& table, const void* root, KfTomBase* object)
{
    Tables& tables = GetTables();
    std::lock_guard lock(tables.mutex);
    table[root].push_back(object);
}

void Release(RootTable& table, const void* root)
{
    ObjectList objects;
    {
        Tables& tables = GetTables();
        std::lock_guard lock(tables.mutex);
        auto entry = table.find(root);
        if (entry == table.end()) {
            return;
        }
        objects = std::move(entry->second);
        table.erase(entry);
    }
    // An object listed more than once, adjacent or not, is freed once. A
    // sorted list finds the repeats without a set as large as the sheet.
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    for (KfTomBase* object : objects) {
        delete object;
    }
}

} // namespace

void BuildObjectRegistry::Register(const KfTomCueSheet& root, KfTomBase* object)
{
    ConfigItem::Register(GetTables().cueSheets, &root, object);
}

void BuildObjectRegistry::Register(const KfTomConfig& root, KfTomBase* object)
{
    ConfigItem::Register(GetTables().configs, &root, object);
}

void BuildObjectRegistry::ReleaseCueSheetObjects(const KfTomCueSheet* root)
{
    Release(GetTables().cueSheets, root);
}

void BuildObjectRegistry::ReleaseConfigObjects(const KfTomConfig* root) { Release(GetTables().configs, root); }

std::shared_ptr<KfTomCueSheet> NewTomCueSheetRoot()
{
    return std::shared_ptr<KfTomCueSheet>(new KfTomCueSheet, [](KfTomCueSheet* root) {
        BuildObjectRegistry::ReleaseCueSheetObjects(root);
        delete root;
    });
}

std::shared_ptr<KfTomConfig> NewTomConfigRoot()
{
    return std::shared_ptr<KfTomConfig>(new KfTomConfig, [](KfTomConfig* root) {
        BuildObjectRegistry::ReleaseConfigObjects(root);
        delete root;
    });
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
