#include "views/plugins/Vst3EditorWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using QivFakeVst3::EventsStartingWith;
using QivFakeVst3::GetConfig;

class Vst3EditorWindowTest : public QivTest::FakeVst3Test {
protected:
    void SetUp() override
    {
        FakeVst3Test::SetUp();
        GetConfig().view = QivFakeVst3::ViewKind::Created;
    }
};

float ScreenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return static_cast<float>((screen->logicalDotsPerInchX() + screen->logicalDotsPerInchY()) / 2.0 / 96.0);
}

TEST_F(Vst3EditorWindowTest, TheWindowTakesTheViewsSizeForItsScreen)
{
    auto plugin = QivTest::MakeFakeVst3Plugin();
    {
        Vst3EditorWindow window(*plugin->plugin);
        ASSERT_TRUE(window.Open());
        EXPECT_TRUE(window.isVisible());
        const float scale = ScreenScale();
        // The view multiplies its 400 x 300 by the scale it is given.
        EXPECT_EQ(window.width(), static_cast<int>(400 * scale));
        EXPECT_EQ(window.height(), static_cast<int>(300 * scale));
        if (scale == 1.5f) {
            EXPECT_EQ(window.size(), QSize(600, 450));
        }
        ASSERT_EQ(EventsStartingWith("view.attached").size(), 1u);
        EXPECT_EQ(EventsStartingWith("view.attached")[0],
                  "view.attached " + std::to_string(window.winId()) + " X11EmbedWindowID");

        // The view asks for another size: the window follows.
        Qivx::Vst3::ViewRect wanted{0, 0, 500, 200};
        QivFakeVst3::LastFrame()->resizeView(QivFakeVst3::LastView(), &wanted);
        EXPECT_EQ(window.size(), QSize(500, 200));

        window.Close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(EventsStartingWith("view.removed").size(), 1u);
        EXPECT_EQ(EventsStartingWith("view.destroyed").size(), 1u);
    }
    EXPECT_EQ(EventsStartingWith("view.removed").size(), 1u);
}

TEST_F(Vst3EditorWindowTest, APluginWithoutAnEditorLeavesTheWindowHidden)
{
    GetConfig().viewSupportsPlatform = false;
    auto plugin = QivTest::MakeFakeVst3Plugin();
    Vst3EditorWindow window(*plugin->plugin);
    EXPECT_FALSE(window.Open());
    EXPECT_FALSE(window.isVisible());
}

} // namespace
