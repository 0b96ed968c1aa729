#include <gtest/gtest.h>

#include "framework/utilities/TextAttribute.h"
#include "registry/KfEnumRegistration.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::Attribute;
using Qivx::EnumTypeInfo;
using Qivx::TypeInfoOf;

namespace {

enum class Tone : int { Low = 0, High = 1 };

// Counts its destruction, so a test sees which attributes were freed.
class CountedAttribute : public Qivx::TextAttribute {
public:
    CountedAttribute(std::string text, int& freed) : TextAttribute(std::move(text)), freed_(freed) {}
    ~CountedAttribute() override { ++freed_; }

private:
    int& freed_;
};

} // namespace

TEST(KfEnumRegistrationTest, PairsCarryTheirValueNameAndAttributes)
{
    auto* editor = NewEditorAttribute(7, "", true, false);
    const EnumPair pair = MakeEnumPair(5, "Enum", {editor});
    EXPECT_EQ(pair.first, 5);
    EXPECT_EQ(pair.second.value, 5);
    EXPECT_EQ(pair.second.name, "Enum");
    ASSERT_EQ(pair.second.attributes.size(), 1u);
    EXPECT_EQ(pair.second.attributes[0], editor);
    EXPECT_EQ(editor->EditorKind, 7);
    EXPECT_TRUE(editor->EditorOption);
    EXPECT_FALSE(editor->HasRange || editor->ReadOnly);

    // A copy shares the attributes.
    const Qivx::EnumEntry copy(pair.second);
    EXPECT_EQ(copy.attributes[0], editor);
    delete editor;
}

TEST(KfEnumRegistrationTest, FirstPairOfAValueWinsAndTheDroppedAttributesAreFreed)
{
    int freed = 0;
    auto* shared = new CountedAttribute("shared", freed);
    auto* firstOwn = new CountedAttribute("first", freed);
    auto* droppedOwn = new CountedAttribute("dropped", freed);
    std::vector<EnumPair> pairs;
    pairs.push_back(MakeEnumPair(3, "Three", {firstOwn, shared}));
    pairs.push_back(MakeEnumPair(1, "One"));
    pairs.push_back(MakeEnumPair(3, "Again", {droppedOwn, shared}));
    pairs.push_back(MakeEnumPair(3, "Once more", {droppedOwn}));

    Qivx::EnumEntries entries = BuildEnumMap(std::move(pairs));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.begin()->first, 1);
    EXPECT_EQ(entries.at(3).name, "Three");
    EXPECT_EQ(entries.at(3).attributes, (std::vector<Attribute*>{firstOwn, shared}));
    // Only the attribute that no kept member holds goes, and only once.
    EXPECT_EQ(freed, 1);
    delete firstOwn;
    delete shared;
}

TEST(KfEnumRegistrationTest, TheFirstTableOfAnEnumStays)
{
    RegisterEnumTypeOf<Tone>(BuildEnumMap({MakeEnumPair(0, "Low"), MakeEnumPair(1, "High")}));
    int freed = 0;
    RegisterEnumTypeOf<Tone>(
        BuildEnumMap({MakeEnumPair(0, "Quiet", {new CountedAttribute("later", freed)}), MakeEnumPair(2, "Loud")}));

    EXPECT_EQ(freed, 1);
    const EnumTypeInfo& table = EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<Tone>());
    EXPECT_EQ(table.GetName(0), "Low");
    EXPECT_EQ(table.GetValues(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(TypeInfoOf<Tone>().IsEnum());
}
