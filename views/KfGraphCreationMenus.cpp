#include "views/KfGraphCreationMenus.h"

#include <QAction>
#include <QMenu>

#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

// What the TAVEN dialog reads from a chosen action.
constexpr int kGraphActionData = 55;
constexpr int kMidiControlChanges = 128;
constexpr int kFirstParameterKey = 128;

QAction* AddGraphAction(GraphMenuSet& set, QMenu* menu, const QString& text, int key)
{
    QAction* action = menu->addAction(text);
    action->setData(kGraphActionData);
    set.actions[key] = action;
    return action;
}

} // namespace

GraphMenuSet CreateGraphMenus(const EffectPluginManager* pluginManager,
                              const KfOoCueSynthInstrumentPluginTrack* instrumentPluginTrack)
{
    GraphMenuSet set;
    auto* midiMenu = new QMenu(QStringLiteral("Create MIDI CC Graph"));
    for (int i = 0; i < kMidiControlChanges; ++i)
        AddGraphAction(set, midiMenu, QStringLiteral("CC%1").arg(i + 1), i);
    set.menus.append(midiMenu);

    auto* parameterMenu = new QMenu(QStringLiteral("Create Plugin Parameter Graph"));
    set.menus.append(parameterMenu);
    if (!pluginManager || !instrumentPluginTrack)
        return set;
    const auto instance = static_cast<std::uint64_t>(instrumentPluginTrack->GetBoundPluginId());
    const std::uint32_t count = pluginManager->GetPluginParameterCount(instance);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        const PluginParameterInfo info = pluginManager->GetPluginParameterInfo(instance, index);
        if (info.readOnly || !info.canAutomate)
            continue;
        AddGraphAction(set, parameterMenu,
                       QString::fromStdString(pluginManager->GetPluginParameterName(instance, index)),
                       kFirstParameterKey + index);
    }
    return set;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
