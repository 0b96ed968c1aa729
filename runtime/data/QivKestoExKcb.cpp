#include "runtime/data/QivKestoExKcb.h"

#include "runtime/data/QivKestoExKcbCheck.h"
#include "runtime/data/QivKestoExTableColumns.h"
#include "runtime/data/QivKestoExUtfRow.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/data/QivKestoCueLimitWork.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExApiLock.h"
#include "runtime/voice/QivKestoKwbFile.h"
#include "runtime/voice/QivKestoKwbRelease.h"
#include "runtime/voice/QivKestoKwbToc.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

struct QivKestoExKcbTables {
    std::uint8_t* data;
    std::int64_t size;
    void* allocation; // from the runtime allocator, else null
    QivUtfHn header;
    QivUtfHn tables[QIVKESTOEX_KCB_TABLE_COUNT];
    const char* name;
    QivKestoKwbHn memoryBank;
    QivKestoCueLimitWork* cueLimits;
    alignas(8) unsigned char memoryBankArea[QIV_KESTO_KWB_ON_MEMORY_MIN_AREA + 8];
    char attached[QIVKESTOEX_KCB_MAX_ATTACHED_BANKS][QIVKESTOEX_KCB_MAX_BANK_NAME];
    QivKestoKwbHn attachedBanks[QIVKESTOEX_KCB_MAX_ATTACHED_BANKS];
    bool releaseRequested;
    QivKestoExKcbObj* previous;
    QivKestoExKcbObj* next;
    // Tables that replaced earlier ones (ReplaceData) live in a block of
    // their own; the earlier tables stay, with their memory bank, until the
    // cue sheet is freed, since voices may still play from them.
    void* tablesAllocation;
    QivKestoExKcbTables* retired;
};

namespace {

std::atomic<const QivKestoExKcbPlayerHooks*> g_playerHooks{nullptr};

// The header column that holds each nested table.
const char* const kTableColumns[QIVKESTOEX_KCB_TABLE_COUNT] = {
    "CueTable",
    "CueNameTable",
    "WaveformTable",
    "TavenTable",
    "GraphTable",
    "GlobalTavenReferenceTable",
    "SynthTable",
    "SequenceTable",
    "TrackTable",
    "ActionTrackTable",
    "BlockSequenceTable",
    "BlockTable",
    "StringValueTable",
    "OutsideLinkTable",
    "KcfReferenceTable",
    "WaveformExtensionDataTable",
    "BeatSyncInfoTable",
    "ParameterActionCondition",
    "ParameterAction",
    "StopAction",
    "AutoModulationTable",
    "SoundGeneratorTable",
    "InstrumentPluginTrackTable",
    "InstrumentPluginParameterTable",
    "MIDITrackTable",
    "SeqCommandTable",
    "TrackCommandTable",
    "SynthCommandTable",
    "TrackEventTable",
    "SeqParameterPalletTable",
    "TrackParameterPalletTable",
    "SynthParameterPalletTable",
    "SoundProgramBankCommandTable",
    "StreamKwbHash",
};

constexpr std::uint16_t kNone16 = 0xFFFF;
// A cue-sheet header has about a hundred columns; one with far more is not
// a cue sheet, and its description is not worth a work area.
constexpr std::int32_t kMaxHeaderWork = 16384;

struct Registry {
    bool initialized = false;
    QivCs* lock = nullptr;
    alignas(8) unsigned char lockWork[QIV_CS_WORK_SIZE];
    QivKestoExKcbObj* head = nullptr;
    QivKestoExKcbObj* tail = nullptr;
    // Counts every change of the list.
    std::atomic<std::uint32_t> generation{0};
};

Registry registry_;

bool IsTable(const std::uint8_t* bytes, std::uint32_t size)
{
    return bytes != nullptr && size >= 4 && std::memcmp(bytes, "@UTF", 4) == 0;
}

std::int64_t AlignUp(std::int64_t value)
{
    return (value + 7) / 8 * 8;
}

// What loading lays out in its work: the record, then each table's handle.
struct Plan {
    std::int64_t total = 0;
    std::int64_t tableWork[QIVKESTOEX_KCB_TABLE_COUNT] = {};
    std::int64_t headerWork = 0;
    // The cue sheet's cue-limit groups and nodes.
    std::int32_t cueLimitGroups = 0;
    std::int32_t cueLimitNodes = 0;
    std::int64_t cueLimitWork = 0;
    bool valid = false;
};

std::int64_t RecordSize()
{
    return AlignUp(sizeof(QivKestoExKcbObj)) + AlignUp(sizeof(QivKestoExKcbTables));
}

Plan MakePlan(const void* data, std::int64_t size)
{
    Plan plan;
    const std::int32_t headerWork = qivUtf_CalculateWorkSize(data, size);
    if (headerWork < 0 || headerWork > kMaxHeaderWork)
        return plan;
    alignas(8) unsigned char scratch[kMaxHeaderWork];
    QivUtfHn header = qivUtf_Open(data, size, scratch, headerWork);
    if (header == nullptr || qivUtf_IsComplete(header) == 0 || qivUtf_GetNumRows(header) < 1)
        return plan;
    plan.headerWork = AlignUp(headerWork);
    plan.total = RecordSize() + plan.headerWork;
    for (std::int32_t t = 0; t < QIVKESTOEX_KCB_TABLE_COUNT; ++t) {
        std::uint32_t length = 0;
        const std::uint8_t* bytes = qivUtf_GetData(header, 0, qivUtf_FindColumn(header, kTableColumns[t]), &length);
        // A cell that holds no table is looked at when the data are opened:
        // empty, it is a table the sheet lacks; else the sheet is damaged.
        const std::int32_t work = IsTable(bytes, length) ? qivUtf_CalculateWorkSize(bytes, length) : -1;
        if (work < 0)
            continue;
        plan.tableWork[t] = AlignUp(work);
        plan.total += plan.tableWork[t];
    }
    const QivKestoExUtfRow row{header, 0};
    plan.cueLimitGroups = row.U16("NumCueLimitListWorks", 0);
    plan.cueLimitNodes = row.U16("NumCueLimitNodeWorks", 0);
    if (plan.cueLimitGroups > 0) {
        plan.cueLimitWork = AlignUp(qivKestoCueLimitWork_CalculateSize(plan.cueLimitGroups, plan.cueLimitNodes));
        plan.total += plan.cueLimitWork;
    }
    plan.total += 8; // aligning the start
    plan.valid = plan.total <= 0x7FFFFFFF;
    return plan;
}

// Whether a non-empty cell of the table's header column may hold something
// other than a table: the build writes 16 zero bytes for the stream banks
// of a sheet that has none, and before format 1.26 nothing reads that cell
// as a table. Any other cell that does not open as a table is damaged: taken
// for a table the sheet lacks, it would play the sheet's cues silent.
bool HoldsNoTable(std::int32_t table, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t version)
{
    if (table != QIVKESTOEX_KCB_TABLE_STREAM_KWB)
        return false;
    if (version < QIVKESTOEX_KCB_VERSION_1_26)
        return true;
    for (std::uint32_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Cells of one row, read by column name.
struct Row : QivKestoExUtfRow {
    QivKestoExKcbBytes Bytes(const char* column) const { return Data<QivKestoExKcbBytes>(column); }
};

QivUtfHn TableOf(QivKestoExKcbHn kcb, std::int32_t table)
{
    if (kcb == nullptr || kcb->tables == nullptr || table < 0 || table >= QIVKESTOEX_KCB_TABLE_COUNT)
        return nullptr;
    return kcb->tables->tables[table];
}

// The row of a table, when both exist.
bool RowOf(QivKestoExKcbHn kcb, std::int32_t table, std::int32_t index, Row& row)
{
    return QivKestoExUtfRow::At(TableOf(kcb, table), index, row);
}

template <class Out, class Read>
std::int32_t ReadRow(QivKestoExKcbHn kcb, std::int32_t table, std::int32_t index, Out* out, Read&& read)
{
    return qivKestoExUtfRow_Read<Row>(TableOf(kcb, table), index, out, read);
}

// The text of a cell; null when the row or its text is missing.
const char* CellText(QivKestoExKcbHn kcb, std::int32_t table, std::int32_t index, const char* column)
{
    Row row{};
    if (!RowOf(kcb, table, index, row))
        return nullptr;
    return qivUtf_GetString(row.table, row.row, qivUtf_FindColumn(row.table, column));
}

std::uint16_t ReadBig16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

float ReadBigFloat(const std::uint8_t* at)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
                               static_cast<std::uint32_t>(at[2]) << 8 | at[3];
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void LinkKcb(QivKestoExKcbObj* kcb)
{
    qivKestoExKcb_LockList();
    kcb->tables->previous = registry_.tail;
    kcb->tables->next = nullptr;
    if (registry_.tail != nullptr)
        registry_.tail->tables->next = kcb;
    else
        registry_.head = kcb;
    registry_.tail = kcb;
    registry_.generation.fetch_add(1, std::memory_order_relaxed);
    qivKestoExKcb_UnlockList();
}

void UnlinkKcb(QivKestoExKcbObj* kcb)
{
    registry_.generation.fetch_add(1, std::memory_order_relaxed);
    QivKestoExKcbTables* own = kcb->tables;
    if (own->previous != nullptr)
        own->previous->tables->next = own->next;
    else if (registry_.head == kcb)
        registry_.head = own->next;
    if (own->next != nullptr)
        own->next->tables->previous = own->previous;
    else if (registry_.tail == kcb)
        registry_.tail = own->previous;
    own->previous = nullptr;
    own->next = nullptr;
}

// Asks the players still streaming from the attached banks to stop; true
// while any of them plays.
bool StreamBanksInUse(const QivKestoExKcbObj* kcb)
{
    bool inUse = false;
    for (QivKestoKwbHn bank : kcb->tables->attachedBanks)
        if (bank != nullptr && qivKestoKwb_CheckPlayersInUse(bank, 1) != 0)
            inUse = true;
    return inUse;
}

// Players may still read the memory bank while the cue sheet waits for its
// streams, so it is checked as well.
bool BanksInUse(const QivKestoExKcbObj* kcb)
{
    bool memory = false;
    for (const QivKestoExKcbTables* t = kcb->tables; t != nullptr; t = t->retired)
        if (t->memoryBank != nullptr && qivKestoKwb_CheckPlayersInUse(t->memoryBank, 1) != 0)
            memory = true;
    return StreamBanksInUse(kcb) || memory;
}

void FreeKcb(QivKestoExKcbObj* kcb)
{
    QivKestoExKcbTables* own = kcb->tables;
    for (QivKestoKwbHn& bank : own->attachedBanks) {
        qivKestoKwb_Destroy(bank);
        bank = nullptr;
    }
    if (own->memoryBank != nullptr)
        qivKestoKwb_Destroy(own->memoryBank);
    for (QivKestoExKcbTables* old = own->retired; old != nullptr;) {
        QivKestoExKcbTables* older = old->retired;
        if (old->memoryBank != nullptr)
            qivKestoKwb_Destroy(old->memoryBank);
        if (old->tablesAllocation != nullptr)
            qivKesto_Free(old->tablesAllocation);
        old = older;
    }
    void* allocation = own->allocation;
    void* tables = own->tablesAllocation;
    kcb->tables = nullptr;
    if (tables != nullptr)
        qivKesto_Free(tables);
    if (allocation != nullptr)
        qivKesto_Free(allocation);
}

// Frees a cue sheet already out of the registry, outside the list's lock
// (the hook takes the API lock, which the server holds while it takes the
// list's). Sequences that still name it stop naming it first: a sheet
// loaded next into the same work has the same handle.
void FreeUnlinked(QivKestoExKcbObj* kcb)
{
    const QivKestoExKcbPlayerHooks* hooks = g_playerHooks.load(std::memory_order_acquire);
    if (hooks != nullptr && hooks->freeing != nullptr)
        hooks->freeing(kcb);
    FreeKcb(kcb);
}

bool IsRegistered(QivKestoExKcbHn kcb)
{
    for (QivKestoExKcbObj* at = registry_.head; at != nullptr; at = at->tables->next)
        if (at == kcb)
            return true;
    return false;
}

// The first registered cue sheet for which `has` answers 1.
template <class Has>
QivKestoExKcbHn FindRegistered(Has has)
{
    if (!registry_.initialized)
        return nullptr;
    qivKestoExKcb_LockList();
    QivKestoExKcbHn found = nullptr;
    for (QivKestoExKcbObj* at = registry_.head; at != nullptr && found == nullptr; at = at->tables->next)
        if (!at->tables->releaseRequested && has(at))
            found = at;
    qivKestoExKcb_UnlockList();
    return found;
}

void ReportBroken(const char* name, const char* what)
{
    char message[512];
    qivStr_Format(message, sizeof message, "E2022030203:The cuesheet(%s) cannot be loaded: %s.", name, what);
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
}

// A player uses the cue sheet while a playback of one of its cues or notes
// exists; only looking, nothing is stopped.
bool PlaybacksUse(QivKestoExKcbObj* kcb)
{
    if (qivKestoEx_IsInitialized() == 0)
        return false;
    const QivKestoExKcbPlayerHooks* hooks = g_playerHooks.load(std::memory_order_acquire);
    return hooks != nullptr && hooks->inUse(kcb);
}

} // namespace

// --- Registry and loading ----------------------------------------------------

void qivKestoExKcb_InitializeRegistry()
{
    if (registry_.initialized)
        return;
    registry_.lock = qivCs_Create(registry_.lockWork, sizeof registry_.lockWork);
    registry_.head = nullptr;
    registry_.tail = nullptr;
    registry_.generation.fetch_add(1, std::memory_order_relaxed);
    registry_.initialized = true;
}

std::uint32_t qivKestoExKcb_GetRegistryGeneration() { return registry_.generation.load(std::memory_order_relaxed); }

void qivKestoExKcb_FinalizeRegistry()
{
    if (!registry_.initialized)
        return;
    qivKestoExKcb_ReleaseAll();
    qivCs_Destroy(registry_.lock);
    registry_.lock = nullptr;
    registry_.initialized = false;
}

std::int32_t qivKestoExKcb_IsRegistryInitialized()
{
    return registry_.initialized ? 1 : 0;
}

void qivKestoExKcb_ReleaseAll()
{
    if (!registry_.initialized)
        return;
    qivKestoExKcb_LockList();
    while (registry_.head != nullptr) {
        QivKestoExKcbObj* kcb = registry_.head;
        UnlinkKcb(kcb);
        FreeKcb(kcb);
    }
    qivKestoExKcb_UnlockList();
}

void qivKestoExKcb_LockList()
{
    if (registry_.lock != nullptr)
        qivCs_Enter(registry_.lock);
}

void qivKestoExKcb_UnlockList()
{
    if (registry_.lock != nullptr)
        qivCs_Leave(registry_.lock);
}

std::int32_t qivKestoExKcb_ForEachRegistered(std::int32_t (*callback)(void* user, QivKestoExKcbHn kcb), void* user)
{
    if (callback == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2014120501", -2);
        return -1;
    }
    if (!registry_.initialized)
        return 0;
    std::int32_t visited = 0;
    qivKestoExKcb_LockList();
    for (QivKestoExKcbObj* at = registry_.head; at != nullptr;) {
        QivKestoExKcbObj* next = at->tables->next;
        ++visited;
        if (callback(user, at) == 0)
            break;
        at = next;
    }
    qivKestoExKcb_UnlockList();
    return visited;
}

std::int32_t qivKestoExKcb_CalculateWorkSize(const void* data, std::int64_t size)
{
    const Plan plan = MakePlan(data, size);
    return plan.valid ? static_cast<std::int32_t>(plan.total) : -1;
}

namespace {

// What is wrong with the file's version, its columns (one its version
// always has is missing, or one has another type than the column list's:
// either would play its cues silent or wrong without a word) or a string or
// data cell out of its table, as a text for the report; null when nothing.
const char* ColumnFault(QivUtfHn header, QivUtfHn const* tables, char* text, std::size_t room)
{
    std::uint32_t version = 0;
    if (const char* fault = qivKestoEx_CheckVersion(header, QIVKESTOEX_KCB_VERSION_NEWEST, &version, text, room))
        return fault;
    if (const char* fault = qivKestoEx_CheckColumns(qivKestoExKcb_HeaderColumns(), header, version, "Header", text,
                                                    room))
        return fault;
    for (std::int32_t t = 0; t < QIVKESTOEX_KCB_TABLE_COUNT; ++t)
        if (const char* fault =
                qivKestoEx_CheckColumns(qivKestoExKcb_TableColumns(t), tables[t], version, kTableColumns[t], text, room))
            return fault;
    if (const char* fault = qivKestoEx_CheckCellsInReach(header, "Header", text, room))
        return fault;
    for (std::int32_t t = 0; t < QIVKESTOEX_KCB_TABLE_COUNT; ++t)
        if (tables[t] != nullptr)
            if (const char* fault = qivKestoEx_CheckCellsInReach(tables[t], kTableColumns[t], text, room))
                return fault;
    return nullptr;
}

// The first streamed waveform whose wave the copy of its stream bank's
// header does not list: no bank that passes the attach's check holds it, so
// its cues would play silent. A bank whose copy is empty is checked when it
// is attached.
const char* StreamedWaveFault(QivUtfHn copies, QivUtfHn waveforms, QivUtfHn banks, char* text, std::size_t room)
{
    const std::int32_t header = qivUtf_FindColumn(copies, "Header");
    const std::int32_t rows = qivUtf_GetNumRows(waveforms);
    for (std::int32_t r = 0; r < rows; ++r) {
        const QivKestoExUtfRow wave{waveforms, r};
        const std::uint8_t streaming = wave.U8("Streaming");
        if (streaming != 1 && streaming != 2)
            continue;
        std::uint32_t length = 0;
        const std::uint8_t* copy = qivUtf_GetData(copies, wave.U16("StreamKwbPortNo"), header, &length);
        if (copy == nullptr || qivKestoKwbToc_IsValid(copy, length) == 0 ||
            qivKestoKwbToc_FindIndex(copy, length, wave.U16("StreamKwbId")) >= 0)
            continue;
        const char* bank = qivUtf_GetString(banks, wave.U16("StreamKwbPortNo"), qivUtf_FindColumn(banks, "Name"));
        qivStr_Format(text, room, "row %d of \"%s\": \"StreamKwbId\" names a wave the stream bank '%s' does not list",
                      r, kTableColumns[QIVKESTOEX_KCB_TABLE_WAVEFORM], bank != nullptr ? bank : "");
        return text;
    }
    return nullptr;
}

// The first memory waveform whose wave the memory bank (the header's
// "KwbFile" cell) does not hold; 0xFFFF names none. A sheet built without
// its bank's file has no bank to compare with.
const char* MemoryWaveFault(QivUtfHn waveforms, const QivKestoExKcbBytes& bank, char* text, std::size_t room)
{
    const std::int32_t rows = bank.data != nullptr ? qivUtf_GetNumRows(waveforms) : 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        const QivKestoExUtfRow wave{waveforms, r};
        const std::uint8_t streaming = wave.U8("Streaming");
        const std::uint16_t id = wave.U16("MemoryKwbId");
        if ((streaming != 0 && streaming != 2) || id == kNone16 ||
            qivKestoKwbToc_FindIndex(bank.data, bank.size, id) >= 0)
            continue;
        qivStr_Format(text, room, "row %d of \"%s\": \"MemoryKwbId\" names a wave its memory bank does not hold", r,
                      kTableColumns[QIVKESTOEX_KCB_TABLE_WAVEFORM]);
        return text;
    }
    return nullptr;
}

// What is wrong with the table of stream-bank header copies (the header's
// "StreamKwbAfs2Header" cell, when it is not empty): it is no table or does
// not open, a column is missing or retyped, or a copy lies out of its table.
// Each would leave a bank check without the copy it compares with, so that
// another cue sheet's bank would be streamed as this one's. Then a streamed
// waveform whose wave its bank's copy does not list. Null when nothing is.
const char* BankCopyFault(const QivKestoExKcbBytes& copies, std::uint32_t version, QivUtfHn waveforms,
                          QivUtfHn banks, char* text, std::size_t room)
{
    const QivKestoExTableColumns& columns = qivKestoExKcb_StreamKwbHeaderColumns();
    if (copies.data == nullptr)
        return nullptr;
    if (qivUtf_CalculateWorkSize(copies.data, copies.size) < 0) {
        qivStr_Format(text, room, "its table \"%s\" is damaged", columns.name);
        return text;
    }
    const std::int32_t workSize = qivUtf_CalculateWorkSize(copies.data, copies.size);
    void* work = workSize > 0 ? qivKesto_Allocate(static_cast<std::uint64_t>(workSize)) : nullptr;
    // Without memory the bank's attach checks the copy again, and refuses.
    if (workSize > 0 && work == nullptr)
        return nullptr;
    QivUtfHn table = work != nullptr ? qivUtf_Open(copies.data, copies.size, work, workSize) : nullptr;
    const char* fault = nullptr;
    if (table == nullptr || qivUtf_IsComplete(table) == 0) {
        fault = qivKestoEx_CheckUnopenedColumns(columns, copies.data, copies.size, &version, columns.name, text, room);
        if (fault == nullptr) {
            qivStr_Format(text, room, "its table \"%s\" is damaged", columns.name);
            fault = text;
        }
    } else if ((fault = qivKestoEx_CheckColumns(columns, table, version, columns.name, text, room)) == nullptr &&
               (fault = qivKestoEx_CheckCellsInReach(table, columns.name, text, room)) == nullptr) {
        fault = StreamedWaveFault(table, waveforms, banks, text, room);
    }
    qivKesto_SafeFree(work);
    return fault;
}

// Lays the record and its tables out in the work over the data, without
// registering them; null (reported) when the data are damaged.
QivKestoExKcbObj* OpenKcb(void* data, std::int64_t size, const Plan& plan, void* work, std::int32_t workSize,
                          void* allocation)
{
    auto* start = static_cast<std::uint8_t*>(
        qivAlign_Pointer(work, static_cast<std::size_t>(workSize), 8, static_cast<std::size_t>(plan.total - 8)));
    qivMem_Clear(start, static_cast<std::size_t>(plan.total - 8));
    auto* kcb = reinterpret_cast<QivKestoExKcbObj*>(start);
    auto* own = reinterpret_cast<QivKestoExKcbTables*>(start + AlignUp(sizeof(QivKestoExKcbObj)));
    kcb->tables = own;
    own->data = static_cast<std::uint8_t*>(data);
    own->size = size;
    own->allocation = allocation;
    std::uint8_t* at = start + RecordSize();
    auto fail = [&](const char* what) -> QivKestoExKcbObj* {
        ReportBroken(own->name != nullptr ? own->name : "(unnamed)", what);
        kcb->tables = nullptr;
        return nullptr;
    };
    own->header = qivUtf_OpenWritable(data, size, at, static_cast<std::int32_t>(plan.headerWork));
    at += plan.headerWork;
    if (own->header == nullptr)
        return fail("its header table is damaged");
    const Row header{{own->header, 0}};
    own->name = header.Text("Name");
    const std::uint32_t version = header.U32("Version", 0);
    for (std::int32_t t = 0; t < QIVKESTOEX_KCB_TABLE_COUNT; ++t) {
        std::uint32_t length = 0;
        const std::uint8_t* bytes = qivUtf_GetData(own->header, 0, qivUtf_FindColumn(own->header, kTableColumns[t]),
                                                   &length);
        if (plan.tableWork[t] == 0) {
            // A cell out of reach is said by the column check below.
            if (bytes != nullptr && !HoldsNoTable(t, bytes, length, version)) {
                char what[128];
                qivStr_Format(what, sizeof what, "its table \"%s\" is damaged", kTableColumns[t]);
                return fail(what);
            }
            continue;
        }
        std::uint8_t* writable = own->data + (bytes - own->data);
        QivUtfHn table = qivUtf_OpenWritable(writable, length, at, static_cast<std::int32_t>(plan.tableWork[t]));
        at += plan.tableWork[t];
        if (table == nullptr || qivUtf_IsComplete(table) == 0) {
            char what[192];
            if (qivKestoEx_CheckUnopenedColumns(qivKestoExKcb_TableColumns(t), writable, length, &version,
                                                kTableColumns[t], what, sizeof what) == nullptr)
                qivStr_Format(what, sizeof what, "its table \"%s\" is damaged", kTableColumns[t]);
            return fail(what);
        }
        own->tables[t] = table;
    }
    char fault[192];
    if (ColumnFault(own->header, own->tables, fault, sizeof fault) != nullptr)
        return fail(fault);
    if (BankCopyFault(header.Bytes("StreamKwbAfs2Header"), version, own->tables[QIVKESTOEX_KCB_TABLE_WAVEFORM],
                      own->tables[QIVKESTOEX_KCB_TABLE_STREAM_KWB], fault, sizeof fault) != nullptr)
        return fail(fault);
    if (qivKestoExKcb_CheckRows(own->tables, version, fault, sizeof fault) != nullptr)
        return fail(fault);
    if (plan.cueLimitWork > 0) {
        own->cueLimits = qivKestoCueLimitWork_Create(plan.cueLimitGroups, plan.cueLimitNodes, at, plan.cueLimitWork);
        at += plan.cueLimitWork;
    }
    // The build leaves each row's own index in the cell that holds a
    // selection's current index at run time; a freshly loaded sheet has made
    // no choice yet.
    for (const std::int32_t t : {QIVKESTOEX_KCB_TABLE_SYNTH, QIVKESTOEX_KCB_TABLE_SEQUENCE,
                                 QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE}) {
        const std::int32_t rows = own->tables[t] != nullptr ? qivUtf_GetNumRows(own->tables[t]) : 0;
        for (std::int32_t r = 0; r < rows; ++r)
            qivKestoExKcb_WriteCurrentIndex(kcb, t, r, 0xFFFF);
    }
    kcb->formatVersion = header.U32("Version", 0);
    kcb->NumCueLimit = header.U16("NumCueLimit", 0);
    kcb->CuePriorityType = header.U8("CuePriorityType", 0);
    kcb->KcbVolume = header.Float("KcbVolume", 1.0f);

    const QivKestoExKcbBytes bank = header.Bytes("KwbFile");
    if (bank.data != nullptr) {
        own->memoryBank = qivKestoKwb_CreateOnMemory(bank.data, bank.size, own->memoryBankArea,
                                                     static_cast<std::int32_t>(sizeof own->memoryBankArea));
        if (own->memoryBank == nullptr)
            return fail("its memory wave bank is damaged");
    }
    if (MemoryWaveFault(own->tables[QIVKESTOEX_KCB_TABLE_WAVEFORM], bank, fault, sizeof fault) != nullptr)
        return fail(fault);
    return kcb;
}

} // namespace

namespace {
std::atomic<void (*)(const char*)> g_loadedHook{nullptr};

// The header opened in a scratch work area, or null.
QivUtfHn OpenScratchHeader(const void* data, std::int64_t size, unsigned char (&scratch)[kMaxHeaderWork])
{
    const std::int32_t work = qivUtf_CalculateWorkSize(data, size);
    return work >= 0 && work <= kMaxHeaderWork ? qivUtf_Open(data, size, scratch, work) : nullptr;
}

// Why data that MakePlan refuses are no cue sheet: a column of the header
// retyped to another width (its row no longer adds up), named; a header
// that the data end inside; else `otherwise`.
const char* PlanFault(const void* data, std::int64_t size, char* text, std::size_t room,
                      const char* otherwise = "the data are no cue-sheet table")
{
    const QivKestoExTableColumns& header = qivKestoExKcb_HeaderColumns();
    if (const char* fault = qivKestoEx_CheckUnopenedColumns(header, data, size, nullptr, header.name, text, room))
        return fault;
    alignas(8) unsigned char scratch[kMaxHeaderWork];
    QivUtfHn opened = OpenScratchHeader(data, size, scratch);
    if (opened != nullptr && qivUtf_IsComplete(opened) == 0) {
        qivStr_Format(text, room, "its table \"%s\" is cut short", header.name);
        return text;
    }
    return otherwise;
}

// The cue sheet's name for the refusal of data that do not load: read from
// the header as far as it opens, or as its column list lays its row out,
// into `name`; "(unnamed)" when neither tells it.
const char* NameOfRefused(const void* data, std::int64_t size, char* name, std::size_t room)
{
    alignas(8) unsigned char scratch[kMaxHeaderWork];
    QivUtfHn opened = OpenScratchHeader(data, size, scratch);
    const char* found = opened != nullptr ? qivUtf_GetString(opened, 0, qivUtf_FindColumn(opened, "Name"))
                                          : qivKestoEx_ReadUnopenedText(qivKestoExKcb_HeaderColumns(), data, size,
                                                                        "Name");
    qivStr_Copy(name, room, found != nullptr && found[0] != '\0' ? found : "(unnamed)");
    return name;
}
} // namespace

void qivKestoExKcb_SetLoadedHook(void (*loaded)(const char* cueSheetName)) { g_loadedHook.store(loaded); }

QivKestoExKcbHn qivKestoExKcb_LoadKcbData(void* data, std::int64_t size, void* binder, const char* kwbPath, void* work,
                                          std::int32_t workSize)
{
    if (!registry_.initialized) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030201", -6);
        return nullptr;
    }
    if (data == nullptr || size <= 0 || (work == nullptr && workSize != 0) || workSize < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030202", -2);
        return nullptr;
    }
    const Plan plan = MakePlan(data, size);
    if (!plan.valid) {
        char text[192];
        char name[QIVKESTOEX_KCB_MAX_BANK_NAME];
        ReportBroken(NameOfRefused(data, size, name, sizeof name), PlanFault(data, size, text, sizeof text));
        return nullptr;
    }
    void* allocation = nullptr;
    if (work == nullptr) {
        allocation = qivKesto_Allocate(static_cast<std::uint64_t>(plan.total));
        if (allocation == nullptr)
            return nullptr;
        work = allocation;
        workSize = static_cast<std::int32_t>(plan.total);
    } else if (workSize < plan.total) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030204", -3);
        return nullptr;
    }
    QivKestoExKcbObj* kcb = OpenKcb(data, size, plan, work, workSize, allocation);
    if (kcb == nullptr) {
        if (allocation != nullptr)
            qivKesto_Free(allocation);
        return nullptr;
    }
    LinkKcb(kcb);
    if (void (*loaded)(const char*) = g_loadedHook.load())
        loaded(qivKestoExKcb_GetName(kcb));
    if (kwbPath != nullptr) {
        const char* bankName = qivKestoExKcb_GetStreamBankName(kcb, 0);
        if (bankName != nullptr)
            qivKestoExKcb_AttachKwbFile(kcb, binder, kwbPath, bankName, nullptr, 0);
    }
    return kcb;
}

std::int32_t qivKestoExKcb_ReplaceData(QivKestoExKcbHn kcb, void* data, std::int64_t size)
{
    if (kcb == nullptr || kcb->tables == nullptr || data == nullptr || size <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030202", -2);
        return 0;
    }
    const Plan plan = MakePlan(data, size);
    if (!plan.valid) {
        char text[192];
        ReportBroken(qivKestoExKcb_GetName(kcb),
                     PlanFault(data, size, text, sizeof text, "the new data are no cue-sheet table"));
        return 0;
    }
    void* block = qivKesto_Allocate(static_cast<std::uint64_t>(plan.total));
    if (block == nullptr)
        return 0;
    QivKestoExKcbObj* fresh = OpenKcb(data, size, plan, block, static_cast<std::int32_t>(plan.total), nullptr);
    if (fresh == nullptr) {
        qivKesto_Free(block);
        return 0;
    }
    qivKestoExKcb_LockList();
    QivKestoExKcbTables* old = kcb->tables;
    QivKestoExKcbTables* next = fresh->tables;
    next->allocation = old->allocation;
    next->tablesAllocation = block;
    next->retired = old;
    next->previous = old->previous;
    next->next = old->next;
    next->releaseRequested = old->releaseRequested;
    // Attached stream banks belong to the cue sheet, not to its bytes.
    std::memcpy(next->attached, old->attached, sizeof next->attached);
    std::memcpy(next->attachedBanks, old->attachedBanks, sizeof next->attachedBanks);
    std::memset(old->attachedBanks, 0, sizeof old->attachedBanks);
    std::memset(old->attached, 0, sizeof old->attached);
    // Playing cues keep their place in the cue limits they counted in.
    if (old->cueLimits != nullptr && next->cueLimits != nullptr &&
        old->cueLimits->numGroups == next->cueLimits->numGroups)
        next->cueLimits = old->cueLimits;
    kcb->tables = next;
    kcb->formatVersion = fresh->formatVersion;
    kcb->NumCueLimit = fresh->NumCueLimit;
    kcb->CuePriorityType = fresh->CuePriorityType;
    kcb->KcbVolume = fresh->KcbVolume;
    qivKestoExKcb_UnlockList();
    return 1;
}

void qivKestoExKcb_SetPlayerHooks(const QivKestoExKcbPlayerHooks* hooks)
{
    g_playerHooks.store(hooks, std::memory_order_release);
}

void qivKestoExKcb_Release(QivKestoExKcbHn kcb)
{
    if (kcb == nullptr || kcb->tables == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030205", -2);
        return;
    }
    // A player's selection would outlive the cue sheet and a later start or
    // state dump would read it.
    if (const QivKestoExKcbPlayerHooks* hooks = g_playerHooks.load(std::memory_order_acquire))
        hooks->forget(kcb);
    const bool banksInUse = BanksInUse(kcb);
    bool freeNow = false;
    qivKestoExKcb_LockList();
    if (kcb->users > 0 || banksInUse) {
        // Players still read the data: the frame releases it once they leave.
        kcb->tables->releaseRequested = true;
    } else {
        if (IsRegistered(kcb))
            UnlinkKcb(kcb);
        freeNow = true;
    }
    qivKestoExKcb_UnlockList();
    if (freeNow)
        FreeUnlinked(kcb);
}

std::int32_t qivKestoExKcb_AwaitStreamBanks(QivKestoExKcbHn kcb, const char* name)
{
    std::int32_t readable = 1;
    for (std::int32_t index = 0;; ++index) {
        const char* bankName = qivKestoExKcb_GetStreamBankName(kcb, index);
        if (bankName == nullptr)
            return readable;
        if (name != nullptr && std::strcmp(name, bankName) != 0)
            continue;
        QivKestoKwbHn bank = qivKestoExKcb_GetStreamBank(kcb, index);
        if (bank == nullptr)
            continue;
        // A status query also moves the reading on, so no server is needed.
        // The read ends, read or failed, however slow the drive: that end
        // tells whether the bank can be read, not how long it took.
        std::int32_t status = qivKestoKwb_GetStatus(bank);
        while (status == 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            status = qivKestoKwb_GetStatus(bank);
        }
        if (status != 2)
            readable = 0;
    }
}

void qivKestoExKcb_ReleaseWhenIdle(QivKestoExKcbHn kcb)
{
    if (kcb == nullptr || kcb->tables == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030205", -2);
        return;
    }
    // Without a server thread nothing else would retire the players, so the
    // wait runs the server itself.
    for (;;) {
        const bool busy = BanksInUse(kcb) || __atomic_load_n(&kcb->users, __ATOMIC_ACQUIRE) > 0 ||
                          PlaybacksUse(kcb);
        if (!busy)
            break;
        qivKesto_WaitServerPass();
    }
    qivKestoExKcb_Release(kcb);
}

void qivKestoExKcb_ExecuteFrame()
{
    qivKestoExKcb_ExecuteDeferredReleases();
}

void qivKestoExKcb_ExecuteDeferredReleases()
{
    if (!registry_.initialized)
        return;
    QivKestoExKcbObj* released = nullptr;
    qivKestoExKcb_LockList();
    for (QivKestoExKcbObj* at = registry_.head; at != nullptr;) {
        QivKestoExKcbObj* next = at->tables->next;
        if (at->tables->releaseRequested && at->users <= 0 && !BanksInUse(at)) {
            UnlinkKcb(at);
            at->tables->next = released;
            released = at;
        }
        at = next;
    }
    qivKestoExKcb_UnlockList();
    while (released != nullptr) {
        QivKestoExKcbObj* next = released->tables->next;
        FreeUnlinked(released);
        released = next;
    }
}

const void* qivKestoExKcb_GetData(QivKestoExKcbHn kcb)
{
    return kcb != nullptr && kcb->tables != nullptr ? kcb->tables->data : nullptr;
}

QivKestoCueLimitWork* qivKestoExKcb_GetCueLimitWork(QivKestoExKcbObj* kcb)
{
    return kcb != nullptr && kcb->tables != nullptr ? kcb->tables->cueLimits : nullptr;
}

const char* qivKestoExKcb_GetName(QivKestoExKcbHn kcb)
{
    return kcb != nullptr && kcb->tables != nullptr && kcb->tables->name != nullptr ? kcb->tables->name : "";
}

void qivKestoExKcb_SetKey(QivKestoExKcbHn kcb, std::uint64_t key)
{
    if (kcb != nullptr)
        __atomic_store_n(&kcb->key, key, __ATOMIC_RELEASE);
}

std::uint64_t qivKestoExKcb_GetKey(QivKestoExKcbHn kcb)
{
    return kcb != nullptr ? __atomic_load_n(&kcb->key, __ATOMIC_ACQUIRE) : 0;
}

std::uint32_t qivKestoExKcb_GetFormatVersion(QivKestoExKcbHn kcb)
{
    return kcb != nullptr ? kcb->formatVersion : 0;
}

bool qivKestoExKcb_FindNote(QivKestoExKcbHn kcb, std::uint32_t program, std::uint32_t note,
                            QivKestoExKcbNoteInfo* out)
{
    // Cue sheets carry no table of sound programs or of their key ranges:
    // the builds write none, so no program and note is known.
    (void)kcb;
    (void)program;
    (void)note;
    if (out != nullptr)
        *out = QivKestoExKcbNoteInfo{-1, 0, 0, 0};
    return false;
}

QivKestoKwbHn qivKestoExKcb_GetMemoryBank(QivKestoExKcbHn kcb)
{
    return kcb != nullptr && kcb->tables != nullptr ? kcb->tables->memoryBank : nullptr;
}

std::int32_t qivKestoExKcb_HasTable(QivKestoExKcbHn kcb, std::int32_t table, QivUtfHn* handle)
{
    QivUtfHn found = TableOf(kcb, table);
    if (found == nullptr)
        return 0;
    if (handle != nullptr)
        *handle = found;
    return 1;
}

namespace {

// The call's API-log record, written before the arguments are checked: a
// missing text leaves its slot empty.
void WriteBankRecord(std::int32_t apiId, std::initializer_list<QivKestoLogParam> params)
{
    QivKestoLogParam items[8] = {};
    std::int32_t count = 0;
    for (const QivKestoLogParam& p : params)
        if (count < 8)
            items[count++] = p.value != nullptr ? p : QivKestoLogParam{0, nullptr};
    qivKestoLog_UpdateTimeStamp();
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 5, 0, qivThread_GetCurrentId(), qivKestoLog_GetTimeStamp(),
                            apiId, count, items);
}

std::uint32_t Big32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::uint32_t Little(const std::uint8_t* at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// Whether the head of a wave in the bank is what the waveform row says of
// it: its codec (ZEL and PCM, whose heads say so), its channels, its rate
// and, when the head has no loop, its length. A codec of another kind, or a
// head too short to tell, is taken as it is.
bool HeadAgrees(const std::uint8_t* head, std::int64_t size, const QivKestoExKcbWaveformRow& wave)
{
    constexpr std::uint8_t kZel = 0;
    constexpr std::uint8_t kPcm = 20;
    if (wave.encodeType == kZel) {
        if (size < 24)
            return size < 2 ? false : head[0] == 0x80 && head[1] == 0x00;
        const bool loops = head[22] != 0 || head[23] != 0 || head[20] != 0 || head[21] != 0;
        return head[0] == 0x80 && head[1] == 0x00 && head[7] == wave.numChannels &&
               Big32(head + 8) == wave.samplingRate && (loops || Big32(head + 12) == wave.numSamples);
    }
    if (wave.encodeType == kPcm) {
        if (size < 44)
            return size < 4 ? false : std::memcmp(head, "RIFF", 4) == 0;
        if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVEfmt ", 8) != 0)
            return false;
        const std::uint32_t block = Little(head + 32, 2);
        const bool counted = std::memcmp(head + 36, "data", 4) == 0 && block != 0 && wave.loopFlag == 1;
        return Little(head + 22, 2) == wave.numChannels && Little(head + 24, 4) == wave.samplingRate &&
               (!counted || Little(head + 40, 4) / block == wave.numSamples);
    }
    return true;
}

// A cue sheet without a copy of its bank's header (an in-game preview's)
// still knows the waves it streams from the bank: the bank must hold those
// and no others, each as the waveform table describes it, or it is another
// cue sheet's or another build's. 0 (reported) when a wave's head disagrees.
std::int32_t ExpectStreamedWaves(QivKestoExKcbHn kcb, QivKestoKwbHn bank, const char* path, const char* name,
                                 std::int32_t port)
{
    const std::int32_t rows = qivUtf_GetNumRows(kcb->tables->tables[QIVKESTOEX_KCB_TABLE_WAVEFORM]);
    auto* ids = static_cast<std::uint16_t*>(qivKesto_Allocate(std::uint64_t(rows + 1) * sizeof(std::uint16_t)));
    if (ids == nullptr)
        return 1;
    std::int32_t count = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        QivKestoExKcbWaveformRow wave{};
        if (qivKestoExKcb_GetWaveformRow(kcb, r, &wave) == 0 || (wave.streaming != 1 && wave.streaming != 2) ||
            wave.streamKwbPortNo != port)
            continue;
        bool known = false;
        for (std::int32_t i = 0; i < count && !known; ++i)
            known = ids[i] == wave.streamKwbId;
        if (known)
            continue;
        ids[count++] = wave.streamKwbId;
        std::uint8_t head[48] = {};
        // A wave the bank lists and whose head cannot be read is no wave the
        // cue sheet streams either; one it does not list is said below.
        const std::int64_t read = qivKestoKwbFile_ReadWaveHead(bank, wave.streamKwbId, head, sizeof head);
        if (read == -1) {
            char message[512];
            qivStr_Format(message, sizeof message,
                          "E2027010102:The KWB file '%s' is damaged: its wave %d, which the cuesheet(%s) streams from "
                          "the stream bank '%s', cannot be read.",
                          path, static_cast<int>(wave.streamKwbId), qivKestoExKcb_GetName(kcb), name);
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
            qivKesto_Free(ids);
            return 0;
        }
        if (read >= 0 && !HeadAgrees(head, read, wave)) {
            char message[512];
            qivStr_Format(message, sizeof message,
                          "E2027010101:The KWB file '%s' does not belong to the cuesheet(%s): its wave %d is not the "
                          "one of %d channel(s) at %u Hz and %u samples that the cuesheet streams from the stream "
                          "bank '%s'.",
                          path, qivKestoExKcb_GetName(kcb), static_cast<int>(wave.streamKwbId),
                          static_cast<int>(wave.numChannels), wave.samplingRate, wave.numSamples, name);
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
            qivKesto_Free(ids);
            return 0;
        }
    }
    char message[512];
    qivStr_Format(message, sizeof message,
                  "E2027010101:The KWB file '%s' does not belong to the cuesheet(%s): its table of contents does not "
                  "list exactly the %d wave(s) the cuesheet streams from the stream bank '%s'.",
                  path, qivKestoExKcb_GetName(kcb), count, name);
    char reordered[512];
    qivStr_Format(reordered, sizeof reordered,
                  "E2027010101:The KWB file '%s' does not belong to the cuesheet(%s): its table of contents lists the "
                  "%d wave(s) the cuesheet streams from the stream bank '%s' in another order.",
                  path, qivKestoExKcb_GetName(kcb), count, name);
    const std::int32_t result = count > 0 ? qivKestoKwbFile_ExpectWaves(bank, ids, count, message, reordered) : 1;
    qivKesto_Free(ids);
    return result;
}

// Gives a bank attached under `name` the table of contents that the cue
// sheet was built with (its copy of the bank's header), so that a bank of
// another build or cue sheet is refused instead of streamed. A cue sheet
// without the copy, or whose copy of this bank is empty, has the bank's
// waves checked instead. A copy that cannot be read is a damaged cue sheet,
// never a missing copy: the bank is refused. 0 when the bank is known not to
// belong (reported).
std::int32_t ExpectBuiltToc(QivKestoExKcbHn kcb, QivKestoKwbHn bank, const char* path, const char* name)
{
    std::int32_t row = -1;
    for (std::int32_t i = 0; const char* bankName = qivKestoExKcb_GetStreamBankName(kcb, i); ++i)
        if (std::strcmp(bankName, name) == 0) {
            row = i;
            break;
        }
    if (row < 0)
        return 1;
    const Row header{{kcb->tables->header, 0}};
    const QivKestoExKcbBytes copies = header.Bytes("StreamKwbAfs2Header");
    if (copies.data == nullptr)
        return ExpectStreamedWaves(kcb, bank, path, name, row);
    const auto unreadable = [&]() {
        char message[512];
        qivStr_Format(message, sizeof message,
                      "E2027010101:The KWB file '%s' cannot be checked against the cuesheet(%s): its copy of the "
                      "stream bank '%s' (table \"StreamKwbHeader\", column \"Header\") cannot be read.",
                      path, qivKestoExKcb_GetName(kcb), name);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
        return 0;
    };
    const std::int32_t workSize = qivUtf_CalculateWorkSize(copies.data, copies.size);
    if (workSize <= 0)
        return unreadable();
    void* work = qivKesto_Allocate(static_cast<std::uint64_t>(workSize));
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100703", -3);
        return 0;
    }
    QivUtfHn table = qivUtf_Open(copies.data, copies.size, work, workSize);
    const std::int32_t column = table != nullptr ? qivUtf_FindColumn(table, "Header") : -1;
    std::int32_t result = 0;
    if (table == nullptr || qivUtf_IsComplete(table) == 0 || column < 0 ||
        qivUtf_GetColumnType(table, column) != QIVUTF_TYPE_DATA) {
        result = unreadable();
    } else if (row >= qivUtf_GetNumRows(table)) {
        result = ExpectStreamedWaves(kcb, bank, path, name, row);
    } else if (qivUtf_IsCellInReach(table, row, column) == 0) {
        result = unreadable();
    } else {
        std::uint32_t length = 0;
        const std::uint8_t* copy = qivUtf_GetData(table, row, column, &length);
        if (copy == nullptr) {
            // An emptied copy: the bank's waves stand in for it.
            result = ExpectStreamedWaves(kcb, bank, path, name, row);
        } else if (qivKestoKwbToc_IsValid(copy, length) == 0) {
            result = unreadable();
        } else {
            char message[512];
            qivStr_Format(message, sizeof message,
                          "E2027010101:The KWB file '%s' does not belong to the cuesheet(%s): its table of contents is "
                          "not the one of the stream bank '%s' the cuesheet was built with.",
                          path, qivKestoExKcb_GetName(kcb), name);
            result = qivKestoKwbFile_ExpectToc(bank, copy, length, message);
        }
    }
    qivKesto_Free(work);
    return result;
}

} // namespace

std::int32_t qivKestoExKcb_AttachKwbFile(QivKestoExKcbHn kcb, void* binder, const char* path, const char* name,
                                         void* work, std::int32_t workSize)
{
    WriteBankRecord(476, {{64, &kcb}, {56, &binder}, {60, path}, {196, name}, {47, &work}, {48, &workSize}});
    if (kcb == nullptr || kcb->tables == nullptr || path == nullptr || path[0] == '\0' || name == nullptr ||
        name[0] == '\0' || std::strlen(name) >= QIVKESTOEX_KCB_MAX_BANK_NAME) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030206", -2);
        return 0;
    }
    std::int32_t free = -1;
    for (std::int32_t i = 0; i < QIVKESTOEX_KCB_MAX_ATTACHED_BANKS; ++i) {
        const char* slot = kcb->tables->attached[i];
        if (std::strcmp(slot, name) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022030207:The KWB '%s' is already attached.",
                           reinterpret_cast<std::intptr_t>(name));
            return 0;
        }
        if (free < 0 && slot[0] == '\0')
            free = i;
    }
    if (free < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030208", -3);
        return 0;
    }
    QivKestoKwbHn bank = qivKestoKwb_CreateOnFile(static_cast<QivFsBinderHn>(binder), path, work, workSize);
    if (bank == nullptr)
        return 0;
    // A bank cut short, or whose table places a wave past its end, is
    // refused here, before any player streams part of a wave from it.
    if (qivKestoKwbFile_CheckContents(bank) == 0 || ExpectBuiltToc(kcb, bank, path, name) == 0) {
        qivKestoKwb_Release(bank);
        return 0;
    }
    qivStr_Copy(kcb->tables->attached[free], sizeof kcb->tables->attached[free], name);
    kcb->tables->attachedBanks[free] = bank;
    return 1;
}

std::int32_t qivKestoExKcb_DetachKwbFile(QivKestoExKcbHn kcb, const char* name)
{
    WriteBankRecord(477, {{64, &kcb}, {196, name}});
    if (kcb == nullptr || kcb->tables == nullptr || name == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030209", -2);
        return 0;
    }
    for (std::int32_t i = 0; i < QIVKESTOEX_KCB_MAX_ATTACHED_BANKS; ++i) {
        char* slot = kcb->tables->attached[i];
        if (slot[0] != '\0' && std::strcmp(slot, name) == 0) {
            // The cue sheet forgets the bank first, so no new playback starts
            // on it while its players are stopped.
            QivKestoKwbHn bank = kcb->tables->attachedBanks[i];
            kcb->tables->attachedBanks[i] = nullptr;
            slot[0] = '\0';
            // The wait needs server steps, which take the API lock: a caller
            // holding it lets it go meanwhile.
            const std::int32_t held = qivKestoEx_LeaveLockForWait();
            qivKestoKwb_Release(bank);
            qivKestoEx_ReenterLockAfterWait(held);
            return 1;
        }
    }
    return 0;
}

QivKestoKwbHn qivKestoExKcb_GetStreamBank(QivKestoExKcbHn kcb, std::int32_t index)
{
    const char* name = qivKestoExKcb_GetStreamBankName(kcb, index);
    if (name == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < QIVKESTOEX_KCB_MAX_ATTACHED_BANKS; ++i)
        if (kcb->tables->attached[i][0] != '\0' && std::strcmp(kcb->tables->attached[i], name) == 0)
            return kcb->tables->attachedBanks[i];
    return nullptr;
}

const char* qivKestoExKcb_GetStreamBankName(QivKestoExKcbHn kcb, std::int32_t index)
{
    if (kcb == nullptr || kcb->tables == nullptr || index < 0)
        return nullptr;
    if (kcb->formatVersion < QIVKESTOEX_KCB_VERSION_1_26)
        return index == 0 ? qivKestoExKcb_GetName(kcb) : nullptr;
    return CellText(kcb, QIVKESTOEX_KCB_TABLE_STREAM_KWB, index, "Name");
}

std::int32_t qivKestoExKcb_IsStreamBankAttached(QivKestoExKcbHn kcb, std::int32_t index)
{
    const char* name = qivKestoExKcb_GetStreamBankName(kcb, index);
    if (name == nullptr)
        return 0;
    for (const auto& slot : kcb->tables->attached)
        if (slot[0] != '\0' && std::strcmp(slot, name) == 0)
            return 1;
    return 0;
}

// --- Cues ------------------------------------------------------------------

std::int32_t qivKestoExKcb_GetNumCues(QivKestoExKcbHn kcb)
{
    return qivUtf_GetNumRows(TableOf(kcb, QIVKESTOEX_KCB_TABLE_CUE));
}

std::int32_t qivKestoExKcb_FindCueById(QivKestoExKcbHn kcb, std::int32_t cueId, std::int32_t* cueIndex)
{
    QivUtfHn table = TableOf(kcb, QIVKESTOEX_KCB_TABLE_CUE);
    const std::int32_t column = qivUtf_FindColumn(table, "CueId");
    if (column < 0)
        return 0;
    const std::int32_t rows = qivUtf_GetNumRows(table);
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int64_t id = -1;
        if (qivUtf_GetInteger(table, r, column, &id) != 0 && id == static_cast<std::uint32_t>(cueId)) {
            if (cueIndex != nullptr)
                *cueIndex = r;
            return 1;
        }
    }
    return 0;
}

std::int32_t qivKestoExKcb_FindCueByName(QivKestoExKcbHn kcb, const char* cueName, std::int32_t* cueIndex)
{
    if (kcb == nullptr || cueName == nullptr)
        return 0;
    QivUtfHn names = TableOf(kcb, QIVKESTOEX_KCB_TABLE_CUE_NAME);
    if (names == nullptr) {
        if (qivKestoExKcb_GetNumCues(kcb) > 0)
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2015121605:The cuesheet(%s) has no cue name information.",
                           reinterpret_cast<std::intptr_t>(qivKestoExKcb_GetName(kcb)));
        return 0;
    }
    const std::int32_t nameColumn = qivUtf_FindColumn(names, "CueName");
    const std::int32_t indexColumn = qivUtf_FindColumn(names, "CueIndex");
    const std::int32_t rows = qivUtf_GetNumRows(names);
    for (std::int32_t r = 0; r < rows; ++r) {
        const char* name = qivUtf_GetString(names, r, nameColumn);
        std::int64_t index = -1;
        if (name != nullptr && std::strcmp(name, cueName) == 0 && qivUtf_GetInteger(names, r, indexColumn, &index) &&
            qivKestoExKcb_HasCue(kcb, static_cast<std::int32_t>(index))) {
            if (cueIndex != nullptr)
                *cueIndex = static_cast<std::int32_t>(index);
            return 1;
        }
    }
    return 0;
}

std::int32_t qivKestoExKcb_FindCueByReference(QivKestoExKcbHn kcb, std::int32_t type, std::int32_t index,
                                              std::int32_t* cueId)
{
    const std::int32_t cues = qivKestoExKcb_GetNumCues(kcb);
    for (std::int32_t r = 0; r < cues; ++r) {
        QivKestoExKcbCueRow cue{};
        if (qivKestoExKcb_GetCueRow(kcb, r, &cue) != 0 && cue.referenceType == type && cue.referenceIndex == index) {
            if (cueId != nullptr)
                *cueId = static_cast<std::int32_t>(cue.cueId);
            return 1;
        }
    }
    return 0;
}

QivKestoExKcbHn qivKestoExKcb_FindByCueId(std::int32_t cueId)
{
    return FindRegistered([cueId](QivKestoExKcbHn kcb) { return qivKestoExKcb_FindCueById(kcb, cueId, nullptr); });
}

QivKestoExKcbHn qivKestoExKcb_FindByCueIndex(std::int32_t cueIndex)
{
    return FindRegistered([cueIndex](QivKestoExKcbHn kcb) { return qivKestoExKcb_GetNumCues(kcb) > cueIndex; });
}

QivKestoExKcbHn qivKestoExKcb_FindByCueName(const char* cueName)
{
    if (cueName == nullptr)
        return nullptr;
    return FindRegistered(
        [cueName](QivKestoExKcbHn kcb) { return qivKestoExKcb_FindCueByName(kcb, cueName, nullptr) != 0; });
}

QivKestoExKcbHn qivKestoExKcb_FindByName(const char* name, std::int32_t cueId, std::int32_t* cueIndex)
{
    if (name == nullptr)
        return nullptr;
    QivKestoExKcbHn found =
        FindRegistered([name](QivKestoExKcbHn kcb) { return std::strcmp(qivKestoExKcb_GetName(kcb), name) == 0; });
    if (found != nullptr && cueId != -1 && cueIndex != nullptr) {
        *cueIndex = -1;
        qivKestoExKcb_FindCueById(found, cueId, cueIndex);
    }
    return found;
}

std::int32_t qivKestoExKcb_FindCueIndexById(QivKestoExKcbHn kcb, std::int32_t cueId)
{
    if (cueId < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010053107", -2);
        return -1;
    }
    if (kcb == nullptr)
        kcb = qivKestoExKcb_FindByCueId(cueId);
    std::int32_t index = -1;
    if (kcb == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010053106", -2);
        return -1;
    }
    qivKestoExKcb_FindCueById(kcb, cueId, &index);
    return index;
}

std::int32_t qivKestoExKcb_FindCueIndexByName(QivKestoExKcbHn kcb, const char* cueName)
{
    if (cueName == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010053103", -2);
        return -1;
    }
    if (kcb == nullptr)
        kcb = qivKestoExKcb_FindByCueName(cueName);
    std::int32_t index = -1;
    if (kcb == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010053102", -2);
        return -1;
    }
    qivKestoExKcb_FindCueByName(kcb, cueName, &index);
    return index;
}

std::int32_t qivKestoExKcb_GetCueIndexById(QivKestoExKcbHn kcb, std::int32_t cueId)
{
    std::int32_t index = kNone16;
    return qivKestoExKcb_FindCueById(kcb, cueId, &index) != 0 ? index : kNone16;
}

std::int32_t qivKestoExKcb_GetCueIndexByName(QivKestoExKcbHn kcb, const char* cueName)
{
    std::int32_t index = kNone16;
    return qivKestoExKcb_FindCueByName(kcb, cueName, &index) != 0 ? index : kNone16;
}

const char* qivKestoExKcb_GetCueNameByIndex(QivKestoExKcbHn kcb, std::int32_t cueIndex)
{
    if (cueIndex < 0 || cueIndex > 0xFFFF) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010052813", -2);
        return nullptr;
    }
    if (kcb == nullptr)
        kcb = qivKestoExKcb_FindByCueIndex(cueIndex);
    if (kcb == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010052812", -2);
        return nullptr;
    }
    QivUtfHn names = TableOf(kcb, QIVKESTOEX_KCB_TABLE_CUE_NAME);
    const std::int32_t nameColumn = qivUtf_FindColumn(names, "CueName");
    const std::int32_t indexColumn = qivUtf_FindColumn(names, "CueIndex");
    const std::int32_t rows = qivUtf_GetNumRows(names);
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int64_t index = -1;
        if (qivUtf_GetInteger(names, r, indexColumn, &index) != 0 && index == cueIndex)
            return qivUtf_GetString(names, r, nameColumn);
    }
    return nullptr;
}

const char* qivKestoExKcb_GetCueNameById(QivKestoExKcbHn kcb, std::int32_t cueId)
{
    if (cueId < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010053105", -2);
        return nullptr;
    }
    if (kcb == nullptr)
        kcb = qivKestoExKcb_FindByCueId(cueId);
    if (kcb == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010053104", -2);
        return nullptr;
    }
    std::int32_t index = -1;
    if (qivKestoExKcb_FindCueById(kcb, cueId, &index) == 0)
        return nullptr;
    return qivKestoExKcb_GetCueNameByIndex(kcb, index);
}

std::int32_t qivKestoExKcb_HasCue(QivKestoExKcbHn kcb, std::int32_t cueIndex)
{
    return cueIndex >= 0 && cueIndex < qivKestoExKcb_GetNumCues(kcb) ? 1 : 0;
}

std::int32_t qivKestoExKcb_CheckCueIndex(QivKestoExKcbHn kcb, std::int32_t cueIndex)
{
    return qivKestoExKcb_HasCue(kcb, cueIndex);
}

std::int32_t qivKestoExKcb_HasCueId(QivKestoExKcbHn kcb, std::int32_t cueId)
{
    if (kcb == nullptr)
        return qivKestoExKcb_FindByCueId(cueId) != nullptr ? 1 : 0;
    return qivKestoExKcb_FindCueById(kcb, cueId, nullptr);
}

std::int32_t qivKestoExKcb_HasCueIndex(QivKestoExKcbHn kcb, std::int32_t cueIndex)
{
    if (cueIndex < 0 || cueIndex > 0xFFFF)
        return 0;
    if (kcb == nullptr)
        return qivKestoExKcb_FindByCueIndex(cueIndex) != nullptr ? 1 : 0;
    return qivKestoExKcb_HasCue(kcb, cueIndex);
}

std::int32_t qivKestoExKcb_HasCueName(QivKestoExKcbHn kcb, const char* cueName)
{
    if (kcb == nullptr)
        return qivKestoExKcb_FindByCueName(cueName) != nullptr ? 1 : 0;
    return qivKestoExKcb_FindCueByName(kcb, cueName, nullptr);
}

std::int32_t qivKestoExKcb_GetBlockIndexByName(QivKestoExKcbHn kcb, std::int32_t cueIndex, const char* name)
{
    QivKestoExKcbCueRow cue{};
    QivKestoExKcbSequenceRow sequence{};
    if (name == nullptr || qivKestoExKcb_GetCueRow(kcb, cueIndex, &cue) == 0 || cue.referenceType != 8 ||
        qivKestoExKcb_GetBlockSequenceRow(kcb, cue.referenceIndex, &sequence) == 0)
        return -1;
    const std::uint32_t listed = sequence.blockIndexes.size / 2;
    const std::uint32_t count = sequence.numBlocks < listed ? sequence.numBlocks : listed;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t block = ReadBig16(sequence.blockIndexes.data + 2 * i);
        QivKestoExKcbBlockRow row{};
        if (qivKestoExKcb_GetBlockRow(kcb, block, &row) == 0)
            continue;
        const char* own = qivKestoExKcb_GetString(kcb, row.nameString);
        if (own != nullptr && std::strcmp(own, name) == 0)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// --- Rows ------------------------------------------------------------------

namespace {

// The columns by which synths, sequences and tracks reach their commands
// and TAVENs.
template <class Out>
void ReadControls(const Row& row, Out& out)
{
    out.commandIndex = row.U16("CommandIndex");
    out.localTavens = row.Bytes("LocalTavens");
    out.globalTavenStart = row.U16("GlobalTavenStartIndex");
    out.globalTavenCount = row.U16("GlobalTavenNumRefs", 0);
    out.parameterPallet = row.U16("ParameterPallet");
}

template <class Out>
void ReadActionTracks(const Row& row, Out& out)
{
    out.actionTrackStart = row.U16("ActionTrackStartIndex");
    out.actionTrackCount = row.U16("NumActionTracks", 0);
}

// What synths and sequences share: their controls and action tracks, and
// how they choose among their children.
template <class Out>
void ReadChooser(const Row& row, Out& out)
{
    ReadControls(row, out);
    ReadActionTracks(row, out);
    out.type = row.U8("Type");
    out.weights = row.Bytes("TrackValues");
    out.currentIndex = row.U16("ControlWorkArea1", 0);
    out.secondWork = row.U16("ControlWorkArea2", 0);
    out.guid = row.Bytes("Guid");
}

void ReadSequence(const Row& row, QivKestoExKcbSequenceRow& out)
{
    out = QivKestoExKcbSequenceRow{};
    ReadChooser(row, out);
    out.playbackRatio = row.U16("PlaybackRatio", 0);
    out.numTracks = row.U16("NumTracks", 0);
    out.trackIndexes = row.Bytes("TrackIndex");
    out.recentList = row.Bytes("NumPlaybackTrackNoHistories");
    out.instrumentTrackStart = row.U16("InstPluginTrackStartIndex");
    out.instrumentTrackCount = row.U16("NumInstPluginTracks", 0);
    out.midiTrackStart = row.U16("MIDITrackStartIndex");
    out.midiTrackCount = row.U16("NumMIDITracks", 0);
    out.watchActionStart = row.U16("WatchActionStartIndex");
    out.watchActionCount = row.U16("NumWatchAction", 0);
    out.stopActionStart = row.U16("StopActionStartIndex");
    out.stopActionCount = row.U16("NumStopAction", 0);
    out.numBlocks = row.U16("NumBlocks", 0);
    out.blockIndexes = row.Bytes("BlockIndex");
}

void ReadTrack(const Row& row, QivKestoExKcbTrackRow& out)
{
    out.eventIndex = row.U16("EventIndex");
    ReadControls(row, out);
    out.targetType = row.U8("TargetType");
    out.targetName = row.Text("TargetName");
    out.targetId = row.U32("TargetId", 0xFFFFFFFF);
    out.targetKcbName = row.Text("TargetKcbName");
    out.scope = row.U8("Scope");
    out.targetTrackNo = row.U16("TargetTrackNo");
    out.beatSyncLabel = row.U16("BeatSyncLabel");
    out.targetIdentificationCondition = row.U8("TargetIdentificationCondition");
}

} // namespace

std::int32_t qivKestoExKcb_GetCueRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbCueRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_CUE, index, out, [](const Row& row, QivKestoExKcbCueRow& cue) {
        cue.cueId = row.U32("CueId", 0xFFFFFFFF);
        cue.referenceType = row.U8("ReferenceType");
        cue.referenceIndex = row.U16("ReferenceIndex");
        cue.userData = row.Text("UserData");
        cue.workSize = row.U16("Worksize", 0);
        cue.tavenControlMap = row.Bytes("TavenControlMap");
        cue.length = row.U32("Length");
        cue.numTavenControlMaps = row.U8("NumTavenControlMaps");
        cue.headerVisibility = row.U8("HeaderVisibility");
        cue.numRelatedWaveforms = row.U16("NumRelatedWaveforms", 0);
    });
}

std::int32_t qivKestoExKcb_GetSynthRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbSynthRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_SYNTH, index, out, [](const Row& row, QivKestoExKcbSynthRow& synth) {
        ReadChooser(row, synth);
        synth.voiceLimitGroupName = row.Text("VoiceLimitGroupName");
        synth.referenceItems = row.Bytes("ReferenceItems");
    });
}

std::int32_t qivKestoExKcb_GetSequenceRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbSequenceRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_SEQUENCE, index, out, ReadSequence);
}

std::int32_t qivKestoExKcb_GetBlockSequenceRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbSequenceRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE, index, out, ReadSequence);
}

std::int32_t qivKestoExKcb_GetBlockRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbBlockRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_BLOCK, index, out, [](const Row& row, QivKestoExKcbBlockRow& block) {
        ReadActionTracks(row, block);
        block.numTracks = row.U16("NumTracks", 0);
        block.trackIndexes = row.Bytes("TrackIndex");
        block.playbackType = row.U8("PlaybackType");
        block.numLoops = row.U16("NumLoops", 0);
        block.transitionTiming = row.U8("TransitionTiming");
        block.transitionTimingValue = row.U16("TransitionTimingValue", 0);
        block.jumpPreviousBehavior = row.U8("JumpPreviousBehavior");
        block.jumpDestination = row.U8("JumpDestination");
        block.nameString = row.U16("Name");
        block.lengthMs = row.U32("Length");
        block.startPositionMs = row.U32("StartPosition");
        block.tavens = row.Bytes("Tavens");
        block.numDestinationBlocks = row.U16("NumDestinationBlocks", 0);
        block.destinationBlocks = row.Bytes("DestinationBlocks");
        block.destinationWeights = row.Bytes("DestinationBlockValues");
        block.currentIndex = row.U16("LastTransitionBlockNo");
        block.transitionMode = row.U8("TransitionMode");
        block.lengthUs = row.U16("LengthUs", 0);
        block.startPositionUs = row.U16("StartPositionUs", 0);
        block.numForbiddenBlocks = row.U16("NumNoTransitionAllowedBlock", 0);
        block.forbiddenBlocks = row.Bytes("NoTransitionAllowedBlocks");
    });
}

std::int32_t qivKestoExKcb_GetTrackRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTrackRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_TRACK, index, out, ReadTrack);
}

std::int32_t qivKestoExKcb_GetActionTrackRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTrackRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_ACTION_TRACK, index, out, ReadTrack);
}

std::int32_t qivKestoExKcb_ReadActionTrack(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTrackRow* row)
{
    return qivKestoExKcb_GetActionTrackRow(kcb, index, row);
}

std::int32_t qivKestoExKcb_GetWaveformRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbWaveformRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_WAVEFORM, index, out,
                   [kcb](const Row& row, QivKestoExKcbWaveformRow& wave) {
                       wave.memoryKwbId = row.U16("MemoryKwbId");
                       wave.encodeType = row.U8("EncodeType");
                       wave.streaming = row.U8("Streaming");
                       wave.numChannels = row.U8("NumChannels");
                       wave.loopFlag = row.U8("LoopFlag");
                       wave.samplingRate = row.U32("SamplingRate");
                       wave.numSamples = row.U32("NumSamples");
                       wave.extensionIndex = row.U16("ExtensionData");
                       wave.streamKwbPortNo = row.U16("StreamKwbPortNo");
                       wave.streamKwbId = row.U16("StreamKwbId");
                       wave.lipMorphIndex = row.U16("LipMorthIndex");
                       wave.channelConfig = row.U32("ChConfig");
                       wave.hrtfType = row.U8("HrtfType");
                       wave.loopStart = 0;
                       wave.loopEnd = 0;
                       Row extension{};
                       if (kcb->formatVersion >= QIVKESTOEX_KCB_VERSION_1_24 &&
                           RowOf(kcb, QIVKESTOEX_KCB_TABLE_WAVEFORM_EXTENSION, wave.extensionIndex, extension)) {
                           wave.loopStart = extension.U32("LoopStart");
                           wave.loopEnd = extension.U32("LoopEnd");
                       }
                   });
}

std::int32_t qivKestoExKcb_GetInstrumentTrackRow(QivKestoExKcbHn kcb, std::int32_t index,
                                                 QivKestoExKcbInstrumentTrackRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_TRACK, index, out,
                   [](const Row& row, QivKestoExKcbInstrumentTrackRow& track) {
                       track.eventIndex = row.U16("EventIndex");
                       track.commandIndex = row.U16("CommandIndex");
                       track.pluginName = row.Text("PluginName");
                       track.localTavens = row.Bytes("LocalTavens");
                       track.numConfigParameters = row.U16("NumConfigParameters", 0);
                       track.configParameters = row.Bytes("ConfigParameters");
                       track.numParameters = row.U16("NumParameters", 0);
                       track.pluginIndex = row.U32("PluginIndex", 0);
                   });
}

std::int32_t qivKestoExKcb_GetMidiTrackRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbMidiTrackRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_MIDI_TRACK, index, out,
                   [](const Row& row, QivKestoExKcbMidiTrackRow& track) {
                       track.eventIndex = row.U16("EventIndex");
                       ReadControls(row, track);
                       track.ticksPerQuarter = row.U16("TPQN", 0);
                       track.program = row.U16("SoundProgramNo", 0);
                       track.channel = row.U16("ChannelNo", 0);
                   });
}

std::int32_t qivKestoExKcb_GetSoundGeneratorRow(QivKestoExKcbHn kcb, std::int32_t index,
                                                QivKestoExKcbSoundGeneratorRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_SOUND_GENERATOR, index, out,
                   [](const Row& row, QivKestoExKcbSoundGeneratorRow& generator) {
                       generator.type = row.U8("Type");
                       generator.frequency = row.Float("Frequency");
                   });
}

std::int32_t qivKestoExKcb_GetOutsideLinkRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbOutsideLinkRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_OUTSIDE_LINK, index, out,
                   [](const Row& row, QivKestoExKcbOutsideLinkRow& link) {
                       link.cueId = static_cast<std::int32_t>(row.U32("Id", 0xFFFFFFFF));
                       const std::uint16_t name = row.U16("StringIndex");
                       const std::uint16_t sheet = row.U16("KcbNameStringIndex");
                       link.cueNameString = name == kNone16 ? -1 : name;
                       link.kcbNameString = sheet == kNone16 ? -1 : sheet;
                   });
}

std::int32_t qivKestoExKcb_GetBeatSyncInfo(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbBeatSyncInfo* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_BEAT_SYNC_INFO, index, out,
                   [](const Row& row, QivKestoExKcbBeatSyncInfo& info) {
                       info.bpm = row.Float("Bpm");
                       info.numBeats = static_cast<std::int32_t>(row.Int("NumBeats", 0));
                       info.beatDenominator = static_cast<std::int32_t>(row.Int("BeatDenominator", 0));
                       info.syncBeatFlags = row.U32("SyncBeatFlags");
                       if (row.Has("StartTime")) {
                           info.startTimeUs = row.Int("StartTime", 0);
                           info.endTimeUs = row.Int("EndTime", 0);
                       } else {
                           // Older formats keep a rate and two sample
                           // positions in the three columns after the flags.
                           const std::int32_t flags = qivUtf_FindColumn(row.table, "SyncBeatFlags");
                           std::int64_t rate = 0;
                           std::int64_t start = 0;
                           std::int64_t end = 0;
                           qivUtf_GetInteger(row.table, row.row, flags + 1, &rate);
                           qivUtf_GetInteger(row.table, row.row, flags + 2, &start);
                           qivUtf_GetInteger(row.table, row.row, flags + 3, &end);
                           info.startTimeUs = rate > 0 ? start * 1000000 / rate : 0;
                           info.endTimeUs = rate > 0 ? end * 1000000 / rate : 0;
                       }
                       info.numWaitStartAction = static_cast<std::int32_t>(row.Int("NumWaitStartAction", 1));
                       info.enableCallback = static_cast<std::int32_t>(row.Int("EnableCallback", 1));
                       info.label = row.U16("Label");
                   });
}

std::int32_t qivKestoExKcb_GetSelectorLabelRef(QivKestoExKcbHn kcb, std::int32_t index, const char** selector,
                                               const char** label)
{
    Row row{};
    if (!RowOf(kcb, QIVKESTOEX_KCB_TABLE_KCF_REFERENCE, index, row))
        return 0;
    if (selector != nullptr)
        *selector = row.Text("Name");
    if (label != nullptr)
        *label = row.Text("Name2");
    return 1;
}

const char* qivKestoExKcb_GetGlobalTavenReference(QivKestoExKcbHn kcb, std::int32_t index)
{
    return CellText(kcb, QIVKESTOEX_KCB_TABLE_GLOBAL_TAVEN_REFERENCE, index, "Name");
}

std::int32_t qivKestoExKcb_GetComparison(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbComparison* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_CONDITION, index, out,
                   [](const Row& row, QivKestoExKcbComparison& comparison) {
                       comparison.parameter = row.U16("ParameterType");
                       comparison.threshold = row.Float("Value");
                       comparison.op = row.U8("Operator");
                       comparison.combine = row.U8("Logic");
                   });
}

std::int32_t qivKestoExKcb_GetCondition(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbCondition* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_PARAMETER_ACTION, index, out,
                   [](const Row& row, QivKestoExKcbCondition& condition) {
                       condition.command = row.U16("ActionType");
                       condition.type = row.U8("TargetType");
                       condition.comparisonStart = row.U16("TriggerCondStart");
                       condition.comparisonCount = row.U16("TriggerCondLength", 0);
                       condition.resetComparisonStart = row.U16("ResetCondStart");
                       condition.resetComparisonCount = row.U16("ResetCondLength", 0);
                       condition.outOfBoundsReset = row.U8("OutOfBoundsReset");
                       condition.targetName = row.Text("TargetName");
                       condition.targetId = row.U32("TargetID", 0xFFFFFFFF);
                       condition.targetKcbName = row.Text("TargetKcbName");
                       condition.targetScope = row.U8("TargetScope");
                       condition.targetTrackNo = row.U16("TargetTrackNo");
                   });
}

std::int32_t qivKestoExKcb_GetAutoModulation(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbAutoModulation* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_AUTO_MODULATION, index, out,
                   [](const Row& row, QivKestoExKcbAutoModulation& modulation) {
                       modulation.type = row.U8("Type");
                       modulation.keyTrigger = row.U8("TriggerType");
                       modulation.time = row.U32("Time");
                       modulation.key = row.U32("Key");
                   });
}

std::int32_t qivKestoExKcb_GetSequenceCount(QivKestoExKcbHn kcb)
{
    return qivUtf_GetNumRows(TableOf(kcb, QIVKESTOEX_KCB_TABLE_SEQUENCE));
}

std::int32_t qivKestoExKcb_GetNumSequences(QivKestoExKcbHn kcb)
{
    return qivKestoExKcb_GetSequenceCount(kcb);
}

std::int32_t qivKestoExKcb_GetSequence(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbSequenceRow* row)
{
    return qivKestoExKcb_GetSequenceRow(kcb, index, row);
}

std::int32_t qivKestoExKcb_GetCommandStream(QivKestoExKcbHn kcb, std::int32_t table, std::int32_t index,
                                            QivKestoExKcbBytes* stream)
{
    switch (table) {
    case QIVKESTOEX_KCB_TABLE_SEQ_COMMAND:
    case QIVKESTOEX_KCB_TABLE_TRACK_COMMAND:
    case QIVKESTOEX_KCB_TABLE_SYNTH_COMMAND:
    case QIVKESTOEX_KCB_TABLE_TRACK_EVENT:
    case QIVKESTOEX_KCB_TABLE_SEQ_PARAMETER_PALLET:
    case QIVKESTOEX_KCB_TABLE_TRACK_PARAMETER_PALLET:
    case QIVKESTOEX_KCB_TABLE_SYNTH_PARAMETER_PALLET:
    case QIVKESTOEX_KCB_TABLE_SOUND_PROGRAM_BANK_COMMAND: break;
    default: return 0;
    }
    return ReadRow(kcb, table, index, stream,
                   [](const Row& row, QivKestoExKcbBytes& bytes) { bytes = row.Bytes("Command"); });
}

const char* qivKestoExKcb_GetString(QivKestoExKcbHn kcb, std::int32_t index)
{
    return CellText(kcb, QIVKESTOEX_KCB_TABLE_STRING_VALUE, index, "StringValue");
}

// --- TAVENs ------------------------------------------------------------------

void qivKestoExKcb_ReadTavenRow(const QivKestoExUtfRow& row, QivKestoExKcbTavenRow* out)
{
    out->id = static_cast<std::int16_t>(row.Int("Id", 0));
    out->type = row.U8("Type");
    out->controlId = row.U16("ControlId");
    out->controlType = row.U8("ControlType");
    out->randomRange = row.Float("RandomRange");
    out->autoModulationIndex = row.U16("AutoModulationIndex");
    out->defaultControlFlag = row.U8("DefaultControlFlag");
    out->defaultControl = row.Float("DefaultControl");
    out->graphBitFlag = row.U8("GraphBitFlag");
    out->graphIndexes = row.Data<QivKestoExKcbBytes>("GraphIndexes");
    out->graphTypeIndexes = row.Data<QivKestoExKcbBytes>("GraphTypeIndexes");
    out->graphCount = static_cast<std::int32_t>(out->graphIndexes.size / 2);
}

void qivKestoExKcb_ReadGraphRow(const QivKestoExUtfRow& row, QivKestoExKcbGraphRow* out)
{
    out->type = row.U16("Type", 0);
    out->controls = row.Data<QivKestoExKcbBytes>("Controls");
    out->destinations = row.Data<QivKestoExKcbBytes>("Destinations");
    out->curve = row.Data<QivKestoExKcbBytes>("Curve");
    out->typeValue = row.U16("TypeValue");
}

std::int32_t qivKestoExKcb_GetTavenRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTavenRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_TAVEN, index, out,
                   [](const Row& row, QivKestoExKcbTavenRow& taven) { qivKestoExKcb_ReadTavenRow(row, &taven); });
}

std::int32_t qivKestoExKcb_GetTavenControlId(QivKestoExKcbHn kcb, std::int32_t index)
{
    QivKestoExKcbTavenRow row{};
    return qivKestoExKcb_GetTavenRow(kcb, index, &row) != 0 ? row.controlId : -1;
}

std::int32_t qivKestoExKcb_GetGraphCount(QivKestoExKcbHn kcb, std::int32_t tavenIndex)
{
    QivKestoExKcbTavenRow row{};
    return qivKestoExKcb_GetTavenRow(kcb, tavenIndex, &row) != 0 ? row.graphCount : 0;
}

std::int32_t qivKestoExKcb_GetGraph(QivKestoExKcbHn kcb, std::int32_t tavenIndex, std::int32_t graphNumber)
{
    QivKestoExKcbTavenRow row{};
    if (qivKestoExKcb_GetTavenRow(kcb, tavenIndex, &row) == 0 || graphNumber < 0 || graphNumber >= row.graphCount)
        return -1;
    return ReadBig16(row.graphIndexes.data + 2 * graphNumber);
}

std::int32_t qivKestoExKcb_GetGraphRow(QivKestoExKcbHn kcb, std::int32_t graphIndex, QivKestoExKcbGraphRow* out)
{
    return ReadRow(kcb, QIVKESTOEX_KCB_TABLE_GRAPH, graphIndex, out,
                   [](const Row& row, QivKestoExKcbGraphRow& graph) { qivKestoExKcb_ReadGraphRow(row, &graph); });
}

std::uint16_t qivKestoExKcb_GetTavenGraphType(QivKestoExKcbHn kcb, std::int32_t tavenIndex, std::int32_t graphNumber)
{
    QivKestoExKcbGraphRow graph{};
    const std::int32_t index = qivKestoExKcb_GetGraph(kcb, tavenIndex, graphNumber);
    return index >= 0 && qivKestoExKcb_GetGraphRow(kcb, index, &graph) != 0 ? graph.type : 0;
}

std::int32_t qivKestoExKcb_EvaluateCurve(const QivKestoExKcbGraphRow* graph, float control, float* value)
{
    if (graph == nullptr || graph->controls.data == nullptr)
        return 0;
    const std::uint32_t points = graph->controls.size / 4;
    // Destinations are 16-bit values, or floats when they take 4 bytes each.
    const std::uint32_t width = graph->destinations.size >= points * 4 ? 4 : 2;
    if (points == 0 || graph->destinations.data == nullptr || graph->destinations.size < points * width)
        return 0;
    auto x = [&](std::uint32_t i) { return ReadBigFloat(graph->controls.data + 4 * i); };
    auto y = [&](std::uint32_t i) {
        const std::uint8_t* at = graph->destinations.data + width * i;
        return width == 4 ? ReadBigFloat(at) : static_cast<float>(ReadBig16(at));
    };
    float result = y(points - 1);
    if (control <= x(0)) {
        result = y(0);
    } else {
        for (std::uint32_t i = 0; i + 1 < points; ++i) {
            const float from = x(i);
            const float to = x(i + 1);
            if (control < to) {
                const float t = to > from ? (control - from) / (to - from) : 1.0f;
                result = y(i) + (y(i + 1) - y(i)) * t;
                break;
            }
        }
    }
    if (value != nullptr)
        *value = result;
    return 1;
}

std::int32_t qivKestoExKcb_GetTavenInfo(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTavenInfo* info)
{
    QivKestoExKcbTavenRow row{};
    if (info == nullptr || index >= 0x4000 || qivKestoExKcb_GetTavenRow(kcb, index, &row) == 0)
        return 0;
    info->graphIndexes = row.graphIndexes;
    info->graphCountDoubled = static_cast<std::uint16_t>(row.graphCount * 2);
    info->randomRange = row.randomRange;
    info->controlId = row.controlId;
    info->reportCountdown = 0;
    return 1;
}

std::int32_t qivKestoExKcb_EvaluateTavenGraph(QivKestoExKcbHn kcb, std::int32_t tavenIndex, std::int32_t controlId,
                                              std::int32_t graphNumber, float control,
                                              const QivKestoExKcbTavenInfo* info, QivKestoExKcbGraphAux* aux,
                                              float* value)
{
    if (kcb == nullptr || info == nullptr || info->controlId != controlId)
        return 0;
    const std::int32_t graphIndex = qivKestoExKcb_GetGraph(kcb, tavenIndex, graphNumber);
    QivKestoExKcbGraphRow graph{};
    if (graphIndex < 0 || qivKestoExKcb_GetGraphRow(kcb, graphIndex, &graph) == 0 ||
        qivKestoExKcb_EvaluateCurve(&graph, control, value) == 0)
        return 0;
    if (aux != nullptr)
        *aux = QivKestoExKcbGraphAux{graphIndex, graph.type, graph.typeValue};
    return 1;
}

// --- Write-back --------------------------------------------------------------

std::int32_t qivKestoExKcb_WriteCurrentIndex(QivKestoExKcbHn kcb, std::int32_t table, std::int32_t row,
                                             std::uint16_t value)
{
    const char* column = nullptr;
    switch (table) {
    case QIVKESTOEX_KCB_TABLE_SYNTH:
    case QIVKESTOEX_KCB_TABLE_SEQUENCE:
    case QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE: column = "ControlWorkArea1"; break;
    case QIVKESTOEX_KCB_TABLE_BLOCK: column = "LastTransitionBlockNo"; break;
    default: return 0;
    }
    QivUtfHn handle = TableOf(kcb, table);
    const std::int32_t index = qivUtf_FindColumn(handle, column);
    if (qivUtf_GetColumnType(handle, index) != QIVUTF_TYPE_U16)
        return 0;
    std::uint8_t* cell = qivUtf_GetWritableCell(handle, row, index);
    if (cell == nullptr)
        return 0;
    cell[0] = static_cast<std::uint8_t>(value >> 8);
    cell[1] = static_cast<std::uint8_t>(value);
    return 1;
}

const char* qivKestoExKcb_TableCell(std::int32_t table)
{
    return table >= 0 && table < QIVKESTOEX_KCB_TABLE_COUNT ? kTableColumns[table] : nullptr;
}
