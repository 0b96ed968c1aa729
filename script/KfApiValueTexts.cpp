#include "script/KfApiValueTexts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <QRegularExpression>
#include <QString>

#include "framework/objects/Selka2NumberText.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

bool TextToBool(const std::string& text, bool& ok)
{
    ok = true;
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    ok = false;
    return false;
}

double TextToDouble(const std::string& text, bool& ok)
{
    ok = false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no plus sign; a plain decimal text may carry one.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // Infinities and NaN would pass every range check a command makes.
    if (begin == end || error != std::errc() || stop != end || !std::isfinite(value))
        return 0.0;
    ok = true;
    return value;
}

unsigned int TextToUInt(const std::string& text, bool& ok)
{
    // The converter's reader, held to a text of digits only.
    unsigned int value = 0;
    std::size_t end = 0;
    ok = !text.empty() && text.front() >= '0' && text.front() <= '9' && Selka::TryStringToULong(text, value, end) &&
         end == text.size();
    return ok ? value : 0;
}

Graphics::QivColor TextToColor(const std::string& text, bool& ok, const Graphics::QivColor& fallback)
{
    static const QRegularExpression pattern(QStringLiteral("([0-9]+)[\\s]*,[\\s]*([0-9]+)[\\s]*,[\\s]*([0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    ok = match.hasMatch();
    if (!ok)
        return fallback;
    auto component = [&match](int index) {
        // QString::toInt gives 0 for a number that does not fit.
        const int value = match.captured(index).toInt();
        return value > 255 ? 255 : value;
    };
    Graphics::QivColor color = fallback;
    color.SetRed(component(1));
    color.SetGreen(component(2));
    color.SetBlue(component(3));
    return color;
}

std::string ColorToText(const Graphics::QivColor& color)
{
    auto component = [](int value) { return std::to_string(value < 0 ? 0 : (value > 255 ? 255 : value)); };
    return component(color.GetRed()) + "," + component(color.GetGreen()) + "," + component(color.GetBlue());
}

bool IsTooManyResponseObjects(long long count) { return count > kMaxResponseObjects; }

} // namespace Qivx::Zel2::QivKestoForge::KfApi
