#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/ParameterSetFixture.h"
#include "tests/runtime/SampleKcf.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void* Allocate(void*, std::uint32_t size) { return std::malloc(size); }
void Free(void*, void* block) { std::free(block); }

// The configuration's categories with the parameter sets' block pool that
// running their streams needs.
class KcfCategoryVolumeTest : public ParameterSetFixture {
protected:
    void SetUp() override
    {
        ParameterSetFixture::SetUp();
        qivKesto_SetUserMallocFunction(Allocate, nullptr);
        qivKesto_SetUserFreeFunction(Free, nullptr);
    }
    void TearDown() override
    {
        qivKestoEx_UnregisterKcfCore();
        qivKestoExKcf_ResetRegistration();
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
        ParameterSetFixture::TearDown();
    }
};

TEST_F(KcfCategoryVolumeTest, VolumeComesFromTheCategorysCommandStream)
{
    Bytes bytes = QivTest::ReadSampleKcf();
    QivKestoExKcfLocation location{};
    location.type = QIVKESTOEX_KCF_LOCATION_MEMORY;
    location.data = bytes.data();
    location.size = static_cast<std::int64_t>(bytes.size());
    void* data = nullptr;
    std::int64_t size = 0;
    ASSERT_TRUE(qivKestoExKcf_LoadForInitialize(&location, &data, &size) && qivKestoExKcf_RegisterLoaded(nullptr, 0) &&
                qivKestoExKcf_ApplyLoaded());
    ErrorCapture errors;
    QivKestoExKcfCategoryInfo info{};
    ASSERT_EQ(qivKestoExKcf_GetCategoryInfo(qivKestoExKcf_FindCategoryByName("BGM"), &info), 1);
    EXPECT_FLOAT_EQ(info.volume, 0.8F);
    ASSERT_EQ(qivKestoExKcf_GetCategoryInfo(qivKestoExKcf_FindCategoryByName("Voice"), &info), 1);
    EXPECT_FLOAT_EQ(info.volume, 1.0F);
    EXPECT_TRUE(errors.Ids().empty());
    // Reading leaves no block of a temporary set behind.
    EXPECT_EQ(BlocksInUse(), 0);
}

} // namespace
