#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace Qivx::Zel2::QivKestoForge::KfScriptView {

// The dialog a script shows: a read-only text and up to three buttons with
// the script's captions. A button closes it as accepted and is the
// pressed button; closing it otherwise leaves -1 and rejects it.
class ScriptUserDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScriptUserDialog(QWidget* parent = nullptr);
    ~ScriptUserDialog() override;

    void setText(const QString& text);
    // Hides the buttons beyond the count; the first one always stays, and
    // none is shown again.
    void setButtonCount(int count);
    // Index 0 to 2; any other does nothing.
    void setButtonText(int index, const QString& text);
    int pressedButton() const { return pressedButton_; }

private:
    struct Form {
        QPlainTextEdit* plainTextView;
        QPushButton* buttons[3];
    };

    Form* form_;
    int pressedButton_ = -1;
};

} // namespace Qivx::Zel2::QivKestoForge::KfScriptView
