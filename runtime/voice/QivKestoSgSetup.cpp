#include "runtime/voice/QivKestoSgSetup.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoSgVoice.h"
#include "runtime/voice/QivKestoExApiLock.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

namespace {

struct SoundGeneratorState {
    std::int32_t initialized = 0;
    void* allocated = nullptr;
};

SoundGeneratorState g_state;

class CoreLock {
public:
    CoreLock() { qivKesto_Lock(); }
    ~CoreLock() { qivKesto_Unlock(); }
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;
};

} // namespace

void qivKestoExSoundGenerator_Initialize(const QivKestoSoundGeneratorConfig* config, void* work,
                                         std::int32_t workSize)
{
    if (qivKestoEx_IsInitialized() == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2017090603:Initialize KestoEx library before initializing Sound Generator.");
        return;
    }
    const QivKestoSoundGeneratorConfig copy = config != nullptr ? *config : QivKestoSoundGeneratorConfig{};
    qivKestoSoundGenerator_Initialize(&copy, work, workSize);
}

void qivKestoExSoundGenerator_Finalize() { qivKestoSoundGenerator_Finalize(); }

void qivKestoSoundGenerator_Initialize(const QivKestoSoundGeneratorConfig* config, void* work,
                                       std::int32_t workSize)
{
    CoreLock lock;
    if (g_state.initialized != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017100624:Sound Generator is already initialized.");
        return;
    }
    if (qivKesto_IsInitialized() == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017090600:Initialize Kesto library before initializing Sound Generator.");
        return;
    }
    const QivKestoSoundGeneratorConfig settings = config != nullptr ? *config : QivKestoSoundGeneratorConfig{};
    const QivKestoSgModuleConfig moduleConfig{settings.server_frequency, settings.sound_renderer_type == 2 ? 2 : 1,
                                              settings.sampling_rate};
    if (!qivKestoSgVoice_IsValidModuleConfig(&moduleConfig)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017110804", -2);
        return;
    }
    const std::int32_t needed = qivKestoSgVoice_GetModuleWorkSize(&moduleConfig);
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(static_cast<std::uint64_t>(needed));
        if (allocated == nullptr) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017110802", -3);
            return;
        }
        work = allocated;
        workSize = needed;
    } else if (work == nullptr || workSize < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017110803", -2);
        return;
    }
    qivKestoOutput_SetInterface(QIVKESTO_SG_RENDERER_TYPE, qivKestoSoundGenerator_GetVoiceInterface());
    if (!qivKestoOutput_InitializeType(QIVKESTO_SG_RENDERER_TYPE, &moduleConfig, work, workSize)) {
        qivKestoOutput_SetInterface(QIVKESTO_SG_RENDERER_TYPE, nullptr);
        qivKesto_SafeFree(allocated);
        return;
    }
    g_state.allocated = allocated;
    g_state.initialized = 1;
}

void qivKestoSoundGenerator_Finalize()
{
    CoreLock lock;
    if (g_state.initialized == 0)
        return;
    qivKestoOutput_FinalizeType(QIVKESTO_SG_RENDERER_TYPE);
    qivKestoOutput_SetInterface(QIVKESTO_SG_RENDERER_TYPE, nullptr);
    qivKesto_SafeFree(g_state.allocated);
    g_state.allocated = nullptr;
    g_state.initialized = 0;
}

int qivKestoSoundGenerator_IsInitialized() { return g_state.initialized; }
