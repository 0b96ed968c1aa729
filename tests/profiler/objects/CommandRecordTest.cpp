#include "profiler/objects/CommandBaseObject.h"
#include "profiler/objects/ParameterValue.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;
using QivProfilerTest::RecordBuilder;

using namespace QivProfilerTest::Id;

CommandBaseObject Build(const std::vector<std::uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

// The one entry of a record of one item.
ParameterEntry OnlyEntry(const RecordBuilder& builder)
{
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    const ParameterList list = ParseParameters(bytes.data(), bytes.size());
    EXPECT_EQ(list.size(), 1U);
    return list.empty() ? ParameterEntry{} : list[0];
}

} // namespace

TEST(CommandRecordTest, CopiesAreRoundedUpToWholeSixtyFourByteBuffers)
{
    struct Case {
        std::size_t padding;
        std::size_t length;
        std::size_t capacity;
    };
    for (const Case& c : {Case{0, 48, 64}, Case{40, 72, 128}, Case{96, 128, 128}, Case{0, 32, 64}}) {
        RecordBuilder builder(2060);
        if (c.length == 48)
            builder.LogId(5).Padding(6);
        else
            builder.Padding(c.padding);
        const std::vector<std::uint8_t> bytes = builder.Bytes();
        ASSERT_EQ(bytes.size(), c.length);
        const CommandBaseObject object = Build(bytes);
        EXPECT_EQ(object.GetRecordCapacity(), c.capacity) << c.length;
        EXPECT_EQ(std::memcmp(object.GetRecord(), bytes.data(), bytes.size()), 0);
        EXPECT_EQ(object.GetLogId(), c.length == 48 ? 5U : ~std::uint64_t(0));
        EXPECT_EQ(object.GetParameters().size(), c.length == 48 ? 1U : 0U);
    }
}

TEST(CommandRecordTest, LogIdIsTheFirstOneOrAllOnes)
{
    EXPECT_EQ(Build(RecordBuilder(2060).LogId(7).U8(kSw, 1).LogId(9).Bytes()).GetLogId(), 7U);
    EXPECT_EQ(Build(RecordBuilder(2060).U8(kSw, 1).Bytes()).GetLogId(), ~std::uint64_t(0));
    const CommandBaseObject empty;
    EXPECT_EQ(empty.GetLogId(), ~std::uint64_t(0));
    EXPECT_EQ(empty.GetRecord(), nullptr);
    EXPECT_EQ(empty.GetTimeStamp(), 0U);
    EXPECT_EQ(empty.GetCommandId(), 0U);
}

TEST(CommandRecordTest, HeaderGivesTimeStampAndThreadAsSent)
{
    const CommandBaseObject object = Build(RecordBuilder(2048).TimeStamp(0x0102030405060708).ThreadId(77).Bytes());
    EXPECT_EQ(object.GetTimeStamp(), 0x0102030405060708U);
    EXPECT_EQ(ReadBigEndian(object.GetRecord() + kRecordThreadIdOffset, 8), 77U);
}

TEST(CommandRecordTest, PaddingIsNotReadEvenWhenItLooksLikeAnItem)
{
    // Six padding bytes that would decode as a "sw" item.
    const std::vector<std::uint8_t> bytes =
        RecordBuilder(2054).LogId(1).Raw({0, kSw, 1, 0, kSw, 1}).PaddingCount(6).Padding(0).Bytes();
    ASSERT_EQ(bytes.size(), 48U);
    const ParameterList list = ParseParameters(bytes.data(), bytes.size());
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].id, kLogId);
}

TEST(CommandRecordTest, HandlesFollowThePointerWidthAndNarrowOnesAreSignExtended)
{
    struct Case {
        std::uint8_t width;
        std::uint64_t sent;
        std::uint64_t decoded;
    };
    for (const Case& c : {Case{4, 0xFFFFFFFF, ~std::uint64_t(0)}, Case{4, 0x80000000, 0xFFFFFFFF80000000},
                          Case{4, 0x7FFFFFFF, 0x7FFFFFFF}, Case{8, 0xFFFFFFFF, 0xFFFFFFFF},
                          Case{0, 0x8000000000000001, 0x8000000000000001}}) {
        const std::vector<std::uint8_t> bytes =
            RecordBuilder(2081, c.width).Handle(kPlayerHn, c.sent).U8(kSw, 3).Bytes();
        const ParameterList list = ParseParameters(bytes.data(), bytes.size());
        ASSERT_EQ(list.size(), 2U) << int(c.width);
        EXPECT_EQ(list[0].integer, c.decoded) << int(c.width);
        EXPECT_EQ(list[1].integer, 3U);
        EXPECT_EQ(GetEncodedSize(list[0]), 10U);
    }
}

TEST(CommandRecordTest, TextsAndArraysAreReferencedInPlaceAndStepOverTheirItems)
{
    const std::vector<std::uint8_t> bytes = RecordBuilder(2340)
                                                .VectorArray(kVectorArray, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
                                                .TextBytes(kCueName, 4, std::string("abc", 4))
                                                .TextBytes(kCueName, 0, "")
                                                .TextBytes(kCueName, 10, std::string("0123456789", 10))
                                                .U8(kSw, 1)
                                                .Bytes();
    const CommandBaseObject object = Build(bytes);
    const ParameterList& list = object.GetParameters();
    ASSERT_EQ(list.size(), 5U);
    EXPECT_EQ(list[0].count, 3U);
    EXPECT_EQ(list[0].data, object.GetRecord() + 32 + 4);
    EXPECT_EQ(GetEncodedSize(list[0]), 40U);
    Vector3Array vectors;
    GetParameterValue(list[0], vectors);
    EXPECT_EQ(vectors, (Vector3Array{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(TextOf(list[1]), "abc");
    EXPECT_EQ(TextOf(list[2]), "");
    // No NUL within its length: the text is its whole length.
    EXPECT_EQ(TextOf(list[3]), "0123456789");
    EXPECT_EQ(GetEncodedSize(list[3]), 14U);
    EXPECT_EQ(list[4].id, kSw);
}

TEST(CommandRecordTest, AnIdBeyondTheTableEmptiesTheListWithItsLine)
{
    struct Case {
        std::uint16_t code;
        std::string line;
    };
    for (const Case& c : {Case{2024, "ExVoicePool_Free(18)で未知のログ内容が検出されました。コンバートを中止します\n"},
                          Case{2500, "未知のログ内容を検出しました。コンバートを中止します\n"},
                          Case{1990, "未知のログ内容を検出しました。コンバートを中止します\n"}}) {
        const std::vector<std::uint8_t> bytes = RecordBuilder(c.code).LogId(3).U16(478, 1).U8(kSw, 1).Bytes();
        testing::internal::CaptureStderr();
        const CommandBaseObject object = Build(bytes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_TRUE(object.GetParameters().empty());
        EXPECT_EQ(object.GetLogId(), ~std::uint64_t(0));
        EXPECT_NE(object.GetRecord(), nullptr);
    }
}

TEST(CommandRecordTest, ConversionsFollowTheFieldKind)
{
    const ParameterEntry f375 = OnlyEntry(RecordBuilder(2000).Float(kVolume, 3.75F));
    float asFloat = 0;
    std::uint32_t asUint32 = 0;
    std::int32_t asInt32 = 0;
    std::uint8_t asUint8 = 0;
    GetParameterValue(f375, asFloat);
    GetParameterValue(f375, asUint32);
    GetParameterValue(f375, asInt32);
    GetParameterValue(f375, asUint8);
    EXPECT_EQ(asFloat, 3.75F);
    EXPECT_EQ(asUint32, 3U);
    EXPECT_EQ(asInt32, 3);
    EXPECT_EQ(asUint8, 3U);

    std::uint64_t asUint64 = 0;
    GetParameterValue(OnlyEntry(RecordBuilder(2000).Float(kVolume, -1.0F)), asUint64);
    EXPECT_EQ(asUint64, ~std::uint64_t(0));
    // 2^63 + 2^40: above the signed range, the top bit is set on its own.
    GetParameterValue(OnlyEntry(RecordBuilder(2000).Float(kVolume, 9223373136366403584.0F)), asUint64);
    EXPECT_EQ(asUint64, 0x8000010000000000U);
    GetParameterValue(OnlyEntry(RecordBuilder(2000).Float(kVolume, -3.9F)), asUint32);
    EXPECT_EQ(asUint32, 0xFFFFFFFDU);
    // Out of range for the truncation: the lowest value of its signed width.
    GetParameterValue(OnlyEntry(RecordBuilder(2000).Float(kVolume, 1e20F)), asInt32);
    EXPECT_EQ(asInt32, std::numeric_limits<std::int32_t>::min());

    bool asBool = true;
    GetParameterValue(OnlyEntry(RecordBuilder(2000).Float(kVolume, 0.0F)), asBool);
    EXPECT_FALSE(asBool);
    GetParameterValue(OnlyEntry(RecordBuilder(2000).Float(kVolume, std::nanf(""))), asBool);
    EXPECT_TRUE(asBool);

    // Integers narrow to their low bits and widen without sign.
    const ParameterEntry u32 = OnlyEntry(RecordBuilder(2000).U32(kWorkSize, 0x12345678));
    std::uint16_t asUint16 = 0;
    GetParameterValue(u32, asUint8);
    GetParameterValue(u32, asUint16);
    GetParameterValue(u32, asUint64);
    GetParameterValue(u32, asFloat);
    EXPECT_EQ(asUint8, 0x78U);
    EXPECT_EQ(asUint16, 0x5678U);
    EXPECT_EQ(asUint64, 0x12345678U);
    EXPECT_EQ(asFloat, static_cast<float>(0x12345678));
    // A text does not suit a number, and a number does not suit a text.
    std::string_view text = "kept";
    GetParameterValue(u32, text);
    EXPECT_EQ(text, "kept");
    asUint32 = 9;
    GetParameterValue(OnlyEntry(RecordBuilder(2000).Text(kCueName, "x")), asUint32);
    EXPECT_EQ(asUint32, 9U);
}

TEST(CommandRecordTest, TheDecrypterKeyIsKeptOnlyAsWhetherOneWasGiven)
{
    for (const std::uint64_t key : {std::uint64_t(0x0123456789ABCDEF), std::uint64_t(0)}) {
        const std::vector<std::uint8_t> bytes = RecordBuilder(2107).U64(kKey, key).LogId(1).Bytes();
        const CommandBaseObject object = Build(bytes);
        const std::uint64_t kept = key != 0 ? ~std::uint64_t(0) : 0;
        ASSERT_EQ(object.GetParameters().size(), 2U);
        EXPECT_EQ(object.GetParameters()[0].integer, kept);
        EXPECT_EQ(ReadBigEndian(object.GetRecord() + 34, 8), kept);
        // The caller's bytes stay as they were.
        EXPECT_EQ(ReadBigEndian(bytes.data() + 34, 8), key);
        EXPECT_EQ(ParseParameters(bytes.data(), bytes.size())[0].integer, kept);
    }
}

namespace {

std::vector<std::string>& ReportedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// A padding count beyond the items (a damaged log's 65535) leaves none to
// read, and says so instead of dropping them silently.
TEST(CommandRecordTest, APaddingBeyondTheItemsIsReported)
{
    ReportedLines().clear();
    SetRecordReport([](const char* line) { ReportedLines().push_back(line); });
    const std::vector<std::uint8_t> bytes = RecordBuilder(2054).LogId(1).PaddingCount(65535).Padding(0).Bytes();
    EXPECT_TRUE(ParseParameters(bytes.data(), bytes.size()).empty());
    const std::vector<std::uint8_t> sound = RecordBuilder(2054).LogId(1).Bytes();
    EXPECT_EQ(ParseParameters(sound.data(), sound.size()).size(), 1U);
    SetRecordReport(nullptr);
    ASSERT_EQ(ReportedLines().size(), 1U);
    EXPECT_NE(ReportedLines()[0].find("65535 bytes of padding"), std::string::npos) << ReportedLines()[0];
}

} // namespace
