#pragma once

#include <QColor>
#include <QIcon>

class QAction;

#include "framework/reflection/QivColor.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

// The field colour of a widget's colour: its alpha, red, green and blue.
Graphics::QivColor ColorFromQColor(const QColor& color);
// The widget colour of a field colour, all four components kept.
QColor ColorToQColor(const Graphics::QivColor& color);

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils

namespace Qivx::Zel2::QivKestoForge::KfView {

// A 16 by 16 square of the colour, as menus show a colour; transparent
// for alpha 0.
QIcon MakeColorIcon(const QColor& color);
QIcon MakeColorIcon(const Graphics::QivColor& color);
// Gives the action that icon.
void SetActionColorIcon(QAction* action, const Graphics::QivColor& color);

} // namespace Qivx::Zel2::QivKestoForge::KfView
