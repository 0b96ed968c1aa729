// Cue-sheet binaries of any bytes: loaded, then every reader run over every
// row of its table and one past it, the finds by each cue's id and name, and
// a current index written back. Its seeds are the fixtures' cue sheets and
// each of them damaged as the readers' tests damage them: a nested table's
// magic or cell, and each index and count past its table.
#include "fuzz/FuzzSupport.h"
#include "runtime/data/QivKestoExKcb.h"
#include "tests/runtime/DamagedTables.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void WriteSeeds(const std::string& folder)
{
    const std::string fixtures = QivFuzz::SourceFolder() + "/tests/fixtures/kcb/";
    for (const std::string& file : QivFuzz::ListFiles(fixtures)) {
        const std::string read = QivFuzz::ReadBytes(fixtures + file);
        const std::vector<std::uint8_t> kcb(read.begin(), read.end());
        QivFuzz::WriteSeed(folder, read);
        for (const auto& damage : {QivTest::DamagedNestedTables, QivTest::IndexesPastTheirTables})
            for (const QivTest::DamagedCopy& copy : damage(kcb))
                QivFuzz::WriteSeed(folder, std::string(copy.bytes.begin(), copy.bytes.end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    if (const std::string folder = QivFuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    qivKestoExKcb_InitializeRegistry();
    return 0;
}

namespace {

constexpr std::int32_t kMaxRows = 2048; // more rows add time, not paths

std::int32_t RowsOf(QivKestoExKcbHn kcb, std::int32_t table)
{
    QivUtfHn handle = nullptr;
    const std::int32_t rows = qivKestoExKcb_HasTable(kcb, table, &handle) ? qivUtf_GetNumRows(handle) : 0;
    return rows < kMaxRows ? rows + 1 : kMaxRows;
}

// Reads the first and last byte, so a cell reaching past the data is a finding.
volatile std::uint8_t sink;

void Touch(const QivKestoExKcbBytes& bytes)
{
    if (bytes.data != nullptr && bytes.size > 0)
        sink = static_cast<std::uint8_t>(bytes.data[0] ^ bytes.data[bytes.size - 1]);
}

void Touch(const char* text)
{
    if (text != nullptr)
        sink = static_cast<std::uint8_t>(std::strlen(text));
}

void ReadEverything(QivKestoExKcbHn kcb)
{
    qivKestoExKcb_GetName(kcb);
    qivKestoExKcb_GetFormatVersion(kcb);
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_CUE); ++i) {
        QivKestoExKcbCueRow cue{};
        if (qivKestoExKcb_GetCueRow(kcb, i, &cue)) {
            Touch(cue.userData);
            Touch(cue.tavenControlMap);
            std::int32_t index = -1;
            qivKestoExKcb_FindCueById(kcb, static_cast<std::int32_t>(cue.cueId & 0x7FFFFFFF), &index);
            Touch(qivKestoExKcb_GetCueNameByIndex(kcb, i));
            if (const char* name = qivKestoExKcb_GetCueNameByIndex(kcb, i))
                qivKestoExKcb_FindCueIndexByName(kcb, name);
            qivKestoExKcb_GetBlockIndexByName(kcb, i, "x");
            std::int32_t id = 0;
            qivKestoExKcb_FindCueByReference(kcb, cue.referenceType, cue.referenceIndex, &id);
        }
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_SYNTH); ++i) {
        QivKestoExKcbSynthRow row{};
        if (qivKestoExKcb_GetSynthRow(kcb, i, &row)) {
            Touch(row.voiceLimitGroupName);
            Touch(row.referenceItems);
            Touch(row.localTavens);
            Touch(row.weights);
            Touch(row.guid);
        }
        qivKestoExKcb_WriteCurrentIndex(kcb, QIVKESTOEX_KCB_TABLE_SYNTH, i, 1);
    }
    for (std::int32_t table : {QIVKESTOEX_KCB_TABLE_SEQUENCE, QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE}) {
        for (std::int32_t i = 0; i < RowsOf(kcb, table); ++i) {
            QivKestoExKcbSequenceRow row{};
            const std::int32_t found = table == QIVKESTOEX_KCB_TABLE_SEQUENCE
                                           ? qivKestoExKcb_GetSequence(kcb, i, &row)
                                           : qivKestoExKcb_GetBlockSequenceRow(kcb, i, &row);
            if (found) {
                Touch(row.trackIndexes);
                Touch(row.recentList);
                Touch(row.blockIndexes);
                Touch(row.weights);
            }
            qivKestoExKcb_WriteCurrentIndex(kcb, table, i, 2);
        }
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_BLOCK); ++i) {
        QivKestoExKcbBlockRow row{};
        if (qivKestoExKcb_GetBlockRow(kcb, i, &row)) {
            Touch(row.trackIndexes);
            Touch(row.destinationBlocks);
            Touch(row.destinationWeights);
            Touch(row.forbiddenBlocks);
            Touch(row.tavens);
        }
        qivKestoExKcb_WriteCurrentIndex(kcb, QIVKESTOEX_KCB_TABLE_BLOCK, i, 3);
    }
    for (std::int32_t table : {QIVKESTOEX_KCB_TABLE_TRACK, QIVKESTOEX_KCB_TABLE_ACTION_TRACK}) {
        for (std::int32_t i = 0; i < RowsOf(kcb, table); ++i) {
            QivKestoExKcbTrackRow row{};
            const std::int32_t found = table == QIVKESTOEX_KCB_TABLE_TRACK ? qivKestoExKcb_GetTrackRow(kcb, i, &row)
                                                                           : qivKestoExKcb_ReadActionTrack(kcb, i, &row);
            if (found) {
                Touch(row.targetName);
                Touch(row.targetKcbName);
                Touch(row.localTavens);
            }
        }
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_WAVEFORM); ++i) {
        QivKestoExKcbWaveformRow row{};
        qivKestoExKcb_GetWaveformRow(kcb, i, &row);
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_TRACK); ++i) {
        QivKestoExKcbInstrumentTrackRow row{};
        if (qivKestoExKcb_GetInstrumentTrackRow(kcb, i, &row)) {
            Touch(row.pluginName);
            Touch(row.configParameters);
        }
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_MIDI_TRACK); ++i) {
        QivKestoExKcbMidiTrackRow row{};
        qivKestoExKcb_GetMidiTrackRow(kcb, i, &row);
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_SOUND_GENERATOR); ++i) {
        QivKestoExKcbSoundGeneratorRow row{};
        qivKestoExKcb_GetSoundGeneratorRow(kcb, i, &row);
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_OUTSIDE_LINK); ++i) {
        QivKestoExKcbOutsideLinkRow row{};
        if (qivKestoExKcb_GetOutsideLinkRow(kcb, i, &row)) {
            Touch(qivKestoExKcb_GetString(kcb, row.cueNameString));
            Touch(qivKestoExKcb_GetString(kcb, row.kcbNameString));
        }
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_BEAT_SYNC_INFO); ++i) {
        QivKestoExKcbBeatSyncInfo info{};
        if (qivKestoExKcb_GetBeatSyncInfo(kcb, i, &info))
            Touch(qivKestoExKcb_GetString(kcb, info.label));
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_KCF_REFERENCE); ++i) {
        const char* selector = nullptr;
        const char* label = nullptr;
        if (qivKestoExKcb_GetSelectorLabelRef(kcb, i, &selector, &label)) {
            Touch(selector);
            Touch(label);
        }
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_GLOBAL_TAVEN_REFERENCE); ++i)
        Touch(qivKestoExKcb_GetGlobalTavenReference(kcb, i));
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_CONDITION); ++i) {
        QivKestoExKcbComparison comparison{};
        qivKestoExKcb_GetComparison(kcb, i, &comparison);
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_PARAMETER_ACTION); ++i) {
        QivKestoExKcbCondition condition{};
        if (qivKestoExKcb_GetCondition(kcb, i, &condition)) {
            Touch(condition.targetName);
            Touch(condition.targetKcbName);
        }
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_AUTO_MODULATION); ++i) {
        QivKestoExKcbAutoModulation modulation{};
        qivKestoExKcb_GetAutoModulation(kcb, i, &modulation);
    }
    for (std::int32_t i = 0; i < RowsOf(kcb, QIVKESTOEX_KCB_TABLE_TAVEN); ++i) {
        QivKestoExKcbTavenRow row{};
        if (!qivKestoExKcb_GetTavenRow(kcb, i, &row))
            continue;
        qivKestoExKcb_GetTavenControlId(kcb, i);
        QivKestoExKcbTavenInfo info{};
        if (qivKestoExKcb_GetTavenInfo(kcb, i, &info)) {
            QivKestoExKcbGraphAux aux{};
            float value = 0;
            qivKestoExKcb_EvaluateTavenGraph(kcb, i, info.controlId, 0, 0.25f, &info, &aux, &value);
        }
        for (std::int32_t g = 0; g <= row.graphCount && g < kMaxRows; ++g) {
            qivKestoExKcb_GetTavenGraphType(kcb, i, g);
            QivKestoExKcbGraphRow graph{};
            if (qivKestoExKcb_GetGraphRow(kcb, qivKestoExKcb_GetGraph(kcb, i, g), &graph)) {
                float value = 0;
                qivKestoExKcb_EvaluateCurve(&graph, 0.5f, &value);
                Touch(graph.curve);
            }
        }
    }
    for (std::int32_t table = 0; table < QIVKESTOEX_KCB_TABLE_COUNT; ++table) {
        for (std::int32_t i = 0; i < RowsOf(kcb, table); ++i) {
            QivKestoExKcbBytes stream{};
            if (qivKestoExKcb_GetCommandStream(kcb, table, i, &stream))
                Touch(stream);
            else
                break;
        }
        Touch(qivKestoExKcb_GetString(kcb, table));
    }
    for (std::int32_t i = 0; i < 4; ++i) {
        Touch(qivKestoExKcb_GetStreamBankName(kcb, i));
        qivKestoExKcb_IsStreamBankAttached(kcb, i);
    }
    if (QivKestoKwbHn bank = qivKestoExKcb_GetMemoryBank(kcb)) {
        const std::int32_t contents = qivKestoKwb_GetNumContents(bank);
        for (std::int32_t i = 0; i < contents && i < kMaxRows; ++i) {
            const void* at = nullptr;
            std::int64_t size = 0;
            qivKestoKwb_GetContentById(bank, qivKestoKwb_GetIdByIndex(bank, i), &at, &size);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Loading needs writable bytes; a copy of exactly the input, so reading
    // past it is a finding.
    std::vector<std::uint8_t> bytes(data, data + size);
    const auto length = static_cast<std::int64_t>(bytes.size());
    const std::int32_t workSize = qivKestoExKcb_CalculateWorkSize(bytes.data(), length);
    if (workSize <= 0 || workSize > (1 << 22))
        return 0;
    std::vector<unsigned char> work(static_cast<std::size_t>(workSize));
    QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), length, nullptr, nullptr, work.data(), workSize);
    if (kcb == nullptr)
        return 0;
    ReadEverything(kcb);
    qivKestoExKcb_Release(kcb);
    return 0;
}
