#include "views/KfTavenGraphMenu.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include "editing/KfEditRanges.h"
#include "editing/KfTavenCreation.h"
#include "editing/KfTavenQueries.h"
#include "model/KfDspSettingsUtility.h"
#include "project/KfModelIncludes.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "views/KfColorQt.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

template <class T>
bool Contains(const std::vector<T>& list, const T& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

TavenGraphMenu BuildTavenGraphMenu(const KfOoTaven* taven, QMenu* parentMenu, const Selka::Selka2Object* settingsRoot)
{
    std::vector<std::string> usedBusNames;
    for (int type : CollectTavenGraphTypes(taven)) {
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

    for (int type : OfferedTavenGraphTypes(taven)) {
        const KfAttributes::KfTavenGraphTypeAttribute* attribute = GetTavenGraphTypeInfo(type);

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
