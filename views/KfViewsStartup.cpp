#include "views/KfViewsStartup.h"

#include <QColor>
#include <QMetaType>
#include <QtGlobal>

#include "editing/FieldValueUtility.h"
#include "views/KfColorQt.h"

// Outside every namespace, as the resource's initialiser is.
static void InitializeObjectImages()
{
    Q_INIT_RESOURCE(kestoobjects);
}

namespace Qivx::Zel2::QivKestoForge::KfView {

void InitializeViews()
{
    static const bool initialized = [] {
        InitializeObjectImages();
        // The editing layer cannot name QColor; a colour edited in a widget
        // reaches it through this conversion.
        QMetaType::registerConverter<QColor, Graphics::QivColor>(&Graphics::QivColor::FromQColor);
        return true;
    }();
    (void)initialized;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
