#pragma once

#include <vector>

#include "framework/reflection/TypeInfo.h"
#include "views/KfPromptedDialog.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace Qivx::SprockQt {
class ComboBoxIgnoreWheel;
}

namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfCreateAttribute;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoTargetPreviewSettingDefault;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge {

// The presets of the in-game preview connection, per kind of target
// configuration: each names the address a preview connects to and, for the
// PC and public kinds, whether the internal previewer is used instead.
// Every change is made on the core manager's preview settings at once,
// without undo; a changed address or previewer switch is announced by the
// common event 20. A preset that a target configuration of the project
// uses, and the last one of its kind, cannot be deleted here.
class DialogEditPreviewSetting : public KfView::KfPromptedDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewSettingChanged = 20;

    DialogEditPreviewSetting(KfCore::KfCoreManager* coreManager, TypeInfo targetConfigType,
                             KfCore::KfOoTargetPreviewSettingDefault* previewSetting, QWidget* parent = nullptr);
    ~DialogEditPreviewSetting() override;

    void accept() override;
    void reject() override;

    // An address the preview can connect to: four decimal groups of 0 to
    // 255, as the network layer reads them.
    static bool IsConnectableAddress(const QString& address);

Q_SIGNALS:
    // Once the preset has left the list, before it is deleted.
    void DeletePreviewSetting(KfCore::KfOoTargetPreviewSettingDefault* previewSetting);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form {
        QListWidget* targetConfigList;
        QGroupBox* groupBox;
        QLabel* label;
        SprockQt::ComboBoxIgnoreWheel* comboBox_presets;
        QToolButton* presetToolButton;
        QStackedWidget* stackedWidget;
        QWidget* page;
        QLabel* label_2;
        QLineEdit* lineEdit_IPAddress;
        QCheckBox* isConnectToInteriorLibrary;
        QGroupBox* groupBox_2;
        QListWidget* referenceList;
    };

    void BuildForm();
    void RefreshPresetList(const TypeInfo& kind);
    void RefreshPresetFields();
    void RefreshReferenceList();
    void UpdateActions();
    void ApplyColourRule(const QString& address);
    // The name typed, or empty for none; a name another preset has is asked
    // for again with the error shown.
    QString AskPresetName(const QString& title, const QString& defaultText, bool unchangedIsNoChange);
    std::vector<KfCore::KfOoTargetPreviewSettingDefault*> AllPresets() const;
    // Whether the preset is current and of one of the classes with the
    // internal previewer.
    bool HasInteriorSwitch() const;
    void NotifyChanged();

    void onTargetConfigRowChanged(int row);
    void onPresetChanged(int index);
    void onCreatePreset();
    void onDeletePreset();
    void onRenamePreset();
    void onAddressTextChanged(const QString& text);
    void onAddressEditingFinished();
    void onInteriorLibraryClicked(bool checked);

    Form* form_;
    std::vector<const KfAttributes::KfCreateAttribute*> kinds_;
    KfCore::KfOoTargetPreviewSettingDefault* currentPreset_;
    KfCore::KfCoreManager* coreManager_;
    QAction* createAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* renameAction_ = nullptr;
    TypeInfo selectedKind_;
    std::vector<KfCore::KfOoTargetPreviewSettingDefault*> presets_;
};

} // namespace Qivx::Zel2::QivKestoForge
