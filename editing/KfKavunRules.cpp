#include "editing/KfKavunRules.h"

#include <algorithm>

#include "editing/KfEditingUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfOoTaven.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

using Selka::Selka2Object;

constexpr int kErrorLevel = 4;

KfOoCategory* ResolveCategory(Selka2Object* setting, const QVariant& value)
{
    std::string path = value.toString().toStdString();
    if (path.empty())
        return nullptr;
    // Every start the stored paths allow (the grandparent's top, the parent,
    // the setting itself) is the top of the setting's tree.
    Selka2Object* top = KfSearchObjectUtility::GetTopAncestor(setting);
    return dynamic_cast<KfOoCategory*>(Selka::FindObjectByPath(top, path.substr(1)));
}

} // namespace

bool KavunReaches(const std::vector<KfOoKavun*>& settings, const KfOoCategory* target, const KfOoCategory* from)
{
    std::vector<const KfOoKavun*> followed;
    std::vector<const KfOoCategory*> pending{from};
    while (!pending.empty()) {
        const KfOoCategory* category = pending.back();
        pending.pop_back();
        for (const KfOoKavun* setting : settings) {
            if (setting->GetSourceCategory() != category ||
                std::find(followed.begin(), followed.end(), setting) != followed.end())
                continue;
            if (setting->GetDestCategory() == target)
                return true;
            followed.push_back(setting);
            pending.push_back(setting->GetDestCategory());
        }
    }
    return false;
}

bool CheckKavunCategories(Selka2Object* object, const std::string& fieldKey, const QVariant& value,
                          KfCoreManager* coreManager)
{
    auto* setting = dynamic_cast<KfOoKavun*>(object);
    if (!setting || (fieldKey != "SourceCategory" && fieldKey != "DestCategory"))
        return true;
    KfOoCategory* category = ResolveCategory(object, value);
    KfOoCategory* source = fieldKey == "SourceCategory" ? category : setting->GetSourceCategory();
    KfOoCategory* dest = fieldKey == "DestCategory" ? category : setting->GetDestCategory();
    if (!source || !dest)
        return true;
    if (source == dest) {
        SendLog(coreManager, kErrorLevel,
                "Cannot set the same category for \"Trigger Category\" and \"Changing Category\"");
        return false;
    }

    std::vector<KfOoKavun*> others;
    if (Selka2Object* parent = object->GetParent()) {
        others = FindChildObjects<KfOoKavun>(parent, true);
        std::erase_if(others, [setting](const KfOoKavun* other) {
            return other == setting || !other->GetSourceCategory() || !other->GetDestCategory();
        });
    }
    for (const KfOoKavun* other : others) {
        if (other->GetSourceCategory() == source && other->GetDestCategory() == dest) {
            SendLog(coreManager, kErrorLevel, "KAVUN of the same category combination already exists.");
            return false;
        }
    }
    for (const KfOoKavun* other : others) {
        if (other->GetSourceCategory() != dest)
            continue;
        if (other->GetDestCategory() == source || KavunReaches(others, source, other->GetDestCategory())) {
            SendLog(coreManager, kErrorLevel, "Can not set category. KAVUN circulates.");
            return false;
        }
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
