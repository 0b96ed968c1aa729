#include <gtest/gtest.h>

#include "runtime/base/QivErr.h"
#include "tests/runtime/ErrorCapture.h"

#include <cstring>
#include <string>
#include <thread>

namespace {

void OtherCallback(const char*, std::int64_t, std::int64_t, const void*) {}

} // namespace

TEST(QivErrTest, CodesReportTheIdWithTheirStandardText)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "<No Error>"},
        {-1, "Some kind of error."},
        {-2, "Invalid parameter."},
        {-3, "Failed to allocate memory."},
        {-4, "Thread-unsafe function has been executed in parallel."},
        {-5, "Function not implemented."},
        {-6, "Initialize the library before calling this function."},
        {-7, "Unknown Error."},
        {1, "Unknown Error."},
    };
    ErrorCapture capture;
    for (const auto& each : cases) {
        capture.Clear();
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019101500", each.code);
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_EQ(capture.Messages()[0], std::string("E2019101500:") + each.text) << each.code;
    }
}

TEST(QivErrTest, CountsErrorsAndWarningsApart)
{
    ErrorCapture capture;
    const std::int64_t errors = qivErr_GetNumErrors();
    const std::int64_t warnings = qivErr_GetNumWarnings();
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E1:a");
    qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W1:%d", 5);
    qivErr_Notify2(QIV_ERR_LEVEL_WARNING, "W2:%d %d", 5, 6);
    EXPECT_EQ(qivErr_GetNumErrors() - errors, 1);
    EXPECT_EQ(qivErr_GetNumWarnings() - warnings, 2);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E1", "W1", "W2"}));
}

TEST(QivErrTest, FormatsEachValueAsItsConversionReadsIt)
{
    static const char name[] = "voice";
    const struct {
        const char* format;
        std::int64_t value1;
        std::int64_t value2;
        const char* expected;
    } cases[] = {
        {"E1:%d and %d", -3, 4, "E1:-3 and 4"},
        {"E1:0x%08X", 0x1234abcd, 0, "E1:0x1234ABCD"},
        {"E1:%lld", 5000000000LL, 0, "E1:5000000000"},
        {"E1:%s!", reinterpret_cast<std::intptr_t>(name), 0, "E1:voice!"},
        {"E1:%s", 0, 0, "E1:(null)"},
        {"E1:100%% %d", 7, 0, "E1:100% 7"},
        // A third conversion has no value: it stays as written.
        {"E1:%d %d %d", 1, 2, "E1:1 2 %d"},
    };
    for (const auto& each : cases)
        EXPECT_STREQ(qivErr_FormatMessage(each.format, each.value1, each.value2), each.expected)
            << each.format;
}

TEST(QivErrTest, FormatStopsAtTheBufferEnd)
{
    const std::string longText(2000, 'x');
    const char* formatted = qivErr_FormatMessage(longText.c_str(), 0, 0);
    EXPECT_EQ(std::strlen(formatted), 511u);
}

TEST(QivErrTest, ReplacingTheCallbackWarnsTwiceAndNullRemovesIt)
{
    ErrorCapture capture;
    EXPECT_TRUE(qivErr_IsCallbackSet());
    qivErr_SetCallback(OtherCallback);
    EXPECT_EQ(capture.Messages().size(), 2u);
    for (const std::string& id : capture.Ids())
        EXPECT_EQ(id.front(), 'W');
    qivErr_SetCallback(nullptr);
    EXPECT_FALSE(qivErr_IsCallbackSet());
}

TEST(QivErrConcurrencyTest, ThreadsFormatIntoTheirOwnBuffers)
{
    // A shared buffer would let one thread's text show up in the other's.
    auto formatMany = [](std::int64_t value, bool* clean) {
        const std::string expected = "E1:" + std::to_string(value);
        for (int i = 0; i < 2000; ++i)
            if (expected != qivErr_FormatMessage("E1:%d", value, 0))
                *clean = false;
    };
    bool clean1 = true;
    bool clean2 = true;
    std::thread first(formatMany, 1111, &clean1);
    std::thread second(formatMany, 2222, &clean2);
    first.join();
    second.join();
    EXPECT_TRUE(clean1);
    EXPECT_TRUE(clean2);
}
