#include "model/KfOoUserSettings.h"

#include "model/KfOoBusMap.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoUserSettings::KfOoUserSettings()
{
    SetExpand(true);
}

const std::string& KfOoUserSettings::GetCurrentDspSettingString() const
{
    mCurrentDspSettingString = "None";
    if (mCurrentDspSetting) {
        mCurrentDspSettingString = mCurrentDspSetting->GetName();
        if (mCurrentDspSettingSnapshot)
            mCurrentDspSettingString += "/" + mCurrentDspSettingSnapshot->GetName();
    }
    return mCurrentDspSettingString;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
