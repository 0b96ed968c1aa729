#include "runtime/playback/cue/QivKestoExSequencerEvent.h"

#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/playback/core/QivKestoEx.h"

namespace {

QivKestoExSequencerEventCbFunc g_eventCallback = nullptr;
void* g_eventUser = nullptr;

} // namespace

void qivKestoExSequencer_SetEventCallback(QivKestoExSequencerEventCbFunc callback, void* user)
{
    constexpr std::uint8_t kCategoryLibrary = 4;
    QivKestoLogRecord(kCategoryLibrary)
        .Pointer("ExSequencerEventCallback", reinterpret_cast<const void*>(callback))
        .Pointer("UserObject", user)
        .Write("ExSequencer_SetEventCallback");
    qivKestoEx_EnterLock();
    g_eventCallback = callback;
    g_eventUser = user;
    qivKestoEx_LeaveLock();
}

void qivKestoExSequencer_CallEventCallback(const void* event)
{
    if (g_eventCallback != nullptr)
        g_eventCallback(g_eventUser, event);
}
