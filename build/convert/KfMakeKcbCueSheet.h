#pragma once

#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomCueSheet.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynthCue;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// Largest number of entries of one list of a cue-sheet binary.
inline constexpr std::size_t kMaxCueSheetListSize = 65534;

// Fills the item's cue sheet from one project cue sheet: header, stream wave
// banks, actions, cues, then the final order and the size limits.
class KfMakeKcbTomCueSheet : public KfMakeKcbItemBase {
public:
    using KfMakeKcbItemBase::KfMakeKcbItemBase;
    explicit KfMakeKcbTomCueSheet(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    void Convert(const KfCore::KfOoCueSheet* cueSheet);
    void UpdateTomCue(const KfCore::KfOoCueSheet* cueSheet, const KfCore::KfOoCueSynthCue* cue);

    void ConvertItems(const KfCore::KfOoCueSheet* cueSheet);
    void SortItems();
    void CheckListSizes();

    // The cues below the cue sheet in tree order, folders looked into.
    static std::vector<KfCore::KfOoCueSynthCue*> CollectCues(const KfCore::KfOoCueSheet* cueSheet);

private:
    // The stream wave banks the cue sheet's wave-bank build recorded, with
    // their digests; a bank that cannot be read fails the conversion.
    KfTomObjects::KfTomStreamKwb::List PrepareStreamKwbs(const KfCore::KfOoCueSheet* cueSheet) const;
    // Clears the converted marks of the objects below the cue sheet.
    void ResetConvertedMarks(const KfCore::KfOoCueSheet* cueSheet) const;
    void ApplyPlaybackLimit(const KfCore::KfOoCueSheet* cueSheet) const;
    void DropCueSheet() { SetCueSheet(nullptr); }
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
