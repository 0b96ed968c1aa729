#pragma once

#include "runtime/dsp/QivKfxAssert.h"

#include <string>
#include <vector>

// Records the broken contracts that kernels report while the object lives,
// instead of aborting.
class KfxContractCapture {
public:
    KfxContractCapture() : before_(qivkfx_set_assert_handler(&Record)) { Failures().clear(); }
    ~KfxContractCapture() { qivkfx_set_assert_handler(before_); }
    KfxContractCapture(const KfxContractCapture&) = delete;
    KfxContractCapture& operator=(const KfxContractCapture&) = delete;

    static std::vector<std::string>& Failures()
    {
        static std::vector<std::string> failures;
        return failures;
    }

private:
    static void Record(const char* condition) { Failures().emplace_back(condition); }
    QivKfxAssertHandler before_;
};
