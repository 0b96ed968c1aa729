#pragma once

#include <cstdint>

// The window system's side of plug-in editors. The hosting code runs on Qt
// Core alone; the windowed program registers a host at start-up, and without
// one (the console program) editors are sized at scale 1.
namespace Qivx::SprockQt {

// The parent window of an editor: an X11 window id.
using NativeWindowHandle = std::uintptr_t;

class PluginEditorHost {
public:
    virtual ~PluginEditorHost() = default;
    // The content scale of the screen that shows the window, 1.0 at 96 DPI.
    virtual double GetContentScale(NativeWindowHandle parent) = 0;
};

// Not owned; null removes the host.
void SetPluginEditorHost(PluginEditorHost* host);
PluginEditorHost* GetPluginEditorHost();

} // namespace Qivx::SprockQt
