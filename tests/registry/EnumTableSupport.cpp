#include "EnumTableSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "registry/KfAttributeLookups.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfEnumDisplayTables.h"
#include "registry/KfEnumValueText.h"
#include "tests/registry/ScopedTranslator.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;

namespace QivTest {

namespace {

using Lookup = std::pair<std::string, std::string>;

std::set<Lookup>& Lookups()
{
    static std::set<Lookup> lookups;
    return lookups;
}

class EnumTablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ScopedTranslator translator([](const char* context, const char* sourceText) {
            const Lookup lookup(context, sourceText);
            Lookups().insert(lookup);
            if (lookup == Lookup(kMemberListContext, "Fast Change"))
                return QString::fromUtf8("Schnelle Änderung");
            if (lookup == Lookup(kQObjectContext, "Starts with"))
                return QStringLiteral("Beginnt mit");
            return QString();
        });
        RegisterEnumMemberLists();
    }
};

[[maybe_unused]] ::testing::Environment* const kEnumTables =
    ::testing::AddGlobalTestEnvironment(new EnumTablesEnvironment);

} // namespace

bool WasLookedUpIn(const char* context, const char* sourceText)
{
    return Lookups().count(Lookup(context, sourceText)) != 0;
}

bool WasLookedUp(const char* sourceText)
{
    for (const Lookup& lookup : Lookups()) {
        if (lookup.second == sourceText)
            return true;
    }
    return false;
}

const Qivx::EnumTypeInfo& TableOf(const Qivx::TypeInfo& enumType)
{
    return Qivx::EnumTypeInfo::GetEnumTypeInfo(enumType);
}

bool IsHidden(const Qivx::TypeInfo& enumType, int value)
{
    const auto* mark = AttributeAs<KfEnumDisplayAttribute>(
        TableOf(enumType).GetValueAttribute(value, Qivx::TypeInfoOf<KfEnumDisplayAttribute>()));
    return mark && !mark->IsShownFor(GetDefaultEnumTypeInfo());
}

std::vector<std::string> NamesOf(const Qivx::TypeInfo& enumType)
{
    std::vector<std::string> names;
    for (const auto& [value, entry] : TableOf(enumType).GetEntries())
        names.push_back(entry.name);
    return names;
}

void ExpectMembers(const Qivx::TypeInfo& enumType, const std::vector<ExpectedMember>& members)
{
    const Qivx::EnumTypeInfo& table = TableOf(enumType);
    std::vector<int> expectedValues;
    for (const ExpectedMember& member : members)
        expectedValues.push_back(member.value);
    ASSERT_EQ(table.GetValues(), expectedValues);
    for (const ExpectedMember& member : members) {
        SCOPED_TRACE(member.name);
        EXPECT_EQ(table.GetName(member.value), member.name);
        EXPECT_EQ(GetEnumValueText(table, member.value), member.text ? member.text : member.name);
        EXPECT_EQ(IsHidden(enumType, member.value), member.hidden);
    }
}

} // namespace QivTest
