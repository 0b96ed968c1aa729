#include "views/KfColorQt.h"

#include <QPixmap>

namespace Qivx::Graphics {

QivColor QivColor::FromQColor(const QColor& color)
{
    return QivColor(color.alpha(), color.red(), color.green(), color.blue());
}

QColor QivColor::ToQColor(const QivColor& color)
{
    return QColor(color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha());
}

} // namespace Qivx::Graphics

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

Graphics::QivColor ColorFromQColor(const QColor& color)
{
    return Graphics::QivColor::FromQColor(color);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils

namespace Qivx::Zel2::QivKestoForge::KfView {

QIcon MakeColorIcon(const QColor& color)
{
    QPixmap square(16, 16);
    square.fill(color);
    return QIcon(square);
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
