#pragma once

#include <QValidator>

namespace Qivx::Zel2::QivKestoForge::KfView {

// The validator of the name fields: a text is Acceptable exactly when every
// character may stand in an object or file name (digits of any script;
// letters, only A to Z and a to z with `asciiLettersOnly`, otherwise any
// letter and every character from code 128 up; the blank, "_", "-", "~"
// and "@"; "." only with `allowFullStop`), else Invalid, so that a line
// edit refuses the keystroke. The empty text is Acceptable.
class TextPathValidator : public QValidator {
public:
    TextPathValidator(QObject* parent, bool asciiLettersOnly, bool allowFullStop);

    State validate(QString& text, int& position) const override;

private:
    bool asciiLettersOnly_;
    bool allowFullStop_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
