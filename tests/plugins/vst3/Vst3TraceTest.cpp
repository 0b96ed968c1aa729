#include "plugins/vst3/Vst3Trace.h"

#include <gtest/gtest.h>

#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
namespace Vst3 = Qivx::Vst3;

TEST(Vst3TraceTest, ResultTextNamesTheNineCodesAndNothingElse)
{
    const std::pair<Vst3::tresult, const char*> cases[] = {
        {Vst3::kResultOk, "succesful"},
        {Vst3::kResultFalse, "result false"},
        {static_cast<Vst3::tresult>(0x80004001u), "not implemented"},
        {static_cast<Vst3::tresult>(0x80004002u), "no interface"},
        {static_cast<Vst3::tresult>(0x80004005u), "internal error"},
        {static_cast<Vst3::tresult>(0x8000FFFFu), "not initialized"},
        {static_cast<Vst3::tresult>(0x8007000Eu), "out of memory"},
        {static_cast<Vst3::tresult>(0x80070057u), "invalid argument"},
        {2, "unknown error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ResultText(code), text) << code;
}

TEST(Vst3TraceTest, CheckResultTracesOnlyFailuresAndReturnsTheCode)
{
    QivTest::Vst3TraceCapture trace;
    EXPECT_EQ(CheckResultAndTrace(Vst3::kResultOk, "fine"), Vst3::kResultOk);
    EXPECT_EQ(CheckResultAndTrace(Vst3::kInvalidArgument, "setState"), Vst3::kInvalidArgument);
    EXPECT_EQ(trace.lines, std::vector<std::string>{"Failed: invalid argument - setState\n"});
}

// A part of a line that counts how often it is written into one.
struct CountingPart {
    int* count;
    friend std::ostream& operator<<(std::ostream& out, const CountingPart& part)
    {
        ++*part.count;
        return out;
    }
};

TEST(Vst3TraceTest, LinesAreComposedOnlyWhileASinkListens)
{
    int composed = 0;
    Vst3TraceLine("value ", CountingPart{&composed});
    EXPECT_EQ(composed, 0);
    QivTest::Vst3TraceCapture trace;
    Vst3TraceLine("value ", CountingPart{&composed});
    EXPECT_EQ(composed, 1);
    EXPECT_TRUE(trace.Has("value "));
}

} // namespace
