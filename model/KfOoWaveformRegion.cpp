#include "model/KfOoWaveformRegion.h"

#include "model/KfCachedValue.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTrack.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoCueSynthWaveform::KfOoCueSynthWaveform()
{
    ApplyRegionDefaults(*this);
    SetBusSendExUseFlag0(false);
}

int KfOoCueSynthWaveform::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    return CheckFieldValueWithBandPass(*this, fieldName, value);
}

const std::string& KfOoCueSynthWaveform::GetDisplayLinkWaveformPath() const
{
    std::string path;
    if (mLinkWaveform) {
        const auto* folder = dynamic_cast<const KfOoBase*>(mLinkWaveform->GetParent());
        if (folder && !mLinkWaveform->IsToolPathRoot())
            path = folder->GetDisplayToolObjectPath();
        path += '/';
        path += mLinkWaveform->GetDisplayName();
    }
    return StoreCachedValue(mDisplayLinkWaveformPath, std::move(path));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
