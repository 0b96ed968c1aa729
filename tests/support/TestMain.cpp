#include <gtest/gtest.h>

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
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
    return RUN_ALL_TESTS();
}
