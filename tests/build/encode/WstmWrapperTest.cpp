#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "WaveTestImages.h"
#include "build/encode/WstmWrapper.h"
#include "tests/support/FixturePath.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;

TEST(WstmWrapper, ModuleLivesExactlyAsLongAsTheWrapperOrAHandle)
{
    ASSERT_EQ(WSTM_GetUseCount(), 0) << "no test may keep the wrapper alive";
    std::vector<std::future<std::shared_ptr<WstmWrapper>>> callers;
    for (int i = 0; i < 4; ++i) {
        callers.push_back(std::async(std::launch::async, [] { return WstmWrapper::GetInstance(); }));
    }
    std::vector<std::shared_ptr<WstmWrapper>> held;
    for (auto& caller : callers) {
        held.push_back(caller.get());
    }
    for (const auto& wrapper : held) {
        EXPECT_EQ(wrapper, held[0]);
    }
    EXPECT_EQ(WSTM_GetUseCount(), 1);

    WaveImage image = QivTest::MakeWaveImage(8000, 1, 16, 4, [](std::int64_t, std::int32_t) { return 0; });
    WstmSharedHandle handle = held[0]->OpenRefMem(image.data(), std::int64_t(image.size()));
    held.clear();
    EXPECT_EQ(WSTM_GetUseCount(), 1) << "the handle keeps the module";
    handle.reset();
    EXPECT_EQ(WSTM_GetUseCount(), 0);
    auto again = WstmWrapper::GetInstance();
    EXPECT_EQ(WSTM_GetUseCount(), 1);
}

TEST(WstmWrapper, OpensFilesFromDiskAndReportsMissingOnes)
{
    auto wrapper = WstmWrapper::GetInstance();
    std::string path = QivTest::FixturePath("build/encode/stereo_loop.wav");
    WstmSharedHandle handle = wrapper->Open(path);
    ASSERT_TRUE(handle) << path;
    EXPECT_EQ(WSTM_GetNumChannels(handle.get()), 2);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(wrapper->Open(path + ".missing"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[WstmWrapper] Can't Open File : " + path + ".missing\n");
}

TEST(WstmWrapper, ImageSizeCountsWholeBytesPerSample)
{
    EXPECT_EQ(WaveImageSize(44, 2, 16, 1000), 4080);
    EXPECT_EQ(WaveImageSize(44, 2, 12, 1000), 4080);
    EXPECT_EQ(WaveImageSize(44, 1, 20, 10), 44 + 30 + 36);
    EXPECT_EQ(WaveImageSize(44, 8, 32 | WSTM_FORMAT_FLOAT, 100000000), 44 + 3200000000LL + 36);
}

} // namespace
