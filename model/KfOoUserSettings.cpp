#include "model/KfOoUserSettings.h"

#include "model/KfCachedValue.h"
#include "model/KfOoBusMap.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoUserSettings::KfOoUserSettings()
{
    SetExpand(true);
}

const std::string& KfOoUserSettings::GetCurrentDspSettingString() const
{
    std::string text = "None";
    if (mCurrentDspSetting) {
        text = mCurrentDspSetting->GetName();
        if (mCurrentDspSettingSnapshot)
            text += "/" + mCurrentDspSettingSnapshot->GetName();
    }
    return StoreCachedValue(mCurrentDspSettingString, std::move(text));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
