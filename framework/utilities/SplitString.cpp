#include "framework/utilities/SplitString.h"

namespace Qivx {

void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& out,
                 bool splitAll)
{
    out.clear();
    if (text.empty())
        return;
    if (separator.empty()) {
        out.push_back(text);
        return;
    }
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type hit = text.find(separator, start);
        if (hit == std::string::npos)
            break;
        out.push_back(text.substr(start, hit - start));
        start = hit + separator.size();
        if (!splitAll)
            break;
    }
    out.push_back(text.substr(start));
}

} // namespace Qivx
