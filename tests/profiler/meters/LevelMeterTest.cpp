#include "profiler/meters/LevelMeter.h"

#include "tests/profiler/window/WidgetShot.h"

#include <QImage>
#include <QMargins>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

const QColor kBackground(10, 20, 200);
const QRgb kMeterArea = qRgb(22, 22, 22);
const QRgb kGrid = qRgb(80, 120, 120);

// A meter without scale filling its widget: 100 px high, bars from y = 100 up.
void Bare(LevelMeter& meter, int width, int channels)
{
    meter.SetScaleVisible(false);
    meter.SetMargins(QMargins(0, 0, 0, 0));
    meter.SetBackgroundColor(kBackground);
    meter.SetChannelCount(channels);
    meter.resize(width, 100);
}

QImage Shot(LevelMeter& meter, const QString& name)
{
    return QivTest::SaveWidgetShot(meter, name).convertToFormat(QImage::Format_RGB32);
}

// The meter area or an antialiased grid line over it: no bar.
bool Unlit(QRgb pixel)
{
    return qGreen(pixel) == qBlue(pixel) && qRed(pixel) >= qRed(kMeterArea) && qRed(pixel) <= qRed(kGrid) &&
           qGreen(pixel) >= qGreen(kMeterArea) && qGreen(pixel) <= qGreen(kGrid);
}

// The highest row of column x that a bar covers, or -1.
int BarTop(const QImage& shot, int x)
{
    for (int y = 0; y < shot.height(); ++y)
        if (!Unlit(shot.pixel(x, y)))
            return y;
    return -1;
}

bool Hot(QRgb pixel) { return qRed(pixel) == 255 && qGreen(pixel) <= 69 && qBlue(pixel) == 0; }

TEST(LevelMeter, BarHeightFollowsTheLevelWithinTheRange)
{
    struct Case {
        double level;
        int top; // first bar row at x = 10, -1 for no bar
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : std::vector<Case>{{-48.0, -1}, {-60.0, -1}, {-24.0, 50}, {0.0, 0}, {6.0, 0},
                                           {nan, -1}, {inf, 0}, {-inf, -1}, {1e300, 0}}) {
        LevelMeter meter;
        Bare(meter, 22, 1);
        meter.SetLevels({c.level});
        const QImage shot = Shot(meter, QStringLiteral("LevelMeterBar"));
        EXPECT_EQ(BarTop(shot, 10), c.top) << c.level;
        EXPECT_EQ(BarTop(shot, 1), -1) << "spacing before the bar";
    }
}

TEST(LevelMeter, AboveTheThresholdTheBarTurnsHot)
{
    // Threshold -3 dB of -48..0 lies at y = 6.25.
    for (const double level : {-1.0, -3.0}) {
        LevelMeter meter;
        Bare(meter, 22, 1);
        meter.SetLevels({level});
        const QImage shot = Shot(meter, QStringLiteral("LevelMeterThreshold"));
        EXPECT_EQ(Hot(shot.pixel(10, 5)), level > -3.0) << level;
        const QRgb below = shot.pixel(10, 10);
        EXPECT_GT(qGreen(below), qRed(below)) << "bar gradient below the threshold line";
        EXPECT_FALSE(Hot(shot.pixel(10, 90)));
    }
}

TEST(LevelMeter, ExtraLevelsAreNotDrawnAndMissingOnesLeaveNoBar)
{
    // Two channels in 42 px: bars of 18 px at x = 2 and x = 22.
    LevelMeter more;
    Bare(more, 42, 2);
    more.SetLevels({-24.0, -24.0, 0.0});
    QImage shot = Shot(more, QStringLiteral("LevelMeterMoreLevels"));
    EXPECT_EQ(BarTop(shot, 10), 50);
    EXPECT_EQ(BarTop(shot, 30), 50);
    EXPECT_EQ(BarTop(shot, 41), -1);

    LevelMeter fewer;
    Bare(fewer, 42, 2);
    fewer.SetLevels({-24.0});
    shot = Shot(fewer, QStringLiteral("LevelMeterFewerLevels"));
    EXPECT_EQ(BarTop(shot, 10), 50);
    EXPECT_EQ(BarTop(shot, 30), -1);
}

TEST(LevelMeter, DefaultScaleAndGrid)
{
    LevelMeter meter;
    meter.resize(80, 200);
    QStringList expected;
    for (int i = 0; i <= 16; ++i)
        expected << QString::number(-3 * i);
    EXPECT_EQ(meter.ScaleLabels(), expected);
    const QList<int> grid = meter.GridLines();
    ASSERT_EQ(grid.size(), 15);
    const int h = 200 - 24 - 5;
    EXPECT_EQ(grid.front(), h / 16 + 24);
    EXPECT_EQ(grid.back(), 15 * h / 16 + 24);

    meter.SetPrecision(1);
    meter.SetRange(-10.0, 10.0);
    meter.SetDivisionCount(2);
    EXPECT_EQ(meter.ScaleLabels(), QStringList({"10.0", "0.0", "-10.0"}));
    meter.SetDivisionCount(0);
    EXPECT_TRUE(meter.ScaleLabels().isEmpty());
    meter.SetBackgroundColor(kBackground);
    EXPECT_GT(QivTest::DistinctColours(Shot(meter, QStringLiteral("LevelMeterNoDivisions"))), 1);
}

TEST(LevelMeter, DegenerateSizesShowOnlyTheBackground)
{
    // Default margins: "-99" + 12 wide, 24 + 5 high.
    for (const QSize size : {QSize(12, 200), QSize(200, 29), QSize(1, 1)}) {
        LevelMeter meter;
        meter.SetBackgroundColor(kBackground);
        meter.SetLevels({0.0, 0.0});
        meter.resize(size);
        QImage plain(size, QImage::Format_RGB32);
        plain.fill(kBackground);
        EXPECT_EQ(Shot(meter, QStringLiteral("LevelMeterDegenerate")), plain) << size.width() << "x" << size.height();
    }
}

TEST(LevelMeter, TooManyChannelsShowScaleAndGridWithoutBars)
{
    LevelMeter meter;
    meter.SetBackgroundColor(kBackground);
    meter.resize(meter.Margins().left() + 12 + 30, 120);
    meter.SetChannelCount(40);
    QList<double> loud;
    for (int i = 0; i < 40; ++i)
        loud << 0.0;
    meter.SetLevels(loud);
    const QImage shot = Shot(meter, QStringLiteral("LevelMeterNarrow"));
    const int x = meter.Margins().left() + 15;
    EXPECT_EQ(BarTop(QImage(shot.copy(x, 24, 1, 120 - 29)), 0), -1);
    const int gridY = meter.GridLines().front();
    EXPECT_TRUE(shot.pixel(x, gridY) != kMeterArea || shot.pixel(x, gridY - 1) != kMeterArea) << "grid line";
    EXPECT_GT(QivTest::DistinctColours(shot.copy(0, 0, meter.Margins().left(), 120)), 2) << "scale labels";
}

TEST(LevelMeter, ResetKeepsTheChannelsAtTheMinimum)
{
    LevelMeter meter;
    meter.SetLevels({-1.0, -2.0, -3.0, -4.0});
    meter.Reset();
    EXPECT_EQ(meter.Levels(), (QList<double>{-48.0, -48.0, -48.0, -48.0}));
}

TEST(LevelMeter, LeftMarginKeepsRoomForTheScale)
{
    LevelMeter meter;
    const int labelWidth = meter.Margins().left();
    ASSERT_GT(labelWidth, 0);
    meter.SetMargins(QMargins(2, 3, 4, 5));
    EXPECT_EQ(meter.Margins(), QMargins(labelWidth, 3, 4, 5));
    meter.SetScaleVisible(false);
    meter.SetMargins(QMargins(4, 0, 4, 0));
    EXPECT_EQ(meter.Margins(), QMargins(4, 0, 4, 0));
}

} // namespace
