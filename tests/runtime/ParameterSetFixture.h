#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"

// Sound parameter sets over a library pool of their own; every set made
// through the fixture is released at the end, and the pool must then hold
// no block in use.
class ParameterSetFixture : public ::testing::Test {
protected:
    static constexpr std::int32_t kBlocks = 64;

    void SetUp() override
    {
        const std::size_t size = qivKestoSoundParameter_CalculateModuleWorkSize(kBlocks);
        work_.assign(size / 8 + 1, 0);
        qivKestoSoundParameter_InitializeModule(kBlocks, work_.data(), size);
    }

    void TearDown() override
    {
        for (KestoSoundParameter* set : sets_)
            qivKestoSoundParameter_Release(set);
        EXPECT_EQ(qivKestoExParameterBlock_GetLibraryPool()->numUsed, 0);
        EXPECT_EQ(qivKestoSoundParameter_GetCount(), 0);
        qivKestoSoundParameter_FinalizeModule();
    }

    KestoSoundParameter* MakeSet(std::uint8_t controls = 4, std::uint8_t categoryGroups = 4,
                                 std::uint8_t busSends = 8, std::int32_t type = 0)
    {
        const KestoSoundParameterConfig config{controls, categoryGroups, busSends, type};
        const std::size_t size = qivKestoSoundParameter_CalculateWorkSize(config);
        memory_.push_back(std::make_unique<unsigned char[]>(size + 3));
        // An odd start shows that the set aligns itself inside its memory.
        KestoSoundParameter* set = qivKestoSoundParameter_Create(config, memory_.back().get() + 3, size);
        EXPECT_NE(set, nullptr);
        sets_.push_back(set);
        return set;
    }

    std::int32_t BlocksInUse() const { return qivKestoExParameterBlock_GetLibraryPool()->numUsed; }

private:
    std::vector<std::uint64_t> work_;
    std::vector<std::unique_ptr<unsigned char[]>> memory_;
    std::vector<KestoSoundParameter*> sets_;
};
