#include "build/tables/KcbPreviewUpdate.h"

#include "build/tables/KcbBlockTables.h"
#include "build/tables/KcbCommandTables.h"
#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSynthTables.h"
#include "build/tables/KcbTrackTables.h"
#include "build/tables/TavenTableMaker.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"

namespace Qivx::Zel2::TomToBinary {

using namespace MakeBinaryTable;
using namespace QivKestoForge::KfTomObjects;

Bytes UpdateKcb(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                const BinaryVersion& kcbVersion, CueSheetPtr cueSheet, ConfigPtr config)
{
    return RunKcbConverter(callbacks, kcfVersion, kcbVersion, std::move(cueSheet), std::move(config),
                           [](Converter& converter, const KfTomCueSheet& sheet, const KfTomConfig& configuration) {
                               return MakeKcbUpdate(converter, sheet, configuration);
                           });
}

Bytes MakeKcbUpdate(Converter& converter, const KfTomCueSheet& cueSheet, const KfTomConfig& config)
{
    converter.binaryType = kBinaryPreview;
    converter.folding = 0;
    converter.encodingName = config.GetCharacterEncoding();
    QivUtfDefScript update;
    if (!update.DefineColumns(UpdateSchema().Evaluate(converter.kcbVersion, 0)))
        return {};
    const DataCellsGuard updateCells(update);
    // A fresh record: the rows carry their own streams and refer to objects
    // by id, never to rows of a full build's shared tables.
    converter.propertys = std::make_shared<Propertys>();
    Propertys& record = *converter.propertys;
    const SharedTablesGuard sharedCells(record);
    if (!DefineCommandTables(record, converter.kcbVersion))
        return {};

    return ReportingMakerFailures(converter, [&]() -> Bytes {
        MakeSynthTable(converter).MakeUpdateRows(cueSheet, update);
        MakeSequenceTable(converter).MakeUpdateRows(cueSheet, update);
        MakeTavenTable(converter).AddKcbUpdateRows(cueSheet, update);
        MakeKcbBlockSequenceTable(converter).MakeUpdateRows(cueSheet, update);
        MakeActionTrackTable(converter).MakeUpdateRows(cueSheet, update);
        update.SetFoldConstants(false);
        Bytes bytes;
        std::uint32_t reported = 0;
        update.Serialize(bytes, reported, converter.encodingName, false);
        return bytes;
    });
}

} // namespace Qivx::Zel2::TomToBinary
