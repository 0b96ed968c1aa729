#include "framework/objects/Selka2Converter.h"

#include "framework/objects/Selka2NumberText.h"
#include "framework/utilities/SplitString.h"

namespace Qivx::Selka::Selka2Converter {

namespace {

template <class T, class Write>
std::string Join(const std::vector<T>& values, Write&& write)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += write(values[i]);
    }
    return text;
}

template <class T, class Read>
bool Split(const std::string& text, std::vector<T>* values, Read&& read)
{
    if (!values)
        return false;
    std::vector<std::string> pieces;
    SplitString(text, ",", pieces, true);
    std::vector<T> result;
    for (const std::string& piece : pieces) {
        if (!piece.empty())
            result.push_back(read(piece));
    }
    *values = std::move(result);
    return true;
}

} // namespace

std::string JoinInts(const std::vector<int>& values)
{
    return Join(values, [](int value) { return std::to_string(value); });
}

std::string JoinFloats(const std::vector<float>& values)
{
    return Join(values, [](float value) { return FloatToString(value, 7); });
}

std::string JoinStrings(const std::vector<std::string>& values)
{
    return Join(values, [](const std::string& value) { return value; });
}

bool SplitInts(const std::string& text, std::vector<int>* values)
{
    return Split(text, values, [](const std::string& piece) { return StringToInt(piece); });
}

bool SplitFloats(const std::string& text, std::vector<float>* values)
{
    return Split(text, values, [](const std::string& piece) { return StringToFloat(piece); });
}

bool SplitStrings(const std::string& text, std::vector<std::string>* values)
{
    return Split(text, values, [](const std::string& piece) { return piece; });
}

} // namespace Qivx::Selka::Selka2Converter
