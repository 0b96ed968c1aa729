#include "tests/registry/KfMetaTestEnvironment.h"

#include <gtest/gtest.h>

#include "registry/KfInitializeMeta.h"

namespace QivTest {

namespace {

// Program end, as the application's shutdown does it.
class MetaEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta(); }
};

[[maybe_unused]] ::testing::Environment* const kMetaEnvironment =
    ::testing::AddGlobalTestEnvironment(new MetaEnvironment);

} // namespace

void InitializeMetaOnce()
{
    static const bool initialized = [] {
        Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
        return true;
    }();
    (void)initialized;
}

} // namespace QivTest
