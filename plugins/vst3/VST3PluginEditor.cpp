#include "plugins/vst3/VST3PluginHostContext.h"
#include "plugins/vst3/VST3PluginImpl.h"
#include "plugins/vst3/Vst3Trace.h"

namespace Qivx::SprockQt {

using namespace Vst3;

tresult VST3Plugin::Impl::CreateView()
{
    if (view)
        return kResultOk;
    IPtr<IPlugView> created = IPtr<IPlugView>::Adopt(controller->createView(kEditor));
    if (!created) {
        // Some controllers are their own view.
        tresult result = kResultOk;
        created = QueryInterface<IPlugView>(controller.get(), &result);
        if (!created)
            return result != kResultOk ? result : kNoInterface;
    }
    if (created->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultOk)
        return kNotImplemented;
    view = std::move(created);
    Vst3TraceLine("This plugin editor supports ", kPlatformTypeX11EmbedWindowID);
    return kResultOk;
}

void VST3Plugin::Impl::DetachView()
{
    view->removed();
    editorOpen = false;
    view.reset();
}

bool VST3Plugin::ProbeEditor(NativeWindowHandle)
{
    impl_->editorAvailable = impl_->CreateView() == kResultOk;
    return impl_->editorAvailable;
}

ViewRect VST3Plugin::GetPreferredEditorSize(NativeWindowHandle parent)
{
    ViewRect rect{0, 0, 0, 0};
    if (impl_->CreateView() != kResultOk)
        return rect;
    if (IPtr<IPlugViewContentScaleSupport> scale = QueryInterface<IPlugViewContentScaleSupport>(impl_->view.get())) {
        PluginEditorHost* host = GetPluginEditorHost();
        scale->setContentScaleFactor(static_cast<float>(host ? host->GetContentScale(parent) : 1.0));
    }
    impl_->view->getSize(&rect);
    return rect;
}

bool VST3Plugin::OpenEditor(NativeWindowHandle parent, EditorResizeListener* listener)
{
    if (impl_->editorOpen)
        impl_->DetachView();
    hostContext_->SetResizeListener(nullptr);
    hostContext_->SetResizeListener(listener);
    if (impl_->CreateView() != kResultOk)
        return false;
    impl_->view->setFrame(static_cast<IPlugFrame*>(hostContext_));
    impl_->editorOpen =
        impl_->view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID) == kResultOk;
    return impl_->editorOpen;
}

void VST3Plugin::CloseEditor()
{
    if (impl_->editorOpen)
        impl_->DetachView();
    hostContext_->SetResizeListener(nullptr);
}

} // namespace Qivx::SprockQt
