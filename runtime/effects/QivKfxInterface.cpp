#include "runtime/effects/QivKfxInterface.h"

#include <atomic>

namespace {

// The build's date and time in the form "Aug  1 2025 18:55:52".
constexpr char kBanner[] = "\nQIV Audio Effect/PCx64 Ver.1.2.56 Build:" __DATE__ " " __TIME__ "\n";

std::atomic<const char*> g_banner{nullptr};

} // namespace

const char* qivkfx_GetVersionBanner() { return g_banner.load(); }

void qivkfx_RecordVersionBanner() { g_banner.store(kBanner); }
