#include "views/TextPathValidator.h"

#include "framework/utilities/StringUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

TextPathValidator::TextPathValidator(QObject* parent, bool asciiLettersOnly, bool allowFullStop)
    : QValidator(parent), asciiLettersOnly_(asciiLettersOnly), allowFullStop_(allowFullStop)
{
}

QValidator::State TextPathValidator::validate(QString& text, int&) const
{
    return SprockQt::StringUtility::IsAlphanumeric(text, asciiLettersOnly_, allowFullStop_) ? Acceptable : Invalid;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
