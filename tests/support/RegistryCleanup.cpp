#include "tests/support/RegistryCleanup.h"

#include <gtest/gtest.h>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"

namespace QivTest {

namespace {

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

void AddRegistryCleanup()
{
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
}

} // namespace QivTest
