#include "model/KfOoPreset.h"

#include "model/KfOoTargetConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoDefaultValuePreset::KfOoDefaultValuePreset()
{
    SetVersionInfo(std::string());
    SetOldVersionInfo(std::string());
    SetVersionInfoV3(std::string());
    SetFormatVersion(std::string());
    SetIsEdited(false);
}

const std::string& KfOoTargetPreviewSettingDefault::GetConnectionText() const
{
    return AddressConnectionText(mConnectionTextCache);
}

const std::string& KfOoTargetPreviewSettingDefault::AddressConnectionText(std::string& cache) const
{
    static const std::string kUnsetAddress = "0.0.0.0";
    const std::string& address = GetIpAddress();
    // Only an address that still begins with the unset one is refused; the
    // same digits later in an address are an address like any other.
    if (address.size() >= kUnsetAddress.size() && address.compare(0, kUnsetAddress.size(), kUnsetAddress) == 0)
        return StoreCachedValue(cache, "Invalid IP (" + address + ")");
    return StoreCachedValue(cache, "IP Address : " + address);
}

KfOoTargetPreviewSettingMap::KfOoTargetPreviewSettingMap()
{
    qiv_uuid::Create(mTargetConfigUniqId);
    qiv_uuid::Create(mPreviewSettingsUniqId);
}

const TypeInfo* const& KfOoTargetPreviewSettingMap::GetTargetConfigType() const
{
    return StoreCachedValue(mTargetConfigType, mTargetConfig ? &mTargetConfig->GetTypeInfo() : nullptr);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
