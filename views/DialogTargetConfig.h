#pragma once

#include <vector>

#include "framework/reflection/TypeInfo.h"
#include "views/KfPromptedDialog.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoTargetPreviewSettingBase;
class KfOoTargetPreviewSettingMap;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge {

// Asks for the name of a new target configuration of a platform class and
// for the preview setting it is to use, which the user may edit first. The
// link between the two is a preview-setting map that the dialog makes;
// accepted, it stands in the project's user settings (undoably), and the
// caller creates the configuration, names the map after it and links it.
// A map that was never placed is deleted with the dialog.
class DialogTargetConfig : public KfView::KfPromptedDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewPresetChanged = 43;
    static constexpr int kPreviewSettingChanged = 20;

    DialogTargetConfig(KfCore::KfCoreManager* coreManager, TypeInfo configurationClass, const QString& proposedName,
                       QWidget* parent = nullptr);
    ~DialogTargetConfig() override;

    QString GetName() const;
    KfCore::KfOoTargetPreviewSettingMap* GetPreviewSettingMap() const { return map_; }

    void accept() override;
    void reject() override;

public Q_SLOTS:
    // False, with the tip at the name field, when a target configuration of
    // the project bears the name already.
    bool CheckAndDisplayErrorForTargetConfidName();

private:
    void FillPresets(bool selectMapSetting);
    void ShowDescription();
    void ShowTip(const QString& text);
    void onPresetSelected(int index);
    void onEditPresets();

    TypeInfo configurationClass_;
    KfCore::KfOoTargetPreviewSettingBase* selectedPreset_ = nullptr;
    KfCore::KfOoTargetPreviewSettingMap* map_ = nullptr;
    KfCore::KfCoreManager* coreManager_;
    std::vector<KfCore::KfOoTargetPreviewSettingBase*> presets_;

    QLabel* icon_;
    QLineEdit* lineEdit_targetName_;
    QLabel* label_configTypeName_;
    QComboBox* comboBox_previewPreset_;
    QPushButton* editButton_;
    QPlainTextEdit* previewDescription_;
    QDialogButtonBox* buttonBox_;
};

} // namespace Qivx::Zel2::QivKestoForge
