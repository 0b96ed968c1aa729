#pragma once

#include <string>
#include <string_view>

namespace QivTest {

// A prefix followed by a number ("C12"). Built by appending: g++ 12 reports a
// false overlap (-Wrestrict) in `"C" + std::to_string(i)`, which inserts the
// prefix in front of the number's text.
inline std::string Numbered(std::string_view prefix, long long number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

} // namespace QivTest
