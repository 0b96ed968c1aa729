#pragma once

#include <QModelIndex>
#include <QStringList>

#include "views/KfPromptedDialog.h"

class QLineEdit;
class QTableWidget;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for a new language setting's name, its reference folder name (where
// the language's materials are looked for) and its output folder name; a
// row of the template table fills all three. Refused, in this order: an
// empty field (the first empty one gets the focus and a tip), a name, a
// reference folder or an output folder that a setting beside it already
// uses (letter case counts), and a folder name that cannot name a folder.
class DialogAddLanguageSetting : public KfPromptedDialog {
    Q_OBJECT
public:
    // Nothing of the core manager is read: the lists hold what the checks
    // compare with.
    DialogAddLanguageSetting(KfCore::KfCoreManager* coreManager, const QString& proposedName,
                             QStringList existingNames, QStringList existingReferenceFolders,
                             QStringList existingOutputFolders, QWidget* parent = nullptr);

    QString GetName() const;
    QString GetReferenceFolderName() const;
    QString GetOutputFolderName() const;

public Q_SLOTS:
    void myClicked(QModelIndex index);
    void accept() override;

private:
    QStringList existingNames_;
    QStringList existingReferenceFolders_;
    QStringList existingOutputFolders_;
    QLineEdit* lineEdit_LanguageSettingName_;
    QLineEdit* lineEdit_ReferenceFolderName_;
    QLineEdit* lineEdit_OutputFolderName_;
    QTableWidget* tableWidget_Template_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
