#include <gtest/gtest.h>

#include <QCoreApplication>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"

namespace {

// Empties the process-wide registries once every test has run, as the
// application does at exit, so that the leak check sees only real leaks.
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

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Translators and other Qt services need an application object. It lives
    // on main's stack, so a test child that ends with exit() never destroys
    // it after Qt's own statics are gone.
    QCoreApplication application(argc, argv);
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
    return RUN_ALL_TESTS();
}
