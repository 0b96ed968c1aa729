#include "framework/reflection/QivColor.h"

#include <charconv>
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
    std::string text;
    AppendText(color, text);
    return text;
}

void QivColor::AppendText(const QivColor& color, std::string& text)
{
    // A component outside 0 to 255 has no packed form; its name would read
    // back as another colour.
    if (IsByte(color.alpha_) && IsByte(color.red_) && IsByte(color.green_) && IsByte(color.blue_)) {
        std::uint32_t packed = static_cast<std::uint32_t>(color.alpha_) << 24 |
                               static_cast<std::uint32_t>(color.red_) << 16 |
                               static_cast<std::uint32_t>(color.green_) << 8 | static_cast<std::uint32_t>(color.blue_);
        const auto& names = SprockQt::GetColorValueToNameTable();
        auto name = names.find(packed);
        if (name != names.end()) {
            text += name->second;
            return;
        }
    }
    auto append = [&text](int component) {
        char digits[12];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, component).ptr);
    };
    if (color.alpha_ != 255) {
        append(color.alpha_);
        text += ", ";
    }
    append(color.red_);
    text += ", ";
    append(color.green_);
    text += ", ";
    append(color.blue_);
}

bool QivColor::ParseComponents(const std::string& text, int& alpha, int& red, int& green, int& blue)
{
    // The form written, three or four components of up to three digits
    // joined by ", ", is read here; names and every other form below.
    int parts[4];
    std::size_t count = 0;
    bool plain = false;
    for (std::size_t at = 0; count < 4;) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
            ++digits;
        }
        if (digits == 0)
            break;
        parts[count++] = value;
        if (at == text.size()) {
            plain = count >= 3;
            break;
        }
        if (text.compare(at, 2, ", ") != 0)
            break;
        at += 2;
    }

    if (!plain) {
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
        try {
            for (count = 0; count < tokens.size(); ++count)
                parts[count] = Selka::StringToInt(tokens[count]);
        } catch (const std::logic_error&) {
            return false;
        }
    }
    std::size_t at = 0;
    alpha = count == 4 ? parts[at++] : 255;
    red = parts[at++];
    green = parts[at++];
    blue = parts[at];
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
