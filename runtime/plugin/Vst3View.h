#pragma once

#include "runtime/plugin/Vst3Base.h"

// A plug-in's own editor, shown inside a window of the host.
namespace Qivx::Vst3 {

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

// The view type a controller is asked for.
constexpr FIDString kEditor = "editor";
// The parent handed to IPlugView::attached is an X11 window id.
constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;

    static constexpr TUID iid = {0x02, 0xEE, 0x09, 0x83, 0x1A, 0x01, 0xB4, 0xB9,
                                 0x39, 0x64, 0x85, 0xCE, 0x8D, 0x5F, 0x31, 0x5B};

protected:
    ~IPlugView() = default;
};

// The host side of a view: where the view asks for another size.
class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr TUID iid = {0x86, 0x4A, 0x13, 0xFA, 0xBB, 0x0F, 0x66, 0xBF,
                                 0x8D, 0x62, 0xEA, 0x07, 0xD8, 0xF0, 0x39, 0x3B};

protected:
    ~IPlugFrame() = default;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    // 1.0 at 96 DPI.
    virtual tresult setContentScaleFactor(float factor) = 0;

    static constexpr TUID iid = {0x8C, 0x1F, 0x26, 0xDE, 0x48, 0x8E, 0x86, 0x32,
                                 0x01, 0x6D, 0xAA, 0x94, 0xB2, 0x35, 0x11, 0xE5};

protected:
    ~IPlugViewContentScaleSupport() = default;
};

} // namespace Qivx::Vst3
