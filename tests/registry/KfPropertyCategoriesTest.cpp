#include <gtest/gtest.h>

#include "registry/KfPropertyCategories.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;

TEST(KfPropertyCategoriesTest, LookupsBeforeTheTableIsBuiltAreEmpty)
{
    ClearCategoryTable();
    EXPECT_EQ(GetCategoryDisplayInfo(0), "");
    EXPECT_EQ(GetCategoryDisplayInfo(28), "");
    InitializeCategoryTable();
}

TEST(KfPropertyCategoriesTest, CategoriesGiveTheirUntranslatedDisplayTexts)
{
    InitializeCategoryTable();
    const std::pair<int, const char*> cases[] = {
        {0, "Name"},
        {1, "Comments"},
        {3, "In-Game Preview"},
        {4, "Output Port"},
        {14, "Pan"},
        {15, "3D Positioning"},
        {28, "Timing Control"},
        {40, "Trimming"},
        {44, "SoundProgramBank"},
        {47, "ParameterTriggeredAction"},
        {48, "StopAction"},
        {60, "Early Reflection Pattern"},
        {61, "Filter 01"},
        {92, "Filter 32"},
        {93, "Effect Param"},
        {95, "KestoEx Config"},
        {98, "Information"},
        {99, "Other"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(GetCategoryDisplayInfo(id), text) << id;
    for (int id = 0; id < 100; ++id)
        EXPECT_FALSE(GetCategoryDisplayInfo(id).empty()) << id;
}

TEST(KfPropertyCategoriesTest, UnknownIdsGiveAnEmptyTextWithoutEnteringTheTable)
{
    InitializeCategoryTable();
    EXPECT_EQ(GetCategoryDisplayInfo(100), "");
    EXPECT_EQ(GetCategoryDisplayInfo(-1), "");
    EXPECT_EQ(&GetCategoryDisplayInfo(100), &GetCategoryDisplayInfo(-1));
}

TEST(KfPropertyCategoriesTest, BuildingTwiceLeavesTheTableAsItWas)
{
    InitializeCategoryTable();
    const std::string* name = &GetCategoryDisplayInfo(0);
    InitializeCategoryTable();
    EXPECT_EQ(&GetCategoryDisplayInfo(0), name);
    EXPECT_EQ(GetCategoryDisplayInfo(0), "Name");
}
