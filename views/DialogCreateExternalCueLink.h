#pragma once

#include <vector>

#include "views/KfPromptedDialog.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoProjectV2;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for the target of a link to a cue of another cue sheet: the cue's
// name or id (the one the project identifies such cues by; the other field
// is disabled), the cue sheet that holds it and a length shown on the
// timeline. Each change of the name or the id lists again the cue sheets
// holding such a cue, "None" current. It creates nothing.
class DialogCreateExternalCueLink : public KfPromptedDialog {
    Q_OBJECT
public:
    DialogCreateExternalCueLink(KfCore::KfOoProjectV2* project, bool edit, QWidget* parent = nullptr);

    QString GetLinkCueName() const;
    int GetLinkCueId() const;
    // None for "None".
    KfCore::KfOoCueSheet* GetLinkCueSheet() const;
    int GetLinkLength() const;

public Q_SLOTS:
    void linkTargetCueChanged();
    void accepting();

private:
    KfCore::KfOoProjectV2* project_;
    QLineEdit* lineEditCueName_;
    QSpinBox* spinBoxCueID_;
    QComboBox* comboBoxLinkCueSheet_;
    QSpinBox* spinBoxLength_;
    // The sheets the list shows after "None": a path may also name a
    // sibling of another class.
    std::vector<KfCore::KfOoCueSheet*> linkSheets_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
