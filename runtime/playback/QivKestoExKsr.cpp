#include "runtime/playback/QivKestoExKsr.h"

#include "runtime/base/QivErr.h"
#include "runtime/playback/QivKestoEx.h"

#include <atomic>
#include <cmath>

namespace {

QivKestoExKsrConfig g_last;
bool g_hasLast = false;
std::atomic<const void*> g_soundxr{nullptr};

} // namespace

std::int32_t qivKestoExKsr_CalculateWorkSize(const QivKestoExKsrConfig* config, QivKestoExKsrConfig* adjusted)
{
    if (config == nullptr)
        return qivKestoKsr_CalculateWorkSize(nullptr);
    QivKestoExKsrConfig copy = *config;
    const QivKestoExKcfInitRecord* sizes = qivKestoEx_GetWorkSizeConfig();
    if (sizes != nullptr) {
        if (sizes->numBuses > copy.num_buses)
            copy.num_buses = sizes->numBuses;
        std::uint32_t binauralizer = 0;
        if (qivKestoEx_GetBinauralizerType(&binauralizer) != 0 && (binauralizer == 1 || binauralizer == 2))
            copy.sound_renderer_type = 4;
    }
    if (adjusted != nullptr)
        *adjusted = copy;
    return qivKestoKsr_CalculateWorkSize(&copy);
}

void qivKestoExKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize)
{
    if (qivKestoEx_IsInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010061023", -6);
        return;
    }
    const QivKestoExKsrConfig defaults;
    QivKestoExKsrConfig copy = config != nullptr ? *config : defaults;
    // Whole hertz are compared; a value that is no number never matches.
    if (!std::isfinite(copy.server_frequency) || static_cast<std::int64_t>(copy.server_frequency) !=
                                                     static_cast<std::int64_t>(qivKestoEx_GetServerFrequency())) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010061030:Invalid KSR server frequency. Set same frequency as KestoEx library's.");
        return;
    }
    const std::int32_t limit = copy.ambisonics_order_type == 0 ? 127 : 126;
    if (copy.max_racks > limit) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2015091030:The max_racks of QivKestoExKsrConfig must be %d or less.",
                       limit);
        return;
    }
    qivKestoKsr_Initialize(&copy, work, workSize);
    g_last = copy;
    g_hasLast = true;
}

void qivKestoExKsr_Finalize() { qivKestoKsr_Finalize(); }

const QivKestoExKsrConfig* qivKestoExKsr_GetLastConfig() { return g_hasLast ? &g_last : nullptr; }

void qivKestoExKsr_RegisterSoundxRPluginInterface(const void* plugin) { g_soundxr.store(plugin); }
bool qivKestoExKsr_IsSoundxRRegistered() { return g_soundxr.load() != nullptr; }
