#include "runtime/mixer/QivKestoKsr.h"

#include "runtime/mixer/QivKsrLocks.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/base/QivTimer.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrDspRegistry.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/mixer/QivKsrRackVoice.h"
#include "runtime/mixer/QivLorvSpatial.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr std::int32_t kRackVoiceType = 2;
constexpr std::int32_t kMaxRackLimit = 127;
constexpr std::uint8_t kRendererLogCategory = 4;

struct RackTable {
    bool initialized = false;
    QivKestoExKsrConfig config{};
    std::int32_t size = 0;
    QivKsrRack** racks = nullptr;
    std::int32_t* alternate = nullptr;
    QivKsrDspBusSettingSlot* settings = nullptr;
    std::int32_t ambisonicsId = -1;
    std::int32_t id714 = -1;
    std::int32_t objectBasedId = -1;
    std::int32_t fallbackId = -1;
    std::int32_t passThroughId = -1;
    std::int32_t underlyingId = -1;
    std::int32_t vibrationId = -1;
    std::int32_t materialId = -1;
    std::int32_t toolPreviewId = 0; // absent while not above 0
    void* allocated = nullptr;
};

RackTable table;
// Counts every change of the rack table: what a rack's voices cache about
// racks by id holds while it stays the same.
std::atomic<std::uint32_t> g_rackEpoch{0};

bool ValidId(std::int32_t id) { return table.initialized && id >= 0 && id < table.size; }

std::int32_t SlotId(std::int32_t slot) { return table.config.max_racks + slot; }

// The per-id part of the table: rack pointers, alternate ids and the DSP bus
// setting kept for every id.
std::int64_t TableBytes(std::int32_t ids)
{
    return std::int64_t(ids) * (8 + 4) + std::int64_t(ids) * std::int64_t(sizeof(QivKsrDspBusSettingSlot)) + 32;
}

QivKestoExKsrRackConfig Rack0Config(const QivKestoExKsrConfig& c)
{
    return QivKestoExKsrRackConfig{c.server_frequency, c.num_buses, c.output_channels, c.speaker_mapping,
                                   c.output_sampling_rate, c.sound_renderer_type, 0, c.context};
}

QivKestoExKsrRackConfig UnderlyingConfig(const QivKestoExKsrConfig& c)
{
    QivKestoExKsrRackConfig rack = Rack0Config(c);
    rack.num_buses = 1;
    rack.sound_renderer_type = QIVKSR_UNDERLYING_OUTPUT_CODE;
    return rack;
}

QivKestoExKsrRackConfig VibrationConfig(const QivKestoExKsrConfig& c)
{
    return QivKestoExKsrRackConfig{c.server_frequency, c.num_buses, 2, 2, c.output_sampling_rate,
                                   QIVKSR_VIBRATION_PREVIEW_CODE, 0, c.context};
}

QivKestoExKsrRackConfig MaterialConfig(const QivKestoExKsrConfig& c)
{
    return QivKestoExKsrRackConfig{c.server_frequency, c.num_buses, c.output_channels, c.speaker_mapping,
                                   c.output_sampling_rate, 1, 0, nullptr};
}

// A preview rack whose output kind this platform has no voice for is left
// out; the others must be valid.
bool PreviewRackPossible(const QivKestoExKsrRackConfig& c)
{
    return qivKestoOutput_GetInterface(qivKsr_GetOutputKind(c.sound_renderer_type)) != nullptr;
}

void NotifyRack(const QivKsrRack* rack, std::int32_t id, std::int32_t purpose)
{
    const QivKestoMonitorRackInfo info{std::uint32_t(rack->rendererCode), rack->layoutCode, purpose};
    qivKestoMonitor_NotifyRackChange(&info, id, purpose);
}

void DestroyAt(std::int32_t id)
{
    if (!ValidId(id) || table.racks[id] == nullptr)
        return;
    qivKsrRack_Destroy(table.racks[id]);
    table.racks[id] = nullptr;
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
    qivKestoMonitor_NotifyRackChange(nullptr, id, 0);
}

void DestroyAll()
{
    if (table.racks == nullptr)
        return;
    // The underlying output rack goes first: the others play into it.
    DestroyAt(table.underlyingId);
    for (std::int32_t id = 0; id < table.size; ++id)
        DestroyAt(id);
}

// A start that failed half-way leaves nothing behind.
void AbandonStart()
{
    DestroyAll();
    qivKesto_SafeFree(table.allocated);
    table = RackTable{};
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
}

QivKsrRack* CreateIn(QivWorkArea* area, const QivKestoExKsrRackConfig& config)
{
    const std::int32_t size = qivKestoKsr_ValidateConfig(&config);
    void* work = size > 0 ? qivWorkArea_Allocate(area, std::size_t(size), 16) : nullptr;
    return work != nullptr ? qivKsrRack_Create(&config, work, size) : nullptr;
}

// Creates a rack in a reserved slot, attaches it to its output and logs it;
// its id, or -1 after `failure`.
std::int32_t CreateReserved(std::int32_t slot, const QivKestoExKsrRackConfig* config, void* work,
                            std::int32_t workSize, std::int32_t purpose, const char* failure)
{
    const std::int32_t id = SlotId(slot);
    QivKsrRack* rack = qivKsrRack_Create(config, work, workSize);
    if (rack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, failure);
        return -1;
    }
    table.racks[id] = rack;
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
    qivKsrRack_AttachToOutput(rack, id);
    NotifyRack(rack, id, purpose);
    return id;
}

std::int32_t QueriedId(std::int32_t id, std::int32_t report, const char* absent, bool toolPreview = false)
{
    const bool present = toolPreview ? id > 0 : id >= 0;
    if (!present && report != 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, absent);
    return id;
}

// The rack whose destruction only the KCF may ask for.
bool KcfLinked(std::int32_t id)
{
    return id >= 0 && (id == table.ambisonicsId || id == table.id714 || id == table.objectBasedId);
}

void LogRack(const QivKsrRack* rack)
{
    qivKsrRack_LogConfiguration(rack);
    QivKestoLogRecord(kRendererLogCategory).Int("RackId", rack->id).Write("KsrRack_Create", rack->creationThread,
                                                                          rack->creationTime);
}

void DumpRacks(void*) { qivKestoKsr_LogRackStates(); }

// Whether the renderer started the spatial voices' library (counted there),
// kept here so the renderer stops exactly what it started.
bool spatialStarted = false;

// Only where no other module serves renderer type 16.
void RegisterSpatialVoice()
{
    if (qivKestoOutput_GetInterface(QIVLORV_SPATIAL_RENDERER_TYPE) == nullptr)
        qivKestoOutput_SetInterface(QIVLORV_SPATIAL_RENDERER_TYPE, qivLorvSpatial_GetInterface());
}

void StopSpatialVoice()
{
    if (spatialStarted)
        qivLorvSpatial_Finalize();
    spatialStarted = false;
    if (qivKestoOutput_GetInterface(QIVLORV_SPATIAL_RENDERER_TYPE) == qivLorvSpatial_GetInterface())
        qivKestoOutput_SetInterface(QIVLORV_SPATIAL_RENDERER_TYPE, nullptr);
}

} // namespace

void qivKestoKsr_LockServer() { qivKesto_EnterServerLock(); }
void qivKestoKsr_UnlockServer() { qivKesto_LeaveServerLock(); }

std::int32_t qivKestoKsr_CalculateWorkSize(const QivKestoExKsrConfig* config)
{
    const QivKestoExKsrConfig c = config != nullptr ? *config : QivKestoExKsrConfig{};
    if (c.sound_renderer_type == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014033101:QIVKESTO_SOUND_RENDERER_ANY is not available.");
        return -1;
    }
    if (c.max_racks < 0 || c.max_racks > kMaxRackLimit)
        return -1;
    qivKestoOutput_SetInterface(kRackVoiceType, qivKsrRackVoice_GetInterface());
    RegisterSpatialVoice();
    if (qivLorvSpatial_CalculateWorkSize(nullptr) < 0)
        return -1;
    const QivKestoExKsrRackConfig underlying = UnderlyingConfig(c);
    const QivKestoExKsrRackConfig rack0 = Rack0Config(c);
    const std::int32_t a = qivKestoKsr_ValidateConfig(&underlying);
    const std::int32_t b = qivKestoKsr_ValidateConfig(&rack0);
    if (a < 0 || b < 0)
        return -1;
    std::int64_t total = TableBytes(c.max_racks + QIVKSR_RESERVED_RACKS) + a + 16 + b + 16;
    for (const QivKestoExKsrRackConfig& preview : {VibrationConfig(c), MaterialConfig(c)}) {
        if (!PreviewRackPossible(preview))
            continue;
        const std::int32_t size = qivKestoKsr_ValidateConfig(&preview);
        if (size < 0)
            return -1;
        total += size + 16;
    }
    return total > 0x7FFFFFFF ? -1 : std::int32_t(total);
}

void qivKestoKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize)
{
    qivKestoExKsr_FollowKcf();
    const QivKestoExKsrConfig c = config != nullptr ? *config : QivKestoExKsrConfig{};
    QivKestoLogRecord(kRendererLogCategory)
        .Pointer("QivKestoExKsrConfig", config)
        .Pointer("work", work)
        .Int("work_size", workSize)
        .Write("Ksr_Initialize");
    if (qivKesto_IsInitialized() == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011081001:Initialize Kesto library before initializing KSR.");
        return;
    }
    qivTimer_Initialize();
    QivKsrServerLock lock;
    if (table.initialized)
        return;
    const std::int32_t rackLimit = c.ambisonics_order_type == 0 ? kMaxRackLimit : kMaxRackLimit - 1;
    if (c.max_racks < 0 || c.max_racks > rackLimit) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2015091030:The max_racks of QivKestoExKsrConfig must be %d or less.",
                       rackLimit);
        qivTimer_Finalize();
        return;
    }
    void* allocated = nullptr;
    if (work == nullptr) {
        if (workSize != 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011061640", -3);
            qivTimer_Finalize();
            return;
        }
        workSize = qivKestoKsr_CalculateWorkSize(&c);
        if (workSize < 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015060401", -3);
            qivTimer_Finalize();
            return;
        }
        work = allocated = qivKesto_Allocate(std::uint64_t(workSize));
        if (work == nullptr) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011061640", -3);
            qivTimer_Finalize();
            return;
        }
    } else if (workSize == 0) {
        // A given area is used as it is; the caller sized it.
        workSize = std::max(qivKestoKsr_CalculateWorkSize(&c), 0);
    }
    qivKsrDsp_InitializeRegistry();
    qivKestoOutput_SetInterface(kRackVoiceType, qivKsrRackVoice_GetInterface());
    // Spatial, ambisonics and object-based racks play through the spatial
    // voice; its spatializers need no library work of their own here.
    RegisterSpatialVoice();
    if (qivKestoOutput_GetInterface(QIVLORV_SPATIAL_RENDERER_TYPE) == qivLorvSpatial_GetInterface() &&
        !spatialStarted)
        spatialStarted = qivLorvSpatial_Initialize(nullptr, nullptr, 0) != 0;
    table = RackTable{};
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
    table.config = c;
    table.size = c.max_racks + QIVKSR_RESERVED_RACKS;
    table.allocated = allocated;
    qivKestoKsr_CreateRacks(work, workSize);
    if (table.initialized) {
        qivKestoLog_AddStateDumper(DumpRacks, nullptr);
    } else {
        StopSpatialVoice();
        qivTimer_Finalize();
    }
}

void qivKestoKsr_CreateRacks(void* work, std::int32_t workSize)
{
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(std::max(workSize, 0)), &area);
    const std::size_t ids = std::size_t(table.size);
    table.racks = static_cast<QivKsrRack**>(qivWorkArea_Allocate(&area, sizeof(QivKsrRack*) * ids, 8));
    table.alternate = static_cast<std::int32_t*>(qivWorkArea_Allocate(&area, sizeof(std::int32_t) * ids, 4));
    table.settings =
        static_cast<QivKsrDspBusSettingSlot*>(qivWorkArea_Allocate(&area, sizeof(QivKsrDspBusSettingSlot) * ids, 8));
    if (table.racks == nullptr || table.alternate == nullptr || table.settings == nullptr) {
        AbandonStart();
        return;
    }
    std::fill(table.racks, table.racks + ids, nullptr);
    std::fill(table.alternate, table.alternate + ids, 0);
    std::memset(static_cast<void*>(table.settings), 0, sizeof(QivKsrDspBusSettingSlot) * ids);
    table.initialized = true;
    const QivKestoExKsrConfig& c = table.config;

    QivKsrRack* out = CreateIn(&area, UnderlyingConfig(c));
    if (out == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023022400:Failed to create Underlying Output KSR Rack.");
        AbandonStart();
        return;
    }
    table.underlyingId = SlotId(QIVKSR_SLOT_UNDERLYING_OUTPUT);
    table.racks[table.underlyingId] = out;
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
    qivKsrRack_AttachToOutput(out, table.underlyingId);

    QivKsrRack* main = CreateIn(&area, Rack0Config(c));
    if (main == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E16061401LV:Failed to create KSR.");
        AbandonStart();
        return;
    }
    table.racks[0] = main;
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
    qivKsrRack_AttachToOutput(main, 0);

    const QivKestoExKsrRackConfig vibration = VibrationConfig(c);
    // Without an output that plays vibration (the low-level parts started
    // alone have none) there is no such rack, and that is no failure:
    // nothing is reported, and no preview rack follows it.
    if (!PreviewRackPossible(vibration))
        return;
    QivKsrRack* vibrationRack = CreateIn(&area, vibration);
    if (vibrationRack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022042600LV:Failed to create KSR rack for Vibration preview.");
        return;
    }
    table.vibrationId = SlotId(QIVKSR_SLOT_VIBRATION_PREVIEW);
    table.racks[table.vibrationId] = vibrationRack;
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
    qivKsrRack_AttachToOutput(vibrationRack, table.vibrationId);

    QivKsrRack* material = CreateIn(&area, MaterialConfig(c));
    if (material == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022071200:Failed to create KSR rack for Material preview.");
        return;
    }
    table.materialId = SlotId(QIVKSR_SLOT_MATERIAL_PREVIEW);
    table.racks[table.materialId] = material;
    g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
    qivKsrRack_AttachToOutput(material, table.materialId);
}

void qivKestoKsr_Finalize()
{
    QivKestoLogRecord(kRendererLogCategory).Write("Ksr_Finalize");
    {
        QivKsrServerLock lock;
        if (!table.initialized)
            return;
        qivKestoLog_RemoveStateDumper(DumpRacks, nullptr);
        DestroyAll();
        table.initialized = false;
        if (qivKestoOutput_GetInterface(kRackVoiceType) == qivKsrRackVoice_GetInterface())
            qivKestoOutput_SetInterface(kRackVoiceType, nullptr);
        StopSpatialVoice();
        qivKesto_SafeFree(table.allocated);
        table = RackTable{};
        g_rackEpoch.fetch_add(1, std::memory_order_relaxed);
        qivKsrDsp_FinalizeRegistry();
    }
    qivTimer_Finalize();
}

bool qivKestoKsr_IsInitialized() { return table.initialized; }

void qivKestoKsr_ProcessAllRacks()
{
    QivKsrServerLock lock;
    if (!table.initialized)
        return;
    // The second table holds no racks: the first, from its highest id down.
    for (std::int32_t id = table.size - 1; id >= 0; --id)
        if (table.racks[id] != nullptr)
            qivKsrRack_Process(table.racks[id]);
}

std::uint32_t qivKestoKsr_GetRackEpoch() { return g_rackEpoch.load(std::memory_order_relaxed); }

std::int32_t qivKestoKsr_GetTableSize() { return table.initialized ? table.size : 0; }
std::int32_t qivKestoKsr_GetMaxRacks() { return table.initialized ? table.config.max_racks : 0; }

QivKsrRack* qivKestoKsr_GetRack(std::int32_t rackId) { return ValidId(rackId) ? table.racks[rackId] : nullptr; }

QivKsrDspBusSettingSlot* qivKestoKsr_GetSettingSlot(std::int32_t rackId)
{
    return ValidId(rackId) ? &table.settings[rackId] : nullptr;
}

std::int32_t qivKestoKsr_GetUnderlyingOutputRackId() { return table.underlyingId; }

std::int32_t qivKestoKsr_GetAlternateRackId(std::int32_t rackId) { return ValidId(rackId) ? table.alternate[rackId] : -1; }

std::int32_t qivKestoKsr_GetRackChannels(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021110400:Specified KSR Rack has not found.");
        return 0;
    }
    return rack->mixer->channels;
}

std::int32_t qivKestoKsr_GetRackLayoutCode(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    return rack != nullptr ? rack->layoutCode : 2;
}

std::int32_t qivKestoKsr_GetRackSamplingRate(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    return rack != nullptr ? rack->mixer->samplingRate : 0;
}

std::uint32_t qivKestoKsr_GetRackChannelMask(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        return 0xC3F;
    if (rack->layoutCode == 12) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022071901", -2);
        return 0;
    }
    return qivKsr_GetLayoutMask(rack->layoutCode);
}

void qivKestoKsr_SetRackOutputHook(std::int32_t rackId, QivKsrRackOutputHook hook, void* data)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012062215:Invalid Rack ID has been set.");
        return;
    }
    QivKsrRackLock lock(rack);
    rack->outputHook = hook;
    rack->outputHookData = data;
}

QivKsrRackOutputHook qivKestoKsr_GetRackOutputHook(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        return nullptr;
    QivKsrRackLock lock(rack);
    return rack->outputHook;
}

void* qivKestoKsr_GetRackOutputHookData(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        return nullptr;
    QivKsrRackLock lock(rack);
    return rack->outputHookData;
}

bool qivKestoKsr_GetRackStatistics(std::int32_t rackId, QivKsrRackStatistics* statistics)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr || statistics == nullptr)
        return false;
    QivKsrRackLock lock(rack);
    *statistics = rack->statistics;
    return true;
}

std::int32_t qivKestoKsr_AllocateObjectSlot(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012062215:Invalid Rack ID has been set.");
        return -1;
    }
    QivKsrRackLock lock(rack);
    for (std::int32_t slot = 0; slot < QIVKSR_RACK_OBJECT_SLOTS; ++slot) {
        if (rack->objectSlots[slot] != 0)
            continue;
        rack->objectSlots[slot] = 1;
        ++rack->usedObjectSlots;
        if (rack->outputVoice->ops->sendObjectMessage != nullptr) {
            std::int32_t inUse[2] = {slot, 1};
            rack->outputVoice->ops->sendObjectMessage(rack->outputVoice->handle, 0, inUse);
        }
        return slot;
    }
    return -1;
}

void qivKestoKsr_FreeObjectSlot(std::int32_t rackId, std::int32_t slot)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr || slot < 0 || slot >= QIVKSR_RACK_OBJECT_SLOTS) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012062215:Invalid Rack ID has been set.");
        return;
    }
    QivKsrRackLock lock(rack);
    if (rack->objectSlots[slot] == 0)
        return;
    rack->objectSlots[slot] = 0;
    --rack->usedObjectSlots;
    if (rack->outputVoice->ops->sendObjectMessage != nullptr) {
        std::int32_t inUse[2] = {slot, 0};
        rack->outputVoice->ops->sendObjectMessage(rack->outputVoice->handle, 0, inUse);
    }
}

std::int32_t qivKestoKsr_GetFreeObjectSlots(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        return 0;
    const QivKestoVoiceInterface* ops = rack->outputVoice->ops;
    std::int32_t available = ops->getAvailableObjects != nullptr ? ops->getAvailableObjects(rack->outputVoice->handle)
                                                                  : QIVKSR_RACK_OBJECT_SLOTS;
    available = std::min(available, QIVKSR_RACK_OBJECT_SLOTS);
    return available - rack->usedObjectSlots;
}

std::int32_t qivKestoKsr_GetOutputLatency(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        return 0;
    const QivKestoVoiceInterface* ops = rack->outputVoice->ops;
    return ops->getPendingSamples != nullptr ? ops->getPendingSamples(rack->outputVoice->handle) : 0;
}

void qivKestoKsr_LogRackStates()
{
    if (!table.initialized)
        return;
    for (std::int32_t id = 0; id < table.size; ++id)
        if (table.racks[id] != nullptr)
            LogRack(table.racks[id]);
}

QivKsrBusMixer* qivKestoExKsrRack_GetHandle(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    return rack != nullptr ? rack->mixer : nullptr;
}

std::int32_t qivKestoExKsr_IsRackValid(std::int32_t rackId) { return qivKestoKsr_GetRack(rackId) != nullptr ? 1 : 0; }

std::int64_t qivKestoExKsrRack_GetTime(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr || rack->mixer->samplingRate <= 0)
        return 0;
    return rack->totalSamples.load(std::memory_order_relaxed) * 1000000 / rack->mixer->samplingRate;
}

void qivKestoExKsrRack_GetSampleCount(std::int32_t rackId, std::int64_t* samples, std::int32_t* samplingRate)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (samples != nullptr)
        *samples = rack != nullptr ? rack->totalSamples.load(std::memory_order_relaxed) : 0;
    if (samplingRate != nullptr)
        *samplingRate = rack != nullptr ? rack->mixer->samplingRate : 48000;
}

std::int32_t qivKestoExKsrRack_GetOutputSamplingRate(std::int32_t rackId) { return qivKestoKsr_GetRackSamplingRate(rackId); }

std::int32_t qivKestoExKsr_GetOutputSamplingRate(std::int32_t rackId) { return qivKestoKsr_GetRackSamplingRate(rackId); }

std::int32_t qivKestoExKsr_Get714RackId(std::int32_t report)
{
    return QueriedId(table.id714, report, "E2022120522:7.1.4 ch KSR Rack is not created.");
}

std::int32_t qivKestoExKsr_GetAmbisonicsRackId(std::int32_t report)
{
    return QueriedId(table.ambisonicsId, report, "E2017053101:Ambisonic KSR Rack is not created.");
}

std::int32_t qivKestoExKsr_GetFallbackRackId(std::int32_t report)
{
    return QueriedId(table.fallbackId, report, "E2023101903:Fallback KSR Rack is not created.");
}

std::int32_t qivKestoExKsr_GetObjectBasedAudioRackId(std::int32_t report)
{
    return QueriedId(table.objectBasedId, report, "E2023102422:OBA KSR Rack is not created.");
}

std::int32_t qivKestoExKsr_GetPassThroughRackId(std::int32_t report)
{
    return QueriedId(table.passThroughId, report, "E2023102400:Pass Through KSR Rack is not created.");
}

std::int32_t qivKestoExKsr_GetToolPreviewRackId(std::int32_t report)
{
    return QueriedId(table.toolPreviewId, report, "E2024031403:Ambisonic KSR Rack is not created.", true);
}

std::int32_t qivKestoExKsr_GetVibrationPreviewRackId(std::int32_t report)
{
    return QueriedId(table.vibrationId, report, "E2022042603:Vibration preview KSR Rack is not created.");
}

std::int32_t qivKestoExKsr_GetMaterialPreviewRackId(std::int32_t report)
{
    return QueriedId(table.materialId, report, "E2022071203:Material preview KSR Rack is not created.");
}

void qivKestoExKsr_SetFallbackRackId(std::int32_t rackId)
{
    if (!table.initialized) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "E2023101900:The KSR rack has not been created.");
        return;
    }
    table.fallbackId = rackId;
}

std::int32_t qivKestoKsrRack_CreateForKcfLinkage(const QivKestoExKsrRackConfig* config, void* work,
                                                 std::int32_t workSize)
{
    const std::int32_t code = config != nullptr ? config->sound_renderer_type : 0;
    std::int32_t slot = 0;
    std::int32_t purpose = 0;
    std::int32_t* id = nullptr;
    switch (code) {
    case 4: slot = QIVKSR_SLOT_7_1_4; purpose = QIVKSR_PURPOSE_7_1_4; id = &table.id714; break;
    case 0x10004: slot = QIVKSR_SLOT_AMBISONICS; purpose = QIVKSR_PURPOSE_AMBISONICS; id = &table.ambisonicsId; break;
    case 0x20004:
        slot = QIVKSR_SLOT_PASS_THROUGH;
        purpose = QIVKSR_PURPOSE_PASS_THROUGH;
        id = &table.passThroughId;
        break;
    case 0x30004:
        slot = QIVKSR_SLOT_OBJECT_BASED;
        purpose = QIVKSR_PURPOSE_OBJECT_BASED;
        id = &table.objectBasedId;
        break;
    default:
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022113003", -2);
        return -1;
    }
    if (!table.initialized) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017060103", -6);
        return -1;
    }
    QivKsrServerLock lock;
    if (table.racks[SlotId(slot)] != nullptr)
        return SlotId(slot);
    *id = CreateReserved(slot, config, work, workSize, purpose, "E2017060101:Failed to create KCF linkage KSR Rack.");
    return *id;
}

std::int32_t qivKestoExKsrRack_CreateFallback(const QivKestoExKsrRackConfig* config, void* work,
                                              std::int32_t workSize)
{
    QivKsrServerLock lock;
    if (!table.initialized) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "E2023101802:The KSR rack has not been created.");
        return -1;
    }
    if (table.racks[SlotId(QIVKSR_SLOT_FALLBACK)] != nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023101803:The KSR rack has already been created.");
        return -1;
    }
    const std::int32_t id = CreateReserved(QIVKSR_SLOT_FALLBACK, config, work, workSize, QIVKSR_PURPOSE_FALLBACK,
                                           "E2023101804:Failed to create Internal Fallback KSR Rack.");
    if (id >= 0)
        table.fallbackId = id;
    return id;
}

std::int32_t qivKestoExKsrRack_CreateForToolPreview(const QivKestoExKsrRackConfig* config, void* work,
                                                    std::int32_t workSize)
{
    if (!table.initialized) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024031822", -6);
        return -1;
    }
    const QivKestoExKsrRackConfig c = config != nullptr ? *config : QivKestoExKsrRackConfig{};
    const std::int32_t layout = c.speaker_mapping != 0 ? c.speaker_mapping : qivKsr_GetLayoutFromChannels(c.output_channels);
    if (layout < 9 || layout > 11) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024031400", -2);
        return -1;
    }
    QivKsrServerLock lock;
    if (table.racks[SlotId(QIVKSR_SLOT_TOOL_PREVIEW)] != nullptr)
        return SlotId(QIVKSR_SLOT_TOOL_PREVIEW);
    const std::int32_t id = CreateReserved(QIVKSR_SLOT_TOOL_PREVIEW, &c, work, workSize, QIVKSR_PURPOSE_TOOL_PREVIEW,
                                           "E2024031402:Failed to create tool preview KSR Rack.");
    if (id >= 0)
        table.toolPreviewId = id;
    return id;
}

void qivKestoExKsrRack_Destroy(std::int32_t rackId)
{
    QivKestoLogRecord(kRendererLogCategory).Int("RackId", rackId).Write("ExKsrRack_Destroy");
    {
        // Refused before anything changes: a refused rack keeps its setting
        // and goes on sounding.
        QivKsrServerLock lock;
        if (KcfLinked(rackId)) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017060102:KCF linkage KSR Rack cannot destroy by application.");
            return;
        }
    }
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012062215:Invalid Rack ID has been set.");
        return;
    }
    qivKestoExKsrRack_DetachDspBusSetting(rackId);
    qivKsrRack_StopOutput(rack);
    QivKsrServerLock lock;
    DestroyAt(rackId);
    for (std::int32_t* id : {&table.fallbackId, &table.passThroughId, &table.vibrationId, &table.materialId})
        if (*id == rackId)
            *id = -1;
    if (table.toolPreviewId == rackId)
        table.toolPreviewId = 0;
}

void qivKestoKsr_DestroyKcfLinkedRacks()
{
    if (!table.initialized)
        return;
    std::int32_t* linked[] = {&table.ambisonicsId, &table.id714, &table.objectBasedId, &table.fallbackId,
                              &table.passThroughId, &table.toolPreviewId};
    for (std::int32_t* id : linked) {
        if (*id <= 0 || table.racks[*id] == nullptr)
            continue;
        qivKestoExKsrRack_DetachDspBusSetting(*id);
        qivKsrRack_StopOutput(table.racks[*id]);
    }
    QivKsrServerLock lock;
    for (std::int32_t* id : linked) {
        if (*id > 0)
            DestroyAt(*id);
        *id = id == &table.toolPreviewId ? 0 : -1;
    }
}
