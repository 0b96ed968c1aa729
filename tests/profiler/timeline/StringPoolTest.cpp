#include "profiler/timeline/StringPool.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

TEST(StringPool, GivesIdsInOrderAndOneIdPerText)
{
    StringPool pool;
    EXPECT_EQ(pool.Intern("abc"), 1u);
    EXPECT_EQ(pool.Intern(std::string("abc")), 1u);
    EXPECT_EQ(pool.Intern(std::string_view("abcd", 3)), 1u);
    EXPECT_EQ(pool.Intern("def"), 2u);
    EXPECT_EQ(pool.GetText(2), "def");
    EXPECT_EQ(pool.GetQString(1), QString("abc"));
}

TEST(StringPool, EmptyTextsAreNeverInterned)
{
    StringPool pool;
    EXPECT_EQ(pool.Intern(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(pool.Intern(""), 0u);
    EXPECT_EQ(pool.Intern(std::string()), 0u);
    EXPECT_EQ(pool.Intern("x"), 1u) << "an empty text takes no id";
    EXPECT_EQ(pool.GetText(0).data(), nullptr);
    EXPECT_EQ(pool.GetText(0).size(), 0u);
    EXPECT_EQ(pool.GetText(99).data(), nullptr);
    EXPECT_TRUE(pool.GetQString(99).isEmpty());
}

TEST(StringPool, TextViewsStayWhereTheyAre)
{
    StringPool pool;
    const TextId first = pool.Intern("first");
    const char* where = pool.GetText(first).data();
    for (int i = 0; i < 5000; ++i)
        pool.Intern("text " + std::to_string(i));
    EXPECT_EQ(pool.GetText(first).data(), where);
}

TEST(StringPool, LabelsAreFormattedOncePerKey)
{
    StringPool pool;
    const TextId player = pool.PlayerLabel(0x1a2b);
    EXPECT_EQ(pool.GetText(player), "Player: 0x1a2b");
    EXPECT_EQ(pool.PlayerLabel(0x1a2b), player);
    // A label equal to an interned text shares its id.
    EXPECT_EQ(pool.Intern("Player: 0x1a2b"), player);
    // The first text given for a number is the one kept.
    const TextId bus = pool.InternNumberedName(3, "MasterOut");
    EXPECT_EQ(pool.InternNumberedName(3, "Other"), bus);
    EXPECT_EQ(pool.InternNumberedName(4, ""), 0u);
    // The wave-bank label is keyed by its handle alone.
    const TextId bank = pool.WaveBankLabel(0xff, 7);
    EXPECT_EQ(pool.GetText(bank), "ID: 7 KWB Hn: ff");
    EXPECT_EQ(pool.WaveBankLabel(0xff, 8), bank);
}

TEST(StringPool, LabelTexts)
{
    StringPool pool;
    struct Case {
        TextId id;
        const char* text;
    };
    const Case cases[] = {
        {pool.TimeLabel(3723456789ULL), "01:02:03.457"},
        {pool.TimeLabel(499), "00:00:00.000"},
        {pool.TimeLabel(500), "00:00:00.001"},
        {pool.TimeLabel(360000000000ULL), "100:00:00.000"},
        {pool.HandleLabel(0xABC), "0xabc"},
        {pool.SourceLabel(0x10), "3DSource: 0x10"},
        {pool.ListenerLabel(0x11), "Listener: 0x11"},
        {pool.TweenLabel(0x12), "Tween: 0x12"},
        {pool.PlaybackLabel(0xdead), "Playback ID: 0xdead"},
        {pool.VoiceLabel(0x2f), "Voice: 0x2f"},
        {pool.FloatParameterLabel(4, 0.5f), "Param ID 4 Value 0.500"},
        {pool.FloatParameterLabel(4, 1.25f), "Param ID 4 Value 1.250"},
        {pool.IntParameterLabel(4, -3), "Param ID 4 Value -3"},
        {pool.DecimalText(0), "0"},
        {pool.DecimalText(18446744073709551615ULL), "18446744073709551615"},
        {pool.IntText(-2147483647 - 1), "-2147483648"},
        {pool.FloatText(-0.5f), "-0.500000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pool.GetQString(c.id), QString(c.text));
        EXPECT_EQ(pool.GetText(c.id), c.text);
        // A view stays where it was.
        EXPECT_EQ(pool.GetText(c.id).data(), pool.GetText(c.id).data());
    }
    EXPECT_NE(pool.DecimalText(7), pool.DecimalText(8));
    EXPECT_NE(pool.PlaybackLabel(7), pool.VoiceLabel(7));
    EXPECT_NE(pool.FloatParameterLabel(4, 0.5f), pool.FloatParameterLabel(4, 1.25f));
}

TEST(StringPool, ConcurrencyInterningFromLoaderThreads)
{
    StringPool pool;
    std::vector<std::vector<TextId>> ids(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, &ids, t] {
            for (int i = 0; i < 2000; ++i) {
                ids[t].push_back(pool.Intern("shared " + std::to_string(i)));
                pool.PlayerLabel(std::uint64_t(i));
                (void)pool.GetText(ids[t].back());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(ids[t], ids[0]);
    EXPECT_EQ(std::set<TextId>(ids[0].begin(), ids[0].end()).size(), 2000u);
    EXPECT_EQ(pool.GetText(ids[0][17]), "shared 17");
}

} // namespace
} // namespace Qivx::Zel2::Profiler
