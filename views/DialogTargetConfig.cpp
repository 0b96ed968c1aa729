#include "views/DialogTargetConfig.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "editing/KfCreationDialogRunner.h"
#include "editing/KfObjectIcons.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfObjectBaseNames.h"
#include "views/DialogEditPreviewSetting.h"
#include "views/KfObjectIconCache.h"
#include "views/widgets/IgnoreWheelWidgets.h"

namespace Qivx::Zel2::QivKestoForge {

namespace {

using namespace KfCore;

QString Tr(const char* text) { return QCoreApplication::translate("DialogTargetConfig", text); }

QGroupBox* UntitledGroup(QWidget* parent)
{
    auto* group = new QGroupBox(parent);
    group->setTitle(QString());
    return group;
}

} // namespace

DialogTargetConfig::DialogTargetConfig(KfCoreManager* coreManager, TypeInfo configurationClass,
                                       const QString& proposedName, QWidget* parent)
    : KfPromptedDialog(parent), configurationClass_(std::move(configurationClass)), coreManager_(coreManager),
      icon_(new QLabel(this)), lineEdit_targetName_(KfView::MakeNameEdit(this, "lineEdit_targetName", true, false)),
      label_configTypeName_(new QLabel(this)), comboBox_previewPreset_(new SprockQt::ComboBoxIgnoreWheel(this)),
      editButton_(KfView::MakeButton(this, "editButton", Tr("Edit"))), previewDescription_(new QPlainTextEdit(this)),
      buttonBox_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    if (coreManager_)
        SetPrompt(&coreManager_->GetPrompt());
    map_ = dynamic_cast<KfOoTargetPreviewSettingMap*>(
        Selka::CreateObjectByTypeName(KfOoTargetPreviewSettingMap::kTypeName));
    if (map_)
        map_->SetName(proposedName.toStdString());

    setObjectName(QStringLiteral("DialogTargetConfig"));
    resize(530, 420);
    setMaximumSize(530, 420);
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setFixedSize(32, 32);
    lineEdit_targetName_->setAlignment(Qt::AlignCenter);
    lineEdit_targetName_->setMinimumWidth(220);
    lineEdit_targetName_->setMaximumWidth(333);
    label_configTypeName_->setObjectName(QStringLiteral("label_configTypeName"));
    label_configTypeName_->setMinimumWidth(220);
    label_configTypeName_->setMaximumHeight(20);
    label_configTypeName_->setAlignment(Qt::AlignCenter);
    label_configTypeName_->setStyleSheet(
        QStringLiteral("color: #333; background-color: #aaa; border: inside 1px #ccc; border-radius: 6px;"));
    const SprockQt::Attributes::LocalizeTextAttribute* display =
        SprockQt::Attributes::GetLocalizeTextAttribute(configurationClass_);
    label_configTypeName_->setText(display ? display->GetSystemLocaleText() : QString());
    comboBox_previewPreset_->setObjectName(QStringLiteral("comboBox_previewPreset"));
    editButton_->setMaximumWidth(64);
    previewDescription_->setObjectName(QStringLiteral("previewDescription"));
    previewDescription_->setReadOnly(true);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));

    QGroupBox* upper = UntitledGroup(this);
    auto* upperLayout = new QGridLayout(upper);
    upperLayout->addWidget(icon_, 0, 0, 2, 1);
    upperLayout->addWidget(KfView::MakeLabel(upper, "label_targetName", Tr("Target Name")), 0, 1);
    upperLayout->addWidget(lineEdit_targetName_, 0, 2);
    upperLayout->addWidget(KfView::MakeLabel(upper, "label_configType", Tr("Config Type")), 1, 1);
    upperLayout->addWidget(label_configTypeName_, 1, 2);
    QGroupBox* lower = UntitledGroup(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(KfView::MakeLabel(lower, "label_preset", Tr("Preset")));
    presetRow->addWidget(comboBox_previewPreset_, 1);
    presetRow->addWidget(editButton_);
    lowerLayout->addLayout(presetRow);
    lowerLayout->addWidget(previewDescription_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(upper);
    layout->addWidget(lower, 1);
    layout->addWidget(buttonBox_);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &DialogTargetConfig::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &DialogTargetConfig::reject);

    FillPresets(true);
    connect(comboBox_previewPreset_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogTargetConfig::onPresetSelected);
    connect(editButton_, &QPushButton::clicked, this, &DialogTargetConfig::onEditPresets);
    ShowDescription();
    comboBox_previewPreset_->setEnabled(true);
    editButton_->setEnabled(true);

    setWindowFlag(Qt::Tool, true);
    if (!parent)
        qDebug() << "ParentWidget is NULL!! Please Set Parent (Because Window hide of MainWindow)";
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint));

    const QIcon& image =
        KfView::GetCachedIcon(QStringLiteral(":/") + QString::fromStdString(GetObjectTypeIconPath(configurationClass_, -1)));
    icon_->setPixmap(image.pixmap(32, 32).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lineEdit_targetName_->setText(proposedName);
    lineEdit_targetName_->setReadOnly(false);
    connect(lineEdit_targetName_, &QLineEdit::editingFinished, this,
            &DialogTargetConfig::CheckAndDisplayErrorForTargetConfidName);
    setWindowTitle(TrCode(kCreateTargetConfigTitle));
}

DialogTargetConfig::~DialogTargetConfig()
{
    if (map_ && !map_->GetParent())
        Selka::DeleteTree(map_);
}

QString DialogTargetConfig::GetName() const { return lineEdit_targetName_->text(); }

void DialogTargetConfig::FillPresets(bool selectMapSetting)
{
    const QSignalBlocker block(comboBox_previewPreset_);
    comboBox_previewPreset_->clear();
    presets_.clear();
    KfOoTargetPreviewSettingFolder* folder = coreManager_ ? coreManager_->GetPreviewSettings() : nullptr;
    for (KfOoTargetPreviewSettingBase* preset : CollectChildrenOfType<KfOoTargetPreviewSettingBase>(folder, true, true)) {
        const TypeInfo* served = preset->GetTargetConfigType();
        if (!served || *served != configurationClass_)
            continue;
        comboBox_previewPreset_->addItem(QString::fromStdString(preset->GetName()));
        presets_.push_back(preset);
        if (!selectedPreset_)
            selectedPreset_ = preset;
    }
    KfOoTargetPreviewSettingBase* mapSetting = map_ ? map_->GetPreviewSettings() : nullptr;
    if (selectMapSetting && mapSetting && std::find(presets_.begin(), presets_.end(), mapSetting) != presets_.end())
        selectedPreset_ = mapSetting;
    // The preset itself: another of its kind may have its name.
    const auto selected = std::find(presets_.begin(), presets_.end(), selectedPreset_);
    if (selectedPreset_)
        comboBox_previewPreset_->setCurrentIndex(
            selected != presets_.end() ? static_cast<int>(selected - presets_.begin()) : -1);
}

void DialogTargetConfig::ShowDescription()
{
    previewDescription_->setPlainText(selectedPreset_ ? QString::fromStdString(selectedPreset_->GetConnectionText())
                                                      : QString());
}

void DialogTargetConfig::onPresetSelected(int index)
{
    if (index < 0 || index >= static_cast<int>(presets_.size()))
        return;
    selectedPreset_ = presets_[static_cast<std::size_t>(index)];
    ShowDescription();
}

void DialogTargetConfig::onEditPresets()
{
    DialogEditPreviewSetting editor(coreManager_, configurationClass_,
                                    dynamic_cast<KfOoTargetPreviewSettingDefault*>(selectedPreset_), this);
    connect(&editor, &DialogEditPreviewSetting::DeletePreviewSetting, this,
            [this](KfOoTargetPreviewSettingDefault* deleted) {
                if (deleted == selectedPreset_)
                    selectedPreset_ = nullptr;
            });
    Prompt().RunDialog(editor);
    FillPresets(false);
    if (selectedPreset_)
        ShowDescription();
}

void DialogTargetConfig::ShowTip(const QString& text)
{
    lineEdit_targetName_->setFocus();
    const QPoint corner = lineEdit_targetName_->mapToGlobal(QPoint(0, 0));
    QToolTip::showText(QPoint(corner.x() + lineEdit_targetName_->width(),
                              corner.y() - (lineEdit_targetName_->height() - 8)),
                       text, lineEdit_targetName_);
}

bool DialogTargetConfig::CheckAndDisplayErrorForTargetConfidName()
{
    Selka::Selka2Object* root = coreManager_ ? coreManager_->GetRootObject() : nullptr;
    auto* globals = root ? FindChildOfType<KfOoGlobalFolder>(root, false, false) : nullptr;
    auto* folder = globals ? FindChildOfType<KfOoTargetConfigFolder>(globals, false, false) : nullptr;
    const std::string name = GetName().toStdString();
    for (KfOoTargetConfigBase* target : CollectChildrenOfType<KfOoTargetConfigBase>(folder, true, true)) {
        if (target->GetName() == name) {
            ShowTip(Tr("The name is duplicate"));
            return false;
        }
    }
    return true;
}

void DialogTargetConfig::accept()
{
    if (!CheckAndDisplayErrorForTargetConfidName())
        return;
    if (GetName().isEmpty()) {
        ShowTip(Tr("The name is empty"));
        return;
    }
    if (map_ && selectedPreset_ && selectedPreset_ != map_->GetPreviewSettings()) {
        KfOoTargetPreviewSettingBase* previous = map_->GetPreviewSettings();
        map_->SetPreviewSettings(selectedPreset_);
        map_->SetPreviewSettingsUniqId(selectedPreset_->GetOoUniqId());
        if (coreManager_) {
            // The components hear of the choice; it is no step of its own.
            coreManager_->SuspendUndo();
            coreManager_->SetFieldValue(
                Core::UpdateObjectData(map_, "PreviewSettings", static_cast<Selka::Selka2Object*>(selectedPreset_),
                                       static_cast<Selka::Selka2Object*>(previous)),
                nullptr);
            coreManager_->ResumeUndo();
            coreManager_->NotifyPreview(nullptr, kPreviewPresetChanged);
            coreManager_->NotifyCommon(nullptr, kPreviewSettingChanged);
        }
    }
    if (map_ && !map_->GetParent() && coreManager_) {
        Selka::Selka2Object* root = coreManager_->GetRootObject();
        auto* settings = root ? FindChildOfType<KfOoUserSettings>(root, false, false) : nullptr;
        Selka::Selka2Object* folder =
            settings ? FindChildOfType<KfOoTargetPreviewSettingMapFolder>(settings, false, false) : nullptr;
        // A project without maps gets their folder in the same undo step.
        if (settings && !folder)
            folder = coreManager_->CreateObject(
                settings, KfOoTargetPreviewSettingMapFolder::kTypeName,
                KfObjectBaseNames::GetBaseName(TypeInfoOf<KfOoTargetPreviewSettingMapFolder>()), nullptr);
        // Without user settings there is no place for the link: the
        // configuration is made without one.
        if (!folder || !coreManager_->AddObject(folder, map_, nullptr))
            coreManager_->SendLogs(nullptr, KfLogWarning,
                                   "The project keeps no user settings for the preview setting of \"" +
                                       GetName().toStdString() + "\"; the target configuration is made without it.");
    }
    QDialog::accept();
}

void DialogTargetConfig::reject()
{
    if (map_ && !map_->GetParent()) {
        Selka::DeleteTree(map_);
        map_ = nullptr;
    }
    QDialog::reject();
}

} // namespace Qivx::Zel2::QivKestoForge
