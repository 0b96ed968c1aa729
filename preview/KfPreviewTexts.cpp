#include "preview/KfPreviewTexts.h"

#include <QCoreApplication>

namespace Qivx::Zel2::QivKestoForge::KfPreview {

std::string PreviewText(const char* text)
{
    return QCoreApplication::translate("KfPreviewManager", text).toStdString();
}

std::string Args(std::string text, std::initializer_list<std::string> values)
{
    // The markers present, lowest first, take the values in order; a value
    // is never searched for markers itself.
    bool present[10] = {};
    for (std::size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 1))
        if (text[at + 1] >= '0' && text[at + 1] <= '9')
            present[text[at + 1] - '0'] = true;
    const std::string* byDigit[10] = {};
    auto value = values.begin();
    for (int digit = 0; digit < 10 && value != values.end(); ++digit)
        if (present[digit])
            byDigit[digit] = &*value++;
    std::string filled;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9' &&
            byDigit[text[at + 1] - '0'] != nullptr) {
            filled += *byDigit[text[at + 1] - '0'];
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
