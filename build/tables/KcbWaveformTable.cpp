#include "build/tables/KcbWaveformTable.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

MakeWaveformTable::~MakeWaveformTable() = default;

void MakeWaveformTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    std::uint16_t lipMorphCounter = 0;
    MakeListTable(*this, WaveformSchema().Evaluate(kcbVersion), cueSheet.GetWaveforms(), header, "WaveformTable",
                  [&](QivUtfDefScript& table, std::uint32_t row, const KfTomWaveform& waveform) {
                      MakeWaveformRow(cueSheet, table, row, waveform, lipMorphCounter);
                  });
}

void MakeWaveformTable::MakeWaveformRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                                        const KfTomWaveform& waveform, std::uint16_t& lipMorphCounter) const
{
    SetValueByName(table, row, "MemoryKwbId", static_cast<std::uint16_t>(waveform.GetMemoryKwbId()));
    SetValueByName(table, row, "EncodeType", static_cast<std::uint8_t>(waveform.GetEncodeType()));
    SetValueByName(table, row, "Streaming", static_cast<std::uint8_t>(waveform.GetStreaming()));
    SetValueByName(table, row, "NumChannels", static_cast<std::uint8_t>(waveform.GetNumChannels()));
    SetValueByName(table, row, "LoopFlag", waveform.GetLoopFlag());
    // An older binary's 16-bit column keeps the low bits of the rate.
    SetValueByName(table, row, "SamplingRate", static_cast<std::uint32_t>(waveform.GetSamplingRate()));
    SetValueByName(table, row, "NumSamples", static_cast<std::uint32_t>(waveform.GetNumSamples()));
    SetValueByName(table, row, "ExtensionData",
                   RowOf(cueSheet.GetWaveformExtensions(), waveform.GetExtensionData()));
    std::uint16_t port = kNoRow;
    std::uint16_t streamId = kNoRow;
    if (waveform.GetStreamKwb() != nullptr) {
        port = RowOf(cueSheet.GetStreamKwbs(), waveform.GetStreamKwb());
        streamId = static_cast<std::uint16_t>(waveform.GetStreamKwbId());
    }
    SetValueByName(table, row, "StreamKwbPortNo", port);
    SetValueByName(table, row, "StreamKwbId", streamId);
    std::uint16_t lipMorph = kNoRow;
    if (!waveform.GetLipSyncPath().empty())
        lipMorph = lipMorphCounter++;
    SetValueByName(table, row, "LipMorthIndex", lipMorph);
    SetValueByName(table, row, "ChConfig", std::uint32_t{0});
    SetValueByName(table, row, "HrtfType", static_cast<std::uint8_t>(waveform.GetHrtfType()));
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
