#pragma once

#include <cstdint>

// Contract checks of the signal-processing kernels. A broken precondition (a
// misaligned buffer, a count that is not a whole number of vector steps, a
// missing channel) is the caller's fault; the kernel hands the condition's
// text to the handler and returns without touching memory. The default
// handler prints the text and aborts; tests install one that records it.

using QivUintPtr = std::uintptr_t;
using QivSintPtr = std::intptr_t;

using QivKfxAssertHandler = void (*)(const char* condition);

// Installs the handler (null restores the default); returns the one before.
QivKfxAssertHandler qivkfx_set_assert_handler(QivKfxAssertHandler handler);
void qivkfx_assert_fail(const char* condition);

// True when the condition holds; otherwise reports its text and gives false.
#define QIVKFX_CHECK(condition, text) ((condition) ? true : (qivkfx_assert_fail(text), false))
