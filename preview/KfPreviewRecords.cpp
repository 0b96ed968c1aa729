#include "preview/KfPreviewRecords.h"

#include <algorithm>

namespace Qivx::Zel2::QivKestoForge::KfPreview {

void KfPreviewPlayerInfo::Add(Selka::Selka2Object* object, std::shared_ptr<PreviewKestoBinaryBase> binary)
{
    if (binary != nullptr && HasKcbInfo(binary.get()))
        return;
    playingItems.push_back({object, std::move(binary)});
}

bool KfPreviewPlayerInfo::HasKcbInfo(const PreviewKestoBinaryBase* binary) const
{
    return std::any_of(playingItems.begin(), playingItems.end(),
                       [&](const KfPreviewPlayedObject& item) { return item.binary.get() == binary; });
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
