#include "framework/utilities/ColorNames.h"

#include <gtest/gtest.h>

namespace {

using Qivx::SprockQt::GetColorNameToValueTable;
using Qivx::SprockQt::GetColorValueToNameTable;

std::string WrittenName(std::uint32_t value)
{
    auto it = GetColorValueToNameTable().find(value);
    return it == GetColorValueToNameTable().end() ? std::string() : it->second;
}

std::uint32_t ReadValue(const std::string& name)
{
    return GetColorNameToValueTable().at(name);
}

TEST(ColorNamesTest, TablesHaveTheirSizes)
{
    EXPECT_EQ(GetColorNameToValueTable().size(), 175u);
    EXPECT_EQ(GetColorValueToNameTable().size(), 155u);
}

TEST(ColorNamesTest, SpotValues)
{
    struct Case {
        const char* name;
        std::uint32_t value;
    } cases[] = {
        {"Transparent", 0x00FFFFFF}, {"Color [Empty]", 0x00000000}, {"AliceBlue", 0xFFF0F8FF},
        {"DarkSeaGreen", 0xFF8FBC8B}, {"RoyalBlue", 0xFF4169E1},    {"YellowGreen", 0xFF9ACD32},
        {"Gray", 0xFF808080},         {"LightGray", 0xFFD3D3D3},    {"HotTrack", 0xFF0066CC},
        {"WindowFrame", 0xFF646464},  {"InactiveBorder", 0xFFF4F7FC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadValue(c.name), c.value) << c.name;
    EXPECT_EQ(WrittenName(0xFF8FBC8F), "");
    EXPECT_EQ(WrittenName(0x00000000), "");
    EXPECT_EQ(WrittenName(0x00FFFFFF), "Transparent");
}

TEST(ColorNamesTest, SharedColoursAreWrittenUnderTheirFirstName)
{
    const std::pair<const char*, const char*> writtenInstead[] = {
        {"Cyan", "Aqua"},
        {"Magenta", "Fuchsia"},
        {"ActiveCaptionText", "Black"},
        {"ButtonHighlight", "White"},
        {"Control", "ButtonFace"},
        {"ControlDark", "ButtonShadow"},
        {"ControlDarkDark", "DimGray"},
        {"ControlLightLight", "White"},
        {"ControlText", "Black"},
        {"Desktop", "Black"},
        {"HighlightText", "White"},
        {"InactiveCaptionText", "Black"},
        {"InfoText", "Black"},
        {"Menu", "ButtonFace"},
        {"MenuBar", "ButtonFace"},
        {"MenuHighlight", "Highlight"},
        {"MenuText", "Black"},
        {"Window", "White"},
        {"WindowText", "Black"},
    };
    for (const auto& [name, written] : writtenInstead)
        EXPECT_EQ(WrittenName(ReadValue(name)), written) << name;
    // Every other name but "Color [Empty]" is written as itself.
    std::size_t selfWritten = 0;
    for (const auto& [name, value] : GetColorNameToValueTable())
        selfWritten += WrittenName(value) == name;
    EXPECT_EQ(selfWritten, 175u - 19u - 1u);
}

TEST(ColorNamesTest, NamesMatchExactly)
{
    for (const char* name : {"cyan", "CYAN", "Alice Blue", "Cyan ", "Grey", "DarkGrey"})
        EXPECT_EQ(GetColorNameToValueTable().count(name), 0u) << name;
}

} // namespace
