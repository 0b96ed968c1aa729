#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/generated/Commands.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;
using QivProfilerTest::Join;
using QivProfilerTest::RecordBuilder;

using namespace QivProfilerTest::Id;

std::vector<std::uint8_t> Good(std::uint16_t code, std::uint64_t logId)
{
    return RecordBuilder(code).LogId(logId).Bytes();
}

struct Walk {
    std::vector<CommandBaseObjectPtr> objects;
    std::string errors;
};

Walk CreateAll(const std::vector<std::uint8_t>& bytes, const std::set<std::uint32_t>& filter = {})
{
    testing::internal::CaptureStderr();
    Walk walk;
    walk.objects = CommandFactory::CreateList(bytes, filter);
    walk.errors = testing::internal::GetCapturedStderr();
    return walk;
}

std::vector<std::uint64_t> LogIds(const Walk& walk)
{
    std::vector<std::uint64_t> ids;
    for (const CommandBaseObjectPtr& o : walk.objects)
        ids.push_back(o->GetLogId());
    return ids;
}

} // namespace

TEST(CommandFactoryTest, ListsKeepBufferOrderAndTheFilterKeepsItsIndices)
{
    const std::vector<std::uint8_t> bytes = Join({Good(2024, 1), Good(2242, 2), Good(2024, 3)});
    const Walk filtered = CreateAll(bytes, {24});
    ASSERT_EQ(filtered.objects.size(), 2U);
    for (const CommandBaseObjectPtr& o : filtered.objects)
        EXPECT_NE(dynamic_cast<const ExVoicePoolFree*>(o.get()), nullptr);
    EXPECT_EQ(LogIds(filtered), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(LogIds(CreateAll(bytes)), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_TRUE(CreateAll({}).objects.empty());
    // A zero length ends the records without a word.
    const Walk ended = CreateAll(Join({Good(2024, 1), std::vector<std::uint8_t>(40, 0), Good(2024, 2)}));
    EXPECT_EQ(LogIds(ended), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(ended.errors, "");
    EXPECT_TRUE(CreateAll(std::vector<std::uint8_t>(64, 0)).objects.empty());
}

TEST(CommandFactoryTest, BrokenRecordsEndTheWalkOrEmptyTheirObject)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint64_t> logIds; // of the objects made
        std::string error;                 // a part of the line, empty for none
    };
    const std::vector<std::uint8_t> good = Good(2060, 1);
    const Case cases[] = {
        {"length below the header", Join({good, RecordBuilder(2060).Length(20).Bytes(), Good(2060, 2)}), {1},
         "offset 48 gives a length of 20 bytes, shorter than its 32-byte header"},
        {"length past the buffer", Join({good, RecordBuilder(2060).LogId(2).Length(4096).Bytes()}), {1},
         "offset 48 gives a length of 4096 bytes, but only 48 bytes remain"},
        {"a cut header", Join({good, {0, 0, 0, 40, 0, 31}}), {1}, "offset 48 gives a length of 40 bytes, but only 6"},
        {"a few bytes of a length", Join({good, {0, 7}}), {1}, "cut off after 2 bytes of its 32-byte header"},
        {"zero bytes at the end", Join({good, {0, 0, 0}}), {1}, ""},
        {"padding beyond the area", Join({RecordBuilder(2060).LogId(9).PaddingCount(200).Bytes(), Good(2060, 2)}),
         {~std::uint64_t(0), 2}, "(48 bytes) gives 200 bytes of padding, more than its items take"},
        {"a text past the area", Join({RecordBuilder(2060).LogId(5).TextBytes(kCueName, 900, "abc").Bytes(), good}),
         {5, 1}, ""},
        {"an array past the area", Join({RecordBuilder(2422).LogId(6).Raw({kBusMatrix >> 8, kBusMatrix & 0xFF, 0x40, 0}).Bytes(), good}), {6, 1},
         ""},
        {"an unknown id in the middle", Join({good, RecordBuilder(2060).LogId(7).U16(600, 1).Bytes(), Good(2060, 2)}),
         {1, ~std::uint64_t(0), 2}, "Error(3c)で未知のログ内容が検出されました"},
    };
    for (const Case& c : cases) {
        const Walk walk = CreateAll(c.bytes);
        EXPECT_EQ(LogIds(walk), c.logIds) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(walk.errors, "") << c.name;
        } else {
            EXPECT_NE(walk.errors.find(c.error), std::string::npos) << c.name << ": " << walk.errors;
        }
    }
    // One record that is not whole gives an empty object.
    testing::internal::CaptureStderr();
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 20);
    const CommandBaseObjectPtr empty = CommandFactory::Create(cut.data(), cut.size());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("offset 0"), std::string::npos);
    EXPECT_EQ(empty->GetRecord(), nullptr);
    EXPECT_EQ(empty->GetLogId(), ~std::uint64_t(0));
}

TEST(CommandFactoryTest, AWideSpectraBlockDecodesAsSixteenBytesAndStaysInItsRecord)
{
    // The monitor's table sizes parameter 135 at 128 bytes; records decode it
    // as 16, and the other 112 bytes as whatever items they spell.
    std::vector<std::uint8_t> spectra(128, 0);
    for (int i = 0; i < 16; ++i)
        spectra[std::size_t(i)] = std::uint8_t(0xA0 + i);
    const std::vector<std::uint8_t> bytes =
        RecordBuilder(2000).Raw({0, kSpectra}).Raw(spectra).LogId(8).U8(kSw, 1).Bytes();
    const CommandBaseObjectPtr object = CommandFactory::Create(bytes.data(), bytes.size());
    const ParameterList& list = object->GetParameters();
    // The block, 28 empty texts of id 0 in the zero bytes, the log id, "sw".
    ASSERT_EQ(list.size(), 31U);
    EXPECT_EQ(list[0].block[15], 0xAF);
    for (std::size_t i = 1; i <= 28; ++i)
        EXPECT_EQ(list[i].id, 0) << i;
    EXPECT_EQ(object->GetLogId(), 8U);
    // With bytes that spell an unknown id the record decodes to nothing.
    spectra[16] = 0xFF;
    testing::internal::CaptureStderr();
    const std::vector<std::uint8_t> unknown = RecordBuilder(2000).Raw({0, kSpectra}).Raw(spectra).LogId(8).Bytes();
    EXPECT_TRUE(CommandFactory::Create(unknown.data(), unknown.size())->GetParameters().empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Non(0)"), std::string::npos);
}

TEST(CommandFactoryTest, TheCreatorTableIsFilledOnceForAllThreads)
{
    const std::vector<std::uint8_t> bytes = Join({Good(2024, 1), Good(2060, 2), Good(2543, 3)});
    std::vector<std::thread> threads;
    std::vector<std::size_t> made(4);
    for (std::size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&, t] { made[t] = CommandFactory::CreateList(bytes).size(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(made, (std::vector<std::size_t>(4, 3)));
    const CommandFactory::CreatorTable before = CommandFactory::Creators();
    CommandFactory::InitCreators();
    EXPECT_EQ(CommandFactory::Creators(), before);
    EXPECT_NE(before[24], nullptr);
    EXPECT_EQ(before[0], nullptr);
}
