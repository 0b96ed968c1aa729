#include <gtest/gtest.h>

#include "build/convert/IKfEffectPluginHost.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"

namespace {

using Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::IKfEffectPluginHost;

TEST(EffectPluginHost, TheCoresPluginManagerServesTheBuildWhileTheCoreLives)
{
    {
        KfCoreManager core;
        ASSERT_EQ(IKfEffectPluginHost::GetRegistered(), core.GetEffectPluginManager()->GetBuildPluginHost());
        // No plug-in is hosted, so no instance has a state to give.
        EXPECT_TRUE(IKfEffectPluginHost::GetRegistered()->GetPluginState(1, true).empty());
    }
    EXPECT_EQ(IKfEffectPluginHost::GetRegistered(), nullptr);
}

} // namespace
