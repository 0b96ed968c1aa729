#include <gtest/gtest.h>

#include <cstdint>

#include "tests/runtime/CountingAllocator.h"

// Every test of the runtime leaves the counting allocator holding what it
// held before the test: whatever a test started through it (library,
// platform, core, pools, handles) it has finalised and freed. Checked after
// each test rather than in each fixture, so no fixture can forget it.
namespace {

class FinalisationLeakCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { heldAtStart_ = QivTest::CountingBlocksHeld(); }
    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (test.result() != nullptr && test.result()->Skipped())
            return;
        const std::int64_t left = QivTest::CountingBlocksHeld() - heldAtStart_;
        EXPECT_EQ(left, 0) << "blocks of the counting allocator still held after " << test.test_suite_name() << "."
                           << test.name();
    }
    std::int64_t heldAtStart_ = 0;
};

const bool g_finalisationLeakCheckInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FinalisationLeakCheck);
    return true;
}();

} // namespace
