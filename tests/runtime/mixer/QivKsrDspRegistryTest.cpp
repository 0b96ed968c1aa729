#include "runtime/mixer/QivKsrDspRegistry.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

int g_resets = 0;

// Names of user effects, each answered by a function of its own: the
// registry compares the names its entries give.
template <std::size_t N>
const char* NumberedName()
{
    static const std::string name = "User/Effect" + std::to_string(N);
    return name.c_str();
}

template <std::size_t... N>
constexpr std::array<const char* (*)(), sizeof...(N)> NameFunctions(std::index_sequence<N...>)
{
    return {NumberedName<N>...};
}

std::int32_t UserWorkSize(const KfxConfig*) { return 16; }
KfxHn UserCreate(const KfxConfig*, void* work, std::int32_t) { return work; }
void UserDestroy(KfxHn) {}
void UserReset(KfxHn) { ++g_resets; }
void UserProcess(KfxHn, const float* const*, float* const*, std::uint32_t, std::int32_t, std::int32_t* result)
{
    *result = 1;
}
void UserSet(KfxHn, std::uint32_t, float) {}
float UserGet(KfxHn, std::uint32_t) { return 0.0f; }
void UserApply(KfxHn) {}
void UserChannels(KfxHn, std::int32_t* in, std::int32_t* out) { *in = *out = 2; }

KfxInterface UserInterface(const char* (*name)())
{
    return KfxInterface{name, UserWorkSize, UserCreate, UserDestroy, UserReset, UserProcess,
                        UserSet, UserGet, UserApply, UserChannels};
}

const char* DuplicateName() { return "QIVTONE/Biquad"; }

QivKsrDspChainDesc TwoChannelChain(const std::vector<const char*>& names)
{
    QivKsrDspChainDesc d{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        QivKsrDspChainSlot& s = d.slots[i];
        s.pluginType = QIVKSR_DSP_PLUGIN_NAMED;
        s.effectName = names[i];
        s.config.num_input_channels = s.config.num_output_channels = 2;
        s.config.sampling_rate = 48000;
        s.config.max_samples_per_process = 256;
        s.config.name = names[i];
    }
    d.numSlots = std::int32_t(names.size());
    return d;
}

} // namespace

TEST(QivKsrDspRegistry, RegistrationRefusesDuplicatesWrongVersionsAndTheTwoHundredFiftyFifth)
{
    qivKsrDsp_FinalizeRegistry();
    qivKsrDsp_InitializeRegistry();
    ErrorCapture errors;
    static const KfxInterface duplicate = UserInterface(DuplicateName);
    KfxInterfaceWithVersion record{2, &duplicate};
    EXPECT_EQ(qivKestoExKsrRack_RegisterEffectInterface(&record), 0);
    ASSERT_EQ(errors.Count("E2017021715"), 1);
    EXPECT_NE(errors.Messages().back().find("(name:QIVTONE/Biquad)"), std::string::npos);
    record.version = 3;
    EXPECT_EQ(qivKestoExKsrRack_RegisterEffectInterface(&record), 0);
    EXPECT_EQ(errors.Count("E2017020705"), 1);
    EXPECT_EQ(qivKestoExKsrRack_RegisterEffectInterface(nullptr), 0);
    EXPECT_EQ(errors.Count("E2017083100"), 1);
    EXPECT_EQ(qivKsrDsp_FindInterface(""), nullptr);
    EXPECT_NE(qivKsrDsp_FindInterface("QIVTONE/Reverb"), nullptr);

    // 31 built-in places and 254 user ones.
    static const auto names = NameFunctions(std::make_index_sequence<255>());
    static std::vector<KfxInterface> interfaces;
    for (const auto name : names)
        interfaces.push_back(UserInterface(name));
    int accepted = 0;
    for (const KfxInterface& ops : interfaces) {
        KfxInterfaceWithVersion r{2, &ops};
        accepted += qivKestoExKsrRack_RegisterEffectInterface(&r);
    }
    EXPECT_EQ(accepted, 254);
    ASSERT_EQ(errors.Count("E2017020706"), 1);
    EXPECT_NE(errors.Messages().back().find("interfaces(=256)."), std::string::npos);
    qivKsrDsp_FinalizeRegistry();
    EXPECT_EQ(qivKsrDsp_GetEntry(0), nullptr);
    qivKsrDsp_InitializeRegistry();
    EXPECT_NE(qivKsrDsp_GetEntry(0), nullptr);
}

TEST(QivKsrDspRegistry, ChainsStopAtAnUnregisteredEffectAndBypassResets)
{
    qivKsrDsp_InitializeRegistry();
    ErrorCapture errors;
    static const char* const kName = "User/Counting";
    static const KfxInterface counting = UserInterface([] { return kName; });
    KfxInterfaceWithVersion record{2, &counting};
    qivKestoExKsrRack_RegisterEffectInterface(&record);

    std::vector<std::uint8_t> work(1 << 16);
    QivKsrDspChain chain{};
    const QivKsrDspChainDesc broken = TwoChannelChain({"QIVTONE/Biquad", kName, "User/Missing"});
    EXPECT_EQ(qivKsrDsp_CalculateChainWorkSize(&broken), -1);
    EXPECT_EQ(errors.Count("E2017091300"), 1);
    qivKestoKsr_AttachDsp(&chain, &broken, work.data());
    EXPECT_NE(chain.slots[0].instance, nullptr);
    EXPECT_NE(chain.slots[1].instance, nullptr);
    EXPECT_EQ(chain.slots[2].instance, nullptr);
    EXPECT_EQ(chain.numSlots, 0);

    const int resets = g_resets;
    EXPECT_EQ(qivKsrDsp_SetBypass(&chain, kName, 1), 1);
    EXPECT_EQ(g_resets, resets + 1);
    EXPECT_EQ(qivKsrDsp_SetBypass(&chain, kName, 0), 1);
    EXPECT_EQ(g_resets, resets + 1);
    EXPECT_EQ(chain.bypass[1], 0);
    EXPECT_EQ(qivKsrDsp_SetBypass(&chain, "User/Missing", 1), 0);

    int other = 0;
    EXPECT_EQ(qivKsrDsp_SetInstance(&chain, 1, "QIVTONE/Biquad", &other), 0);
    EXPECT_EQ(errors.Count("E2017072403"), 1);
    EXPECT_EQ(qivKsrDsp_SetInstance(&chain, 8, kName, &other), 0);
    EXPECT_EQ(errors.Count("E2017070422"), 1);
    EXPECT_EQ(qivKsrDsp_SetInstance(&chain, 1, kName, &other), 1);
    EXPECT_EQ(chain.slots[1].instance, &other);
    chain.slots[1].instance = work.data() + 448; // back to the instance the chain owns
    qivKsrDsp_DestroyChain(&chain);
    EXPECT_EQ(chain.slots[0].ops, nullptr);
    qivKsrDsp_FinalizeRegistry();
    qivKsrDsp_InitializeRegistry();
}
