#pragma once

#include <QList>

class QAction;
class QMenu;

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoTaven;

// The menu from which a graph type is added to a TAVEN, and its actions
// (each carrying its graph type as an int in its data) in creation order.
struct TavenGraphMenu {
    QList<QAction*> actions;
    QMenu* menu = nullptr;
};

namespace Utils {

// The graph types that the field offers and that the TAVEN (may be null)
// does not have yet, grouped into their submenus, each with its colour; a
// bus-send type is a submenu of the DSP bus names below the settings root
// that the TAVEN's sends do not use. With a parent menu the result is a new
// submenu of it, otherwise a menu that the caller owns.
TavenGraphMenu BuildTavenGraphMenu(const KfOoTaven* taven, QMenu* parentMenu, const Selka::Selka2Object* settingsRoot);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
