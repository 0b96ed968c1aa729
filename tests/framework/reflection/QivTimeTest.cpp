#include "framework/reflection/QivTime.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "tests/support/TimeZoneGuard.h"

namespace {

using QivTest::TimeZoneGuard;

std::string Text(long long seconds)
{
    std::string text = "unchanged";
    qiv_time::ToString(qiv_time(seconds), text);
    return text;
}

TEST(QivTimeTest, WritesLocalTimeWithAnUnpaddedHour)
{
    TimeZoneGuard zone(TimeZoneGuard::kUtc);
    EXPECT_EQ(Text(1704445503), "2024/01/05 9:05:03");
    EXPECT_EQ(Text(1704445503 + 10 * 3600), "2024/01/05 19:05:03");
    EXPECT_EQ(Text(0), "");
}

TEST(QivTimeTest, ReadsOneOrTwoHourDigitsAndNormalisesTheDate)
{
    TimeZoneGuard zone(TimeZoneGuard::kUtc);
    struct Case {
        const char* text;
        long long seconds;
    } cases[] = {
        {"2024/01/05 9:05:03", 1704445503},
        {"2024/01/05 09:05:03", 1704445503},
        {"2024/01/05  9:05:03", 1704445503},  // a blank may stand for the tens of the hour
        {"2024/02/30 12:00:00", 1709294400},  // March 1
    };
    for (const Case& c : cases) {
        qiv_time time;
        EXPECT_TRUE(qiv_time::FromString(c.text, time)) << c.text;
        EXPECT_EQ(time.GetSeconds(), c.seconds) << c.text;
    }
}

TEST(QivTimeTest, RejectsMalformedTextsAndKeepsTheValue)
{
    TimeZoneGuard zone(TimeZoneGuard::kUtc);
    const char* bad[] = {
        "",
        "2024/1/05 09:05:03",   // month token of one digit
        "24/01/05 09:05:03",    // two-digit year
        "2024/01/05T09:05:03",  // no blank
        "2024/01/05 9:05:ab",   // seconds not a number
        "2024-01-05 09:05:03",  // wrong separators
        "2024/01/05 09:05:03 ", // 20 characters
    };
    for (const char* text : bad) {
        qiv_time time(42);
        EXPECT_FALSE(qiv_time::FromString(text, time)) << text;
        EXPECT_EQ(time.GetSeconds(), 42) << text;
    }
}

TEST(QivTimeTest, RoundTripsInAZoneWithDaylightSaving)
{
    TimeZoneGuard zone(TimeZoneGuard::kCentralEurope);
    // Summer time is two hours east of UTC, winter time one.
    EXPECT_EQ(Text(1719828000), "2024/07/01 12:00:00");
    EXPECT_EQ(Text(1704452400), "2024/01/05 12:00:00");
    for (long long seconds : {1719828000LL, 1704452400LL, 1711846800LL /* 2024/03/31 3:00:00, just after the switch */}) {
        qiv_time time;
        ASSERT_TRUE(qiv_time::FromString(Text(seconds), time)) << Text(seconds);
        EXPECT_EQ(time.GetSeconds(), seconds) << Text(seconds);
    }
}

TEST(QivTimeTest, ClearNowAndDifference)
{
    qiv_time now;
    EXPECT_TRUE(now.IsEmpty());
    EXPECT_FALSE(qiv_time::Now(now).IsEmpty());
    qiv_time later(now.GetSeconds() + 90);
    EXPECT_EQ(later.DiffTime(now), 90.0);
    EXPECT_EQ(now.DiffTime(now), 0.0);
    later.Clear();
    EXPECT_TRUE(later.IsEmpty());
    EXPECT_TRUE(Qivx::TypeInfoOfTime().IsClass());
}

TEST(QivTimeTest, ReadsAFileModificationTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath(QString::fromUtf8("\xe6\xb3\xa2\xe5\xbd\xa2.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    QDateTime stamp = QDateTime::fromSecsSinceEpoch(1704445503, Qt::UTC);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    qiv_time time;
    ASSERT_TRUE(qiv_time::GetFileModificationTime(path.toStdString(), time));
    EXPECT_EQ(time.GetSeconds(), 1704445503);

    qiv_time kept(7);
    EXPECT_FALSE(qiv_time::GetFileModificationTime(dir.filePath("missing.wav").toStdString(), kept));
    EXPECT_FALSE(qiv_time::GetFileModificationTime(std::string("\xff\xfe.wav"), kept));
    EXPECT_EQ(kept.GetSeconds(), 7);
}

} // namespace
