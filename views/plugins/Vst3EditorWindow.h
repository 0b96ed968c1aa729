#pragma once

#include <QWindow>

#include "plugins/PluginEditorHost.h"
#include "plugins/vst3/VST3Plugin.h"

namespace Qivx::SprockQt {

// What the windowed program registers for the hosting code: the content
// scale of the screen that shows a window of this program (or a foreign
// window Qt can reach), from a scale table built for the call.
class Vst3EditorScreenHost : public PluginEditorHost {
public:
    double GetContentScale(NativeWindowHandle parent) override;
};

// A top-level window that holds a VST 3 plug-in's editor: sized to the view
// for the window's screen, and resized when the view asks for another size.
class Vst3EditorWindow : public QWindow, private EditorResizeListener {
public:
    explicit Vst3EditorWindow(VST3Plugin& plugin, QScreen* screen = nullptr);
    ~Vst3EditorWindow() override;

    // False when the plug-in shows no editor here; the window stays hidden.
    bool Open();
    // Detaches the editor and releases its view.
    void Close();
    bool IsOpen() const { return open_; }

private:
    void OnEditorResize(const Vst3::ViewRect& rect) override;

    VST3Plugin& plugin_;
    bool open_ = false;
};

} // namespace Qivx::SprockQt
