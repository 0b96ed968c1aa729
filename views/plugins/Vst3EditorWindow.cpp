#include "views/plugins/Vst3EditorWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "views/plugins/ScreenScaleTable.h"

namespace Qivx::SprockQt {

namespace {

const QScreen* ScreenOfWindow(NativeWindowHandle parent)
{
    for (const QWindow* window : QGuiApplication::allWindows()) {
        // Asking a window without a platform window for its id would make one.
        if (window->handle() && window->winId() == static_cast<WId>(parent))
            return window->screen();
    }
    if (!parent)
        return nullptr;
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(parent));
    const QScreen* screen = foreign ? foreign->screen() : nullptr;
    delete foreign;
    return screen;
}

} // namespace

double Vst3EditorScreenHost::GetContentScale(NativeWindowHandle parent)
{
    const QScreen* screen = ScreenOfWindow(parent);
    return ScreenScaleTable::Build(QCoreApplication::instance())->GetScale(screen);
}

Vst3EditorWindow::Vst3EditorWindow(VST3Plugin& plugin, QScreen* screen) : QWindow(screen), plugin_(plugin) {}

Vst3EditorWindow::~Vst3EditorWindow() { Close(); }

bool Vst3EditorWindow::Open()
{
    create();
    const auto handle = static_cast<NativeWindowHandle>(winId());
    const Vst3::ViewRect rect = plugin_.GetPreferredEditorSize(handle);
    if (rect.getWidth() > 0 && rect.getHeight() > 0)
        OnEditorResize(rect);
    open_ = plugin_.OpenEditor(handle, this);
    if (open_)
        show();
    return open_;
}

void Vst3EditorWindow::Close()
{
    if (!open_)
        return;
    plugin_.CloseEditor();
    open_ = false;
    hide();
}

void Vst3EditorWindow::OnEditorResize(const Vst3::ViewRect& rect)
{
    // The view counts device pixels; the window is sized in Qt's units.
    const qreal ratio = devicePixelRatio();
    resize(qRound(rect.getWidth() / ratio), qRound(rect.getHeight() / ratio));
}

} // namespace Qivx::SprockQt
