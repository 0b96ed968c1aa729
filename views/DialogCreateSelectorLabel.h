#pragma once

#include "views/KfPromptedDialog.h"

class QCheckBox;
class QLineEdit;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoSelector;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for a new selector label's name and whether it becomes the
// selector's default label. An empty name, and one that a child of the
// selector bears apart from letter case, are refused.
class DialogCreateSelectorLabel : public KfPromptedDialog {
    Q_OBJECT
public:
    DialogCreateSelectorLabel(const QString& name, bool setToDefault, KfCore::KfOoSelector* selector,
                              QWidget* parent = nullptr);

    QString GetName() const;
    bool IsSetToDefault() const;

public Q_SLOTS:
    void onAccepting();

private:
    KfCore::KfOoSelector* selector_;
    QLineEdit* lineEdit_selectorLabelName_;
    QCheckBox* checkBox_setDefaultSelectorLabel_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
