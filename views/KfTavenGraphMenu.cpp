#include "views/KfTavenGraphMenu.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditRanges.h"
#include "editing/KfTavenCreation.h"
#include "editing/KfTavenQueries.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfDspSettingsUtility.h"
#include "project/KfModelIncludes.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "views/KfColorQt.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

// Graph types that a TAVEN in the menu's usage may hold.
constexpr int kMenuUsage = 1;

template <class T>
bool Contains(const std::vector<T>& list, const T& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<unsigned int> OfferedGraphTypes()
{
    bool found = false;
    const ClassTypeInfo& graphClass = GetClassTypeInfo(TypeInfoOf<KfOoTavenGraph>(), found);
    if (!found)
        return {};
    const EnumTypeInfo* enumInfo = GetFieldEnumTypeInfo(graphClass, "ControlDestinationType");
    return enumInfo ? GetOfferedEnumValues(*enumInfo, graphClass, "ControlDestinationType", nullptr)
                    : std::vector<unsigned int>();
}

} // namespace

TavenGraphMenu BuildTavenGraphMenu(const KfOoTaven* taven, QMenu* parentMenu, const Selka::Selka2Object* settingsRoot)
{
    std::vector<int> usedTypes;
    for (int type : CollectTavenGraphTypes(taven))
        if (!Contains(usedTypes, type))
            usedTypes.push_back(type);
    std::vector<std::string> usedBusNames;
    for (int type : usedTypes) {
        if (!IsTavenBusSendGraphType(type))
            continue;
        std::string name = taven->GetBusMapBusName(type - 21);
        if (!name.empty())
            usedBusNames.push_back(std::move(name));
    }

    TavenGraphMenu result;
    result.menu = parentMenu ? parentMenu->addMenu(QString()) : new QMenu();

    std::vector<std::string> busNames = KfDspSettingsUtility::GetDspItemNames(settingsRoot, false);
    busNames.erase(std::remove_if(busNames.begin(), busNames.end(),
                                  [&](const std::string& name) { return Contains(usedBusNames, name); }),
                   busNames.end());

    for (unsigned int offered : OfferedGraphTypes()) {
        const int type = static_cast<int>(offered);
        const KfAttributes::KfTavenGraphTypeAttribute* attribute = GetTavenGraphTypeInfo(type);
        if (Contains(usedTypes, type) || !attribute || !attribute->IsUsableFor(kMenuUsage))
            continue;

        QMenu* place = result.menu;
        const QString group = QString::fromStdString(attribute->GraphGroup);
        if (!group.isEmpty()) {
            QMenu* groupMenu = nullptr;
            for (QAction* entry : result.menu->actions())
                if (entry->menu() && entry->menu()->title() == group)
                    groupMenu = entry->menu();
            place = groupMenu ? groupMenu : result.menu->addMenu(group);
        }

        const QIcon icon = KfView::MakeColorIcon(Graphics::QivColor::ToQColor(attribute->GraphColour));
        if (!IsTavenBusSendGraphType(type)) {
            QAction* action = place->addAction(icon, GetTavenGraphTypeText(type, *attribute, nullptr, settingsRoot));
            action->setData(type);
            result.actions.append(action);
            continue;
        }
        QMenu* sends = place->addMenu(icon, GetTavenGraphTypeText(type, *attribute, nullptr, nullptr));
        for (const std::string& busName : busNames) {
            QAction* action = sends->addAction(QString::fromStdString(busName));
            action->setData(type);
            result.actions.append(action);
        }
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
