#pragma once

#include <QColor>
#include <QIcon>

#include "framework/reflection/QivColor.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

// The field colour of a widget's colour: its alpha, red, green and blue.
Graphics::QivColor ColorFromQColor(const QColor& color);

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils

namespace Qivx::Zel2::QivKestoForge::KfView {

// A 16 by 16 square of the colour, as menus show a colour.
QIcon MakeColorIcon(const QColor& color);

} // namespace Qivx::Zel2::QivKestoForge::KfView
