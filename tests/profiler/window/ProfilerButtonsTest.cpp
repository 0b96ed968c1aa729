#include "profiler/window/ProfilerButtons.h"

#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

QString PushLook()
{
    const QColor base = QApplication::palette().color(QPalette::Base);
    return QStringLiteral("background-color: %1; border: 1px solid %2;").arg(base.name(), base.lighter(150).name());
}

TEST(ProfilerPushButton, TakesTheBaseLookAndAWidthFromItsText)
{
    ProfilerPushButton empty(nullptr);
    EXPECT_EQ(empty.minimumWidth(), 8);
    EXPECT_EQ(empty.maximumWidth(), 200);
    EXPECT_EQ(empty.font().pointSize(), 12);
    EXPECT_EQ(empty.styleSheet(), PushLook());

    ProfilerPushButton start(QStringLiteral("Start"), nullptr);
    const int measured = start.minimumWidth();
    EXPECT_EQ(measured, QFontMetrics(start.font()).horizontalAdvance(QStringLiteral("Start")) + 8);
    start.setText(QStringLiteral("A much longer text"));
    EXPECT_EQ(start.minimumWidth(), measured);
}

TEST(ProfilerSwitchButton, ToggledArgumentDecidesTheLookNotTheCheckedState)
{
    ProfilerSwitchButton button(QStringLiteral("AutoScroll"), nullptr);
    int on = 0;
    int off = 0;
    QObject::connect(&button, &ProfilerSwitchButton::On, [&] { ++on; });
    QObject::connect(&button, &ProfilerSwitchButton::Off, [&] { ++off; });
    EXPECT_TRUE(button.isCheckable());
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.styleSheet(), PushLook());

    emit button.toggled(true);
    EXPECT_EQ(on, 1);
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.styleSheet(), QStringLiteral("background-color: %1; border: none;")
                                       .arg(QApplication::palette().color(QPalette::Highlight).name()));

    button.click();
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(on, 2);
    button.click();
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(off, 1);
    EXPECT_EQ(button.styleSheet(), PushLook());
}

TEST(ProfilerSwitchButton, PaintHookDrawsOverTheButtonAndItsAbsencePaintsAsAPushButton)
{
    QRect painted;
    ProfilerSwitchButton hooked(
        [&](QPainter* painter, const QRect& rect) {
            painted = rect;
            painter->fillRect(rect.adjusted(4, 4, -4, -4), Qt::red);
        },
        nullptr);
    hooked.resize(60, 22);
    const QImage withHook = QivTest::SaveWidgetShot(hooked, QStringLiteral("ProfilerSwitchButton"));
    EXPECT_EQ(painted, hooked.rect());
    EXPECT_EQ(withHook.pixelColor(30, 11), QColor(Qt::red));

    ProfilerSwitchButton plain(QStringLiteral("Meter"), nullptr);
    ProfilerPushButton push(QStringLiteral("Meter"), nullptr);
    plain.resize(60, 22);
    push.resize(60, 22);
    EXPECT_EQ(plain.grab().toImage(), push.grab().toImage());
}

TEST(ProfilerSettingsButton, ShowsItsTextBesideTheIconWithAThinBorder)
{
    ProfilerSettingsButton button(QStringLiteral("Settings..."), nullptr);
    EXPECT_EQ(button.text(), QStringLiteral("Settings..."));
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(button.styleSheet(), QStringLiteral("border: 1px solid #4e5050;"));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
