#pragma once

#include <QStringList>

#include "views/KfPromptedDialog.h"

class QLineEdit;
class QSpinBox;

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for a new sound program bank's name and the number of programs it
// starts with. A name is refused when empty, when one of the given banks
// bears it (letter case counts), or when it cannot name the bank's folder
// and file.
class DialogCreateSoundProgramBank : public KfPromptedDialog {
    Q_OBJECT
public:
    explicit DialogCreateSoundProgramBank(QStringList existingBankNames, QWidget* parent = nullptr);

    void SetBankName(const QString& name);
    QString GetBankName() const;
    int GetNumPrograms() const;

public Q_SLOTS:
    void accept() override;

private:
    QStringList existingBankNames_;
    QLineEdit* lineEditSoundProgramBankName_;
    QSpinBox* spinBox_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
