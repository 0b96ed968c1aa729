// The log's vocabulary: commands classified by item type and action, the
// texts of codes, the value formatters and the rows a record gives.
#include "profiler/core/LogFormatters.h"
#include "profiler/core/LogRowTexts.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/CommandFactory.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <gtest/gtest.h>


namespace {

using namespace Qivx::Zel2::Profiler;

TEST(LogVocabularyTest, CommandsTakeTheItemTypeAndActionTheirRowsShow)
{
    struct Case {
        std::uint32_t command;
        std::uint8_t item;
        std::uint8_t action;
    };
    // A sample of each family, and commands without a display form.
    const Case cases[] = {{81, 1, 3},    {495, 1, 20}, {51, 1, 33},  {77, 1, 28},  {496, 1, 24}, {86, 2, 1},
                          {53, 2, 33},   {118, 2, 8},  {119, 2, 9},  {131, 3, 1},  {114, 3, 16}, {112, 4, 3},
                          {149, 6, 0},   {150, 7, 3},  {80, 8, 3},   {169, 9, 5},  {144, 10, 6}, {143, 11, 6},
                          {138, 13, 5},  {124, 19, 5}, {155, 22, 5}, {156, 23, 5}, {157, 25, 5}, {192, 26, 5},
                          {193, 29, 0},  {207, 30, 0}, {216, 31, 32}, {141, 36, 35}, {0, 0, 0},  {290, 0, 0},
                          {544, 0, 0},   {9999, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ItemTypeOf(c.command), c.item) << c.command;
        EXPECT_EQ(ActionTypeOf(c.command), c.action) << c.command;
    }
    EXPECT_EQ(CommandIdToItemType(131), kLogItemVoice);
}

TEST(LogVocabularyTest, CodesWithoutATextGiveTheEmptyText)
{
    EXPECT_EQ(ItemTypeToText(kLogItemCue), "Cue");
    EXPECT_EQ(ItemTypeToText(33), "");
    EXPECT_EQ(ItemTypeToText(200), "");
    EXPECT_EQ(ActionToText(kLogActionNone), "");
    EXPECT_EQ(ActionTypeToText(kLogActionKillByVoiceLimitation), "Kill request due to the lack of voice resources");
    EXPECT_EQ(ActionTypeToText(kLogActionNoDisplay), "");
    // The runtime's own codes.
    EXPECT_EQ(RendererTypeToText(2), "QIVKESTO_SOUND_RENDERER_KSR");
    EXPECT_EQ(RendererTypeToText(0x10001), "QIVKESTO_SOUND_RENDERER_HW2");
    EXPECT_EQ(RendererTypeToText(77), "");
    EXPECT_EQ(VoicePoolTypeToText(8), "XPA-MX");
    EXPECT_EQ(VoicePoolTypeToText(3), "");
    EXPECT_EQ(ResumeModeToText(1), "Paused Playback");
    EXPECT_EQ(VoiceStopCauseToText(0x7FFFFFFE), "");
    EXPECT_EQ(IgnoreReasonToText(1), "Library was not initialized");
    EXPECT_EQ(SpeakerMappingToText(7), "7.1.4ch");
    // Japanese stands in with the English texts.
    SetVocabularyLanguage(1);
    EXPECT_EQ(GetVocabularyLanguage(), 1);
    EXPECT_EQ(ItemTypeToText(kLogItemCue), "Cue");
    SetVocabularyLanguage(0);
}

TEST(LogVocabularyTest, TheConsoleKeywordsNameTheirCodesInTableOrder)
{
    const auto codes = [](std::span<const LogKeyword> table, const char* keyword) {
        for (const LogKeyword& entry : table)
            if (std::string(entry.keyword) == keyword)
                return std::vector<std::uint8_t>(entry.Codes().begin(), entry.Codes().end());
        return std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(ItemKeywords().size(), 33U);
    EXPECT_EQ(ActionKeywords().size(), 35U);
    EXPECT_EQ(codes(ItemKeywords(), "loudness"), (std::vector<std::uint8_t>{22, 20, 21}));
    EXPECT_EQ(codes(ItemKeywords(), "server"), (std::vector<std::uint8_t>{16, 15, 18, 17}));
    EXPECT_EQ(codes(ActionKeywords(), "voicelimit"), (std::vector<std::uint8_t>{9, 12, 8}));
    EXPECT_TRUE(codes(ItemKeywords(), "Cue").empty());
}

TEST(LogVocabularyTest, FormattersWriteTheTextsOfValues)
{
    EXPECT_EQ(FormatClockTime(0), "00:00:00.000");
    EXPECT_EQ(FormatClockTime(499), "00:00:00.000");
    EXPECT_EQ(FormatClockTime(500), "00:00:00.001");
    EXPECT_EQ(FormatClockTime(3723456789ULL), "01:02:03.457");
    EXPECT_EQ(FormatClockTime(360000000000ULL), "100:00:00.000");
    EXPECT_FALSE(FormatClockTime(~std::uint64_t(0)).empty());
    EXPECT_EQ(FormatCueSheet("BGM", 0x1A2B), "\"BGM\" (0x1a2b)");
    EXPECT_EQ(FormatPlayer(0x7F00AA00), "Player: 0x7f00aa00");
    EXPECT_EQ(FormatVoice(0x2A), "Voice: 0x2a");
    EXPECT_EQ(FormatTweenParameter(1, 5), "Taven 5");
    EXPECT_EQ(FormatTweenParameter(7, 0), "Unknown 0");
    const std::uint8_t guid[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                   0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    EXPECT_EQ(FormatGuid(guid), "01234567-89AB-CDEF-1032-547698BADCFE");
    EXPECT_EQ(FormatFloatFixed(1.23456, 2), "1.23");
    EXPECT_EQ(FormatUnsigned(8, 8), "10");
    EXPECT_EQ(FormatUnsigned(255, 16), "ff");
    EXPECT_EQ(FormatUnsigned(255, 10), "255");
}

TEST(LogVocabularyTest, ARecordWithoutADisplayFormGivesOneUnsupportedOrUnknownRow)
{
    const auto rows = [](std::uint16_t code) {
        const std::vector<std::uint8_t> record = QivProfilerTest::RecordBuilder(code).LogId(3).Bytes();
        return RecordRows(*Objects::CommandFactory::Create(record.data(), record.size()), {});
    };
    const std::vector<LogRow> unsupported = rows(2290);
    ASSERT_EQ(unsupported.size(), 1U);
    EXPECT_EQ(unsupported[0].itemType, kLogItemUnsupported);
    EXPECT_EQ(unsupported[0].action, kLogActionNoDisplay);
    EXPECT_EQ(unsupported[0].name, "ExPlayer_EnumeratePlaybacks");
    EXPECT_EQ(unsupported[0].value, "Unsupported Log");
    for (const std::uint16_t code : {2000, 2544, 1999}) {
        const std::vector<LogRow> unknown = rows(code);
        ASSERT_EQ(unknown.size(), 1U);
        EXPECT_EQ(unknown[0].itemType, kLogItemUnknown) << code;
        EXPECT_EQ(unknown[0].name, "Unknown Log");
    }
    // A warning text makes the error record a Warning row.
    const std::vector<std::uint8_t> warning = QivProfilerTest::RecordBuilder(2060).Text(67, "W1:careful").LogId(1).Bytes();
    const std::vector<LogRow> warned = RecordRows(*Objects::CommandFactory::Create(warning.data(), warning.size()), {});
    ASSERT_EQ(warned.size(), 1U);
    EXPECT_EQ(warned[0].itemType, kLogItemWarning);
    EXPECT_EQ(warned[0].name, "Warning Log");
}

} // namespace
