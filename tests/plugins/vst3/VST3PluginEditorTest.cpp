#include "plugins/vst3/VST3Plugin.h"

#include <gtest/gtest.h>

#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using namespace Qivx::Vst3;
using QivFakeVst3::EventsStartingWith;
using QivFakeVst3::GetConfig;
using QivFakeVst3::ViewKind;
using QivTest::FakeVst3Test;
using QivTest::MakeFakeVst3Plugin;

using Events = std::vector<std::string>;

class VST3PluginEditorTest : public FakeVst3Test {};

struct RecordingListener : EditorResizeListener {
    void OnEditorResize(const ViewRect& rect) override { sizes.emplace_back(rect.getWidth(), rect.getHeight()); }
    std::vector<std::pair<int, int>> sizes;
};

bool IsZero(const ViewRect& rect) { return !rect.left && !rect.top && !rect.right && !rect.bottom; }

TEST_F(VST3PluginEditorTest, AViewWithoutTheWindowTypeIsRefusedOnEveryCall)
{
    GetConfig().view = ViewKind::Created;
    GetConfig().viewSupportsPlatform = false;
    auto plugin = MakeFakeVst3Plugin();
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE((*plugin)->ProbeEditor(1));
        EXPECT_TRUE(IsZero((*plugin)->GetPreferredEditorSize(1)));
        EXPECT_FALSE((*plugin)->OpenEditor(1, nullptr));
    }
    EXPECT_TRUE(EventsStartingWith("view.attached").empty());
    // Each refused view was given back at once.
    EXPECT_EQ(EventsStartingWith("view.destroyed").size(), 6u);
}

TEST_F(VST3PluginEditorTest, AControllerThatIsItsOwnViewIsShownThroughItself)
{
    GetConfig().view = ViewKind::Controller;
    auto plugin = MakeFakeVst3Plugin();
    EXPECT_TRUE((*plugin)->ProbeEditor(0));
    ASSERT_TRUE((*plugin)->OpenEditor(3, nullptr));
    EXPECT_EQ(EventsStartingWith("controller.view.attached").size(), 1u);
    (*plugin)->CloseEditor();
    EXPECT_EQ(EventsStartingWith("controller.view.removed").size(), 1u);
}

TEST_F(VST3PluginEditorTest, OpeningWhileOpenAttachesANewView)
{
    GetConfig().view = ViewKind::Created;
    auto plugin = MakeFakeVst3Plugin();
    ASSERT_TRUE((*plugin)->OpenEditor(1, nullptr));
    QivFakeVst3::Events().clear();
    ASSERT_TRUE((*plugin)->OpenEditor(2, nullptr));
    EXPECT_EQ(QivFakeVst3::Events(), (Events{"view.removed", "view.destroyed", "controller.createView editor",
                                             "view.setFrame", "view.attached 2 X11EmbedWindowID"}));
    QivFakeVst3::Events().clear();
    (*plugin)->CloseEditor();
    (*plugin)->CloseEditor();
    EXPECT_EQ(QivFakeVst3::Events(), (Events{"view.removed", "view.destroyed"}));
}

TEST_F(VST3PluginEditorTest, AProbedViewIsKeptAndSizedWithoutAWindowSystemAtScaleOne)
{
    GetConfig().view = ViewKind::Created;
    auto plugin = MakeFakeVst3Plugin();
    ASSERT_TRUE((*plugin)->ProbeEditor(0));
    const ViewRect rect = (*plugin)->GetPreferredEditorSize(0);
    EXPECT_EQ(rect.getWidth(), 400);
    EXPECT_EQ(rect.getHeight(), 300);
    EXPECT_EQ(EventsStartingWith("controller.createView").size(), 1u);
    EXPECT_EQ(EventsStartingWith("view.setContentScaleFactor"), Events{"view.setContentScaleFactor 1"});
    // Closing what was never attached keeps the view.
    (*plugin)->CloseEditor();
    EXPECT_TRUE(EventsStartingWith("view.destroyed").empty());
}

TEST_F(VST3PluginEditorTest, AViewWithoutScaleSupportIsSizedWithoutAScaleCall)
{
    GetConfig().view = ViewKind::Created;
    GetConfig().viewContentScale = false;
    auto plugin = MakeFakeVst3Plugin();
    EXPECT_EQ((*plugin)->GetPreferredEditorSize(0).getWidth(), 400);
    EXPECT_TRUE(EventsStartingWith("view.setContentScaleFactor").empty());
}

TEST_F(VST3PluginEditorTest, SizeRequestsGoToTheListenerAndTheView)
{
    GetConfig().view = ViewKind::Created;
    auto plugin = MakeFakeVst3Plugin();
    RecordingListener listener;
    ASSERT_TRUE((*plugin)->OpenEditor(1, &listener));
    ViewRect wanted{0, 0, 640, 480};
    ASSERT_NE(QivFakeVst3::LastFrame(), nullptr);
    EXPECT_EQ(QivFakeVst3::LastFrame()->resizeView(QivFakeVst3::LastView(), &wanted), kResultOk);
    EXPECT_EQ(listener.sizes, (std::vector<std::pair<int, int>>{{640, 480}}));
    EXPECT_EQ(EventsStartingWith("view.onSize"), Events{"view.onSize 640x480"});

    // Once closed, the listener hears nothing more.
    (*plugin)->CloseEditor();
    ASSERT_TRUE((*plugin)->OpenEditor(1, nullptr));
    QivFakeVst3::LastFrame()->resizeView(QivFakeVst3::LastView(), &wanted);
    EXPECT_EQ(listener.sizes.size(), 1u);
}

} // namespace
