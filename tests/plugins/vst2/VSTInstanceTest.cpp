#include "plugins/vst2/VSTInstance.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Qivx::SprockQt::Vst2HostCallback;
using Qivx::SprockQt::VSTInstance;
using Qivx::Vst2::AEffect;

std::intptr_t Ask(std::int32_t opcode, void* pointer = nullptr)
{
    return Vst2HostCallback(nullptr, opcode, 7, 9, pointer, 1.5f);
}

TEST(Vst2HostCallbackTest, AnswersEachQuestionAboutTheHost)
{
    const std::pair<std::int32_t, std::intptr_t> answers[] = {
        {1, 2400}, {2, 1}, {16, 48000}, {17, 256}, {34, 35408}, {38, 1},
        // Everything else, the open and close of the effect included.
        {0, 0},    {3, 0}, {23, 0},     {42, 0},  {43, 0},     {1000, 0}, {-1, 0},
    };
    for (const auto& [opcode, answer] : answers)
        EXPECT_EQ(Ask(opcode), answer) << "opcode " << opcode;
}

TEST(Vst2HostCallbackTest, WritesTheVendorAndProductWithTheirTerminatorOnly)
{
    for (const auto& [opcode, text] : {std::pair<std::int32_t, std::string>{32, "QIVTONE"}, {33, "QivKestoForge"}}) {
        char buffer[64];
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(Ask(opcode, buffer), 0);
        EXPECT_EQ(std::string(buffer, text.size() + 2), text + std::string("\0z", 2)) << opcode;
    }
    // Without a buffer nothing is written.
    EXPECT_EQ(Ask(32), 0);
}

TEST(Vst2HostCallbackTest, CanDoOnlyTheListedTextsExactly)
{
    for (const char* can : {"openFileSelector", "closeFileSelector", "supportShell", "shellCategory", "supplyIdle",
                            "offline"})
        EXPECT_EQ(Ask(37, const_cast<char*>(can)), 1) << can;
    for (const char* cannot : {"supplyIdle ", "SupplyIdle", "offlin", "", "sendVstEvents"})
        EXPECT_EQ(Ask(37, const_cast<char*>(cannot)), 0) << cannot;
    EXPECT_EQ(Ask(37), 0);
}

// An effect made in the test: its dispatcher records the opcodes.
std::vector<std::int32_t> gOpcodes;

std::intptr_t Record(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    gOpcodes.push_back(opcode);
    return 0;
}

TEST(VSTInstanceTest, ClosesItsEffectOnDeleteAndSendsNothingWithoutOne)
{
    gOpcodes.clear();
    AEffect effect{Record, nullptr, nullptr, 0, 0, 0, nullptr, 0, 0};
    {
        VSTInstance empty;
        EXPECT_EQ(empty.GetEffect(), nullptr);
        EXPECT_EQ(empty.Dispatch(12, 0, 1), 0);
        EXPECT_FALSE(empty.IsEditorOpen());
    }
    EXPECT_TRUE(gOpcodes.empty());
    {
        VSTInstance owner;
        owner.SetEffect(&effect);
        EXPECT_EQ(owner.GetEffect(), &effect);
    }
    EXPECT_EQ(gOpcodes, std::vector<std::int32_t>{1});
}

} // namespace
