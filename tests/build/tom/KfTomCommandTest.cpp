#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "build/tom/KfTomObjects.h"

namespace {

using Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomCommand;
using Ints = std::vector<std::int32_t>;
using Floats = std::vector<float>;

void ExpectParams(const KfTomCommand& command, const Ints& ints, const Floats& floats)
{
    EXPECT_EQ(command.GetIntParams(), ints);
    EXPECT_EQ(command.GetFloatParams(), floats);
    ASSERT_EQ(command.IntParamCount(), ints.size());
    ASSERT_EQ(command.FloatParamCount(), floats.size());
    for (std::size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(command.IntParam(i), ints[i]) << i;
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(command.FloatParam(i), floats[i]) << i;
}

// Parameters kept inside the command and those that do not fit read back
// the same, whichever list is set first and however often.
TEST(KfTomCommand, KeepsEveryParameterInsideItselfOrBeside)
{
    const struct {
        Ints ints;
        Floats floats;
    } cases[] = {
        {{}, {}},
        {{-1}, {}},
        {{}, {0.5f, -0.0f, 3.0f}},
        {{2, 3}, {1.5f, 2.5f}},
        {{4, 9, 0, 1}, {}},
        {{1}, {0.0f, 0.0f, 0.0f, 7.0f}},
        {{2, 3, 5, 2, 8}, {}},
        {std::vector<std::int32_t>(300, 7), {1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ints) + " " + ::testing::PrintToString(c.floats));
        KfTomCommand together;
        together.SetParams(c.ints, c.floats);
        ExpectParams(together, c.ints, c.floats);

        KfTomCommand intsFirst;
        intsFirst.SetIntParams(c.ints);
        intsFirst.SetFloatParams(c.floats);
        ExpectParams(intsFirst, c.ints, c.floats);

        KfTomCommand floatsFirst;
        floatsFirst.SetFloatParams(c.floats);
        floatsFirst.SetIntParams(c.ints);
        ExpectParams(floatsFirst, c.ints, c.floats);

        // Growing past the inside room and shrinking back into it.
        KfTomCommand changed;
        changed.SetParams({1, 2, 3, 4, 5, 6}, {9.0f});
        changed.SetParams(c.ints, c.floats);
        ExpectParams(changed, c.ints, c.floats);
    }
}

TEST(KfTomCommand, KeepsWhatFewCommandsUseApartFromTheParameters)
{
    KfTomCommand nested;
    KfTomCommand command;
    command.SetParams({1, 2, 3}, {4.0f, 5.0f});
    command.SetTarget(&nested);
    command.SetLongParams({1LL << 40});
    command.SetSubCommands({&nested});
    EXPECT_EQ(command.GetTarget(), &nested);
    EXPECT_EQ(command.GetLongParams(), std::vector<std::int64_t>{1LL << 40});
    EXPECT_EQ(command.GetSubCommands(), KfTomCommand::List{&nested});
    ExpectParams(command, {1, 2, 3}, {4.0f, 5.0f});

    command.SetTarget(nullptr);
    command.SetSubCommands({});
    EXPECT_EQ(command.GetTarget(), nullptr);
    EXPECT_TRUE(command.GetSubCommands().empty());
    EXPECT_EQ(command.GetLongParams().size(), 1u);
    ExpectParams(command, {1, 2, 3}, {4.0f, 5.0f});
}

} // namespace
