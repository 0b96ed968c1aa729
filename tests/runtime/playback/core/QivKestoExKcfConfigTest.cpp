#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/playback/core/QivKestoExKcfConfig.h"
#include "runtime/playback/core/QivKestoExLoadList.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/SampleKcf.h"

namespace {

void* ConfigTestAllocate(void*, std::uint32_t size)
{
    return std::malloc(size);
}

void ConfigTestFree(void*, void* block)
{
    std::free(block);
}

class QivKestoExKcfConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qivKesto_SetUserMallocFunction(ConfigTestAllocate, nullptr);
        qivKesto_SetUserFreeFunction(ConfigTestFree, nullptr);
    }
    void TearDown() override
    {
        qivKestoExKcf_SetLibraryRunning(0);
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
    }
};

bool AllZero(const QivKestoExKcfConfig& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

TEST_F(QivKestoExKcfConfigTest, ValidBytesFillTheRecordAndMarkTheRowsLastField)
{
    std::vector<std::uint8_t> bytes = QivTest::ReadSampleKcf();
    QivKestoExKcfConfig record{};
    ASSERT_EQ(qivKestoExKcfConfig_Read(bytes.data(), static_cast<std::int64_t>(bytes.size()), &record), 1);
    EXPECT_EQ(record.valid, 1);
    EXPECT_EQ(record.row.maxAmbisonicsChConfig, 0x7F000002);
    EXPECT_EQ(record.summary.numCategories, 4);
    EXPECT_EQ(record.summary.formatVersion, 0x01330000u);
    EXPECT_EQ(qivKestoExKcf_GetCurrentReader(), nullptr);
}

TEST_F(QivKestoExKcfConfigTest, MalformedBytesOrARunningLibraryLeaveEveryFieldZero)
{
    std::vector<std::uint8_t> bytes = QivTest::ReadSampleKcf();
    ErrorCapture errors;
    QivKestoExKcfConfig record{};
    std::memset(&record, 0x5A, sizeof record);
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 100);
    EXPECT_EQ(qivKestoExKcfConfig_Read(cut.data(), static_cast<std::int64_t>(cut.size()), &record), 0);
    EXPECT_TRUE(AllZero(record));

    qivKestoExKcf_SetLibraryRunning(1);
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(qivKestoExKcfConfig_Read(bytes.data(), static_cast<std::int64_t>(bytes.size()), &record), 0);
    EXPECT_TRUE(AllZero(record));
    EXPECT_EQ(errors.Count("E2015042310"), 1);

    EXPECT_EQ(qivKestoExKcfConfig_Read(bytes.data(), 1, nullptr), 0);
    EXPECT_EQ(errors.Count("E2016041903"), 1);
}

TEST_F(QivKestoExKcfConfigTest, TheLoadListStartsEmptyAndFinalisesWithNothingToDestroy)
{
    ErrorCapture errors;
    EXPECT_EQ(qivKestoExLoadList_Initialize(), 1);
    EXPECT_EQ(qivKestoExLoadList_GetCount(), 0);
    qivKestoExLoadList_Finalize();
    EXPECT_EQ(qivKestoExLoadList_GetCount(), 0);
    qivKestoExLoadList_Destroy(nullptr);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2016111111"});
}

} // namespace
