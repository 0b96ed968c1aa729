#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/voice/QivKestoKwbToc.h"
#include "runtime/voice/QivKestoSlotInfo.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A bank header with the given ids and offsets; the bytes reach `size`.
Bytes MakeBank(const char* magic, const std::vector<std::uint32_t>& ids, const std::vector<std::uint64_t>& offsets,
               int idWidth, int offsetWidth, std::uint16_t alignment, std::size_t size)
{
    const std::size_t header = 16 + ids.size() * static_cast<std::size_t>(idWidth) +
                               offsets.size() * static_cast<std::size_t>(offsetWidth);
    Bytes bytes(std::max(size, header), 0);
    std::memcpy(bytes.data(), magic, 4);
    bytes[4] = 2;
    bytes[5] = static_cast<std::uint8_t>(offsetWidth);
    bytes[6] = static_cast<std::uint8_t>(idWidth);
    PutLittle(bytes, 8, ids.size(), 4);
    PutLittle(bytes, 12, alignment, 2);
    PutLittle(bytes, 14, 0xBEEF, 2);
    std::size_t at = 16;
    for (std::uint32_t id : ids) {
        PutLittle(bytes, at, id, idWidth);
        at += static_cast<std::size_t>(idWidth);
    }
    for (std::uint64_t offset : offsets) {
        PutLittle(bytes, at, offset, offsetWidth);
        at += static_cast<std::size_t>(offsetWidth);
    }
    bytes.resize(size);
    return bytes;
}

Bytes ExampleBank(const char* magic = "AFS2")
{
    return MakeBank(magic, {1, 5, 9}, {64, 100, 230, 300}, 2, 4, 32, 300);
}

TEST(QivKestoKwbTocTest, FindsContentsByIndexAndIdAligned)
{
    for (const char* magic : {"AFS2", "QIVP"}) {
        SCOPED_TRACE(magic);
        const Bytes bank = ExampleBank(magic);
        const auto size = static_cast<std::int64_t>(bank.size());
        EXPECT_EQ(qivKestoKwbToc_IsValid(bank.data(), size), 1);
        EXPECT_EQ(qivKestoKwbToc_GetHeaderSize(bank.data(), size), 16 + 3 * 2 + 4 * 4);
        EXPECT_EQ(qivKestoKwbToc_GetCount(bank.data(), size), 3u);
        EXPECT_EQ(qivKestoKwbToc_GetHeaderValue(bank.data(), size), 0xBEEF);
        QivKestoKwbContent content{};
        ASSERT_EQ(qivKestoKwbToc_GetContentByIndex(bank.data(), size, 1, &content), 1);
        EXPECT_EQ(content.id, 5);
        EXPECT_EQ(content.offset, 128);
        EXPECT_EQ(content.size, 102);
        EXPECT_EQ(qivKestoKwbToc_FindIndex(bank.data(), size, 9), 2);
        EXPECT_EQ(qivKestoKwbToc_GetContentById(bank.data(), size, 4, &content), 0);
        EXPECT_EQ(qivKestoKwbToc_FindIndex(bank.data(), size, 1), 0);
    }
}

TEST(QivKestoKwbTocTest, DamagedOrEmptyBanksFindNothing)
{
    const Bytes empty = MakeBank("AFS2", {}, {16}, 2, 4, 32, 16);
    EXPECT_EQ(qivKestoKwbToc_GetHeaderSize(empty.data(), 16), 16 + 4);
    // The header's offset table lies past 16 bytes: nothing is read from it.
    QivKestoKwbContent content{};
    EXPECT_EQ(qivKestoKwbToc_GetContentByIndex(empty.data(), 16, 0, &content), 0);
    const Bytes emptyWhole = MakeBank("AFS2", {}, {20}, 2, 4, 32, 20);
    EXPECT_EQ(qivKestoKwbToc_FindIndex(emptyWhole.data(), 20, 0), -1);
    EXPECT_EQ(qivKestoKwbToc_GetContentById(emptyWhole.data(), 20, 0, &content), 0);

    struct Case {
        const char* what;
        Bytes bank;
        std::int64_t size;
        std::int32_t index;
    };
    const Case cases[] = {
        {"header past the bytes", ExampleBank(), 30, 0},
        {"negative index", ExampleBank(), 300, -1},
        {"index at the count", ExampleBank(), 300, 3},
        {"end past the bank", MakeBank("AFS2", {1}, {32, 400}, 2, 4, 1, 300), 300, 0},
        {"aligned start past the end", MakeBank("AFS2", {1}, {33, 40}, 2, 4, 32, 300), 300, 0},
        {"not a bank", MakeBank("AFS3", {1}, {32, 40}, 2, 4, 1, 300), 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qivKestoKwbToc_GetContentByIndex(c.bank.data(), c.size, c.index, &content), 0);
    }
    // An empty content needs no alignment, and one ended past the bank (as
    // the packer ends a last empty one) lies at the bank's end.
    const Bytes trailing = MakeBank("AFS2", {1, 2}, {32, 40, 40}, 2, 4, 32, 40);
    ASSERT_EQ(qivKestoKwbToc_GetContentById(trailing.data(), 40, 2, &content), 1);
    EXPECT_EQ(content.offset, 40);
    EXPECT_EQ(content.size, 0);
    const Bytes padded = MakeBank("AFS2", {1, 2}, {32, 40, 64}, 2, 4, 32, 40);
    ASSERT_EQ(qivKestoKwbToc_GetContentById(padded.data(), 40, 2, &content), 1);
    EXPECT_EQ(content.offset, 40);
    EXPECT_EQ(content.size, 0);
    // An alignment of 0 counts as 1.
    const Bytes unaligned = MakeBank("AFS2", {7}, {33, 40}, 4, 8, 0, 64);
    ASSERT_EQ(qivKestoKwbToc_GetContentById(unaligned.data(), 64, 7, &content), 1);
    EXPECT_EQ(content.offset, 33);
    EXPECT_EQ(content.size, 7);
    EXPECT_EQ(qivKestoKwbToc_IsValid("AFS2", 4), 0);
}

struct FakeCore {
    int created = 0;
    bool fail = false;
};

TEST(QivKestoStreamerTest, CreatesTheCoreBehindItsHeader)
{
    static const QivKestoStreamerCoreOps ops = {
        [](void*) -> std::uint64_t { return 0x1234; },
        [](void*) -> std::int32_t { return 24; },
        [](void* user, void* work, std::int32_t) -> void* {
            auto* fake = static_cast<FakeCore*>(user);
            ++fake->created;
            return fake->fail ? nullptr : work;
        },
    };
    ErrorCapture errors;
    FakeCore fake;
    alignas(8) unsigned char work[64];
    QivKestoStreamerCore* core = qivKestoStreamer_CreateCore(&ops, &fake, work, 64);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->identity, 0x1234u);
    EXPECT_EQ(core->core, work + 40);
    EXPECT_EQ(core->self, core);
    EXPECT_EQ(qivKestoStreamer_CreateCore(nullptr, &fake, work, 64), nullptr);
    EXPECT_EQ(qivKestoStreamer_CreateCore(&ops, &fake, nullptr, 64), nullptr);
    EXPECT_EQ(qivKestoStreamer_CreateCore(&ops, &fake, work, 63), nullptr);
    fake.fail = true;
    EXPECT_EQ(qivKestoStreamer_CreateCore(&ops, &fake, work, 64), nullptr);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2010041621", "E2010041622", "E2010041623", "E2010041604"}));
}

TEST(QivKestoSlotInfoTest, APoolOfTwoWarnsOnTheThirdAndReusesFreedRecords)
{
    ErrorCapture errors;
    std::vector<unsigned char> work(static_cast<std::size_t>(qivKestoSlotInfo_CalculateWorkSize(2)));
    ASSERT_EQ(qivKestoSlotInfo_Initialize(2, work.data(), 2 * QIV_KESTO_SLOT_INFO_SIZE - 1), 0);
    ASSERT_EQ(qivKestoSlotInfo_Initialize(2, work.data(), static_cast<std::int32_t>(work.size())), 1);
    QivKestoSlotInfo* first = qivKestoSlotInfo_Allocate(nullptr);
    QivKestoSlotInfo* second = qivKestoSlotInfo_Allocate(nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 8, 0u);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(qivKestoSlotInfo_Allocate(nullptr), nullptr);
    EXPECT_EQ(errors.Count("W2009120702"), 1);

    std::memset(first->payload, 0x5A, sizeof first->payload);
    qivKestoSlotInfo_Free(first);
    ASSERT_EQ(qivKestoSlotInfo_Allocate(nullptr), first);
    std::int32_t words[15];
    std::memcpy(words, first->payload + 48, sizeof words);
    EXPECT_EQ(std::vector<std::uint8_t>(first->payload, first->payload + 48), std::vector<std::uint8_t>(48, 0));
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(words[3], 0x5A5A5A5A); // left as it was
    EXPECT_EQ(words[7], 24000);
    EXPECT_EQ(words[8] | words[9] | words[10] | words[11] | words[12] | words[13], 0);
    EXPECT_EQ(words[14], 65535);

    // One record still out: reported, and the pool is gone all the same.
    qivKestoSlotInfo_Free(second);
    qivKestoSlotInfo_Finalize();
    EXPECT_EQ(errors.Count("E2010031602"), 1);
    ASSERT_EQ(qivKestoSlotInfo_Initialize(2, work.data(), static_cast<std::int32_t>(work.size())), 1);
    qivKestoSlotInfo_Finalize();
    EXPECT_EQ(errors.Count("E2010031602"), 1);
}

void* TestAllocate(void*, std::uint32_t size)
{
    return std::malloc(size);
}

void TestFree(void*, void* block)
{
    std::free(block);
}

TEST(QivKestoKwbTest, ABankInMemoryAnswersFromItsTableOfContents)
{
    ErrorCapture errors;
    Bytes bank = ExampleBank();
    for (std::size_t i = 128; i < 230; ++i)
        bank[i] = static_cast<std::uint8_t>(i);
    std::vector<unsigned char> area(64);
    QivKestoKwbHn handle = qivKestoKwb_CreateOnMemory(bank.data(), static_cast<std::int64_t>(bank.size()),
                                                      area.data(), static_cast<std::int32_t>(area.size()));
    ASSERT_NE(handle, nullptr);
    const QivKestoKwbOps& ops = *handle->operations;
    EXPECT_EQ(ops.isInMemory(handle), 1);
    EXPECT_EQ(ops.isStreamed(handle), 0);
    EXPECT_EQ(ops.numContents(handle), 3);
    EXPECT_EQ(ops.headerValue(handle), 0xBEEF);
    const void* data = nullptr;
    std::int64_t size = -1;
    ASSERT_EQ(ops.contentById(handle, 5, &data, &size), 1);
    EXPECT_EQ(data, bank.data() + 128);
    EXPECT_EQ(size, 102);
    EXPECT_EQ(ops.contentById(handle, 4, &data, &size), 0);
    EXPECT_EQ(size, 102);
    EXPECT_EQ(ops.idByIndex(handle, 2), 9);
    EXPECT_EQ(ops.idByIndex(handle, 3), -1);
    EXPECT_EQ(ops.idByIndex(nullptr, 0), -1);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2023021503", "E2023022102"}));
    qivKestoKwb_Destroy(handle);

    // The area from the runtime allocator is freed with the bank.
    qivKesto_SetUserMallocFunction(TestAllocate, nullptr);
    qivKesto_SetUserFreeFunction(TestFree, nullptr);
    handle = qivKestoKwb_CreateOnMemory(bank.data(), static_cast<std::int64_t>(bank.size()), nullptr, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(qivKestoKwb_GetIdByIndex(handle, 0), 1);
    qivKestoKwb_Destroy(handle);
    qivKesto_SetUserMallocFunction(nullptr, nullptr);
    qivKesto_SetUserFreeFunction(nullptr, nullptr);
}

TEST(QivKestoKwbTest, CreationRefusesBadDataAndAreas)
{
    // No allocator, so that an area the bank must allocate cannot be had:
    // a test before may have left one registered.
    qivKesto_SetUserMallocFunction(nullptr, nullptr);
    qivKesto_SetUserFreeFunction(nullptr, nullptr);
    ASSERT_EQ(qivKesto_IsUserAllocatorRegistered(), 0);
    const Bytes bank = ExampleBank();
    std::vector<unsigned char> area(64);
    struct Case {
        const char* id;
        const void* data;
        std::int64_t size;
        void* area;
        std::int32_t areaSize;
    };
    const Bytes fifteen = MakeBank("AFS2", {}, {}, 2, 4, 1, 15);
    const Case cases[] = {
        {"E2016020201", nullptr, 300, area.data(), 64},
        {"E2016020201", bank.data(), 0, area.data(), 64},
        {"E20160113020", fifteen.data(), 15, area.data(), 64},
        {"E2011042205", bank.data(), 300, area.data(), 59},
        {"E2011042206", nullptr, 0, nullptr, 0}, // replaced below
        {"E2011042204", bank.data(), 300, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ErrorCapture errors;
        const bool nullArea = std::string(c.id) == "E2011042206";
        QivKestoKwbHn handle = nullArea ? qivKestoKwb_CreateOnMemory(bank.data(), 300, nullptr, 64)
                                        : qivKestoKwb_CreateOnMemory(c.data, c.size, c.area, c.areaSize);
        EXPECT_EQ(handle, nullptr);
        ASSERT_FALSE(errors.Ids().empty());
        EXPECT_EQ(errors.Ids().back(), c.id);
    }
    ErrorCapture errors;
    EXPECT_EQ(qivKestoKwb_CreateOnMemory(fifteen.data(), 15, area.data(), 64), nullptr);
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"E20160113020:Illegal KWB file."});
}

} // namespace
