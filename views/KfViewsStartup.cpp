#include "views/KfViewsStartup.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>
#include <QMetaType>
#include <QtGlobal>

#include "build/orchestration/BuildManager.h"
#include "editing/FieldValueUtility.h"
#include "editing/KfScriptDialogRunner.h"
#include "plugins/PluginEditorHost.h"
#include "project/core/KfCoreManager.h"
#include "views/KfColorQt.h"
#include "views/KfWidgetCreationDialogRunner.h"
#include "views/KfWidgetQuestionPrompt.h"
#include "views/ScriptUserDialog.h"
#include "views/plugins/Vst3EditorWindow.h"

// Outside every namespace, as the resource's initialiser is.
static void InitializeObjectImages()
{
    Q_INIT_RESOURCE(kestoobjects);
}

namespace Qivx::Zel2::QivKestoForge::KfView {

int RunScriptUserDialog(KfCore::KfCoreManager& core, const std::string& message,
                        const std::vector<std::string>& buttons)
{
    KfScriptView::ScriptUserDialog dialog;
    dialog.setText(QString::fromStdString(message));
    dialog.setButtonCount(static_cast<int>(buttons.size()));
    for (std::size_t index = 0; index < buttons.size(); ++index)
        dialog.setButtonText(static_cast<int>(index), QString::fromStdString(buttons[index]));
    core.GetPrompt().RunDialog(dialog);
    return dialog.pressedButton();
}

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
        // Builds asked to show dialogs take the run with them.
        BuildManager::SetWindowedRun([](BuildManager& manager) { return manager.BuildWithDialog(); });
        // Object creation asks through the dialogs.
        KfCore::SetCreationDialogRunner(&WidgetCreationDialogRunner());
        // A script's dialog is shown through the prompt, which runs it.
        KfCore::SetScriptUserDialogRunner(&RunScriptUserDialog);
        return true;
    }();
    (void)initialized;
}

void AttachViews(KfCore::KfCoreManager& core)
{
    InitializeViews();
    core.SetPrompt(&WidgetPrompt());
}

void UseDarkLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(220, 220, 220);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    QApplication::setPalette(palette);
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
