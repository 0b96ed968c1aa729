#include "views/KfViewsStartup.h"

#include <QColor>
#include <QMetaType>
#include <QtGlobal>

#include "editing/FieldValueUtility.h"
#include "plugins/PluginEditorHost.h"
#include "views/KfColorQt.h"
#include "views/plugins/Vst3EditorWindow.h"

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
        // Plug-in editors are sized for the screen of their window.
        static SprockQt::Vst3EditorScreenHost editorHost;
        SprockQt::SetPluginEditorHost(&editorHost);
        return true;
    }();
    (void)initialized;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
