#include "runtime/playback/spatial/QivKestoEx3d.h"

#include "runtime/playback/core/QivKestoEx.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/voice/QivKestoCore.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

constexpr std::uint8_t kSetterCategory = 10;
constexpr std::uint8_t kCreateCategory = 5;
constexpr float kMinNormal = 1.17549435e-38f;

struct Module {
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE];
    QivCs* lock = nullptr;
    QivKestoEx3dListenerObj* listenerHead = nullptr;
    QivKestoEx3dListenerObj* listenerTail = nullptr;
    std::int32_t listenerCount = 0;
    QivKestoEx3dSourceObj* sourceHead = nullptr;
    QivKestoEx3dSourceObj* sourceTail = nullptr;
    std::int32_t sourceCount = 0;
    QivKestoEx3dSourceObj* defaultSource = nullptr;
    std::int32_t initCount = 0;
    int autoSelection = 0;
};

Module module_;

struct Guard {
    Guard() { qivKestoEx3d_Lock(); }
    ~Guard() { qivKestoEx3d_Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// A record is written before the arguments are checked, so a missing value
// leaves its slot empty rather than being read.
void WriteApiRecord(std::uint8_t category, std::int32_t apiId, std::initializer_list<QivKestoLogParam> params)
{
    QivKestoLogParam items[16] = {};
    std::int32_t count = 0;
    for (const QivKestoLogParam& p : params)
        if (count < 16)
            items[count++] = p.value != nullptr ? p : QivKestoLogParam{0, nullptr};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, category, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), apiId, count, items);
}

void WriteDumpRecord(std::uint64_t threadId, std::uint64_t timeStamp, std::int32_t apiId,
                     std::initializer_list<QivKestoLogParam> params)
{
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCreateCategory, 0, threadId, timeStamp, apiId,
                            static_cast<std::int32_t>(params.size()), params.begin());
}

unsigned Low32(const void* address)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address) & 0xFFFFFFFFu);
}

const char* Marker()
{
    return qivKestoMonitor_GetParameterName(1);
}

void PrintCreateLines(std::uint64_t timeStamp, std::uint64_t threadId, std::int32_t createApi, std::int32_t configApi,
                      std::int32_t handleApi, const void* config, const void* work, std::int32_t workSize,
                      std::int32_t configValue, const void* handle)
{
    const auto ts = static_cast<long long>(timeStamp);
    const auto tid = static_cast<long long>(threadId);
    const std::uint32_t mask = 1u << (kCreateCategory - 1);
    qivKestoLog_Print(mask, "%s, %lld, %lld, %s, 0x%08X, 0x%08X, %d", Marker(), ts, tid,
                      qivKestoMonitor_GetApiName(createApi), Low32(config), Low32(work), workSize);
    qivKestoLog_Print(mask, "%s, %lld, %lld, %s, %d", Marker(), ts, tid, qivKestoMonitor_GetApiName(configApi),
                      configValue);
    qivKestoLog_Print(mask, "%s, %lld, %lld, %s, 0x%08X", Marker(), ts, tid, qivKestoMonitor_GetApiName(handleApi),
                      Low32(handle));
}

bool HasNaN(const QivKestoExVector& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

// False for a vector too short to give a direction.
bool Normalize(const QivKestoExVector& v, QivKestoExVector* out)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length >= kMinNormal))
        return false;
    *out = {v.x / length, v.y / length, v.z / length};
    return true;
}

void DumpListener(const QivKestoEx3dListenerObj* l)
{
    const void* handle = l;
    WriteDumpRecord(l->threadId, l->timeStamp, 33, {{96, &l->config}, {47, &l->work}, {48, &l->workSize}});
    WriteDumpRecord(l->threadId, l->timeStamp, 110, {{107, &l->reserved}});
    WriteDumpRecord(l->threadId, l->timeStamp, 85, {{50, &handle}});
    WriteDumpRecord(l->threadId, l->timeStamp, 526, {{50, &handle}});
}

void DumpSource(const QivKestoEx3dSourceObj* s)
{
    const void* handle = s;
    const std::int32_t decay = s->configCopy.enable_voice_priority_decay;
    const std::int32_t length = s->configCopy.random_position_list_max_length;
    WriteDumpRecord(s->threadId, s->timeStamp, 31, {{95, &s->config}, {47, &s->work}, {48, &s->workSize}});
    WriteDumpRecord(s->threadId, s->timeStamp, 109, {{119, &decay}});
    WriteDumpRecord(s->threadId, s->timeStamp, 84, {{49, &handle}});
    WriteDumpRecord(s->threadId, s->timeStamp, 525,
                    {{119, &decay}, {455, &length}, {47, &s->work}, {48, &s->workSize}, {49, &handle}});
}

void DumpStateBinary(void*)
{
    qivKestoEx3d_DumpState(0);
}

void AppendSource(QivKestoEx3dSourceObj* s)
{
    Guard guard;
    s->previous = module_.sourceTail;
    s->next = nullptr;
    if (module_.sourceTail != nullptr)
        module_.sourceTail->next = s;
    else
        module_.sourceHead = s;
    module_.sourceTail = s;
    ++module_.sourceCount;
}

} // namespace

// ---------------------------------------------------------------- module

void qivKestoEx3d_Lock()
{
    if (module_.lock != nullptr)
        qivCs_Enter(module_.lock);
}

void qivKestoEx3d_Unlock()
{
    if (module_.lock != nullptr)
        qivCs_Leave(module_.lock);
}

QivKestoEx3dListenerObj* qivKestoEx3d_FirstListener()
{
    return module_.listenerHead;
}

std::int32_t qivKestoEx3d_CalculateWorkSize()
{
    return qivKestoEx3dSource_CalculateWorkSize(nullptr);
}

void qivKestoEx3d_Initialize(void* work, std::int32_t workSize)
{
    if (module_.initCount++ > 0)
        return;
    module_.lock = qivCs_Create(module_.lockArea, sizeof(module_.lockArea));
    module_.listenerHead = module_.listenerTail = nullptr;
    module_.sourceHead = module_.sourceTail = nullptr;
    module_.listenerCount = module_.sourceCount = 0;
    module_.autoSelection = 0;
    module_.defaultSource = qivKestoEx3dSource_CreateCore(nullptr, work, workSize);
    qivKestoEx3d_InstallRandomPositionHooks();
    qivKestoLog_AddStateDumper(&DumpStateBinary, nullptr);
}

void qivKestoEx3d_Finalize()
{
    if (module_.initCount <= 0 || --module_.initCount > 0)
        return;
    qivKestoLog_RemoveStateDumper(&DumpStateBinary, nullptr);
    while (module_.listenerHead != nullptr) {
        QivKestoEx3dListenerObj* l = module_.listenerHead;
        // A listener still held by a player is forced out: the module's
        // memory is going away with it.
        l->playerReferences.store(0);
        qivKestoEx3dListener_DestroyCore(l);
    }
    while (module_.sourceHead != nullptr) {
        QivKestoEx3dSourceObj* s = module_.sourceHead;
        s->playerReferences.store(0);
        qivKestoEx3dSource_DestroyCore(s);
    }
    module_.defaultSource = nullptr;
    if (module_.lock != nullptr) {
        qivCs_Destroy(module_.lock);
        module_.lock = nullptr;
    }
}

namespace {

std::int64_t ModuleWorkSize(const QivKestoExConfig*) { return qivKestoEx3d_CalculateWorkSize(); }

bool InitializeModule(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    qivKestoEx3d_Initialize(work, static_cast<std::int32_t>(size));
    qivKestoEx3d_SetListenerAutoSelection(config->enable_auto_matching_in_pan_type_auto);
    return module_.defaultSource != nullptr;
}

void FinalizeModule() { qivKestoEx3d_Finalize(); }

const QivKestoExModuleHooks kModuleHooks{ModuleWorkSize, InitializeModule, FinalizeModule};

} // namespace

const QivKestoExModuleHooks* qivKestoEx3d_GetModuleHooks() { return &kModuleHooks; }

int qivKestoEx3d_IsInitialized()
{
    return module_.initCount > 0 ? 1 : 0;
}

void qivKestoEx3d_SetListenerAutoSelection(int flag)
{
    module_.autoSelection = flag != 0 ? 1 : 0;
}

int qivKestoEx3d_HasAnyListener()
{
    return module_.listenerCount > 0 ? 1 : 0;
}

QivKestoEx3dSourceHn qivKestoEx3d_GetDefaultSource()
{
    return module_.defaultSource;
}

int qivKestoEx3d_IsPositioningActive(QivKestoEx3dSourceHn source, QivKestoEx3dListenerHn listener)
{
    if (source == nullptr)
        return 0;
    return (listener != nullptr || (module_.autoSelection != 0 && module_.listenerCount > 0)) ? 1 : 0;
}

void qivKestoEx3d_ClearChangedFlags()
{
    Guard guard;
    for (QivKestoEx3dSourceObj* s = module_.sourceHead; s != nullptr; s = s->next)
        s->changed = 0;
    for (QivKestoEx3dListenerObj* l = module_.listenerHead; l != nullptr; l = l->next)
        l->changed = 0;
}

void qivKestoEx3d_DumpState(int asText)
{
    Guard guard;
    for (const QivKestoEx3dListenerObj* l = module_.listenerHead; l != nullptr; l = l->next) {
        if (asText != 0)
            PrintCreateLines(l->timeStamp, l->threadId, 33, 110, 85, l->config, l->work, l->workSize, l->reserved,
                             l);
        else
            DumpListener(l);
    }
    for (const QivKestoEx3dSourceObj* s = module_.sourceHead; s != nullptr; s = s->next) {
        if (asText != 0)
            PrintCreateLines(s->timeStamp, s->threadId, 31, 109, 84, s->config, s->work, s->workSize,
                             s->configCopy.enable_voice_priority_decay, s);
        else
            DumpSource(s);
    }
    // No region or transceiver can exist here, so their lists dump nothing.
}

// ---------------------------------------------------------------- listeners

std::int32_t qivKestoEx3dListener_CalculateWorkSize(const QivKestoEx3dListenerConfig*)
{
    return static_cast<std::int32_t>(sizeof(QivKestoEx3dListenerObj) + 8);
}

QivKestoEx3dListenerHn qivKestoEx3dListener_Create(const QivKestoEx3dListenerConfig* config, void* work,
                                                   std::int32_t workSize)
{
    const std::uint64_t timeStamp = qivKestoLog_GetTimeStamp();
    const std::uint64_t threadId = qivThread_GetCurrentId();
    WriteDumpRecord(threadId, timeStamp, 33, {{96, &config}, {47, &work}, {48, &workSize}});
    const std::int32_t needed = qivKestoEx3dListener_CalculateWorkSize(config);
    void* allocation = nullptr;
    void* area = qivKesto_PrepareWorkArea(work, workSize, needed, &allocation);
    if (area == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010111802", -3);
        return nullptr;
    }
    const auto address = (reinterpret_cast<std::uintptr_t>(area) + 7) & ~std::uintptr_t(7);
    auto* l = new (reinterpret_cast<void*>(address)) QivKestoEx3dListenerObj{};
    qivKestoEx3d_CopyListenerDefaults(&l->current);
    qivKestoEx3d_CopyListenerDefaults(&l->pending);
    l->playerReferences.exchange(0);
    l->allocation = allocation;
    l->timeStamp = timeStamp;
    l->threadId = threadId;
    l->reserved = config != nullptr ? config->reserved : 0;
    l->config = config;
    l->work = work;
    l->workSize = workSize;
    {
        Guard guard;
        if (module_.listenerTail != nullptr)
            module_.listenerTail->next = l;
        else
            module_.listenerHead = l;
        module_.listenerTail = l;
        ++module_.listenerCount;
    }
    PrintCreateLines(timeStamp, threadId, 33, 110, 85, config, work, workSize, l->reserved, l);
    const void* handle = l;
    WriteDumpRecord(threadId, timeStamp, 110, {{107, &l->reserved}});
    WriteDumpRecord(threadId, timeStamp, 85, {{50, &handle}});
    WriteDumpRecord(threadId, timeStamp, 526, {{50, &handle}});
    return l;
}

void qivKestoEx3dListener_Destroy(QivKestoEx3dListenerHn listener)
{
    qivKestoLog_Print(1u << (kCreateCategory - 1), "%s, %lld, %lld, %s, 0x%08X", Marker(),
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), qivKestoMonitor_GetApiName(34),
                      Low32(listener));
    const void* handle = listener;
    WriteApiRecord(kCreateCategory, 34, {{50, &handle}});
    qivKestoEx3dListener_DestroyCore(listener);
}

void qivKestoEx3dListener_DestroyCore(QivKestoEx3dListenerHn listener)
{
    if (listener == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112512", -2);
        return;
    }
    if (listener->playerReferences.load() > 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2019061000:Cannot destroy this ex_3d_listener (0x%08x) because it's setted to some "
                       "QivKestoExPlayerHn now.",
                       static_cast<std::int64_t>(Low32(listener)));
        return;
    }
    {
        Guard guard;
        QivKestoEx3dListenerObj* previous = nullptr;
        for (QivKestoEx3dListenerObj* l = module_.listenerHead; l != nullptr; previous = l, l = l->next) {
            if (l != listener)
                continue;
            if (previous != nullptr)
                previous->next = l->next;
            else
                module_.listenerHead = l->next;
            if (module_.listenerTail == l)
                module_.listenerTail = previous;
            --module_.listenerCount;
            break;
        }
    }
    // Regions cannot be created here, so there is no reference to release.
    void* allocation = listener->allocation;
    listener->~QivKestoEx3dListenerObj();
    std::memset(static_cast<void*>(listener), 0, sizeof(QivKestoEx3dListenerObj));
    qivKesto_SafeFree(allocation);
}

void qivKestoEx3dListener_SetPosition(QivKestoEx3dListenerHn listener, const QivKestoExVector* position)
{
    const void* handle = listener;
    WriteApiRecord(kSetterCategory, 348, {{50, &handle}, {164, position}});
    if (listener == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112600", -2);
        return;
    }
    if (position == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112601", -2);
        return;
    }
    if (HasNaN(*position)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2018101201:Failed to set 3D position. Detect NaN(Not a Numder) in position vector.");
        return;
    }
    listener->pending.position = *position;
}

void qivKestoEx3dListener_SetVelocity(QivKestoEx3dListenerHn listener, const QivKestoExVector* velocity)
{
    const void* handle = listener;
    WriteApiRecord(kSetterCategory, 349, {{50, &handle}, {165, velocity}});
    if (listener == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112602", -2);
        return;
    }
    if (velocity == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112520", -2);
        return;
    }
    listener->pending.velocity = *velocity;
}

void qivKestoEx3dListener_SetOrientation(QivKestoEx3dListenerHn listener, const QivKestoExVector* forward,
                                         const QivKestoExVector* upward)
{
    const void* handle = listener;
    WriteApiRecord(kSetterCategory, 350, {{50, &handle}, {166, forward}, {167, upward}});
    if (listener == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112604", -2);
        return;
    }
    if (forward == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112521", -2);
        return;
    }
    if (upward == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112522", -2);
        return;
    }
    QivKestoExVector f{}, u{};
    if (!Normalize(*forward, &f)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011052001", -2);
        return;
    }
    if (!Normalize(*upward, &u)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011052002", -2);
        return;
    }
    if (std::fabs(f.x * u.x + f.y * u.y + f.z * u.z) >= 0.9999999f) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024082102", -2);
        return;
    }
    listener->pending.forward = f;
    listener->pending.upward = u;
}

void qivKestoEx3dListener_Update(QivKestoEx3dListenerHn listener)
{
    const void* handle = listener;
    const void* region = listener != nullptr ? listener->pendingRegion : nullptr;
    const void* transceiver = nullptr;
    const QivKestoEx3dListenerParameter* p = listener != nullptr ? &listener->pending : nullptr;
    if (p != nullptr)
        WriteApiRecord(kSetterCategory, 144,
                       {{50, &handle}, {164, &p->position}, {165, &p->velocity}, {166, &p->forward},
                        {167, &p->upward}, {168, &p->focusPoint}, {172, &p->distanceFactor},
                        {173, &p->distanceFocusLevel}, {174, &p->directionFocusLevel}, {234, &region},
                        {232, &transceiver}});
    else
        WriteApiRecord(kSetterCategory, 144, {{50, &handle}});
    if (listener == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112513", -2);
        return;
    }
    Guard guard;
    listener->current = listener->pending;
    listener->currentRegion = listener->pendingRegion;
    listener->changed = 1;
}

int qivKestoEx3dListener_IsChanged(QivKestoEx3dListenerHn listener)
{
    if (listener == nullptr)
        return 0;
    // Update publishes on an application thread, the server reads.
    Guard guard;
    return listener->changed;
}

const QivKestoEx3dListenerParameter* qivKestoEx3dListener_GetCurrent(QivKestoEx3dListenerHn listener)
{
    return listener != nullptr ? &listener->current : nullptr;
}

bool qivKestoEx3dListener_CopyCurrent(QivKestoEx3dListenerHn listener, QivKestoEx3dListenerParameter* out)
{
    if (listener == nullptr || out == nullptr)
        return false;
    Guard guard;
    *out = listener->current;
    return true;
}

const QivKestoEx3dListenerParameter* qivKestoEx3dListener_GetPending(QivKestoEx3dListenerHn listener)
{
    return listener != nullptr ? &listener->pending : nullptr;
}

void qivKestoEx3dListener_AddPlayerReference(QivKestoEx3dListenerHn listener)
{
    if (listener != nullptr)
        listener->playerReferences.fetch_add(1);
}

void qivKestoEx3dListener_ReleasePlayerReference(QivKestoEx3dListenerHn listener)
{
    if (listener != nullptr)
        listener->playerReferences.fetch_sub(1);
}

std::int32_t qivKestoEx3dListener_GetNumListeners()
{
    return module_.listenerCount;
}

// ---------------------------------------------------------------- sources

std::int32_t qivKestoEx3dSource_CalculateWorkSize(const QivKestoEx3dSourceConfig* config)
{
    const std::int32_t length = config != nullptr ? config->random_position_list_max_length : 0;
    std::int64_t size = static_cast<std::int64_t>(sizeof(QivKestoEx3dSourceObj)) + 8;
    if (length > 0)
        size += 2 * static_cast<std::int64_t>(sizeof(QivKestoExVector)) * length;
    return size > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(size);
}

QivKestoEx3dSourceHn qivKestoEx3dSource_CreateCore(const QivKestoEx3dSourceConfig* config, void* work,
                                                   std::int32_t workSize)
{
    QivKestoEx3dSourceConfig c{0, 0};
    if (config != nullptr)
        c = *config;
    if (c.random_position_list_max_length < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010111800", -3);
        return nullptr;
    }
    const std::int32_t needed = qivKestoEx3dSource_CalculateWorkSize(&c);
    void* allocation = nullptr;
    void* area = needed > 0 ? qivKesto_PrepareWorkArea(work, workSize, needed, &allocation) : nullptr;
    if (area == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010111800", -3);
        return nullptr;
    }
    const auto address = (reinterpret_cast<std::uintptr_t>(area) + 7) & ~std::uintptr_t(7);
    auto* s = new (reinterpret_cast<void*>(address)) QivKestoEx3dSourceObj{};
    s->allocation = allocation;
    s->capacity = c.random_position_list_max_length;
    if (s->capacity > 0) {
        s->currentPositions = reinterpret_cast<QivKestoExVector*>(s + 1);
        s->pendingPositions = s->currentPositions + s->capacity;
    }
    qivKestoEx3dSource_InitParameters(&s->current);
    s->current.enablePriorityDecay = c.enable_voice_priority_decay;
    s->current.source = s;
    s->current.randomPositionList = s->currentPositions;
    s->current.randomPositionListLength = 0;
    s->pending = s->current;
    for (std::int32_t i = 0; i < QIVKESTOEX_3D_NUM_OVERRIDES; ++i) {
        s->currentOverrides.values[i] = s->pendingOverrides.values[i] = QIVKESTOEX_3D_UNSET;
        s->currentOverrides.marks[i] = s->pendingOverrides.marks[i] = 1;
    }
    s->dirty = 0;
    s->listPrevious = s->listNext = s;
    s->playerReferences.exchange(0);
    AppendSource(s);
    s->timeStamp = qivKestoLog_GetTimeStamp();
    s->threadId = qivThread_GetCurrentId();
    s->configCopy = c;
    s->config = config;
    s->work = work;
    s->workSize = workSize;
    return s;
}

QivKestoEx3dSourceHn qivKestoEx3dSource_Create(const QivKestoEx3dSourceConfig* config, void* work,
                                               std::int32_t workSize)
{
    const std::int32_t decay = config != nullptr ? config->enable_voice_priority_decay : 0;
    const std::int32_t length = config != nullptr ? config->random_position_list_max_length : 0;
    WriteApiRecord(kCreateCategory, 31, {{95, &config}, {119, &decay}, {455, &length}, {47, &work}, {48, &workSize}});
    QivKestoEx3dSourceObj* s = qivKestoEx3dSource_CreateCore(config, work, workSize);
    if (s == nullptr)
        return nullptr;
    PrintCreateLines(s->timeStamp, s->threadId, 31, 109, 84, config, work, workSize, decay, s);
    const void* handle = s;
    WriteApiRecord(kCreateCategory, 109, {{119, &decay}});
    WriteApiRecord(kCreateCategory, 84, {{49, &handle}});
    WriteApiRecord(kCreateCategory, 525, {{119, &decay}, {455, &length}, {47, &work}, {48, &workSize}, {49, &handle}});
    return s;
}

void qivKestoEx3dSource_Destroy(QivKestoEx3dSourceHn source)
{
    const void* handle = source;
    WriteApiRecord(kCreateCategory, 32, {{49, &handle}});
    qivKestoLog_Print(1u << (kCreateCategory - 1), "%s, %lld, %lld, %s, 0x%08X", Marker(),
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), qivKestoMonitor_GetApiName(32),
                      Low32(source));
    if (source == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112500", -2);
        return;
    }
    qivKestoEx3dSource_DestroyCore(source);
}

void qivKestoEx3dSource_DestroyCore(QivKestoEx3dSourceHn source)
{
    if (source == nullptr)
        return;
    if (source->playerReferences.load() > 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2017031600:Cannot destroy this ex_3d_source (0x%08x) because it's setted to some "
                       "QivKestoExPlayerHn now.",
                       static_cast<std::int64_t>(Low32(source)));
        return;
    }
    if (source->owningList != nullptr)
        qivKestoEx3dSourceList_Remove(source->owningList, source);
    {
        Guard guard;
        if (source->previous != nullptr)
            source->previous->next = source->next;
        else if (module_.sourceHead == source)
            module_.sourceHead = source->next;
        if (source->next != nullptr)
            source->next->previous = source->previous;
        else if (module_.sourceTail == source)
            module_.sourceTail = source->previous;
        --module_.sourceCount;
    }
    if (module_.defaultSource == source)
        module_.defaultSource = nullptr;
    void* allocation = source->allocation;
    source->~QivKestoEx3dSourceObj();
    std::memset(static_cast<void*>(source), 0, sizeof(QivKestoEx3dSourceObj));
    qivKesto_SafeFree(allocation);
}

void qivKestoEx3dSource_SetPosition(QivKestoEx3dSourceHn source, const QivKestoExVector* position)
{
    const void* handle = source;
    WriteApiRecord(kSetterCategory, 318, {{49, &handle}, {164, position}});
    if (source == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112502", -2);
        return;
    }
    if (position == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112503", -2);
        return;
    }
    if (HasNaN(*position)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2018101200:Failed to set 3D position. Detect NaN(Not a Numder) in position vector.");
        return;
    }
    source->pending.position = *position;
    source->dirty = 1;
}

void qivKestoEx3dSource_SetVelocity(QivKestoEx3dSourceHn source, const QivKestoExVector* velocity)
{
    const void* handle = source;
    WriteApiRecord(kSetterCategory, 319, {{49, &handle}, {165, velocity}});
    if (source == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112504", -2);
        return;
    }
    if (velocity == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112505", -2);
        return;
    }
    source->pending.velocity = *velocity;
    source->dirty = 1;
}

void qivKestoEx3dSource_SetConeOrientation(QivKestoEx3dSourceHn source, const QivKestoExVector* direction)
{
    const void* handle = source;
    WriteApiRecord(kSetterCategory, 511, {{49, &handle}, {442, direction}});
    if (source == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112506", -2);
        return;
    }
    if (direction == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112507", -2);
        return;
    }
    QivKestoExVector f{};
    if (!Normalize(*direction, &f)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2020031800", -2);
        return;
    }
    source->pending.forward = f;
    source->pending.upward = {0.0f, 0.0f, 0.0f};
    source->dirty = 1;
}

void qivKestoEx3dSource_Update(QivKestoEx3dSourceHn source)
{
    const void* handle = source;
    if (source != nullptr) {
        const QivKestoEx3dSourceParameter* p = &source->pending;
        const void* region = source->pendingRegion;
        const void* transceiver = nullptr;
        WriteApiRecord(kSetterCategory, 143,
                       {{49, &handle}, {164, &p->position}, {165, &p->velocity}, {169, &p->forward},
                        {166, &p->forward}, {167, &p->upward}, {170, &p->maxAngleTavenDelta},
                        {171, &p->enablePriorityDecay}, {234, &region}, {232, &transceiver}});
    } else {
        WriteApiRecord(kSetterCategory, 143, {{49, &handle}});
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010112501", -2);
        return;
    }
    Guard guard;
    source->current = source->pending;
    source->current.randomPositionList = source->currentPositions;
    source->currentRegion = source->pendingRegion;
    if (source->dirty != 0) {
        source->currentOverrides = source->pendingOverrides;
        if (source->pendingCount > 0)
            std::memcpy(source->currentPositions, source->pendingPositions,
                        sizeof(QivKestoExVector) * static_cast<std::size_t>(source->pendingCount));
        source->current.randomPositionListLength = source->pendingCount;
        source->changed = 1;
        source->dirty = 0;
        // Source lists cannot be created here; a listed source would raise
        // its list's flag too.
    }
}

int qivKestoEx3dSource_IsChanged(QivKestoEx3dSourceHn source)
{
    if (source == nullptr)
        return 0;
    Guard guard;
    return source->changed;
}

const QivKestoEx3dSourceParameter* qivKestoEx3dSource_GetCurrent(QivKestoEx3dSourceHn source)
{
    return source != nullptr ? &source->current : nullptr;
}

bool qivKestoEx3dSource_CopyCurrent(QivKestoEx3dSourceHn source, QivKestoEx3dSourceParameter* out,
                                    QivKestoEx3dOverrides* overrides)
{
    if (source == nullptr || out == nullptr)
        return false;
    Guard guard;
    *out = source->current;
    if (overrides != nullptr)
        *overrides = source->currentOverrides;
    return true;
}

const QivKestoEx3dSourceParameter* qivKestoEx3dSource_GetPending(QivKestoEx3dSourceHn source)
{
    return source != nullptr ? &source->pending : nullptr;
}

void qivKestoEx3dSource_AddPlayerReference(QivKestoEx3dSourceHn source)
{
    if (source != nullptr)
        source->playerReferences.fetch_add(1);
}

void qivKestoEx3dSource_ReleasePlayerReference(QivKestoEx3dSourceHn source)
{
    if (source != nullptr)
        source->playerReferences.fetch_sub(1);
}

std::int32_t qivKestoEx3dSource_GetNumSources()
{
    return module_.sourceCount;
}

namespace {

int GetFloatOverride(QivKestoEx3dSourceHn source, std::int32_t slot, float fallback, float* out)
{
    std::uint32_t value = QIVKESTOEX_3D_UNSET;
    if (source != nullptr) {
        Guard guard;
        value = source->currentOverrides.values[slot];
    }
    if (value != QIVKESTOEX_3D_UNSET) {
        std::memcpy(out, &value, sizeof(float));
        return 1;
    }
    *out = fallback;
    return 0;
}

} // namespace

int qivKestoEx3dSource_GetMinAttenuationDistance(QivKestoEx3dSourceHn source, float* out)
{
    if (out == nullptr)
        return 0;
    return GetFloatOverride(source, QIVKESTOEX_3D_OVERRIDE_MIN_DISTANCE,
                            qivKestoEx3d_GetDefaultAttributes()->minAttenuationDistance, out);
}

int qivKestoEx3dSource_GetMaxAttenuationDistance(QivKestoEx3dSourceHn source, float* out)
{
    if (out == nullptr)
        return 0;
    return GetFloatOverride(source, QIVKESTOEX_3D_OVERRIDE_MAX_DISTANCE,
                            qivKestoEx3d_GetDefaultAttributes()->maxAttenuationDistance, out);
}

int qivKestoEx3dSource_HasDistanceTavenOverride(QivKestoEx3dSourceHn source)
{
    if (source == nullptr || source->isList != 0)
        return 0;
    const std::uint32_t v = source->currentOverrides.values[QIVKESTOEX_3D_OVERRIDE_DISTANCE_TAVEN];
    return (v != QIVKESTOEX_3D_UNSET && static_cast<std::int32_t>(v) != -1) ? 1 : 0;
}

void qivKestoEx3dSourceList_Remove(void* list, QivKestoEx3dSourceHn source)
{
    if (list == nullptr || source == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017022200", -2);
        return;
    }
    if (source->owningList == nullptr) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017022700:This ex_3d_source (0x%08x) does not exist in any lists.",
                       static_cast<std::int64_t>(Low32(source)));
        return;
    }
    qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                   "E2017022322:This ex_3d_source (0x%08x) does not exist in ex_3d_source_list (0x%08x).",
                   static_cast<std::int64_t>(Low32(source)), static_cast<std::int64_t>(Low32(list)));
}
