#include "runtime/playback/player/QivKestoExComplexInfo.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivErr.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/voice/QivKestoExApiLock.h"

#include <atomic>
#include <cstring>

struct KestoElementInfoPool {
    KestoElementInfo* base = nullptr;
    std::int32_t count = 0;
    KestoElementInfo* head = nullptr;
    KestoElementInfo* tail = nullptr;
    std::int32_t free = 0;
    std::uint32_t running = 0;
};

struct KestoComplexInfoPool {
    KestoComplexInfo* base = nullptr;
    std::int32_t count = 0;
    KestoComplexInfo* head = nullptr;
    KestoComplexInfo* tail = nullptr;
    std::int32_t free = 0;
};

namespace {

constexpr std::int32_t kReasonNoSoundVoice = 33;

KestoElementInfoPool g_elements;
KestoComplexInfoPool g_complexes;
// Never reset: a mark taken in an earlier start cannot match a later count.
// A player's creation counts without the API lock the server reads it under.
std::atomic<std::uint64_t> g_complexGeneration{0};


void PushElement(KestoElementInfoPool* pool, KestoElementInfo* e)
{
    e->next = nullptr;
    if (pool->tail != nullptr)
        pool->tail->next = e;
    else
        pool->head = e;
    pool->tail = e;
    ++pool->free;
}

void PushComplex(KestoComplexInfoPool* pool, KestoComplexInfo* c)
{
    c->next = nullptr;
    if (pool->tail != nullptr)
        pool->tail->next = c;
    else
        pool->head = c;
    pool->tail = c;
    ++pool->free;
}

void AppendToComplex(KestoComplexInfo* complex, KestoElementInfo* e)
{
    qivKestoEx_NoteChange();
    e->next = nullptr;
    if (complex->tail != nullptr)
        complex->tail->next = e;
    else
        complex->head = e;
    complex->tail = e;
    ++complex->count;
}

KestoElementInfo* TakeFirst(KestoComplexInfo* complex)
{
    KestoElementInfo* e = complex->head;
    if (e == nullptr)
        return nullptr;
    complex->head = e->next;
    if (complex->head == nullptr)
        complex->tail = nullptr;
    --complex->count;
    e->next = nullptr;
    return e;
}

KestoElementInfo* FindElement(const KestoComplexInfo* complex, std::int32_t index)
{
    for (KestoElementInfo* e = complex->head; e != nullptr; e = e->next)
        if (e->index == index)
            return e;
    return nullptr;
}

std::int32_t FreeReason(std::int32_t result)
{
    if (result == KESTO_SOUND_ENDED_QUEUED)
        return 77;
    if (result == KESTO_SOUND_ENDED_QUEUED_DECODER)
        return 84;
    return result + 15;
}

} // namespace

// ---- element infos ----

std::int32_t qivKestoElementInfo_CalculateWorkSize(std::int32_t count)
{
    const std::int64_t size = std::int64_t{sizeof(KestoElementInfo)} * (count > 0 ? count : 0) + 8;
    return size > INT32_MAX ? -1 : static_cast<std::int32_t>(size);
}

bool qivKestoElementInfo_Initialize(std::int32_t count, void* work, std::int64_t size)
{
    if (count < 0 || work == nullptr || size < qivKestoElementInfo_CalculateWorkSize(count))
        return false;
    g_elements = KestoElementInfoPool{};
    g_elements.base = reinterpret_cast<KestoElementInfo*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(work)));
    g_elements.count = count;
    for (std::int32_t i = 0; i < count; ++i) {
        KestoElementInfo* e = &g_elements.base[i];
        std::memset(static_cast<void*>(e), 0, sizeof(*e));
        e->self = e;
        e->pool = &g_elements;
        PushElement(&g_elements, e);
    }
    return true;
}

void qivKestoElementInfo_Finalize()
{
    if (g_elements.free != g_elements.count) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010031604:Remove all players before finalizing library.");
        return;
    }
    g_elements = KestoElementInfoPool{};
}

KestoElementInfo* qivKestoElementInfo_Allocate(KestoElementInfoPool* pool, const KestoSoundPlaybackRequest* request,
                                               const KestoSoundElement* entry, KestoSoundParameter* fallback,
                                               std::uint64_t playbackKey)
{
    if (pool == nullptr)
        pool = &g_elements;
    KestoElementInfo* e = pool->head;
    if (e == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2009120901:Cannot allocate element info. (Increase max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    pool->head = e->next;
    if (pool->head == nullptr)
        pool->tail = nullptr;
    --pool->free;
    qivKestoEx_NoteChange();
    e->next = nullptr;
    std::int32_t outcome = 0;
    e->sound_voice = qivKestoSoundVoice_Allocate(&e->voice_record, request, entry, fallback, playbackKey, &outcome);
    ++e->serial;
    ++pool->running;
    e->number = static_cast<std::uint16_t>(pool->running);
    e->stop_requested = 0;
    e->stop_reason = KESTO_SOUND_NO_STOP_REASON;
    if (e->sound_voice == nullptr) {
        qivKestoElementInfo_Free(e, kReasonNoSoundVoice);
        return nullptr;
    }
    return e;
}

void qivKestoElementInfo_Free(KestoElementInfo* element, std::int32_t reason)
{
    qivKestoEx_NoteChange();
    if (element->sound_voice != nullptr)
        qivKestoSoundVoice_Unlink(element->sound_voice, reason);
    element->sound_voice = nullptr;
    ++element->serial;
    PushElement(element->pool, element);
}

void qivKestoElementInfo_Stop(KestoElementInfo* element, std::int32_t reason)
{
    qivKestoEx_NoteChange();
    element->stop_reason = reason;
    element->stop_requested = 1;
    // A stopping voice is the first one the pools take away.
    if (element->sound_voice != nullptr)
        qivKestoSoundVoice_SetPriority(element->sound_voice, QIVKESTO_VOICE_PRIORITY_STOPPING);
}

std::int32_t qivKestoElementInfo_ExecuteRequest(KestoElementInfo* element, std::int32_t request, bool lengthReached,
                                                bool paused, std::int64_t elapsedUs, std::int32_t elements,
                                                bool* error)
{
    *error = false;
    KestoSoundVoice* sv = element->sound_voice;
    // Most playing voices have nothing to do in a step.
    if (request == KESTO_SOUND_REQUEST_UPDATE && element->stop_requested == 0 && sv != nullptr &&
        qivKestoSoundVoice_IsActive(sv) && qivKestoSoundVoice_TakeIdleUpdate(sv, paused))
        return KESTO_SOUND_DONE;
    // Anything else may change what other steps read.
    qivKestoEx_NoteChange();
    if (element->stop_requested != 0) {
        if (request != KESTO_SOUND_REQUEST_UPDATE && request != KESTO_SOUND_REQUEST_STOP) {
            qivKestoSoundVoice_ForgetIdleRun();
            return 16;
        }
        request = KESTO_SOUND_REQUEST_STOP;
    }
    if (sv == nullptr || !qivKestoSoundVoice_IsActive(sv)) {
        qivKestoSoundVoice_ForgetIdleRun();
        return 17;
    }
    qivKestoSoundVoice_ForgetIdleRun();
    return qivKestoSoundVoice_ExecuteRequest(sv, request, lengthReached, paused, elapsedUs, elements,
                                             element->stop_reason, error);
}

std::int32_t qivKestoElementInfo_GetNumInfos() { return g_elements.count; }
std::int32_t qivKestoElementInfo_GetNumFreeInfos() { return g_elements.free; }

// ---- complex infos ----

std::int32_t qivKestoComplexInfo_CalculateWorkSize(std::int32_t count)
{
    const std::int64_t records = (count > 0 ? std::int64_t{count} : 0) + 1;
    const std::int64_t size = std::int64_t{sizeof(KestoComplexInfo)} * records + std::int64_t{kQivCacheLine};
    return size > INT32_MAX ? -1 : static_cast<std::int32_t>(size);
}

bool qivKestoComplexInfo_Initialize(std::int32_t count, void* work, std::int64_t size)
{
    const std::int32_t records = (count > 0 ? count : 0) + 1;
    if (work == nullptr || size < qivKestoComplexInfo_CalculateWorkSize(count))
        return false;
    g_complexes = KestoComplexInfoPool{};
    g_complexes.base = reinterpret_cast<KestoComplexInfo*>(qivAlign_UpLine(reinterpret_cast<std::uintptr_t>(work)));
    g_complexes.count = records;
    for (std::int32_t i = 0; i < records; ++i) {
        KestoComplexInfo* c = &g_complexes.base[i];
        std::memset(static_cast<void*>(c), 0, sizeof(*c));
        c->pool = &g_complexes;
        c->self = c;
        PushComplex(&g_complexes, c);
    }
    return true;
}

void qivKestoComplexInfo_Finalize()
{
    if (g_complexes.free != g_complexes.count) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010031603:Remove all players before finalizing library.");
        return;
    }
    g_complexes = KestoComplexInfoPool{};
}

std::int32_t qivKestoComplexInfo_GetNumFree() { return g_complexes.free; }

std::uint64_t qivKestoComplexInfo_GetGeneration() { return g_complexGeneration.load(std::memory_order_relaxed); }
void qivKestoComplexInfo_NoteStateChange() { g_complexGeneration.fetch_add(1, std::memory_order_relaxed); }

KestoComplexInfo* qivKestoComplexInfo_Allocate(KestoComplexInfoPool* pool, KestoSoundParameter* set)
{
    if (pool == nullptr)
        pool = &g_complexes;
    KestoComplexInfo* c = pool->head;
    if (c == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2009120701:Cannot allocate complex info. (Increase max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    pool->head = c->next;
    if (pool->head == nullptr)
        pool->tail = nullptr;
    --pool->free;
    qivKestoComplexInfo_NoteStateChange();
    qivKestoEx_NoteChange();
    c->next = nullptr;
    c->serial = (c->serial + 1) & 0x7FFFU;
    c->head = c->tail = nullptr;
    c->count = 0;
    c->phase = 0;
    c->previous_pause = c->pause = c->length_reached = 0;
    c->sync_with_audio = 0;
    c->start_time = c->last_time = c->played_total = 0;
    c->parameter = set;
    const std::int64_t startUs = qivKestoSoundParameter_GetStartTime(set);
    c->start_offset = startUs > 0 ? startUs : 0;
    c->length_limit_ms = -1;
    return c;
}

void qivKestoComplexInfo_AddElement(KestoComplexInfo* complex, KestoElementInfo* element)
{
    AppendToComplex(complex, element);
}

void qivKestoComplexInfo_Free(KestoComplexInfo* complex, std::int32_t reason)
{
    complex->parameter = nullptr;
    while (KestoElementInfo* e = TakeFirst(complex))
        qivKestoElementInfo_Free(e, reason);
    complex->serial = (complex->serial + 1) & 0x7FFFU;
    complex->phase = 0;
    qivKestoComplexInfo_NoteStateChange();
    qivKestoEx_NoteChange();
    PushComplex(complex->pool, complex);
}

std::int32_t qivKestoComplexInfo_GetId(const KestoComplexInfo* complex)
{
    if (complex == nullptr || complex->pool != &g_complexes)
        return -1;
    const auto index = static_cast<std::int32_t>(complex - g_complexes.base);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(index) << 16) | (complex->serial & 0x7FFFU));
}

KestoComplexInfo* qivKestoComplexInfo_GetById(std::int32_t id)
{
    if (id == -1 || (id & 0x8000) != 0 || g_complexes.base == nullptr)
        return nullptr;
    const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(id) >> 16);
    if (index >= g_complexes.count)
        return nullptr;
    KestoComplexInfo* c = &g_complexes.base[index];
    const std::uint32_t serial = static_cast<std::uint32_t>(id) & 0x7FFFU;
    return (c->serial & 1U) != 0 && c->serial == serial ? c : nullptr;
}

namespace {

// A playing complex's clock at a step.
void AdvanceClock(KestoComplexInfo* complex, std::int64_t now)
{
    if (complex->pause != 0 && complex->previous_pause == 0)
        complex->played_total += complex->last_time - complex->start_time;
    if (complex->pause != 0)
        complex->start_time = now;
    complex->last_time = now;
    if (complex->length_limit_ms >= 0 &&
        (complex->start_offset - complex->start_time + complex->played_total + now) / 1000 >= complex->length_limit_ms)
        complex->length_reached = 1;
}

} // namespace

void qivKestoComplexInfo_StepSettled(KestoComplexInfo* complex, std::int64_t now)
{
    AdvanceClock(complex, now);
    complex->previous_pause = complex->pause;
}

std::int32_t qivKestoComplexInfo_ExecuteServerStep(KestoComplexInfo* complex, std::int64_t now, bool step,
                                                   bool* error)
{
    *error = false;
    if (step) {
        if (complex->phase == 4)
            AdvanceClock(complex, now);
    } else if (complex->phase == 3 || complex->phase == 4) {
        return 1;
    }
    if (complex->count == 0)
        return 14;
    // Kept in 64 bits: microseconds pass 2^32 after about 71 minutes.
    const std::int64_t elapsed = complex->played_total - complex->start_time + complex->last_time;
    for (;;) {
        const std::int32_t request = complex->phase >= 3 ? KESTO_SOUND_REQUEST_UPDATE : complex->phase;
        std::int32_t sum = 0;
        const std::int32_t elements = complex->count;
        // In place: the elements that stay keep their order.
        KestoElementInfo* prev = nullptr;
        KestoElementInfo* e = complex->head;
        for (std::int32_t i = 0; i < elements && e != nullptr; ++i) {
            KestoElementInfo* const next = e->next;
            bool elementError = false;
            const std::int32_t result = qivKestoElementInfo_ExecuteRequest(
                e, request, complex->length_reached != 0, complex->pause != 0, elapsed, elements, &elementError);
            if (elementError)
                *error = true;
            if (result >= 2) {
                if (prev != nullptr)
                    prev->next = next;
                else
                    complex->head = next;
                if (complex->tail == e)
                    complex->tail = prev;
                --complex->count;
                e->next = nullptr;
                qivKestoElementInfo_Free(e, e->stop_reason != KESTO_SOUND_NO_STOP_REASON ? e->stop_reason
                                                                                          : FreeReason(result));
            } else {
                prev = e;
                sum += result;
            }
            e = next;
        }
        if (complex->count == 0)
            return 15;
        if (sum != 0 || complex->phase >= 4)
            break;
        ++complex->phase;
        qivKestoComplexInfo_NoteStateChange();
        if (complex->phase == 4) {
            complex->start_time = now;
            complex->last_time = now;
            break;
        }
    }
    complex->previous_pause = complex->pause;
    return 1;
}

std::int64_t qivKestoComplexInfo_GetTime(const KestoComplexInfo* complex)
{
    return (complex->start_offset + complex->played_total + complex->last_time - complex->start_time) / 1000;
}

void qivKestoComplexInfo_SetPause(KestoComplexInfo* complex, std::uint32_t mask, std::uint32_t value)
{
    if ((mask & 1U) != 0 && complex->pause != (value & 1U)) {
        complex->pause = static_cast<std::uint8_t>(value & 1U);
        qivKestoEx_NoteChange();
    }
}

void qivKestoComplexInfo_SetSyncWithAudio(KestoComplexInfo* complex, std::uint32_t flag)
{
    complex->sync_with_audio = flag;
}

void qivKestoComplexInfo_StopElements(KestoComplexInfo* complex, std::int32_t reason)
{
    for (KestoElementInfo* e = complex->head; e != nullptr; e = e->next)
        qivKestoElementInfo_Stop(e, reason);
}

void qivKestoComplexInfo_StopElement(KestoComplexInfo* complex, std::int32_t index, std::int32_t reason)
{
    if (KestoElementInfo* e = FindElement(complex, index))
        qivKestoElementInfo_Stop(e, reason);
}

bool qivKestoComplexInfo_IsElementActive(const KestoComplexInfo* complex, std::int32_t index)
{
    const KestoElementInfo* e = FindElement(complex, index);
    return e != nullptr && e->sound_voice != nullptr && qivKestoSoundVoice_IsActive(e->sound_voice);
}

void qivKestoComplexInfo_SignalElement(const KestoComplexInfo* complex, std::int32_t index)
{
    const KestoElementInfo* e = FindElement(complex, index);
    if (e != nullptr && e->sound_voice != nullptr && e->sound_voice->voice != nullptr)
        qivKestoPlayer_SetSignal(e->sound_voice->voice->player);
}

QivKestoPlayerHn qivKestoComplexInfo_GetFirstStreamPlayer(const KestoComplexInfo* complex)
{
    for (const KestoElementInfo* e = complex->head; e != nullptr; e = e->next)
        if (e->sound_voice != nullptr && e->sound_voice->voice != nullptr)
            return e->sound_voice->voice->player;
    return nullptr;
}

void qivKestoComplexInfo_RelogVoices(const KestoComplexInfo* complex)
{
    for (const KestoElementInfo* e = complex->head; e != nullptr; e = e->next)
        if (e->sound_voice != nullptr)
            qivKestoSoundVoice_RelogAllocation(e->sound_voice);
}
