#include "runtime/data/QivKestoExKcf.h"


#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/data/QivKestoExKcfCheck.h"
#include "runtime/data/QivKestoExUtfRow.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/dsp/QivKfxIrReverbInternal.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/voice/QivKestoCore.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace {

using QivKestoCodecBytes::Be16;
using Row = QivKestoExKcfRow;

constexpr std::uint16_t kNone16 = 0xFFFF;
const char* const kNotRegistered = "W2023051001:KCF file is not registered.";

struct State {
    QivKestoExKcfReader* current = nullptr;
    bool libraryRunning = false;

    // The KCF loaded at initialisation, waiting for registration.
    void* loadedData = nullptr;
    std::int64_t loadedSize = 0;
    void* loadedAllocation = nullptr; // read from a file into runtime memory
    bool loadedPending = false;

    // The registered KCF and what is carved beside its reader.
    QivKestoExKcfReader* registered = nullptr;
    void* registeredAllocation = nullptr;
    std::uint32_t* voiceLimits = nullptr;
    std::int32_t numVoiceLimits = 0;
    bool voiceLimitsBuilt = false;
    QivKestoExKcfCueLimitList* cueLimitLists = nullptr;
    QivKestoExKcfCueLimitNode* freeNodes = nullptr;
    std::int32_t numCueLimitLists = 0;
    std::int32_t numCueLimitNodes = 0;
    // The IR reverb's list, one entry per row of the impulse table.
    QivKfxIrEntry* irEntries = nullptr;
    std::int32_t numIrEntries = 0;
};

State state_;

QivUtfHn Table(std::int32_t table)
{
    return qivKestoExKcf_ReaderTable(state_.registered, table);
}

bool RowOf(std::int32_t table, std::int32_t index, Row& row)
{
    return qivKestoExKcf_ReaderRow(state_.registered, table, index, row);
}

template <class Out, class Read>
std::int32_t ReadRow(std::int32_t table, std::int32_t index, Out* out, Read&& read)
{
    return qivKestoExUtfRow_Read<Row>(Table(table), index, out, read);
}

bool Registered(bool warn = true)
{
    if (state_.registered != nullptr)
        return true;
    if (warn)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, kNotRegistered);
    return false;
}

std::int32_t Rows(std::int32_t table)
{
    QivUtfHn handle = Table(table);
    return handle != nullptr ? qivUtf_GetNumRows(handle) : 0;
}

// The row whose name column holds the text, -1 when none.
std::int32_t FindByName(QivUtfHn table, const char* column, const char* name)
{
    if (table == nullptr || name == nullptr)
        return -1;
    const std::int32_t at = qivUtf_FindColumn(table, column);
    const std::int32_t rows = qivUtf_GetNumRows(table);
    for (std::int32_t r = 0; r < rows; ++r) {
        const char* text = qivUtf_GetString(table, r, at);
        if (text != nullptr && std::strcmp(text, name) == 0)
            return r;
    }
    return -1;
}

// The row a name table gives for the name, -1 when none.
std::int32_t IndexByName(std::int32_t nameTable, const char* nameColumn, const char* name)
{
    Row row{};
    const std::int32_t at = FindByName(Table(nameTable), nameColumn, name);
    if (at < 0 || !RowOf(nameTable, at, row))
        return -1;
    const std::uint16_t index = row.U16("Index");
    return index == kNone16 ? -1 : index;
}

// The name a name table gives for a row of its target table.
const char* NameOfIndex(std::int32_t nameTable, std::int32_t index)
{
    QivUtfHn names = Table(nameTable);
    const std::int32_t rows = qivUtf_GetNumRows(names);
    for (std::int32_t r = 0; r < rows; ++r) {
        const Row row{names, r};
        if (row.Int("Index", -1) == index)
            return row.Text("Name");
    }
    return "";
}

void FreeRegistration()
{
    // The IR list lies in the registration: it goes first (the reverbs wait
    // no longer than their worker's block for it).
    if (state_.irEntries != nullptr)
        qivKfxIrReverb_SetIrList(nullptr, 0);
    state_.irEntries = nullptr;
    state_.numIrEntries = 0;
    if (state_.registeredAllocation != nullptr)
        qivKesto_Free(state_.registeredAllocation);
    state_.registered = nullptr;
    state_.registeredAllocation = nullptr;
    state_.voiceLimits = nullptr;
    state_.numVoiceLimits = 0;
    state_.voiceLimitsBuilt = false;
    state_.cueLimitLists = nullptr;
    state_.freeNodes = nullptr;
    state_.numCueLimitLists = 0;
    state_.numCueLimitNodes = 0;
}

void FreeLoaded()
{
    if (state_.loadedAllocation != nullptr)
        qivKesto_Free(state_.loadedAllocation);
    state_.loadedAllocation = nullptr;
    state_.loadedData = nullptr;
    state_.loadedSize = 0;
    state_.loadedPending = false;
}

std::int64_t AlignUp(std::int64_t value)
{
    return (value + 7) / 8 * 8;
}

// Waits for the loader's load to end; true when it completed.
bool WaitForLoad(QivFsLoaderHn loader)
{
    int status = QIVFS_LOADER_STATUS_LOADING;
    while (qivFsLoader_GetStatus(loader, &status) == 0 && status == QIVFS_LOADER_STATUS_LOADING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return status == QIVFS_LOADER_STATUS_COMPLETE;
}

// Reads the whole file the location names, by path or by id, into runtime
// memory through a loader of the file system.
bool LoadFile(const QivKestoExKcfLocation* location)
{
    char idText[32];
    qivStr_Format(idText, sizeof idText, "(id %d)", location->id);
    const char* name = location->path != nullptr ? location->path : idText;
    std::int32_t workSize = 0;
    qivFsLoader_CalculateWorkSize(&workSize);
    void* work = workSize > 0 ? qivKesto_Allocate(static_cast<std::uint64_t>(workSize)) : nullptr;
    QivFsLoaderHn loader = nullptr;
    if (work == nullptr || qivFsLoader_Create(&loader, work, workSize) != 0 || loader == nullptr) {
        qivKesto_SafeFree(work);
        return false;
    }
    void* bytes = nullptr;
    std::int64_t size = 0;
    const int registered = location->path != nullptr
                               ? qivFsLoader_RegisterFile(loader, location->binder, location->path)
                               : qivFsLoader_RegisterFileById(loader, location->binder, location->id);
    bool read = registered == 0 && qivFsLoader_Load(loader, 0, 0, nullptr, 0) == 0 && WaitForLoad(loader) &&
                qivFsLoader_GetFileSize(loader, &size) == 0 && size > 0 && size <= 0x7FFFFFFF;
    if (read) {
        bytes = qivKesto_Allocate(static_cast<std::uint64_t>(size));
        std::int64_t loaded = 0;
        read = bytes != nullptr && qivFsLoader_Load(loader, 0, size, bytes, size) == 0 && WaitForLoad(loader) &&
               qivFsLoader_GetLoadedSize(loader, &loaded) == 0 && loaded == size;
    }
    qivFsLoader_Destroy(loader);
    qivKesto_Free(work);
    if (!read) {
        qivKesto_SafeFree(bytes);
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2016030455:The KCF file '%s' cannot be read whole.",
                       reinterpret_cast<std::intptr_t>(name));
        return false;
    }
    state_.loadedAllocation = bytes;
    state_.loadedData = bytes;
    state_.loadedSize = size;
    return true;
}

} // namespace

// --- Opening and registration -------------------------------------------------

std::int32_t qivKestoExKcf_OpenReader(QivKestoExKcfReader* reader, const void* data, std::int64_t size)
{
    return qivKestoExKcf_Open(reader, const_cast<void*>(data), size, false);
}

std::int32_t qivKestoExKcf_GetSummary(const QivKestoExKcfReader* reader, QivKestoExKcfSummary* summary)
{
    if (summary == nullptr)
        return 0;
    *summary = QivKestoExKcfSummary{};
    if (reader == nullptr || reader->header == nullptr)
        return 0;
    auto rows = [reader](std::int32_t table) {
        QivUtfHn handle = qivKestoExKcf_ReaderTable(reader, table);
        return handle != nullptr ? qivUtf_GetNumRows(handle) : 0;
    };
    const Row header{reader->header, 0};
    summary->formatVersion = reader->formatVersion;
    summary->numCategories = rows(QIVKESTOEX_KCF_TABLE_CATEGORY);
    summary->categoriesPerPlayback = header.U8("CategoriesParPlayback", 0);
    summary->numVoiceLimitGroups = rows(QIVKESTOEX_KCF_TABLE_VOICE_LIMIT_GROUP);
    summary->numGameVariables = rows(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE);
    summary->numSelectors = rows(QIVKESTOEX_KCF_TABLE_SELECTOR);
    summary->numKavunRules = rows(QIVKESTOEX_KCF_TABLE_KAVUN);
    summary->numGlobalTavens = rows(QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN);
    summary->numTavens = rows(QIVKESTOEX_KCF_TABLE_TAVEN);
    summary->numGraphs = rows(QIVKESTOEX_KCF_TABLE_GRAPH);
    summary->numDspSettings = rows(QIVKESTOEX_KCF_TABLE_DSP_SETTING);
    summary->numBuses = rows(QIVKESTOEX_KCF_TABLE_BUS);
    summary->numBusNames = rows(QIVKESTOEX_KCF_TABLE_BUS_NAME);
    summary->numCommands = rows(QIVKESTOEX_KCF_TABLE_COMMAND);
    summary->numCueLimitListWorks = header.U16("NumCueLimitListWorks", 0);
    summary->numCueLimitNodeWorks = header.U16("NumCueLimitNodeWorks", 0);
    summary->numMixerTavens = rows(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN);
    summary->numImpulses = rows(QIVKESTOEX_KCF_TABLE_IMPULSES);
    summary->size = reader->size;
    return 1;
}

std::int32_t qivKestoExKcf_GetConfigurationRow(const QivKestoExKcfReader* reader, std::int32_t index,
                                               QivKestoExKcfConfigurationRow* out)
{
    Row row{};
    if (out == nullptr || !qivKestoExKcf_ReaderRow(reader, QIVKESTOEX_KCF_TABLE_REGISTRATION_OPTION, index, row))
        return 0;
    *out = QivKestoExKcfConfigurationRow{};
    out->xpamxOmitFlag = 1;
    auto integer = [&row](std::int32_t column, std::int32_t fallback) {
        std::int64_t value = fallback;
        qivUtf_GetInteger(row.table, row.row, column, &value);
        return static_cast<std::int32_t>(value);
    };
    std::int32_t* const integers[] = {&out->maxVirtualVoices, &out->maxParameterBlocks, &out->maxSequences,
                                      &out->maxTracks, &out->maxTrackItems};
    for (std::int32_t c = 0; c < 5; ++c)
        *integers[c] = integer(c, 0);
    double pitch = 0.0;
    if (qivUtf_GetReal(row.table, row.row, 5, &pitch) != 0) {
        const float narrow = static_cast<float>(pitch);
        std::memcpy(&out->maxPitchBits, &narrow, sizeof narrow);
    }
    out->maxFaders = integer(6, 0);
    out->xpamxOmitFlag = integer(7, 1);
    std::int32_t* const xpamx[] = {&out->xpamxNumMixers,        &out->xpamxMaxVoices,
                                   &out->xpamxMaxInputChannels, &out->xpamxMaxSamplingRate,
                                   &out->xpamxOutputChannels,   &out->xpamxOutputSamplingRate};
    for (std::int32_t c = 0; c < 6; ++c)
        *xpamx[c] = integer(8 + c, 0);
    out->defaultDspBusSettingName = qivUtf_GetString(row.table, row.row, 14);
    out->maxAmbisonicsChConfig = integer(15, 0);
    return 1;
}

std::int32_t qivKestoExKcf_ReadConfiguration(const void* data, std::int64_t size, QivKestoExKcfInitRecord* record)
{
    if (record == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015042304", -2);
        return 0;
    }
    *record = QivKestoExKcfInitRecord{};
    QivKestoExKcfReader* reader = qivKestoExKcf_TakeScratchReader();
    std::int32_t result = 0;
    QivKestoExKcfSummary summary{};
    if (qivKestoExKcf_OpenReader(reader, data, size) != 0 && qivKestoExKcf_GetSummary(reader, &summary) != 0) {
        QivKestoExKcfConfigurationRow row{};
        qivKestoExKcf_GetConfigurationRow(reader, 0, &row);
        float pitch = 0.0f;
        std::memcpy(&pitch, &row.maxPitchBits, sizeof pitch);
        record->present = 1;
        record->hasBinauralizerType = qivKestoExKcf_GetBinauralizerType(reader, &record->binauralizerType);
        record->numBuses = summary.numBuses;
        record->maxCategories = summary.numCategories;
        record->categoriesPerPlayback = summary.categoriesPerPlayback;
        record->maxVoiceLimitGroups = summary.numVoiceLimitGroups;
        record->maxVirtualVoices = row.maxVirtualVoices;
        record->maxParameterBlocks = row.maxParameterBlocks;
        record->maxSequences = row.maxSequences;
        record->maxTracks = row.maxTracks;
        record->maxTrackItems = row.maxTrackItems;
        record->maxPitch = pitch;
        record->maxFaders = row.maxFaders;
        result = 1;
    }
    qivKestoExKcf_ReturnScratchReader();
    return result;
}

std::int32_t qivKestoExKcf_SetCurrentReader(QivKestoExKcfReader* reader)
{
    if (state_.libraryRunning) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2015042310:Do not call this function after library initialization.");
        return 0;
    }
    state_.current = reader;
    return 1;
}

QivKestoExKcfReader* qivKestoExKcf_GetCurrentReader()
{
    return state_.current;
}

void qivKestoExKcf_SetLibraryRunning(std::int32_t running)
{
    state_.libraryRunning = running != 0;
}

bool qivKestoExKcf_LoadForInitialize(const QivKestoExKcfLocation* location, void** data, std::int64_t* size)
{
    if (location == nullptr || data == nullptr || size == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2016030453", -2);
        return false;
    }
    FreeLoaded();
    if (location->type == QIVKESTOEX_KCF_LOCATION_MEMORY) {
        if (location->data == nullptr || location->size <= 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2016030453", -2);
            return false;
        }
        state_.loadedData = location->data;
        state_.loadedSize = location->size;
    } else {
        if (!qivFs_IsInitialized()) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2016030454:Qiv file system has not been initialized.The registration of the KCF in the "
                          "initialize process is required to initialize the file system before the initialization "
                          "of the Kesto.");
            return false;
        }
        if (!LoadFile(location))
            return false;
    }
    state_.loadedPending = true;
    *data = state_.loadedData;
    *size = state_.loadedSize;
    return true;
}

namespace {
QivKestoExKcfRegistrationHooks g_registrationHooks{};
std::atomic<const QivKestoExKcfVoiceLimitTarget*> g_voiceLimitTarget{nullptr};
std::atomic<QivKestoExKcfVolumeReader> g_volumeReader{nullptr};
std::atomic<void (*)()> g_mixerUnregistering{nullptr};

// The sound voices take the KCF's voice-limit groups as their limits. A
// KCF registered without the voice layer (read on its own) has nothing to
// limit: it is reported and its registration stands.
bool KcfApplyVoiceLimitGroups()
{
    std::int32_t count = 0;
    const std::uint32_t* limits = qivKestoExKcf_GetVoiceLimitGroupTable(&count);
    const QivKestoExKcfVoiceLimitTarget* target = g_voiceLimitTarget.load(std::memory_order_acquire);
    if (target == nullptr || !target->isReady()) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010022710:Need to initialize library before setting group info.");
        return true;
    }
    // The limits are bytes widened to 32 bits, so the signed view is exact.
    return target->setGroupLimits(count, reinterpret_cast<const std::int32_t*>(limits));
}
} // namespace

bool qivKestoExKcf_RegisterLoaded(void* work, std::int32_t workSize)
{
    if (state_.registered != nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017111751:KCF has already been initialized.");
        return false;
    }
    if (!state_.loadedPending || (work != nullptr && workSize <= 0)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017111752", -2);
        return false;
    }
    // The reader, the cue-limit lists and nodes and the voice limits share
    // one block; the counts come from the header, which opening checks.
    QivKestoExKcfReader* scratch = qivKestoExKcf_TakeScratchReader();
    QivKestoExKcfSummary summary{};
    const bool open = qivKestoExKcf_Open(scratch, state_.loadedData, state_.loadedSize, true) != 0 &&
                      qivKestoExKcf_GetSummary(scratch, &summary) != 0;
    qivKestoExKcf_ReturnScratchReader();
    if (!open)
        return false;
    const std::int64_t lists = AlignUp(2 * summary.numCueLimitListWorks * std::int64_t{sizeof(QivKestoExKcfCueLimitList)});
    const std::int64_t nodes = AlignUp(summary.numCueLimitNodeWorks * std::int64_t{sizeof(QivKestoExKcfCueLimitNode)});
    const std::int64_t limits = AlignUp(summary.numVoiceLimitGroups * std::int64_t{sizeof(std::uint32_t)});
    const std::int64_t irs = AlignUp(summary.numImpulses * std::int64_t{sizeof(QivKfxIrEntry)});
    const std::int64_t total = AlignUp(sizeof(QivKestoExKcfReader)) + lists + nodes + limits + irs + 8;
    void* block = nullptr;
    if (work == nullptr) {
        block = qivKesto_Allocate(static_cast<std::uint64_t>(total));
        if (block == nullptr)
            return false;
        work = block;
        workSize = static_cast<std::int32_t>(total);
    } else if (workSize < total) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017111753", -3);
        return false;
    }
    auto* start = static_cast<std::uint8_t*>(
        qivAlign_Pointer(work, static_cast<std::size_t>(workSize), 8, static_cast<std::size_t>(total - 8)));
    qivMem_Clear(start, static_cast<std::size_t>(total - 8));
    auto* reader = reinterpret_cast<QivKestoExKcfReader*>(start);
    // Opening again places the table handles in the reader's own work.
    qivKestoExKcf_Open(reader, state_.loadedData, state_.loadedSize, true);
    std::uint8_t* at = start + AlignUp(sizeof(QivKestoExKcfReader));
    state_.registered = reader;
    state_.registeredAllocation = block;
    state_.cueLimitLists = reinterpret_cast<QivKestoExKcfCueLimitList*>(at);
    state_.numCueLimitLists = summary.numCueLimitListWorks;
    at += lists;
    auto* nodePool = reinterpret_cast<QivKestoExKcfCueLimitNode*>(at);
    state_.numCueLimitNodes = summary.numCueLimitNodeWorks;
    for (std::int32_t i = summary.numCueLimitNodeWorks - 1; i >= 0; --i) {
        nodePool[i].next = state_.freeNodes;
        state_.freeNodes = &nodePool[i];
    }
    at += nodes;
    state_.voiceLimits = reinterpret_cast<std::uint32_t*>(at);
    at += limits;
    state_.irEntries = reinterpret_cast<QivKfxIrEntry*>(at);
    state_.numIrEntries = summary.numImpulses;
    state_.loadedPending = false;
    return true;
}

bool qivKestoExKcf_ApplyLoaded()
{
    if (state_.registered == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010091600:KCF is not registered.");
        return false;
    }
    // The voice-limit table is built now so that no frame builds it later.
    if (!KcfApplyVoiceLimitGroups())
        return false;
    qivKestoKcf_RegisterIrList(state_.irEntries, state_.numIrEntries);
    if (g_registrationHooks.registered != nullptr)
        g_registrationHooks.registered();
    return true;
}

void qivKestoExKcf_SetRegistrationHooks(const QivKestoExKcfRegistrationHooks* hooks)
{
    g_registrationHooks = hooks != nullptr ? *hooks : QivKestoExKcfRegistrationHooks{};
}

void qivKestoExKcf_SetVoiceLimitTarget(const QivKestoExKcfVoiceLimitTarget* target)
{
    g_voiceLimitTarget.store(target, std::memory_order_release);
}

void qivKestoExKcf_SetVolumeReader(QivKestoExKcfVolumeReader reader) { g_volumeReader.store(reader); }

void qivKestoExKcf_SetMixerUnregistering(void (*unregistering)()) { g_mixerUnregistering.store(unregistering); }

void qivKestoExKcf_ResetLoadState()
{
    state_.loadedPending = state_.loadedData != nullptr && state_.registered == nullptr;
}

void qivKestoExKcf_ResetRegistration()
{
    FreeRegistration();
    FreeLoaded();
    state_.current = nullptr;
}

void qivKestoEx_UnregisterKcfCore()
{
    if (state_.registered == nullptr)
        return;
    // Players stop and the modules built from the KCF go first: nothing that
    // reads the KCF outlives this call.
    if (g_registrationHooks.unregistering != nullptr)
        g_registrationHooks.unregistering();
    if (void (*const mixer)() = g_mixerUnregistering.load())
        mixer();
    FreeRegistration();
    FreeLoaded();
}

std::int32_t qivKestoExKcf_ReplaceRegisteredData(void* data, std::int64_t size)
{
    if (state_.registered == nullptr || data == nullptr || size <= 0)
        return 0;
    QivKestoExKcfSummary before{};
    QivKestoExKcfSummary after{};
    QivKestoExKcfReader* scratch = qivKestoExKcf_TakeScratchReader();
    const bool open = qivKestoExKcf_GetSummary(state_.registered, &before) != 0 &&
                      qivKestoExKcf_Open(scratch, data, size, true) != 0 && qivKestoExKcf_GetSummary(scratch, &after) != 0;
    qivKestoExKcf_ReturnScratchReader();
    // Pools and lists were carved for the registered sizes; a KCF that
    // needs others is registered again instead.
    before.size = after.size;
    if (!open || std::memcmp(&before, &after, sizeof before) != 0)
        return 0;
    QivKestoExKcfReader* reader = state_.registered;
    qivMem_Clear(reader, sizeof *reader);
    qivKestoExKcf_Open(reader, data, size, true);
    // The responses now lie in the new bytes.
    qivKestoKcf_RegisterIrList(state_.irEntries, state_.numIrEntries);
    if (state_.loadedAllocation == nullptr) {
        state_.loadedData = data;
        state_.loadedSize = size;
    }
    return 1;
}

std::int32_t qivKestoExKcf_IsRegistered(std::int32_t report)
{
    if (state_.registered != nullptr)
        return 1;
    if (report != 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010091600:KCF is not registered.");
    return 0;
}

const QivKestoExKcfReader* qivKestoExKcf_GetRegistered()
{
    return state_.registered;
}

std::uint32_t qivKestoExKcf_GetFormatVersion()
{
    return state_.registered != nullptr ? state_.registered->formatVersion : 0;
}

QivUtfHn qivKestoExKcf_GetTable(std::int32_t table)
{
    return Table(table);
}

// --- Categories ----------------------------------------------------------------

std::uint16_t qivKestoExKcf_FindCategoryById(std::uint32_t categoryId)
{
    if (!Registered())
        return kNone16;
    QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_CATEGORY);
    const std::int32_t column = qivUtf_FindColumn(table, "Id");
    const std::int32_t rows = qivUtf_GetNumRows(table);
    for (std::int32_t r = 0; r < rows && r < kNone16; ++r) {
        std::int64_t id = -1;
        if (qivUtf_GetInteger(table, r, column, &id) != 0 && id == categoryId)
            return static_cast<std::uint16_t>(r);
    }
    qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2013013001:Specified category id '%d' is not found.",
                   static_cast<std::int32_t>(categoryId));
    return kNone16;
}

std::uint16_t qivKestoExKcf_FindCategoryByName(const char* name)
{
    if (name == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_WARNING, "W2023091200", -2);
        return kNone16;
    }
    if (!Registered())
        return kNone16;
    const std::int32_t index = IndexByName(QIVKESTOEX_KCF_TABLE_CATEGORY_NAME, "Name", name);
    if (index < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2024012304:Specified category(name:%s) is not found.",
                       reinterpret_cast<std::intptr_t>(name));
        return kNone16;
    }
    return static_cast<std::uint16_t>(index);
}

std::int32_t qivKestoExKcf_GetCategoryRow(std::int32_t index, QivKestoExKcfCategoryRow* out)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_CATEGORY, index, out, [](const Row& row, QivKestoExKcfCategoryRow& category) {
        const std::int32_t columns = qivUtf_GetNumColumns(row.table);
        category.id = row.U32("Id", 0xFFFFFFFF);
        category.name = NameOfIndex(QIVKESTOEX_KCF_TABLE_CATEGORY_NAME, row.row);
        category.groupIndex = row.U16("GroupIndex");
        const std::uint16_t command = row.U16("CommandIndex");
        category.commandIndex = columns < 3 || command == kNone16 ? -1 : command;
        category.tavens = row.Data<QivKestoExKcbBytes>("Tavens");
        const std::uint16_t pallet = row.U16("ParameterPallet");
        category.secondCommandIndex = columns < 7 || pallet == kNone16 ? -1 : pallet;
    });
}

std::int32_t qivKestoExKcf_GetCategoryInfo(std::int32_t index, QivKestoExKcfCategoryInfo* info)
{
    if (info == nullptr || !Registered())
        return 0;
    Row row{};
    if (!RowOf(QIVKESTOEX_KCF_TABLE_CATEGORY, index, row))
        return 0;
    info->id = row.U32("Id", 0xFFFFFFFF);
    info->groupIndex = row.U16("GroupIndex");
    info->commandIndex = row.U16("CommandIndex");
    // The configuration holds no group names.
    info->groupName = "";
    QivKestoExKcbBytes stream{};
    const bool hasStream = info->commandIndex != kNone16 && qivKestoExKcf_GetCommand(info->commandIndex, &stream) != 0;
    const QivKestoExKcfVolumeReader reader = g_volumeReader.load();
    info->volume = hasStream && reader != nullptr ? reader(stream.data, stream.size) : 1.0f;
    info->cueLimit = -1;
    return 1;
}

std::uint16_t qivKestoExKcf_GetCategoryGroupDefault(std::int32_t)
{
    // The configurations the build writes carry no category-group table.
    Registered();
    return kNone16;
}

std::int32_t qivKestoExKcf_IsChildCategoryLimitEnabled()
{
    if (!Registered(false))
        return 0;
    return Row{state_.registered->header, 0}.U8("LinkedCueSheetLimitFlag", 0);
}

std::int32_t qivKestoExKcf_GetLinkedCueCategoryLimitFlag()
{
    if (!Registered(false))
        return 0;
    return Row{state_.registered->header, 0}.U8("LinkedCueCategoryLimitFlag", 0);
}

// --- Game variables --------------------------------------------------------------

namespace {

std::int32_t GameVariableRowById(std::uint32_t id)
{
    QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE);
    const std::int32_t column = qivUtf_FindColumn(table, "Id");
    const std::int32_t rows = qivUtf_GetNumRows(table);
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int64_t value = -1;
        if (qivUtf_GetInteger(table, r, column, &value) != 0 && value == id)
            return r;
    }
    return -1;
}

bool ReadVariable(std::int32_t index, QivKestoExKcfGameVariable* out)
{
    Row row{};
    if (!RowOf(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE, index, row))
        return false;
    if (out != nullptr)
        *out = QivKestoExKcfGameVariable{index, row.Float("DefaultValue")};
    return true;
}

bool WriteVariable(std::int32_t index, float value)
{
    QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE);
    const std::int32_t column = qivUtf_FindColumn(table, "DefaultValue");
    std::uint8_t* cell = qivUtf_GetColumnType(table, column) == QIVUTF_TYPE_FLOAT
                             ? qivUtf_GetWritableCell(table, index, column)
                             : nullptr;
    if (cell == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2019040803:The value can not be recorded because the KCF format is invalid.");
        return false;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        cell[i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
    return true;
}

} // namespace

std::int32_t qivKestoExKcf_GetGameVariableById(std::uint32_t id, QivKestoExKcfGameVariable* out)
{
    if (!Registered())
        return 0;
    if (!ReadVariable(GameVariableRowById(id), out)) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2012091300:Not exist game-variable 'ID:%d'", id);
        return 0;
    }
    return 1;
}

std::int32_t qivKestoExKcf_GetGameVariableByName(const char* name, QivKestoExKcfGameVariable* out)
{
    if (!Registered())
        return 0;
    if (!ReadVariable(IndexByName(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE_NAME, "Name", name), out)) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2012091301:Not exist game-variable 'Name:%s'",
                       reinterpret_cast<std::intptr_t>(name != nullptr ? name : "(null)"));
        return 0;
    }
    return 1;
}

float qivKestoExKcf_GetGameVariableValueById(std::uint32_t id)
{
    QivKestoExKcfGameVariable variable{-1, 0.0f};
    qivKestoExKcf_GetGameVariableById(id, &variable);
    return variable.value;
}

float qivKestoExKcf_GetGameVariableValueByName(const char* name)
{
    QivKestoExKcfGameVariable variable{-1, 0.0f};
    qivKestoExKcf_GetGameVariableByName(name, &variable);
    return variable.value;
}

std::int32_t qivKestoExKcf_GetGameVariableInfo(const QivKestoExKcfReader* reader, std::int32_t index,
                                               std::uint32_t* id, float* value)
{
    Row row{};
    if (!qivKestoExKcf_ReaderRow(reader, QIVKESTOEX_KCF_TABLE_GAME_VARIABLE, index, row))
        return 0;
    if (id != nullptr)
        *id = row.U16("Id");
    if (value != nullptr)
        *value = row.Float("DefaultValue");
    return 1;
}

std::int32_t qivKestoEx_GetNumGameVariables()
{
    if (!Registered())
        return -1;
    return Rows(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE);
}

std::int32_t qivKestoEx_GetGameVariableInfo(std::int32_t index, std::uint32_t* id, float* value)
{
    if (!Registered())
        return 0;
    return qivKestoExKcf_GetGameVariableInfo(state_.registered, index, id, value);
}

std::int32_t qivKestoExKcf_SetGameVariableById(std::uint32_t id, float value)
{
    if (!Registered()) {
        qivKestoLog_WriteGameVariableRecord(static_cast<std::int32_t>(id), nullptr, value, 2);
        return 0;
    }
    const std::int32_t index = GameVariableRowById(id);
    if (index < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2012091302:Not exist game-variable 'ID:%d'", id);
        return 0;
    }
    return WriteVariable(index, value) ? 1 : 0;
}

std::int32_t qivKestoExKcf_SetGameVariableByName(const char* name, float value)
{
    if (!Registered()) {
        qivKestoLog_WriteGameVariableRecord(-1, name != nullptr ? name : "", value, 2);
        return 0;
    }
    const std::int32_t index = IndexByName(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE_NAME, "Name", name);
    if (index < 0 || Rows(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE) <= index) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2012091302:Not exist game-variable 'Name:%s'",
                       reinterpret_cast<std::intptr_t>(name != nullptr ? name : "(null)"));
        return 0;
    }
    return WriteVariable(index, value) ? 1 : 0;
}

// --- Selectors ---------------------------------------------------------------------

std::int32_t qivKestoExKcf_GetSelectorRow(std::int32_t selectorIndex, QivKestoExKcfSelectorRow* out)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_SELECTOR, selectorIndex, out,
                   [](const Row& row, QivKestoExKcfSelectorRow& selector) {
                       selector.name = row.Text("Name");
                       selector.numLabels = row.U16("NumLabels", 0);
                       selector.firstLabel = row.U16("LabelStartIndex");
                       selector.currentLabel = row.U16("GlobalLabelIndex");
                   });
}

std::int32_t qivKestoExKcf_FindSelector(const char* name, std::uint16_t* index)
{
    if (!Registered())
        return -1;
    const std::int32_t found = FindByName(Table(QIVKESTOEX_KCF_TABLE_SELECTOR), "Name", name);
    if (found < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2020120107:Specified selector '%s' is not found.",
                       reinterpret_cast<std::intptr_t>(name != nullptr ? name : "(null)"));
        return -1;
    }
    if (index != nullptr)
        *index = static_cast<std::uint16_t>(found);
    return found;
}

std::int32_t qivKestoExKcf_FindSelectorByName(const char* name, std::int32_t* index, QivKestoExKcfSelectorRow* row)
{
    if (!Registered())
        return 0;
    const std::int32_t found = FindByName(Table(QIVKESTOEX_KCF_TABLE_SELECTOR), "Name", name);
    if (found < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2013081350:Specified selector '%s' is not found.",
                       reinterpret_cast<std::intptr_t>(name != nullptr ? name : "(null)"));
        return 0;
    }
    if (index != nullptr)
        *index = found;
    QivKestoExKcfSelectorRow ignored{};
    return qivKestoExKcf_GetSelectorRow(found, row != nullptr ? row : &ignored);
}

std::int32_t qivKestoExKcf_FindSelectorLabel(const char* selector, const char* label, std::int32_t* selectorIndex,
                                             std::int32_t* labelIndex)
{
    if (selectorIndex != nullptr)
        *selectorIndex = -1;
    if (labelIndex != nullptr)
        *labelIndex = -1;
    if (!Registered())
        return 0;
    const std::int32_t found = FindByName(Table(QIVKESTOEX_KCF_TABLE_SELECTOR), "Name", selector);
    QivKestoExKcfSelectorRow row{};
    if (found < 0 || qivKestoExKcf_GetSelectorRow(found, &row) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2013080942:Specified selector '%s' is not found.",
                       reinterpret_cast<std::intptr_t>(selector != nullptr ? selector : "(null)"));
        return 0;
    }
    if (selectorIndex != nullptr)
        *selectorIndex = found;
    QivUtfHn strings = Table(QIVKESTOEX_KCF_TABLE_STRING_VALUE);
    const std::int32_t column = qivUtf_FindColumn(strings, "StringValue");
    for (std::int32_t i = 0; label != nullptr && i < row.numLabels; ++i) {
        const char* text = qivUtf_GetString(strings, row.firstLabel + i, column);
        if (text != nullptr && std::strcmp(text, label) == 0) {
            if (labelIndex != nullptr)
                *labelIndex = i;
            return 1;
        }
    }
    qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2013080943:Specified selector label '%s' is not found.",
                   reinterpret_cast<std::intptr_t>(label != nullptr ? label : "(null)"));
    return 0;
}

std::int32_t qivKestoExKcf_GetSelectorNames(std::int32_t selectorIndex, std::int32_t labelIndex,
                                            const char** selector, const char** label)
{
    QivKestoExKcfSelectorRow row{};
    if (qivKestoExKcf_GetSelectorRow(selectorIndex, &row) == 0 || labelIndex < 0 || labelIndex >= row.numLabels)
        return 0;
    QivUtfHn strings = Table(QIVKESTOEX_KCF_TABLE_STRING_VALUE);
    const char* text = qivUtf_GetString(strings, row.firstLabel + labelIndex, qivUtf_FindColumn(strings, "StringValue"));
    if (text == nullptr)
        return 0;
    if (selector != nullptr)
        *selector = row.name;
    if (label != nullptr)
        *label = text;
    return 1;
}

std::int32_t qivKestoExKcf_SetSelectorCurrentLabel(std::int32_t selectorIndex, const QivKestoExKcfSelectorRow* row)
{
    QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_SELECTOR);
    const std::int32_t column = qivUtf_FindColumn(table, "GlobalLabelIndex");
    QivKestoExKcfSelectorRow stored{};
    std::uint8_t* cell = nullptr;
    if (row != nullptr && qivKestoExKcf_GetSelectorRow(selectorIndex, &stored) != 0 &&
        qivUtf_GetColumnType(table, column) == QIVUTF_TYPE_U16 &&
        (row->currentLabel < stored.numLabels || row->currentLabel == kNone16))
        cell = qivUtf_GetWritableCell(table, selectorIndex, column);
    if (cell == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2019040803:The value can not be recorded because the KCF format is invalid.");
        return 0;
    }
    cell[0] = static_cast<std::uint8_t>(row->currentLabel >> 8);
    cell[1] = static_cast<std::uint8_t>(row->currentLabel);
    return 1;
}

// --- KAVUN rules ---------------------------------------------------------------------

std::int32_t qivKestoExKcf_GetNumKavunRules()
{
    if (!Registered())
        return kNone16;
    return Rows(QIVKESTOEX_KCF_TABLE_KAVUN);
}

std::int32_t qivKestoExKcf_GetKavunRule(std::int32_t index, QivKestoExKcfKavunRule* out)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_KAVUN, index, out, [](const Row& row, QivKestoExKcfKavunRule& rule) {
        rule.sourceCategory = row.U16("Src");
        rule.targetCategory = row.U16("Dest");
        rule.entryValue = row.U16("DecrementTime", 0);
        rule.exitValue = row.U16("IncrementTime", 0);
        rule.duckerLevel = row.Float("Level");
        rule.holdType = row.U8("HoldType");
        rule.holdTimeMs = row.U16("HoldTime", 0);
        rule.enablePausingCue = row.U8("CountPausingCue");
        const std::uint32_t id = row.U16("ParameterId");
        rule.parameterId = id;
        if (state_.registered->formatVersion < QIVKESTOEX_KCF_VERSION_1_27) {
            // Older formats count TAVEN controls from 1000 in the same field.
            if (id >= 1000 && id != kNone16)
                rule.parameterId = 0x10000 + id - 1000;
        } else if (row.U8("TargetType") == 1) {
            rule.parameterId = 0x10000 + id;
        }
        rule.startCurveType = row.U8("StartCurveType");
        rule.startCurveStrength = static_cast<float>(row.U8("StartCurveStrength")) / 100.0f;
        rule.endCurveType = row.U8("EndCurveType");
        rule.endCurveStrength = static_cast<float>(row.U8("EndCurveStrength")) / 100.0f;
        rule.name = row.Text("KAVUNName");
    });
}

// --- TAVENs -----------------------------------------------------------------------------

std::int32_t qivKestoExKcf_GetTaven(std::int32_t tavenId, QivKestoExKcfTavenInfo* info)
{
    if (info == nullptr || tavenId < 0 || tavenId > 0xFFFF)
        return 0;
    Row row{};
    const bool global = (tavenId & 0x8000) != 0;
    const std::int32_t table = global ? QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN : QIVKESTOEX_KCF_TABLE_TAVEN;
    if (!RowOf(table, global ? tavenId & 0x7FFF : tavenId & 0x3FFF, row))
        return 0;
    info->controlId = row.U16("ControlId");
    info->controlType = row.U8("ControlType");
    info->hasDefault = row.U8("DefaultControlFlag");
    info->defaultControl = row.Float("DefaultControl");
    const std::uint16_t modulation = row.U16("AutoModulationIndex");
    info->autoModulationIndex = modulation == kNone16 ? -1 : modulation;
    return 1;
}

std::int32_t qivKestoExKcf_GetGlobalTaven(std::int32_t index, QivKestoExKcbTavenRow* out)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN, index, out,
                   [](const Row& row, QivKestoExKcbTavenRow& taven) { qivKestoExKcb_ReadTavenRow(row, &taven); });
}

std::uint16_t qivKestoExKcf_FindGlobalTaven(const char* name)
{
    if (!Registered())
        return kNone16;
    const std::int32_t index = IndexByName(QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN_NAME, "Name", name);
    return index < 0 ? kNone16 : static_cast<std::uint16_t>(index);
}

std::int32_t qivKestoExKcf_GetGraphRow(std::int32_t graphIndex, QivKestoExKcbGraphRow* out)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_GRAPH, graphIndex, out,
                   [](const Row& row, QivKestoExKcbGraphRow& graph) { qivKestoExKcb_ReadGraphRow(row, &graph); });
}

std::int32_t qivKestoExKcf_FindControlIdByName(const QivKestoExKcfReader* reader, const char* name)
{
    if (reader == nullptr)
        reader = state_.registered;
    if (reader == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, kNotRegistered);
        return -1;
    }
    QivUtfHn table = qivKestoExKcf_ReaderTable(reader, QIVKESTOEX_KCF_TABLE_TAVEN_CONTROL_NAME);
    const std::int32_t found = FindByName(table, "TavenControlName", name);
    if (found < 0)
        return -1;
    return Row{table, found}.U16("TavenControlId");
}

const char* qivKestoExKcf_GetTavenControlName(const QivKestoExKcfReader* reader, std::int32_t controlId)
{
    if (reader == nullptr)
        reader = state_.registered;
    QivUtfHn table = qivKestoExKcf_ReaderTable(reader, QIVKESTOEX_KCF_TABLE_TAVEN_CONTROL_ID);
    const std::int32_t rows = qivUtf_GetNumRows(table);
    for (std::int32_t r = 0; r < rows; ++r) {
        const Row row{table, r};
        if (row.Int("TavenControlId", -1) == controlId)
            return qivUtf_GetString(table, r, qivUtf_FindColumn(table, "TavenControlName"));
    }
    return nullptr;
}

std::uint16_t qivKestoExKcf_GetTavenBusSendBus(std::int32_t graphType)
{
    Row row{};
    if (!Registered(false) || graphType < 7 || graphType > 14 ||
        !RowOf(QIVKESTOEX_KCF_TABLE_BUS_FOR_GRAPH_TYPE, graphType - 7, row))
        return kNone16;
    return row.U16("Id");
}

std::uint16_t qivKestoExKcf_GetSendParameterBus(std::int32_t parameterId)
{
    if (parameterId < 106 || parameterId > 113)
        return kNone16;
    // The send parameters drive the same eight buses as the bus-send graphs.
    return qivKestoExKcf_GetTavenBusSendBus(parameterId - 106 + 7);
}

// --- Voice limits and cue limits -----------------------------------------------------------

std::uint16_t qivKestoExKcf_FindVoiceLimitGroup(const char* name)
{
    if (!Registered())
        return kNone16;
    const std::int32_t found = FindByName(Table(QIVKESTOEX_KCF_TABLE_VOICE_LIMIT_GROUP), "GroupName", name);
    if (found < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2013013002:Specified voice limit group name '%s' is not found.",
                       reinterpret_cast<std::intptr_t>(name != nullptr ? name : "(null)"));
        return kNone16;
    }
    return static_cast<std::uint16_t>(found);
}

const std::uint32_t* qivKestoExKcf_GetVoiceLimitGroupTable(std::int32_t* count)
{
    if (count != nullptr)
        *count = 0;
    if (!Registered(false))
        return nullptr;
    if (!state_.voiceLimitsBuilt) {
        const std::int32_t rows = Rows(QIVKESTOEX_KCF_TABLE_VOICE_LIMIT_GROUP);
        for (std::int32_t r = 0; r < rows; ++r) {
            Row row{};
            RowOf(QIVKESTOEX_KCF_TABLE_VOICE_LIMIT_GROUP, r, row);
            state_.voiceLimits[r] = row.U8("MaxNumbers", 0);
        }
        state_.numVoiceLimits = rows;
        state_.voiceLimitsBuilt = true;
    }
    if (count != nullptr)
        *count = state_.numVoiceLimits;
    return state_.voiceLimits;
}

void qivKestoExKcf_GetCueLimitWorkCounts(std::int32_t* lists, std::int32_t* nodes)
{
    if (lists != nullptr)
        *lists = state_.numCueLimitLists;
    if (nodes != nullptr)
        *nodes = state_.numCueLimitNodes;
}

QivKestoExKcfCueLimitList* qivKestoExKcf_GetCueLimitListPool()
{
    return state_.numCueLimitLists > 0 ? state_.cueLimitLists : nullptr;
}

QivKestoExKcfCueLimitNode* qivKestoExKcf_TakeCueLimitNode()
{
    QivKestoExKcfCueLimitNode* node = state_.freeNodes;
    if (node != nullptr) {
        state_.freeNodes = node->next;
        *node = QivKestoExKcfCueLimitNode{};
    }
    return node;
}

// --- Configuration values ---------------------------------------------------------------------

std::uint32_t qivKestoExKcf_GetDefaultVoiceOption()
{
    // The configurations the build writes leave the option at its default.
    const std::uint32_t option =
        Registered(false) ? Row{state_.registered->header, 0}.U32("DefaultVoiceOption", 0) : 0;
    return option != 0 ? option : 1;
}

std::uint16_t qivKestoExKcf_FindDspSetting(const char* name)
{
    if (!Registered())
        return kNone16;
    if (Rows(QIVKESTOEX_KCF_TABLE_DSP_SETTING) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2012101211:The KCF file has no dsp setting.");
        return kNone16;
    }
    const std::int32_t found = FindByName(Table(QIVKESTOEX_KCF_TABLE_DSP_SETTING), "Name", name);
    return found < 0 ? kNone16 : static_cast<std::uint16_t>(found);
}

std::int32_t qivKestoExKcf_GetDspBusSettingName(std::int32_t index, QivKestoExKcfDspSettingName* out)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_DSP_SETTING, index, out,
                   [](const Row& row, QivKestoExKcfDspSettingName& setting) {
                       setting.name = row.Text("Name");
                       setting.firstSnapshot = row.U16("SnapshotStartIndex", 0);
                       setting.numSnapshots = row.U16("NumSnapshots", 0);
                   });
}

std::int32_t qivKestoExKcf_GetDspBusSnapshotName(std::int32_t index, const char** name)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_DSP_SETTING_SNAPSHOT, index, name,
                   [](const Row& row, const char*& text) { text = row.Text("Name"); });
}

std::int32_t qivKestoExKcf_GetCommand(std::int32_t index, QivKestoExKcbBytes* stream)
{
    return ReadRow(QIVKESTOEX_KCF_TABLE_COMMAND, index, stream,
                   [](const Row& row, QivKestoExKcbBytes& bytes) { bytes = row.Data<QivKestoExKcbBytes>("Command"); });
}

std::int32_t qivKestoExKcf_GetBusIndexByName(const char* name)
{
    if (name == nullptr)
        return -1;
    QivUtfHn names = Table(QIVKESTOEX_KCF_TABLE_BUS_NAME);
    if (names != nullptr)
        return FindByName(names, "StringValue", name);
    // Without a bus-name table the buses go by their fixed names.
    if (std::strcmp(name, "MasterOut") == 0)
        return 0;
    if (std::strncmp(name, "BUS", 3) == 0 && name[3] >= '0' && name[3] <= '7' && name[4] == '\0')
        return name[3] - '0';
    return -1;
}

namespace {

struct UnknownBusNames {
    std::mutex lock;
    // Whole: long names may differ only at their ends.
    std::string names[QIVKESTOEX_KCF_UNKNOWN_BUS_COUNT];
    std::atomic<std::int32_t> count{0};
};

UnknownBusNames g_unknownBuses;

} // namespace

std::int32_t qivKestoExKcf_GetSendBusIndexByName(const char* name)
{
    const std::int32_t known = qivKestoExKcf_GetBusIndexByName(name);
    if (known >= 0 || name == nullptr || name[0] == '\0')
        return known;
    UnknownBusNames& u = g_unknownBuses;
    std::lock_guard<std::mutex> guard(u.lock);
    const std::int32_t count = u.count.load();
    for (std::int32_t i = 0; i < count; ++i)
        if (u.names[i] == name)
            return QIVKESTOEX_KCF_UNKNOWN_BUS_FIRST + i;
    if (count == QIVKESTOEX_KCF_UNKNOWN_BUS_COUNT)
        return -1;
    u.names[count] = name;
    u.count.store(count + 1);
    return QIVKESTOEX_KCF_UNKNOWN_BUS_FIRST + count;
}

const char* qivKestoExKcf_GetUnknownBusName(std::uint32_t index)
{
    if (!qivKestoExKcf_IsUnknownBusIndex(index))
        return nullptr;
    const std::uint32_t slot = index - QIVKESTOEX_KCF_UNKNOWN_BUS_FIRST;
    // A slot once written is never written again.
    return slot < std::uint32_t(g_unknownBuses.count.load()) ? g_unknownBuses.names[slot].c_str() : nullptr;
}

std::uint16_t qivKestoExKcf_GetDefaultBusIndex()
{
    for (const char* name : {"MasterOut", "BUS0"}) {
        const std::int32_t index = qivKestoExKcf_GetBusIndexByName(name);
        if (index >= 0)
            return static_cast<std::uint16_t>(index);
    }
    return kNone16;
}

std::int32_t qivKestoExKcf_GetBinauralizerType(const QivKestoExKcfReader* reader, std::int32_t* type)
{
    if (reader == nullptr || reader->header == nullptr)
        return 0;
    // Only configurations that name a binauralizer carry the column.
    const Row header{reader->header, 0};
    if (!header.Has("BinauralizerType"))
        return 0;
    if (type != nullptr)
        *type = header.U8("BinauralizerType", 0);
    return 1;
}
