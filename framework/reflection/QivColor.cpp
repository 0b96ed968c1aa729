#include "framework/reflection/QivColor.h"

#include <stdexcept>
#include <vector>

#include "framework/objects/Selka2NumberText.h"
#include "framework/utilities/ColorNames.h"
#include "framework/utilities/SplitString.h"

namespace Qivx::Graphics {

namespace {

bool IsByte(int component)
{
    return component >= 0 && component <= 255;
}

} // namespace

const QivColor& QivColor::GetEmpty()
{
    static const QivColor empty(0, 0, 0, 0);
    return empty;
}

std::string QivColor::ToString(const QivColor& color)
{
    // A component outside 0 to 255 has no packed form; its name would read
    // back as another colour.
    if (IsByte(color.alpha_) && IsByte(color.red_) && IsByte(color.green_) && IsByte(color.blue_)) {
        std::uint32_t packed = static_cast<std::uint32_t>(color.alpha_) << 24 |
                               static_cast<std::uint32_t>(color.red_) << 16 |
                               static_cast<std::uint32_t>(color.green_) << 8 | static_cast<std::uint32_t>(color.blue_);
        const auto& names = SprockQt::GetColorValueToNameTable();
        auto name = names.find(packed);
        if (name != names.end())
            return name->second;
    }
    std::string text;
    if (color.alpha_ != 255)
        text = std::to_string(color.alpha_) + ", ";
    text += std::to_string(color.red_) + ", " + std::to_string(color.green_) + ", " + std::to_string(color.blue_);
    return text;
}

bool QivColor::ParseComponents(const std::string& text, int& alpha, int& red, int& green, int& blue)
{
    const auto& names = SprockQt::GetColorNameToValueTable();
    auto named = names.find(text);
    if (named != names.end()) {
        std::uint32_t packed = named->second;
        alpha = static_cast<int>(packed >> 24);
        red = static_cast<int>((packed >> 16) & 0xFF);
        green = static_cast<int>((packed >> 8) & 0xFF);
        blue = static_cast<int>(packed & 0xFF);
        return true;
    }

    alpha = red = green = blue = 0;
    std::vector<std::string> tokens;
    SplitString(text, ",", tokens, true);
    if (tokens.size() != 3 && tokens.size() != 4)
        return false;
    std::vector<int> values;
    try {
        for (const std::string& token : tokens)
            values.push_back(Selka::StringToInt(token));
    } catch (const std::logic_error&) {
        return false;
    }
    std::size_t at = 0;
    alpha = values.size() == 4 ? values[at++] : 255;
    red = values[at++];
    green = values[at++];
    blue = values[at];
    return true;
}

QivColor QivColor::FromString(const std::string& text)
{
    QivColor color;
    ParseComponents(text, color.alpha_, color.red_, color.green_, color.blue_);
    return color;
}

} // namespace Qivx::Graphics

namespace Qivx {

const TypeInfo& TypeInfoOfColor()
{
    return TypeInfoOf<Graphics::QivColor>();
}

} // namespace Qivx
