#include "tests/runtime/effects/EffectDriver.h"
#include "tests/runtime/effects/IrReverbFixture.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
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

// Where an effect's family departs from the common contract.
struct Traits {
    // Creation values that give the effect something to work with.
    std::vector<float> creation;
    // -1 for a record with a zero count, rate or block size (the headphone
    // surround checks its own conditions, the bridges take any record).
    bool refusesIncompleteRecords = true;
    // A value the effect stores as it is given; 0: its parameters are not
    // stored as given (converted, or forwarded, or there are none).
    float probe = 1234.5f;
    // Silence that outlasts the tail leaves nothing behind (a free-running
    // modulation, a sample-and-hold or a half-filled partition does).
    bool silenceClearsMemory = true;
    // Works only on a plug-in the tool hosts.
    bool hosted = false;
};

Traits TraitsOf(const std::string& name)
{
    Traits t;
    if (name.find("EQ") != std::string::npos)
        t.creation = {3.0f};
    else if (name == "QIVTONE/Reverb")
        t.creation = {100.0f, 20.0f, 0.0f};
    else if (name == "QIVTONE/IRReverb") {
        t.creation = {512.0f, 3.0f};
        t.silenceClearsMemory = false;
    } else if (name == "QIVTONE/BusBufferPool") {
        t.creation = {1.0f};
        t.probe = 0.0f;
    } else if (name.find("Delay") != std::string::npos || name == "QIVTONE/Echo" || name == "QIVTONE/Chorus" ||
               name.find("Surrounder") != std::string::npos)
        t.creation = {200.0f};
    if (name.find("Matrix") != std::string::npos)
        t.probe = 0.5f;
    if (name == "QIVTONE/HeadphoneVirtualSurround") {
        t.refusesIncompleteRecords = false;
        t.probe = 0.0f;
    }
    if (name == "QIVTONE/Chorus" || name == "QIVTONE/Flanger" || name == "QIVTONE/Phaser" ||
        name == "QIVTONE/BitCrusher")
        t.silenceClearsMemory = false;
    if (name.find("BridgeForPreviewer") != std::string::npos) {
        t.refusesIncompleteRecords = false;
        t.hosted = true;
    }
    return t;
}

// The number of parameters, as the effect keeps them: an index beyond them
// reads 0 whatever was set.
std::uint32_t ProbedParameterCount(EffectDriver& e, const KfxInterface* ops, float probe)
{
    std::uint32_t count = 0;
    while (count < 1024) {
        e.Set(count, probe);
        if (ops->GetParameter(e.Handle(), count) != probe)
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

// One block through the effect, then the IR reverb's worker gets its turn.
std::vector<std::vector<float>> Step(EffectDriver& e, const std::vector<float>& block, bool silent,
                                     std::int32_t& result)
{
    auto out = e.Process(block, silent, result);
    qivKfxIrReverb_PumpWorker();
    return out;
}

} // namespace

TEST(KfxEffectContract, EveryBuiltInKeepsTheContract)
{
    ErrorCapture errors;
    const PumpedIrWorker worker;
    TestIrList irs(512);
    irs.Add({ContractNoise(3)});
    irs.Install();
    const std::vector<const KfxInterface*> builtIns = RegisteredBuiltIns();
    ASSERT_EQ(builtIns.size(), std::size_t(QIVKSR_DSP_BUILTIN_COUNT));
    for (const KfxInterface* ops : builtIns) {
        const std::string name = ops->GetName();
        SCOPED_TRACE(name);
        const Traits traits = TraitsOf(name);
        EXPECT_EQ(name.rfind("QIVTONE/", 0), 0u);

        // Unusable creation records.
        if (traits.refusesIncompleteRecords) {
            EXPECT_EQ(ops->CalculateWorkSize(nullptr), -1);
            for (int field = 0; field < 4; ++field) {
                KfxConfig c;
                c.num_input_channels = c.num_output_channels = 2;
                c.sampling_rate = 48000;
                c.max_samples_per_process = 256;
                c.num_config_values = std::uint32_t(traits.creation.size());
                c.config_values = traits.creation.empty() ? nullptr : traits.creation.data();
                std::uint32_t* fields[4] = {&c.num_input_channels, &c.num_output_channels, &c.sampling_rate,
                                            &c.max_samples_per_process};
                *fields[field] = 0;
                EXPECT_EQ(ops->CalculateWorkSize(&c), -1) << "field " << field;
            }
        }

        // Exactly the work size is enough, one byte less is not.
        EffectDriver effect(ops, 2, traits.creation);
        ASSERT_NE(effect.Handle(), nullptr);
        std::vector<std::uint8_t> shorter(std::size_t(effect.WorkSize() - 1));
        EXPECT_EQ(ops->Create(&effect.Config(), shorter.data(), effect.WorkSize() - 1), nullptr);
        EXPECT_EQ(ops->Create(&effect.Config(), nullptr, effect.WorkSize()), nullptr);
        if (traits.hosted)
            continue; // the bridges' own handles do nothing: see their tests
        std::int32_t in = 0, out = 0;
        ops->GetChannels(effect.Handle(), &in, &out);
        EXPECT_GT(out, 0);

        // Parameters are stored until applied; beyond the count they read 0.
        EffectDriver fresh(ops, 2, traits.creation);
        EffectDriver changed(ops, 2, traits.creation);
        std::uint32_t count = 0;
        if (traits.probe != 0.0f) {
            count = ProbedParameterCount(changed, ops, traits.probe);
            EXPECT_GT(count, 0u);
            EXPECT_EQ(qivkfx_GetParameterCount(ops, &changed.Config()), std::int32_t(count));
            EXPECT_EQ(ops->GetParameter(changed.Handle(), count), 0.0f);
        }
        changed.Reset();
        for (std::uint32_t i = 0; i < count; ++i)
            changed.Set(i, ops->GetParameter(fresh.Handle(), i) * 0.5f + 7.0f);
        std::int32_t r1 = 0, r2 = 0;
        for (unsigned block = 0; block < 4; ++block) {
            const std::vector<float> noise = ContractNoise(11 + block);
            EXPECT_EQ(Step(fresh, noise, false, r1), Step(changed, noise, false, r2)) << "block " << block;
        }
        EXPECT_EQ(r1, 0);

        // Silence: the tail rings out and silent blocks are reported as such
        // (an equaliser with every band off only passes its zeros), and the
        // next signal starts from cleared memory.
        EffectDriver ringing(ops, 2, traits.creation);
        std::int32_t result = 1;
        // Signal until the effect answers with some (the IR reverb's first
        // blocks are on their way to its worker).
        for (int primed = 0; primed < 8 && result == 1; ++primed)
            Step(ringing, ContractNoise(11), false, result);
        bool zeros = true;
        int blocks = 0;
        for (; blocks < 48000 * 60 / 256; ++blocks) {
            const auto silence = Step(ringing, {}, true, result);
            if (result == 1)
                break;
            zeros = blocks < 16 || std::all_of(silence.begin(), silence.end(), [](const std::vector<float>& channel) {
                        return std::all_of(channel.begin(), channel.end(), [](float v) { return v == 0.0f; });
                    });
        }
        EXPECT_TRUE(result == 1 || zeros) << "still ringing after " << blocks << " blocks";
        for (int i = 0; i < 4 && result == 1; ++i) {
            Step(ringing, {}, true, result);
            EXPECT_EQ(result, 1);
        }
        if (!traits.silenceClearsMemory)
            continue;
        EffectDriver clean(ops, 2, traits.creation);
        std::int32_t rc = 0;
        const std::vector<float> next = ContractNoise(12);
        EXPECT_EQ(Step(ringing, next, false, result), Step(clean, next, false, rc));
    }
    // The reverb's and the surrounder's warnings of a stereo bus, and the
    // headphone surround's report of a short work area, are the only
    // messages the suite may see.
    const std::set<std::string> expected = {"W2021040246", "W2021040244", "E2018072603"};
    for (const std::string& id : errors.Ids())
        EXPECT_TRUE(expected.count(id) == 1) << id;
}

TEST(KfxEffectContract, TheRegistryHoldsEveryBuiltInInItsPlace)
{
    const char* const order[QIVKSR_DSP_BUILTIN_COUNT] = {
        "QIVTONE/Biquad",        "QIVTONE/Bandpass",          "QIVTONE/Delay",
        "QIVTONE/Echo",          "QIVTONE/PitchShifter",      "QIVTONE/Reverb",
        "QIVTONE/Chorus",        "QIVTONE/Flanger",           "QIVTONE/Distortion",
        "QIVTONE/Compressor",    "QIVTONE/3BandsEQ",          "QIVTONE/32BandsEQ",
        "QIVTONE/AmplitudeAnalyzer", "QIVTONE/Surrounder",    "QIVTONE/I3DL2Reverb",
        "QIVTONE/MultiTapDelay", "QIVTONE/MultiTapDelay2",    "QIVTONE/Limiter",
        "QIVTONE/Matrix",        "QIVTONE/Matrix16",          "QIVTONE/BitCrusher",
        "QIVTONE/Phaser",        "QIVTONE/HeadphoneVirtualSurround", "QIVTONE/BusBufferPool",
        "QIVTONE/MidSide",       "QIVTONE/IRReverb",          "QIVTONE/ChannelSplitEQ",
        "QIVTONE/I3DL2Reverb2",  "QIVTONE/SurrounderWithEqualizer", "QIVTONE/VST2_4BridgeForPreviewer",
        "QIVTONE/VST3BridgeForPreviewer"};
    qivKsrDsp_InitializeRegistry();
    for (std::int32_t i = 0; i < QIVKSR_DSP_BUILTIN_COUNT; ++i) {
        const KfxInterface* ops = qivKsrDsp_GetEntry(i);
        ASSERT_NE(ops, nullptr) << order[i];
        EXPECT_STREQ(ops->GetName(), order[i]);
    }
    EXPECT_NE(qivkfx_GetVst2BridgeBanner(), nullptr);
    EXPECT_NE(qivkfx_GetVst3BridgeBanner(), nullptr);
    EXPECT_EQ(std::string(qivkfx_GetVst3BridgeBanner()).rfind("\nQIV KFX VST3 Bridge/PCx64 Ver.1.01.01 Build:", 0), 0u);
}
