#pragma once

#include <QDialog>
#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class IKfQuestionPrompt;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// A dialog whose message boxes go through a prompt (the windowed one until
// another is set), so that whoever runs the dialog answers them too. It
// has no context-help button.
class KfPromptedDialog : public QDialog {
    Q_OBJECT
public:
    explicit KfPromptedDialog(QWidget* parent = nullptr);

    void SetPrompt(KfCore::IKfQuestionPrompt* prompt) { prompt_ = prompt; }

protected:
    // Opens at the size whatever its contents ask for (it may grow, not
    // shrink below it).
    void SetInitialSize(int width, int height);
    // "Add" ("pushButtonAdd", the default button, accepting through the
    // dialog's accept) and "Cancel" ("pushButtonCancel", never made default
    // by the dialog, rejecting) at the right of a row.
    QHBoxLayout* MakeAddCancelRow();
    // The dialog class's texts through the translation layer: designed ones
    // under its short class name, those it sets in code under its full one.
    QString TrDesigned(const char* text) const;
    QString TrCode(const char* text) const;

    KfCore::IKfQuestionPrompt& Prompt() const;
    // A warning box titled "Error" with one OK button; the dialog stays open.
    void ShowError(const QString& text) const;

private:
    KfCore::IKfQuestionPrompt* prompt_ = nullptr;
};

// The widgets the creation dialogs are built of, with their object names.
// A stretch, then the buttons.
QHBoxLayout* MakeButtonRow(std::initializer_list<QWidget*> buttons);
QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text);
QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text);
// A name field of at most `maxLength` characters (0: no limit) that takes
// only the characters of an object or file name.
QLineEdit* MakeNameEdit(QWidget* parent, const char* objectName, bool asciiLettersOnly, bool allowFullStop,
                        int maxLength = 64);

// "QIVTONE/QivKestoForge/projects" in the last of the user's documents
// folders, made when missing: where the folder choosers start when the
// field gives them no folder.
QString DefaultProjectsFolder();
// The field's text when it names an existing folder, else `fallback` when
// that does, else the default projects folder.
QString ChooserStartFolder(const QString& fieldText, const QString& fallback = QString());

} // namespace Qivx::Zel2::QivKestoForge::KfView
