#include "runtime/dsp/QivKfxAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void AbortOnBrokenContract(const char* condition)
{
    std::fprintf(stderr, "Assertion failed: %s\n", condition);
    std::abort();
}

std::atomic<QivKfxAssertHandler> g_assertHandler{AbortOnBrokenContract};

} // namespace

QivKfxAssertHandler qivkfx_set_assert_handler(QivKfxAssertHandler handler)
{
    return g_assertHandler.exchange(handler != nullptr ? handler : AbortOnBrokenContract);
}

void qivkfx_assert_fail(const char* condition) { g_assertHandler.load()(condition); }
