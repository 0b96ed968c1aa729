#include "tests/build/support/BuildMetaEnvironment.h"

#include <gtest/gtest.h>

#include "registry/KfInitializeMeta.h"

namespace QivBuildTest {

void InitializeMetaOnce()
{
    static const bool initialized = [] {
        Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
        struct Shutdown : ::testing::Environment {
            void TearDown() override { Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta(); }
        };
        ::testing::AddGlobalTestEnvironment(new Shutdown);
        return true;
    }();
    (void)initialized;
}

} // namespace QivBuildTest
