#include "build/convert/KfMakeKcfItemBase.h"

#include "build/convert/IKfEffectPluginHost.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

KfMakeKcfItemBase::~KfMakeKcfItemBase() = default;

IKfEffectPluginHost* KfMakeKcfItemBase::GetEffectPluginHost() const
{
    return mEffectPluginHost != nullptr ? mEffectPluginHost : IKfEffectPluginHost::GetRegistered();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
