#include <gtest/gtest.h>

#include <QApplication>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "views/KfViewsStartup.h"

namespace {

// The process-wide registries emptied after the last test, as the shared
// test main does, so that the leak check sees only real leaks.
class RegistryEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        Qivx::ClearClassTypeInfos();
        Qivx::ClearEnumTypeInfos();
        Qivx::Selka::ClearObjectCreators();
    }
};

} // namespace

// The views need a widget application (offscreen in the test run) where the
// other test programs have a core one.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    Qivx::Zel2::QivKestoForge::KfView::InitializeViews();
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
    return RUN_ALL_TESTS();
}
