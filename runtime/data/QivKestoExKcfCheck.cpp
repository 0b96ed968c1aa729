#include "runtime/data/QivKestoExKcfCheck.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/data/QivKestoExRowCheck.h"
#include "runtime/data/QivKestoExTableColumns.h"

#include <cstring>
#include <initializer_list>
#include <mutex>

namespace {

using QivKestoCodecBytes::Be16;
using Row = QivKestoExKcfRow;

constexpr std::uint16_t kNone16 = 0xFFFF;

// The header column that holds each nested table.
const char* const kTableColumns[QIVKESTOEX_KCF_TABLE_COUNT] = {
    "VoiceLimitGroupTable",
    "DspSettingTable",
    "DspSettingSnapshotTable",
    "BusTable",
    "DspFxTable",
    "BusLinkTable",
    "TavenControlNameTable",
    "TavenControlIdTable",
    "GlobalTavenTable",
    "GlobalTavenNameTable",
    "TavenTable",
    "GraphTable",
    "AutoModulationTable",
    "CategoryTable",
    "CategoryNameTable",
    "CommandTable",
    "KavunTable",
    "GameVariableTable",
    "GameVariableNameTable",
    "SelectorTable",
    "StringValueTable",
    "BusNameTable",
    "BusNameIndexListForTavenGraphType",
    "RegistrationOption",
    "Impulses",
    "MixerTavenTable",
    "MixerTavenGraphTable",
    "OutputPortTable",
    "ChConfigTable",
    "BehaviorAtKcfRegistration",
};

const QivKestoExIndexRule kIndexRules[] = {
    {QIVKESTOEX_KCF_TABLE_CATEGORY_NAME, "Index", QIVKESTOEX_KCF_TABLE_CATEGORY},
    {QIVKESTOEX_KCF_TABLE_GAME_VARIABLE_NAME, "Index", QIVKESTOEX_KCF_TABLE_GAME_VARIABLE},
    {QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN_NAME, "Index", QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN},
    {QIVKESTOEX_KCF_TABLE_CATEGORY, "CommandIndex", QIVKESTOEX_KCF_TABLE_COMMAND},
    {QIVKESTOEX_KCF_TABLE_CATEGORY, "ParameterPallet", QIVKESTOEX_KCF_TABLE_COMMAND},
    {QIVKESTOEX_KCF_TABLE_KAVUN, "Src", QIVKESTOEX_KCF_TABLE_CATEGORY},
    {QIVKESTOEX_KCF_TABLE_KAVUN, "Dest", QIVKESTOEX_KCF_TABLE_CATEGORY},
    {QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN, "AutoModulationIndex", QIVKESTOEX_KCF_TABLE_AUTO_MODULATION},
    {QIVKESTOEX_KCF_TABLE_TAVEN, "AutoModulationIndex", QIVKESTOEX_KCF_TABLE_AUTO_MODULATION},
    {QIVKESTOEX_KCF_TABLE_BUS, "BusNameIndex", QIVKESTOEX_KCF_TABLE_BUS_NAME},
    {QIVKESTOEX_KCF_TABLE_BUS_LINK, "BusNameIndex", QIVKESTOEX_KCF_TABLE_BUS_NAME},
    {QIVKESTOEX_KCF_TABLE_BUS_FOR_GRAPH_TYPE, "Id", QIVKESTOEX_KCF_TABLE_BUS_NAME},
};

const QivKestoExRangeRule kRangeRules[] = {
    {QIVKESTOEX_KCF_TABLE_DSP_SETTING, "StartIndex", "NumBuses", QIVKESTOEX_KCF_TABLE_BUS},
    {QIVKESTOEX_KCF_TABLE_DSP_SETTING, "StartExtendBusIndex", "NumExtendBuses", QIVKESTOEX_KCF_TABLE_BUS},
    {QIVKESTOEX_KCF_TABLE_DSP_SETTING, "SnapshotStartIndex", "NumSnapshots",
     QIVKESTOEX_KCF_TABLE_DSP_SETTING_SNAPSHOT},
    {QIVKESTOEX_KCF_TABLE_DSP_SETTING, "MixerTavenStartIndex", "NumMixerTavens", QIVKESTOEX_KCF_TABLE_MIXER_TAVEN},
    {QIVKESTOEX_KCF_TABLE_DSP_SETTING_SNAPSHOT, "StartIndex", "NumBuses", QIVKESTOEX_KCF_TABLE_BUS},
    {QIVKESTOEX_KCF_TABLE_DSP_SETTING_SNAPSHOT, "StartExtendBusIndex", "NumExtendBuses", QIVKESTOEX_KCF_TABLE_BUS},
    {QIVKESTOEX_KCF_TABLE_BUS, "StartFxIndex", "NumFxs", QIVKESTOEX_KCF_TABLE_DSP_FX},
    {QIVKESTOEX_KCF_TABLE_BUS, "StartBusLinkIndex", "NumBusLinks", QIVKESTOEX_KCF_TABLE_BUS_LINK},
    {QIVKESTOEX_KCF_TABLE_SELECTOR, "LabelStartIndex", "NumLabels", QIVKESTOEX_KCF_TABLE_STRING_VALUE},
};

const QivKestoExListRule kListRules[] = {
    {QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN, "GraphIndexes", QIVKESTOEX_KCF_TABLE_GRAPH},
    {QIVKESTOEX_KCF_TABLE_TAVEN, "GraphIndexes", QIVKESTOEX_KCF_TABLE_GRAPH},
    {QIVKESTOEX_KCF_TABLE_MIXER_TAVEN, "GraphIndexes", QIVKESTOEX_KCF_TABLE_MIXER_TAVEN_GRAPH},
};

std::int64_t AlignUp(std::int64_t value)
{
    return (value + 7) / 8 * 8;
}

class Checker {
public:
    explicit Checker(const QivKestoExKcfReader* reader)
        : reader_(reader), rows_(reader->tables, kTableColumns, QIVKESTOEX_KCF_TABLE_COUNT, text_, sizeof text_)
    {
    }

    // Null when every check holds, else what is wrong.
    const char* Check()
    {
        if (const char* fault = CheckColumns())
            return fault;
        for (std::int32_t t = 0; t < QIVKESTOEX_KCF_TABLE_COUNT; ++t)
            if (const char* fault = CheckCells(t))
                return fault;
        if (const char* fault = rows_.Each(kIndexRules, reader_->formatVersion))
            return fault;
        if (const char* fault = rows_.Each(kRangeRules))
            return fault;
        if (const char* fault = rows_.Each(kListRules, "names a graph its table does not have"))
            return fault;
        if (const char* fault = CheckCategoryTavens())
            return fault;
        if (const char* fault = CheckSelectorLabels())
            return fault;
        if (const char* fault = CheckRegistrationCounts())
            return fault;
        for (std::int32_t t : {QIVKESTOEX_KCF_TABLE_GRAPH, QIVKESTOEX_KCF_TABLE_MIXER_TAVEN_GRAPH})
            if (const char* fault = CheckGraphs(t))
                return fault;
        return CheckEffects();
    }

private:
    QivUtfHn Table(std::int32_t table) const { return qivKestoExKcf_ReaderTable(reader_, table); }
    std::int32_t Rows(std::int32_t table) const { return rows_.Rows(table); }

    const char* Fault(std::int32_t table, std::int32_t row, const char* column, const char* what)
    {
        return rows_.Fault(table, row, column, what);
    }

    // A column the file's version always has is missing, or one has another
    // type than the column list's: the reader would take its cells as 0 or
    // as other values (a bus without its sends or an effect without its
    // values loses the reverb's tail unnoticed).
    const char* CheckColumns()
    {
        const std::uint32_t version = reader_->formatVersion;
        if (const char* fault = qivKestoEx_CheckColumns(qivKestoExKcf_HeaderColumns(), reader_->header, version,
                                                        "Header", text_, sizeof text_))
            return fault;
        for (std::int32_t t = 0; t < QIVKESTOEX_KCF_TABLE_COUNT; ++t)
            if (const char* fault = qivKestoEx_CheckColumns(qivKestoExKcf_TableColumns(t), Table(t), version,
                                                            kTableColumns[t], text_, sizeof text_))
                return fault;
        return qivKestoEx_CheckCellsInReach(reader_->header, "Header", text_, sizeof text_);
    }

    // Every string and data cell lies inside the table.
    const char* CheckCells(std::int32_t t)
    {
        QivUtfHn table = Table(t);
        return table != nullptr ? qivKestoEx_CheckCellsInReach(table, kTableColumns[t], text_, sizeof text_) : nullptr;
    }

    // A category's TAVENs are global ones (bit 0x8000) or its own.
    const char* CheckCategoryTavens()
    {
        QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_CATEGORY);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        const auto globals = static_cast<std::uint32_t>(Rows(QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN));
        const auto own = static_cast<std::uint32_t>(Rows(QIVKESTOEX_KCF_TABLE_TAVEN));
        for (std::int32_t r = 0; r < rows; ++r) {
            std::uint32_t size = 0;
            const std::uint8_t* list = qivUtf_GetData(table, r, qivUtf_FindColumn(table, "Tavens"), &size);
            if (size % 2 != 0)
                return Fault(QIVKESTOEX_KCF_TABLE_CATEGORY, r, "Tavens", "has an odd length");
            for (std::uint32_t i = 0; list != nullptr && i < size; i += 2) {
                const std::uint32_t id = Be16(list + i);
                const bool global = (id & 0x8000) != 0;
                if (id != kNone16 && (global ? (id & 0x7FFF) >= globals : id >= own))
                    return Fault(QIVKESTOEX_KCF_TABLE_CATEGORY, r, "Tavens", "names a TAVEN the KCF does not have");
            }
        }
        return nullptr;
    }

    const char* CheckSelectorLabels()
    {
        QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_SELECTOR);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        for (std::int32_t r = 0; r < rows; ++r) {
            const Row row{table, r};
            const std::int64_t current = row.Int("GlobalLabelIndex", kNone16);
            if (current != kNone16 && (current < 0 || current >= row.Int("NumLabels", 0)))
                return Fault(QIVKESTOEX_KCF_TABLE_SELECTOR, r, "GlobalLabelIndex", "is not one of its labels");
        }
        return nullptr;
    }

    // The counts by which registering the configuration raises the
    // library's limits: one out of range would size pools beyond what their
    // indexes reach, or work areas beyond what 32 bits count.
    const char* CheckRegistrationCounts()
    {
        QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_REGISTRATION_OPTION);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        for (std::int32_t r = 0; r < rows; ++r) {
            for (const char* column : {"MaxVirtualVoices", "MaxParameterBlocks", "MaxSequences", "MaxTracks",
                                       "MaxTrackItems", "MaxFaders"}) {
                std::int64_t count = 0;
                qivUtf_GetInteger(table, r, qivUtf_FindColumn(table, column), &count);
                if (count < 0 || count > QIVKESTOEX_KCF_MAX_REGISTRATION_COUNT) {
                    char what[96];
                    qivStr_Format(what, sizeof what, "is %lld, not 0 to %d", static_cast<long long>(count),
                                  QIVKESTOEX_KCF_MAX_REGISTRATION_COUNT);
                    return Fault(QIVKESTOEX_KCF_TABLE_REGISTRATION_OPTION, r, column, what);
                }
            }
        }
        return nullptr;
    }

    // Points: 4-byte controls, destinations of 4 or 2 bytes each, two curve
    // bytes each.
    const char* CheckGraphs(std::int32_t t)
    {
        QivUtfHn table = Table(t);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        for (std::int32_t r = 0; r < rows; ++r) {
            std::uint32_t controls = 0;
            std::uint32_t destinations = 0;
            std::uint32_t curve = 0;
            qivUtf_GetData(table, r, qivUtf_FindColumn(table, "Controls"), &controls);
            qivUtf_GetData(table, r, qivUtf_FindColumn(table, "Destinations"), &destinations);
            qivUtf_GetData(table, r, qivUtf_FindColumn(table, "Curve"), &curve);
            const std::uint32_t points = controls / 4;
            if (controls % 4 != 0 || (destinations != 4 * points && destinations != 2 * points) ||
                (curve != 0 && curve != 2 * points))
                return Fault(t, r, "Controls", "do not match the graph's other points");
        }
        return nullptr;
    }

    const char* CheckEffects()
    {
        QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_DSP_FX);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        for (std::int32_t r = 0; r < rows; ++r) {
            for (const char* column : {"Parameters", "ConfigParameters"}) {
                std::uint32_t size = 0;
                qivUtf_GetData(table, r, qivUtf_FindColumn(table, column), &size);
                if (size % 4 != 0)
                    return Fault(QIVKESTOEX_KCF_TABLE_DSP_FX, r, column, "is not made of 4-byte values");
            }
        }
        return nullptr;
    }

    const QivKestoExKcfReader* reader_;
    char text_[256] = {};
    QivKestoExRowCheck rows_;
};

void Report(const QivKestoExKcfReader* reader, const void* data, std::int64_t size, const char* what)
{
    const char* name = "(unnamed)";
    // A header that does not open still names the configuration when its
    // row can be laid out as the column list has it.
    const char* text = reader->header != nullptr
                           ? qivUtf_GetString(reader->header, 0, qivUtf_FindColumn(reader->header, "Name"))
                           : qivKestoEx_ReadUnopenedText(qivKestoExKcf_HeaderColumns(), data, size, "Name");
    if (text != nullptr && text[0] != '\0')
        name = text;
    qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E2015042303:The KCF(%s) cannot be read: %s.",
                   reinterpret_cast<std::intptr_t>(name), reinterpret_cast<std::intptr_t>(what));
}

QivUtfHn OpenTable(void* bytes, std::int64_t size, bool writable, unsigned char* work, std::int32_t workSize)
{
    return writable ? qivUtf_OpenWritable(bytes, size, work, workSize) : qivUtf_Open(bytes, size, work, workSize);
}

} // namespace

std::int32_t qivKestoExKcf_Open(QivKestoExKcfReader* reader, void* data, std::int64_t size, bool writable)
{
    if (reader == nullptr || data == nullptr || size <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015042302", -2);
        return 0;
    }
    qivMem_Clear(reader, sizeof *reader);
    auto fail = [reader, data, size](const char* what) {
        Report(reader, data, size, what);
        qivMem_Clear(reader, sizeof *reader);
        return 0;
    };
    std::int64_t used = 0;
    const std::int32_t headerWork = qivUtf_CalculateWorkSize(data, size);
    if (headerWork < 0 || headerWork > QIVKESTOEX_KCF_READER_WORK_SIZE)
        return fail("the data are no configuration table");
    reader->header = OpenTable(data, size, writable, reader->work, headerWork);
    used = AlignUp(headerWork);
    char unopened[160];
    if (reader->header == nullptr &&
        qivKestoEx_CheckUnopenedColumns(qivKestoExKcf_HeaderColumns(), data, size, nullptr, "Header", unopened,
                                        sizeof unopened) != nullptr)
        return fail(unopened);
    if (reader->header == nullptr || qivUtf_IsComplete(reader->header) == 0 ||
        qivUtf_GetNumRows(reader->header) < 1)
        return fail("its header table is damaged");
    char fault[160];
    if (qivKestoEx_CheckVersion(reader->header, QIVKESTOEX_KCF_VERSION_NEWEST, &reader->formatVersion, fault,
                                sizeof fault) != nullptr)
        return fail(fault);
    if (reader->formatVersion < QIVKESTOEX_KCF_VERSION_OLDEST) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010031601:KCF file is made by older format.");
        qivMem_Clear(reader, sizeof *reader);
        return 0;
    }
    auto* bytes = static_cast<std::uint8_t*>(data);
    for (std::int32_t t = 0; t < QIVKESTOEX_KCF_TABLE_COUNT; ++t) {
        std::uint32_t length = 0;
        const std::uint8_t* cell =
            qivUtf_GetData(reader->header, 0, qivUtf_FindColumn(reader->header, kTableColumns[t]), &length);
        if (cell == nullptr || length == 0)
            continue;
        char what[192];
        qivStr_Format(what, sizeof what, "its table \"%s\" is damaged", kTableColumns[t]);
        const std::int32_t work = qivUtf_CalculateWorkSize(cell, length);
        if (work < 0 || used + AlignUp(work) > QIVKESTOEX_KCF_READER_WORK_SIZE)
            return fail(what);
        QivUtfHn table = OpenTable(bytes + (cell - bytes), length, writable, reader->work + used, work);
        used += AlignUp(work);
        // A column retyped to another width is named with both types.
        if (table == nullptr &&
            qivKestoEx_CheckUnopenedColumns(qivKestoExKcf_TableColumns(t), cell, length, &reader->formatVersion,
                                            kTableColumns[t], what, sizeof what) != nullptr)
            return fail(what);
        // Every reference into a table is a 16-bit row, so no table can use
        // more rows; refusing them also bounds the checks' time.
        if (table == nullptr || qivUtf_IsComplete(table) == 0 || qivUtf_GetNumRows(table) > kNone16)
            return fail(what);
        reader->tables[t] = table;
    }
    reader->data = bytes;
    reader->size = size;
    reader->writable = writable ? 1 : 0;
    Checker checker(reader);
    if (const char* fault = checker.Check())
        return fail(fault);
    return 1;
}

QivUtfHn qivKestoExKcf_ReaderTable(const QivKestoExKcfReader* reader, std::int32_t table)
{
    if (reader == nullptr || reader->header == nullptr || table < 0 || table >= QIVKESTOEX_KCF_TABLE_COUNT)
        return nullptr;
    return reader->tables[table];
}

bool qivKestoExKcf_ReaderRow(const QivKestoExKcfReader* reader, std::int32_t table, std::int32_t index,
                             QivKestoExKcfRow& row)
{
    return QivKestoExUtfRow::At(qivKestoExKcf_ReaderTable(reader, table), index, row);
}

namespace {

std::mutex scratchLock_;
QivKestoExKcfReader scratch_;

} // namespace

QivKestoExKcfReader* qivKestoExKcf_TakeScratchReader()
{
    scratchLock_.lock();
    qivMem_Clear(&scratch_, sizeof scratch_);
    return &scratch_;
}

void qivKestoExKcf_ReturnScratchReader()
{
    qivMem_Clear(&scratch_, sizeof scratch_);
    scratchLock_.unlock();
}

const char* qivKestoExKcf_TableCell(std::int32_t table)
{
    return table >= 0 && table < QIVKESTOEX_KCF_TABLE_COUNT ? kTableColumns[table] : nullptr;
}
