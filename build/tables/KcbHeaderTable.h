#pragma once

#include <memory>
#include <utility>

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
class KfTomCueSheet;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

// The cue-sheet binary: one "Header" row of scalars and nested tables.
namespace Qivx::Zel2::TomToBinary {

using CueSheetPtr = std::shared_ptr<QivKestoForge::KfTomObjects::KfTomCueSheet>;
using ConfigPtr = std::shared_ptr<QivKestoForge::KfTomObjects::KfTomConfig>;

const UtfTableSchema& KcbHeaderSchema();
const UtfTableSchema& GlobalTavenReferenceSchema();
const UtfTableSchema& WaveformExtensionDataSchema();

// The bytes the body makes; empty, with the text sent to the error callback,
// when a maker fails with a table that would not fit or an item the binary
// has no kind for.
template <class Body>
Bytes ReportingMakerFailures(const Converter& converter, Body&& body)
{
    try {
        return body();
    } catch (const UtfTableError& error) {
        converter.ReportError(error.what());
    } catch (const MakeBinaryTable::UnsupportedItemError& error) {
        converter.ReportError(error.what());
    }
    return {};
}

// A converter with the callbacks and versions, handed to the body with both
// objects; empty bytes when either is missing. Releases both pointers.
template <class Body>
Bytes RunKcbConverter(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                      const BinaryVersion& kcbVersion, CueSheetPtr cueSheet, ConfigPtr config, Body&& body)
{
    const CueSheetPtr keptCueSheet = std::move(cueSheet);
    const ConfigPtr keptConfig = std::move(config);
    if (keptCueSheet == nullptr || keptConfig == nullptr)
        return {};
    Converter converter;
    converter.TakeCallbacks(callbacks);
    converter.kcfVersion = kcfVersion;
    converter.kcbVersion = kcbVersion;
    return body(converter, *keptCueSheet, *keptConfig);
}

// The bytes of the cue sheet's binary; empty when nothing could be built,
// with the reason sent to the error callback. Releases both pointers.
Bytes ConvertKcb(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                 const BinaryVersion& kcbVersion, CueSheetPtr cueSheet, ConfigPtr config, std::int32_t binaryType);

// The body of ConvertKcb on a prepared converter.
Bytes MakeKcbBinary(Converter& converter, QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                    const QivKestoForge::KfTomObjects::KfTomConfig& config);

// Fills row 0 of the header; false when an index space overflows.
bool MakeKcbHeaderTable(Converter& converter, QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                        const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);

void MakeCueLimitWork(Converter& converter, const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                      QivUtfDefScript& header);
void MakeGlobalTavenReferenceTable(Converter& converter, QivUtfDefScript& header,
                                   const std::vector<std::string>& names);
void MakeWaveformExtensionDataTable(Converter& converter, const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                                    QivUtfDefScript& header);
// The header's KwbFile cell, the cue sheet's memory wave bank: the bank is
// read straight into its place in the serialized header, so that a KCB
// holds one copy of it in memory, not a cell's copy besides.
class KwbFileColumn {
public:
    explicit KwbFileColumn(QivUtfDefScript& header) : header_(header) {}
    // Frees the cell's stand-in; to be destroyed before the header's blobs are freed.
    ~KwbFileColumn();
    KwbFileColumn(const KwbFileColumn&) = delete;
    KwbFileColumn& operator=(const KwbFileColumn&) = delete;

    // Gives the cell the bank's size, its bytes zero; false, reported, when
    // the bank cannot be read or is too large for the cell.
    bool Make(Converter& converter, const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet);
    // Reads the bank into the cell's place in the serialized header; false,
    // reported, when it cannot be read whole (or an interrupt is held back).
    bool Fill(Converter& converter, Bytes& serialized);

private:
    QivUtfDefScript& header_;
    std::string path_;
    std::uint32_t size_ = 0;
    int column_ = -1;
    void* zeros_ = nullptr;
};

} // namespace Qivx::Zel2::TomToBinary
