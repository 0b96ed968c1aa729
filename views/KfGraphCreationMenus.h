#pragma once

#include <map>

#include <QList>

class QAction;
class QMenu;

namespace Qivx::Zel2::QivKestoForge::KfCore {

class EffectPluginManager;
class KfOoCueSynthInstrumentPluginTrack;

// The two menus from which a TAVEN graph is made for an instrument track:
// MIDI control changes under keys 0 to 127, and the plug-in's parameters
// under 128 + index. Every action's data is 55. The caller owns the menus
// (the MIDI menu first) and adds them to its "Create Graph" menu.
struct GraphMenuSet {
    std::map<int, QAction*> actions;
    QList<QMenu*> menus;
};

namespace Utils {

// Only parameters that may be automated and are not read-only get an
// entry; a track without a live plug-in instance has none.
GraphMenuSet CreateGraphMenus(const EffectPluginManager* pluginManager,
                              const KfOoCueSynthInstrumentPluginTrack* instrumentPluginTrack);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
