#pragma once

#include <map>
#include <string>
#include <vector>

#include <QString>

#include "views/KfPromptedDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBusMap;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for a new work unit's name, the bus map of the cue-sheet folder at
// its root and whether it keeps its own materials; the description area
// explains the field whose label the mouse rests on. A name is refused when
// empty, when it equals an existing work unit's name apart from letter
// case, or when it cannot name the work unit's folder and files.
class DialogCreateWorkUnit : public KfPromptedDialog {
    Q_OBJECT
public:
    // The existing names upper-cased, as UTF-8 text.
    explicit DialogCreateWorkUnit(std::vector<std::string> existingNames, QWidget* parent = nullptr);

    void SetWorkUnitName(const QString& name);
    // Fills the list (nothing for an empty one) and makes `current` current.
    void SetBusMaps(const std::vector<KfCore::KfOoBusMap*>& busMaps, KfCore::KfOoBusMap* current);

    QString GetWorkUnitName() const;
    // The current bus map's object path; empty for none.
    QString GetBusMapPath() const;
    bool IsManageMaterialsLocally() const;

public Q_SLOTS:
    void enter(QWidget* widget);
    void leave(QWidget* widget);
    void accept() override;

private:
    std::vector<std::string> existingNames_;
    std::map<QString, QString> helpTexts_;
    QString defaultDescription_;
    QLineEdit* lineEditWorkUnitName_;
    QComboBox* comboBox_rootBusMap_;
    QCheckBox* checkBoxUseIndividualMaterial_;
    QLabel* labelDescription_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
