#include "views/KfColorQt.h"

#include <QAction>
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

QColor ColorToQColor(const Graphics::QivColor& color) { return Graphics::QivColor::ToQColor(color); }

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils

namespace Qivx::Zel2::QivKestoForge::KfView {

QIcon MakeColorIcon(const QColor& color)
{
    QPixmap square(16, 16);
    square.fill(color);
    return QIcon(square);
}

QIcon MakeColorIcon(const Graphics::QivColor& color) { return MakeColorIcon(KfCore::Utils::ColorToQColor(color)); }

void SetActionColorIcon(QAction* action, const Graphics::QivColor& color)
{
    if (action)
        action->setIcon(MakeColorIcon(color));
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
