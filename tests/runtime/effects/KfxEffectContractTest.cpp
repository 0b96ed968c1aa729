#include "tests/runtime/effects/EffectDriver.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

std::vector<float> ContractNoise(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> block(EffectDriver::kBlock);
    for (float& v : block)
        v = dist(rng);
    return block;
}

// Creation values that give each built-in something to work with.
std::vector<float> ContractCreationValues(const std::string& name)
{
    if (name.find("EQ") != std::string::npos)
        return {3.0f};
    if (name == "QIVTONE/Reverb")
        return {100.0f, 20.0f, 0.0f};
    return {};
}

// The number of parameters, as the effect keeps them: an index beyond them
// reads 0 whatever was set.
std::uint32_t ProbedParameterCount(EffectDriver& e, const KfxInterface* ops)
{
    std::uint32_t count = 0;
    while (count < 1024) {
        e.Set(count, 1234.5f);
        if (ops->GetParameter(e.Handle(), count) != 1234.5f)
            break;
        ++count;
    }
    return count;
}

std::vector<const KfxInterface*> RegisteredBuiltIns()
{
    qivKsrDsp_InitializeRegistry();
    std::vector<const KfxInterface*> all;
    for (std::int32_t i = 0; i < QIVKSR_DSP_BUILTIN_COUNT; ++i)
        if (const KfxInterface* ops = qivKsrDsp_GetEntry(i))
            all.push_back(ops);
    return all;
}

} // namespace

TEST(KfxEffectContract, EveryBuiltInKeepsTheContract)
{
    ErrorCapture errors;
    const std::vector<const KfxInterface*> builtIns = RegisteredBuiltIns();
    ASSERT_GE(builtIns.size(), 8u);
    for (const KfxInterface* ops : builtIns) {
        const std::string name = ops->GetName();
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("QIVTONE/", 0), 0u);

        // Unusable creation records.
        EXPECT_EQ(ops->CalculateWorkSize(nullptr), -1);
        for (int field = 0; field < 4; ++field) {
            KfxConfig c;
            c.num_input_channels = c.num_output_channels = 2;
            c.sampling_rate = 48000;
            c.max_samples_per_process = 256;
            std::uint32_t* fields[4] = {&c.num_input_channels, &c.num_output_channels, &c.sampling_rate,
                                        &c.max_samples_per_process};
            *fields[field] = 0;
            EXPECT_EQ(ops->CalculateWorkSize(&c), -1) << "field " << field;
        }

        // Exactly the work size is enough, one byte less is not.
        EffectDriver effect(ops, 2, ContractCreationValues(name));
        ASSERT_NE(effect.Handle(), nullptr);
        std::vector<std::uint8_t> shorter(std::size_t(effect.WorkSize() - 1));
        EXPECT_EQ(ops->Create(&effect.Config(), shorter.data(), effect.WorkSize() - 1), nullptr);
        EXPECT_EQ(ops->Create(&effect.Config(), nullptr, effect.WorkSize()), nullptr);
        std::int32_t in = 0, out = 0;
        ops->GetChannels(effect.Handle(), &in, &out);
        EXPECT_GT(out, 0);

        // Parameters are stored until applied; beyond the count they read 0.
        EffectDriver fresh(ops, 2, ContractCreationValues(name));
        EffectDriver changed(ops, 2, ContractCreationValues(name));
        const std::uint32_t count = ProbedParameterCount(changed, ops);
        EXPECT_GT(count, 0u);
        EXPECT_EQ(ops->GetParameter(changed.Handle(), count), 0.0f);
        changed.Reset();
        for (std::uint32_t i = 0; i < count; ++i)
            changed.Set(i, ops->GetParameter(fresh.Handle(), i) * 0.5f + 7.0f);
        const std::vector<float> noise = ContractNoise(11);
        std::int32_t r1 = 0, r2 = 0;
        EXPECT_EQ(fresh.Process(noise, false, r1), changed.Process(noise, false, r2));
        EXPECT_EQ(r1, 0);

        // Silence: the tail rings out and silent blocks are reported as such
        // (an equaliser with every band off only passes its zeros), and the
        // next signal starts from cleared memory.
        EffectDriver ringing(ops, 2, ContractCreationValues(name));
        std::int32_t result = 0;
        ringing.Process(noise, false, result);
        bool zeros = true;
        int blocks = 0;
        for (; blocks < 48000 * 60 / 256; ++blocks) {
            const auto out = ringing.Process({}, true, result);
            if (result == 1)
                break;
            zeros = blocks < 16 || std::all_of(out.begin(), out.end(), [](const std::vector<float>& channel) {
                        return std::all_of(channel.begin(), channel.end(), [](float v) { return v == 0.0f; });
                    });
        }
        EXPECT_TRUE(result == 1 || zeros) << "still ringing after " << blocks << " blocks";
        for (int i = 0; i < 4 && result == 1; ++i) {
            ringing.Process({}, true, result);
            EXPECT_EQ(result, 1);
        }
        EffectDriver clean(ops, 2, ContractCreationValues(name));
        std::int32_t rc = 0;
        const std::vector<float> next = ContractNoise(12);
        EXPECT_EQ(ringing.Process(next, false, result), clean.Process(next, false, rc));
    }
    // The mono reverb's warning is the one message the suite may see.
    for (const std::string& id : errors.Ids())
        EXPECT_EQ(id, "W2021040246");
}
