#include "project/operations/KfUniqueNames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/KfObjectTreeSearch.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Zel2::QivKestoForge::KfAttributes::GetDefaultEnumTypeInfo;
using QivTest::AddNode;
using QivTest::OwnedTree;
using NameList = std::vector<std::string>;

TEST(KfUniqueNames, SplitsOnlyShortNumbersWithinRange)
{
    const struct {
        const char* name;
        long long minimum;
        bool split;
        const char* base;
        long long number;
        int digits;
    } cases[] = {
        {"Name_007", 0, true, "Name", 7, 3},
        {"Cue_03", 5, true, "Cue", 5, 2},
        {"a_b_12", 0, true, "a_b", 12, 2},
        {"Cue_2147483646", 0, true, "Cue", 2147483646, 10},
        {"Cue_2147483647", 0, false, "Cue_2147483647", -1, -1},
        {"Cue_12345678901", 0, false, "Cue_12345678901", -1, -1},
        {"Cue7", 0, false, "Cue7", -1, -1},
        {"Cue_", 0, false, "Cue_", -1, -1},
        {"", 0, false, "", -1, -1},
    };
    for (const auto& row : cases) {
        std::string base = "stale";
        long long number = row.minimum;
        int digits = -1;
        EXPECT_EQ(SplitNumberedName(row.name, base, number, digits), row.split) << row.name;
        EXPECT_EQ(base, row.base) << row.name;
        EXPECT_EQ(number, row.split ? row.number : row.minimum) << row.name;
        EXPECT_EQ(digits, row.digits) << row.name;
    }
    EXPECT_EQ(FormatNumberSuffix(3, 2, "copy"), "_copy03");
    EXPECT_EQ(FormatNumberSuffix(12, 1, ""), "_12");
}

TEST(KfUniqueNames, NewNamesAreUniqueInTheirScope)
{
    OwnedTree root{AddNode<KfOoBase>(nullptr, "Root")};
    auto* sheet = AddNode<KfOoCueSheet>(root.get(), "Sheet");
    auto* first = AddNode<KfOoCueFolder>(sheet, "First");
    auto* second = AddNode<KfOoCueFolder>(sheet, "Second");
    AddNode<KfOoCueSynthCue>(first, "CUE_0");
    AddNode<KfOoCueSynthCue>(second, "cue_1");
    AddNode<KfOoCueSynthCue>(sheet, "Cue");
    auto* units = AddNode<KfOoWorkUnitFolder>(root.get(), "WorkUnits");
    AddNode<KfOoBase>(units, "WorkUnit_0");
    const Qivx::TypeInfo& cue = StaticTypeInfoOf<KfOoCueSynthCue>();

    const struct {
        const char* what;
        std::string result;
        std::string expected;
    } cases[] = {
        {"cue folders share one scope", MakeUniqueName(second, "Cue_0", 0, cue), "Cue_2"},
        {"an existing number is dropped", MakeUniqueName(first, "cue_1", 0, cue), "cue_2"},
        {"start number", MakeUniqueName(first, "Cue", 1, cue), "Cue_2"},
        {"free name stays", MakeUniqueName(first, "Hit", 0, cue), "Hit"},
        {"a sibling of another class counts", MakeUniqueName(units, "WorkUnit_0", 0, StaticTypeInfoOf<KfOoWorkUnit>()),
         "WorkUnit_1"},
        {"any class counts for the default type", MakeUniqueName(units, "WorkUnit_0", 0, GetDefaultEnumTypeInfo()),
         "WorkUnit_1"},
        {"no parent", MakeUniqueName(nullptr, "Cue", 0, cue), "Cue"},
        {"among a list", MakeUniqueNameAmong({"MUSIC", "MUSIC_0"}, "music", 0), "music_1"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.result, row.expected) << row.what;
    EXPECT_EQ(CollectSiblingNames(first, cue), (NameList{"CUE", "CUE_0", "CUE_1"}));
}

TEST(KfUniqueNames, CopiesContinueTheirNumberOrTakeTheCopySuffix)
{
    OwnedTree root{AddNode<KfOoBase>(nullptr, "Root")};
    auto* folder = AddNode<KfOoWaveformFolder>(root.get(), "Materials");
    auto* bgm7 = AddNode<KfOoWaveformSubFolder>(folder, "Bgm_007");
    auto* bgm = AddNode<KfOoWaveformSubFolder>(folder, "Bgm");
    auto* se = AddNode<KfOoWaveform>(folder, "se.wav");
    KfOoToolConfig suffix;
    suffix.SetUseCopyNameSuffix(true);
    suffix.SetCopyNameSuffix("copy");
    suffix.SetCopyNameSuffixDigits(2);
    KfOoToolConfig plain;

    EXPECT_EQ(MakeUniqueCopyName(folder, bgm7, nullptr), "Bgm_008");
    EXPECT_EQ(MakeUniqueCopyName(folder, bgm7, &plain), "Bgm_008");
    EXPECT_EQ(MakeUniqueCopyName(folder, bgm, nullptr), "Bgm_1");
    EXPECT_EQ(MakeUniqueCopyName(folder, bgm7, &suffix), "Bgm_007_copy01");
    EXPECT_EQ(MakeUniqueCopyName(root.get(), bgm7, nullptr), "Bgm_007");
    EXPECT_EQ(MakeUniqueCopyNameWithReserved(folder, se, {"Other"}, nullptr), "se");
    EXPECT_EQ(MakeUniqueCopyNameWithReserved(folder, se, {"SE", "se_1"}, nullptr), "se_2");
    EXPECT_EQ(MakeUniqueCopyNameWithReserved(folder, se, {}, nullptr), "se.wav_1");
    EXPECT_EQ(GetNameSuffixStartNumber(nullptr), 0);
    EXPECT_EQ(LookUpMappedName("a", {{"a", "b"}}), "b");
    EXPECT_EQ(LookUpMappedName("x", {{"a", "b"}}), "");
}

TEST(KfUniqueNames, BatchNamesReserveEachOther)
{
    OwnedTree root{AddNode<KfOoBase>(nullptr, "Root")};
    auto* categories = AddNode<KfOoCategoryFolder>(root.get(), "Categories");
    auto* group = AddNode<KfOoCategoryGroup>(categories, "Group");
    auto* other = AddNode<KfOoCategoryGroup>(categories, "Other");
    AddNode<KfOoCategory>(other, "X");
    auto* empty = AddNode<KfOoCategoryFolder>(root.get(), "Empty");
    const Qivx::TypeInfo& category = StaticTypeInfoOf<KfOoCategory>();

    EXPECT_EQ(MakeUniqueCopyNames(group, {"X", "X", "Y"}, nullptr, category), (NameList{"X_1", "X_2", "Y"}));
    // Two objects of one name must not end up as equal siblings.
    EXPECT_EQ(MakeUniqueCopyNames(empty, {"X", "x", "X_1"}, nullptr, category), (NameList{"X", "x_1", "X_2"}));
}

} // namespace
