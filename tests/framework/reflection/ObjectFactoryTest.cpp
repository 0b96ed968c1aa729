#include <gtest/gtest.h>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ObjectFactory.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Selka;

namespace {

int gFirstCalls = 0;
int gSecondCalls = 0;
Selka2Object* FirstCreator() { ++gFirstCalls; return new Selka2Object(); }
Selka2Object* SecondCreator() { ++gSecondCalls; return new Selka2Object(); }

QivTest::OwnedTree Own(Selka2Object* object) { return QivTest::OwnedTree(object); }

} // namespace

TEST(ObjectFactoryTest, CreatesANewObjectOfTheRegisteredClass)
{
    QivTest::RegisterFixtureClasses();
    auto first = Own(CreateObjectByTypeName("QivTest.FixtureDerived"));
    auto second = Own(CreateObjectByTypeName(std::string("QivTest.FixtureDerived")));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_STREQ(first->GetTypeName(), "QivTest.FixtureDerived");
    EXPECT_NE(dynamic_cast<QivTest::FixtureDerived*>(second.get()), nullptr);
}

// Registrations stay for the program; each run takes a name of its own.
TEST(ObjectFactoryTest, UnknownNameGivesNullAndALaterRegistrationStillWorks)
{
    static int run = 0;
    const std::string name = "QivTest.Late" + std::to_string(++run);
    EXPECT_EQ(CreateObjectByTypeName(name.c_str()), nullptr);
    EXPECT_EQ(CreateObjectByTypeName(name), nullptr);
    EXPECT_FALSE(IsObjectCreatable(name.c_str()));
    RegisterObjectCreator(name.c_str(), &FirstCreator);
    EXPECT_TRUE(IsObjectCreatable(name.c_str()));
    auto object = Own(CreateObjectByTypeName(name.c_str()));
    EXPECT_NE(object, nullptr);
}

TEST(ObjectFactoryTest, FirstRegistrationOfANameStays)
{
    RegisterObjectCreator("QivTest.Twice", &FirstCreator);
    RegisterObjectCreator("QivTest.Twice", &SecondCreator);
    gFirstCalls = gSecondCalls = 0;
    auto a = Own(CreateObjectByTypeName(std::string("QivTest.Twice")));
    auto b = Own(CreateObjectByTypeName(std::string("QivTest.Twice")));
    EXPECT_EQ(gFirstCalls, 2);
    EXPECT_EQ(gSecondCalls, 0);
    EXPECT_NE(a.get(), b.get());
}

TEST(ObjectFactoryTest, NamesMustMatchByteForByte)
{
    QivTest::RegisterFixtureClasses();
    auto cached = Own(CreateObjectByTypeName(std::string("QivTest.FixtureObject")));
    ASSERT_NE(cached, nullptr);
    for (const char* name : {"QivTest.FixtureObject ", "qivtest.fixtureobject", "", "QivTest.Fixture"}) {
        EXPECT_EQ(CreateObjectByTypeName(name), nullptr) << name;
        EXPECT_EQ(CreateObjectByTypeName(std::string(name)), nullptr) << name;
    }
    // A miss leaves the cache as it was.
    auto again = Own(CreateObjectByTypeName(std::string("QivTest.FixtureObject")));
    EXPECT_NE(again, nullptr);
}
