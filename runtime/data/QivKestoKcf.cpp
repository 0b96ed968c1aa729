#include "runtime/data/QivKestoKcf.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/data/QivKestoExKcfCheck.h"
#include "runtime/dsp/QivKfxIrReverbInternal.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <cstring>

namespace {

using QivKestoCodecBytes::Be16;
using Row = QivKestoExKcfRow;

constexpr std::uint16_t kNone16 = 0xFFFF;

const QivKestoExKcfReader* Reader()
{
    return qivKestoExKcf_GetRegistered();
}

QivUtfHn Table(std::int32_t table)
{
    return qivKestoExKcf_ReaderTable(Reader(), table);
}

bool RowOf(std::int32_t table, std::int32_t index, Row& row)
{
    return qivKestoExKcf_ReaderRow(Reader(), table, index, row);
}

bool RegisteredOrWarn()
{
    if (Reader() != nullptr)
        return true;
    qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023051001:KCF file is not registered.");
    return false;
}

// The rows of the bus table from `start`, `count` of them.
std::int32_t ListBuses(std::int64_t start, std::int64_t count, std::uint16_t* into, std::int32_t room)
{
    std::int32_t n = 0;
    for (std::int64_t i = 0; i < count && n < room; ++i)
        into[n++] = static_cast<std::uint16_t>(start + i);
    return n;
}

// Fills a snapshot's bus list from a row with bus and extend-bus runs.
std::int32_t ListRowBuses(const Row& row, std::uint16_t* into)
{
    std::int32_t n = ListBuses(row.Int("StartIndex", 0), row.Int("NumBuses", 0), into, QIVKESTOKCF_MAX_SETTING_BUSES);
    n += ListBuses(row.Int("StartExtendBusIndex", 0), row.Int("NumExtendBuses", 0), into + n,
                   QIVKESTOKCF_MAX_SETTING_BUSES - n);
    return n;
}

} // namespace

const void* qivKestoKcf_GetData()
{
    return Reader() != nullptr ? Reader()->data : nullptr;
}

std::uint32_t qivKestoKcf_GetFormatVersion()
{
    return qivKestoExKcf_GetFormatVersion();
}

std::int32_t qivKestoKcf_FindDspBusSetting(const char* name, QivKestoKcfDspBusSetting* setting)
{
    if (name == nullptr || setting == nullptr)
        return 0;
    QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_DSP_SETTING);
    const std::int32_t column = qivUtf_FindColumn(table, "Name");
    const std::int32_t rows = qivUtf_GetNumRows(table);
    for (std::int32_t r = 0; r < rows; ++r) {
        const char* text = qivUtf_GetString(table, r, column);
        if (text == nullptr || std::strcmp(text, name) != 0)
            continue;
        const Row row{table, r};
        *setting = QivKestoKcfDspBusSetting{};
        setting->settingIndex = r;
        setting->numBuses = ListRowBuses(row, setting->busIndexes);
        setting->hasSnapshots = row.Int("NumSnapshots", 0) > 0 ? 1 : 0;
        setting->snapshotAreaSize = static_cast<std::int32_t>(row.Int("SnapshotWorkSize", 0));
        setting->firstTavenEntry = static_cast<std::int32_t>(row.Int("MixerTavenStartIndex", 0));
        setting->numTavenEntries = static_cast<std::int32_t>(row.Int("NumMixerTavens", 0));
        QivUtfHn names = Table(QIVKESTOEX_KCF_TABLE_BUS_NAME);
        setting->numBusNames = names != nullptr ? qivUtf_GetNumRows(names) : 0;
        return 1;
    }
    return 0;
}

std::int32_t qivKestoKcf_FindSnapshot(const QivKestoKcfDspBusSetting* setting, const char* name,
                                      QivKestoKcfSnapshot* snapshot)
{
    Row settingRow{};
    if (setting == nullptr || name == nullptr || snapshot == nullptr ||
        !RowOf(QIVKESTOEX_KCF_TABLE_DSP_SETTING, setting->settingIndex, settingRow)) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2012101213:The target information of the KCF does not match.");
        return 0;
    }
    *snapshot = QivKestoKcfSnapshot{};
    if (name[0] == '\0') {
        snapshot->snapshotIndex = -1;
        snapshot->numBuses = ListRowBuses(settingRow, snapshot->busIndexes);
        return 1;
    }
    const std::int64_t first = settingRow.Int("SnapshotStartIndex", 0);
    const std::int64_t count = settingRow.Int("NumSnapshots", 0);
    for (std::int64_t i = 0; i < count; ++i) {
        Row row{};
        if (RowOf(QIVKESTOEX_KCF_TABLE_DSP_SETTING_SNAPSHOT, static_cast<std::int32_t>(first + i), row) &&
            std::strcmp(row.Text("Name"), name) == 0) {
            snapshot->snapshotIndex = static_cast<std::int32_t>(first + i);
            snapshot->numBuses = ListRowBuses(row, snapshot->busIndexes);
            return 1;
        }
    }
    qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012102612:The dsp setting (%s) has no snapshot.",
                   reinterpret_cast<std::intptr_t>(settingRow.Text("Name")));
    return 0;
}

void* qivKestoKcf_GetSharedSnapshotArea(std::int32_t* size)
{
    if (size != nullptr)
        *size = 0;
    if (!RegisteredOrWarn() || Reader()->writable == 0)
        return nullptr;
    std::uint32_t length = 0;
    const std::uint8_t* area =
        qivUtf_GetData(Reader()->header, 0, qivUtf_FindColumn(Reader()->header, "SnapshotBackupWork"), &length);
    if (area == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = static_cast<std::int32_t>(length);
    // The area lies inside the registered bytes, which registration took as
    // writable.
    return const_cast<std::uint8_t*>(area);
}

std::int32_t qivKestoKcf_GetBus(std::int32_t busIndex, QivKestoKcfBus* bus)
{
    Row row{};
    if (bus == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_BUS, busIndex, row))
        return 0;
    *bus = QivKestoKcfBus{};
    bus->index = busIndex;
    bus->nameIndex = row.U16("BusNameIndex");
    bus->busNumber = row.U16("BusNo", 0);
    bus->volume = row.Float("Volume", 1.0f);
    bus->pan[0] = row.Float("Pan3dVolume");
    bus->pan[1] = row.Float("Pan3dAngle");
    bus->pan[2] = row.Float("Pan3dDistance");
    bus->firstSend = row.U16("StartBusLinkIndex", 0);
    bus->numSends = row.U8("NumBusLinks");
    bus->firstEffect = row.U16("StartFxIndex", 0);
    bus->numEffects = row.U8("NumFxs");
    bus->backupOffset = row.U16("BackupWorkOffset", 0);
    return 1;
}

std::int32_t qivKestoKcf_GetSend(std::int32_t sendIndex, QivKestoKcfSend* send)
{
    Row row{};
    if (send == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_BUS_LINK, sendIndex, row))
        return 0;
    send->type = row.U8("Type");
    send->destinationBus = row.U16("SendBusNo");
    send->level = row.Float("SendLevel");
    return 1;
}

const char* qivKestoKcf_GetEffectName(std::int32_t effectIndex)
{
    Row row{};
    if (!RowOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, row) || !row.Has("DspName"))
        return nullptr;
    return row.Text("DspName");
}

std::int32_t qivKestoKcf_GetEffectPluginType(std::int32_t effectIndex, std::int32_t* type)
{
    Row row{};
    if (type == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, row))
        return 0;
    *type = qivKestoKcf_GetFormatVersion() < QIVKESTOEX_KCF_VERSION_1_19 ? 1 : row.U8("PluginType", 1);
    return 1;
}

std::int32_t qivKestoKcf_GetEffectInterpolation(std::int32_t effectIndex, std::int32_t* interpolated)
{
    Row row{};
    if (interpolated == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, row))
        return 0;
    // Snapshots move every effect parameter gradually unless the effect says
    // otherwise; the configurations the build writes never do.
    *interpolated = row.U8("Interpolation", 1) != 0 ? 1 : 0;
    return 1;
}

std::int32_t qivKestoKcf_ReadEffectParameters(std::int32_t effectIndex, void* configuration,
                                              std::int32_t configurationSize, void* parameters,
                                              std::int32_t parametersSize, std::int32_t start,
                                              std::int32_t* configurationBytes, std::int32_t* totalBytes,
                                              std::int32_t* bypass)
{
    Row row{};
    if (!RowOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, row) || start < 0 || parametersSize < 0 ||
        configurationSize < 0)
        return -1;
    const QivKestoExKcbBytes config = row.Data<QivKestoExKcbBytes>("ConfigParameters");
    const QivKestoExKcbBytes values = row.Data<QivKestoExKcbBytes>("Parameters");
    if (configurationBytes != nullptr)
        *configurationBytes = static_cast<std::int32_t>(config.size);
    if (totalBytes != nullptr)
        *totalBytes = static_cast<std::int32_t>(values.size);
    if (bypass != nullptr)
        *bypass = row.U8("Bypass");
    if (config.size > 0 && configuration != nullptr) {
        if (static_cast<std::uint32_t>(configurationSize) < config.size)
            return -1;
        std::memcpy(configuration, config.data, config.size);
    }
    if (static_cast<std::uint32_t>(start) >= values.size || parameters == nullptr)
        return 0;
    const std::uint32_t left = values.size - static_cast<std::uint32_t>(start);
    const std::uint32_t count = left < static_cast<std::uint32_t>(parametersSize) ? left : parametersSize;
    std::memcpy(parameters, values.data + start, count);
    return static_cast<std::int32_t>(count);
}

namespace {

float BeFloat(const std::uint8_t* p)
{
    const std::uint32_t bits = QivKestoCodecBytes::Be32(p);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int32_t DecodeValues(const QivKestoExKcbBytes& bytes, float* values, std::int32_t room)
{
    const std::int32_t count = std::min<std::int32_t>(static_cast<std::int32_t>(bytes.size / 4), room);
    for (std::int32_t i = 0; i < count; ++i)
        values[i] = BeFloat(bytes.data + 4 * i);
    return count;
}

constexpr std::int32_t kSnapshotHeader = 32;

// The area's bytes of an entry, or null when they lie outside it.
std::uint8_t* SnapshotAt(const QivKestoKcfSnapshotArea& area, std::int64_t offset, std::int64_t bytes)
{
    const std::int64_t at = kSnapshotHeader + offset;
    if (area.bytes == nullptr || offset < 0 || at + bytes > area.size)
        return nullptr;
    return area.bytes + at;
}

bool OffsetOf(std::int32_t table, std::int32_t index, std::int64_t& offset)
{
    Row row{};
    if (!RowOf(table, index, row))
        return false;
    offset = row.U16("BackupWorkOffset", 0);
    return true;
}

} // namespace

std::int32_t qivKestoKcf_ReadEffectValues(std::int32_t effectIndex, float* values, std::int32_t room,
                                          std::int32_t* bypass)
{
    Row row{};
    if (values == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, row))
        return -1;
    if (bypass != nullptr)
        *bypass = row.U8("Bypass");
    return DecodeValues(row.Data<QivKestoExKcbBytes>("Parameters"), values, room);
}

std::int32_t qivKestoKcf_ReadEffectConfigValues(std::int32_t effectIndex, float* values, std::int32_t room)
{
    Row row{};
    if (values == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, row))
        return -1;
    return DecodeValues(row.Data<QivKestoExKcbBytes>("ConfigParameters"), values, room);
}

bool qivKestoKcf_SnapshotReadBus(const QivKestoKcfSnapshotArea& area, const QivKestoKcfBus& bus,
                                 QivKestoKcfBusValues* values)
{
    const std::uint8_t* at = SnapshotAt(area, bus.backupOffset, sizeof *values);
    if (at == nullptr || values == nullptr)
        return false;
    std::memcpy(values, at, sizeof *values);
    return true;
}

bool qivKestoKcf_SnapshotWriteBus(const QivKestoKcfSnapshotArea& area, const QivKestoKcfBus& bus,
                                  const QivKestoKcfBusValues& values)
{
    std::uint8_t* at = SnapshotAt(area, bus.backupOffset, sizeof values);
    if (at == nullptr)
        return false;
    std::memcpy(at, &values, sizeof values);
    return true;
}

bool qivKestoKcf_SnapshotReadSend(const QivKestoKcfSnapshotArea& area, std::int32_t sendIndex, float* level)
{
    std::int64_t offset = 0;
    const std::uint8_t* at = OffsetOf(QIVKESTOEX_KCF_TABLE_BUS_LINK, sendIndex, offset)
                                 ? SnapshotAt(area, offset, sizeof(float))
                                 : nullptr;
    if (at == nullptr || level == nullptr)
        return false;
    std::memcpy(level, at, sizeof *level);
    return true;
}

bool qivKestoKcf_SnapshotWriteSend(const QivKestoKcfSnapshotArea& area, std::int32_t sendIndex, float level)
{
    std::int64_t offset = 0;
    std::uint8_t* at = OffsetOf(QIVKESTOEX_KCF_TABLE_BUS_LINK, sendIndex, offset)
                           ? SnapshotAt(area, offset, sizeof(float))
                           : nullptr;
    if (at == nullptr)
        return false;
    std::memcpy(at, &level, sizeof level);
    return true;
}

bool qivKestoKcf_SnapshotReadEffect(const QivKestoKcfSnapshotArea& area, std::int32_t effectIndex, float* values,
                                    std::int32_t count)
{
    std::int64_t offset = 0;
    const std::uint8_t* at = count >= 0 && OffsetOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, offset)
                                 ? SnapshotAt(area, offset, 4 * std::int64_t(count))
                                 : nullptr;
    if (at == nullptr || values == nullptr)
        return false;
    std::memcpy(values, at, 4 * std::size_t(count));
    return true;
}

bool qivKestoKcf_SnapshotWriteEffect(const QivKestoKcfSnapshotArea& area, std::int32_t effectIndex,
                                     const float* values, std::int32_t count)
{
    std::int64_t offset = 0;
    std::uint8_t* at = count >= 0 && OffsetOf(QIVKESTOEX_KCF_TABLE_DSP_FX, effectIndex, offset)
                           ? SnapshotAt(area, offset, 4 * std::int64_t(count))
                           : nullptr;
    if (at == nullptr || values == nullptr)
        return false;
    std::memcpy(at, values, 4 * std::size_t(count));
    return true;
}

const char* qivKestoKcf_GetBusName(std::uint16_t nameIndex)
{
    QivUtfHn names = Table(QIVKESTOEX_KCF_TABLE_BUS_NAME);
    if (names == nullptr || nameIndex >= qivUtf_GetNumRows(names))
        return nullptr;
    return qivUtf_GetString(names, nameIndex, qivUtf_FindColumn(names, "StringValue"));
}

std::uint16_t qivKestoKcf_GetBusNameIndex(const char* name)
{
    const std::int32_t index = qivKestoExKcf_GetBusIndexByName(name);
    return index < 0 || index > 0xFFFE ? kNone16 : static_cast<std::uint16_t>(index);
}

std::int32_t qivKestoKcf_GetBusNameMapSize()
{
    QivUtfHn names = Table(QIVKESTOEX_KCF_TABLE_BUS_NAME);
    return names != nullptr ? 2 * qivUtf_GetNumRows(names) : 0;
}

void qivKestoKcf_SetBusNameMapEntry(std::uint16_t* map, const char* name, std::uint16_t busNumber)
{
    QivUtfHn names = Table(QIVKESTOEX_KCF_TABLE_BUS_NAME);
    if (map == nullptr || names == nullptr)
        return;
    const std::uint16_t index = qivKestoKcf_GetBusNameIndex(name);
    if (index < qivUtf_GetNumRows(names))
        map[index] = busNumber;
}

std::int32_t qivKestoKcf_GetTavenControlId(std::int32_t entry)
{
    Row row{};
    return RowOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN, entry, row) ? row.U16("ControlId") : -1;
}

std::int32_t qivKestoKcf_GetTavenControlType(std::int32_t entry)
{
    Row row{};
    // Older KCFs address every mixer TAVEN control by id.
    return RowOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN, entry, row) ? row.U8("ControlType", 1) : -1;
}

std::int32_t qivKestoKcf_GetTavenControlDefault(std::int32_t entry, std::int32_t* controlId, float* value)
{
    Row row{};
    if (!RowOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN, entry, row))
        return 0;
    if (controlId != nullptr)
        *controlId = row.U16("ControlId");
    if (value != nullptr)
        *value = row.Float("DefaultControl");
    return 1;
}

std::int32_t qivKestoKcf_GetGraphCount(std::int32_t entry)
{
    Row row{};
    if (!RegisteredOrWarn() || !RowOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN, entry, row))
        return 0;
    return static_cast<std::int32_t>(row.Data<QivKestoExKcbBytes>("GraphIndexes").size / 2);
}

std::int32_t qivKestoKcf_GetGraph(std::int32_t entry, std::int32_t graphNumber)
{
    Row row{};
    if (!RegisteredOrWarn() || !RowOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN, entry, row))
        return 0;
    const QivKestoExKcbBytes graphs = row.Data<QivKestoExKcbBytes>("GraphIndexes");
    if (graphNumber < 0 || static_cast<std::uint32_t>(graphNumber) >= graphs.size / 2) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2021012002:Specified Graph Index is not found.");
        return 0;
    }
    return static_cast<std::int32_t>(Be16(graphs.data + 2 * graphNumber));
}

std::int32_t qivKestoKcf_GetGraphTarget(std::int32_t graphIndex, QivKestoKcfGraphTarget* target)
{
    Row row{};
    if (target == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN_GRAPH, graphIndex, row))
        return 0;
    target->type = row.U16("Type", 0);
    target->bus = row.U16("BusNo");
    target->destination = row.U16("BusSendNo");
    return 1;
}

std::int32_t qivKestoKcf_EvaluateGraph(std::int32_t graphIndex, float control, float* value)
{
    Row row{};
    if (value == nullptr || !RowOf(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN_GRAPH, graphIndex, row))
        return 0;
    // The row's two work cells hold the last input and its output; the build
    // seeds the input with a value no control takes.
    QivUtfHn table = row.table;
    const std::int32_t inColumn = qivUtf_FindColumn(table, "ControlWorkArea");
    const std::int32_t outColumn = qivUtf_FindColumn(table, "DestinationWorkArea");
    const bool cached = qivUtf_GetColumnType(table, inColumn) == QIVUTF_TYPE_FLOAT &&
                        qivUtf_GetColumnType(table, outColumn) == QIVUTF_TYPE_FLOAT;
    if (cached && row.Float("ControlWorkArea", -1.0f) == control) {
        *value = row.Float("DestinationWorkArea");
        return 1;
    }
    QivKestoExKcbGraphRow graph{};
    graph.type = row.U16("Type", 0);
    graph.controls = row.Data<QivKestoExKcbBytes>("Controls");
    graph.destinations = row.Data<QivKestoExKcbBytes>("Destinations");
    graph.curve = row.Data<QivKestoExKcbBytes>("Curve");
    if (qivKestoExKcb_EvaluateCurve(&graph, control, value) == 0)
        return 0;
    std::uint8_t* in = cached ? qivUtf_GetWritableCell(table, graphIndex, inColumn) : nullptr;
    std::uint8_t* out = cached ? qivUtf_GetWritableCell(table, graphIndex, outColumn) : nullptr;
    if (in != nullptr && out != nullptr) {
        auto store = [](std::uint8_t* cell, float number) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            for (int i = 0; i < 4; ++i)
                cell[i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
        };
        store(out, *value);
        store(in, control);
    }
    return 1;
}

std::int32_t qivKestoKcf_GetPluginMode()
{
    if (Reader() == nullptr)
        return 0;
    // Only configurations made for a plug-in host carry the mode.
    return Row{Reader()->header, 0}.U8("PluginMode", 0);
}

std::int32_t qivKestoKcf_FindBinauralizerType(const void* data, std::int64_t size, std::int32_t* type)
{
    QivKestoExKcfReader* reader = qivKestoExKcf_TakeScratchReader();
    const std::int32_t found =
        qivKestoExKcf_OpenReader(reader, data, size) != 0 ? qivKestoExKcf_GetBinauralizerType(reader, type) : 0;
    qivKestoExKcf_ReturnScratchReader();
    return found;
}

std::int32_t qivKestoKcf_GetBinauralizerType()
{
    std::int32_t type = 1;
    return qivKestoExKcf_GetBinauralizerType(Reader(), &type) != 0 ? type : 1;
}

void qivKestoKcf_RegisterIrList(QivKfxIrEntry* entries, std::int32_t room)
{
    constexpr std::uint32_t kFirstWithImpulses = 0x01240000;
    std::uint32_t count = 0;
    if (entries != nullptr && Reader() != nullptr && qivKestoKcf_GetFormatVersion() >= kFirstWithImpulses) {
        QivUtfHn table = Table(QIVKESTOEX_KCF_TABLE_IMPULSES);
        const std::int32_t rows = table != nullptr ? std::min(qivUtf_GetNumRows(table), room) : 0;
        for (std::int32_t r = 0; r < rows; ++r) {
            const Row row{table, r};
            const auto freq = row.Data<QivKestoExKcbBytes>("FreqData");
            // The spectra are read where they lie, bounded by their cell.
            entries[count++] = {row.U32("Channels", 0), row.U32("NumBlocks", 0),
                                reinterpret_cast<const float*>(freq.data), freq.data != nullptr ? freq.size : 0};
        }
    }
    qivKfxIrReverb_SetIrList(count > 0 ? entries : nullptr, count);
}
