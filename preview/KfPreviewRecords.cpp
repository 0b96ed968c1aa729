#include "preview/KfPreviewRecords.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

void KfPreviewPlayerInfo::Add(Selka::Selka2Object* object, std::shared_ptr<PreviewKestoBinaryBase> binary)
{
    playingItems.push_back({object, std::move(binary)});
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
