#include "views/DialogEditPreviewSetting.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QRegExpValidator>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/KfObjectCreation.h"
#include "editing/KfProjectObjectCreators.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfObjectTreeQuery.h"
#include "platform/socket/TcpSocket.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfObjectBaseNames.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "views/KfObjectIconCache.h"
#include "views/widgets/IgnoreWheelWidgets.h"

namespace Qivx::Zel2::QivKestoForge {

namespace {

using namespace KfCore;

constexpr int kNormalWeight = 50;
constexpr int kBoldWeight = 75;
constexpr int kBoldThreshold = 57;

QString TrForm(const char* text) { return QCoreApplication::translate("DialogEditPreviewSetting", text); }

QString TrClass(const char* text)
{
    return QCoreApplication::translate("Qivx::Zel2::QivKestoForge::DialogEditPreviewSetting", text);
}

// A target-configuration class's own display text, without its bases'.
QString ClassDisplayText(const TypeInfo& type)
{
    const SprockQt::Attributes::LocalizeTextAttribute* text = SprockQt::Attributes::GetLocalizeTextAttribute(type);
    return text ? text->GetSystemLocaleText() : QString();
}

bool IsInteriorClass(const Selka::Selka2Object* preset)
{
    return preset && (preset->GetTypeInfo() == TypeInfoOf<KfOoTargetPreviewSettingPc>() ||
                      preset->GetTypeInfo() == TypeInfoOf<KfOoTargetPreviewSettingPublic>());
}

bool InteriorFlag(const KfOoTargetPreviewSettingDefault* preset)
{
    if (const auto* pc = dynamic_cast<const KfOoTargetPreviewSettingPc*>(preset))
        return pc->GetIsConnectInteriorLibrary();
    if (const auto* shared = dynamic_cast<const KfOoTargetPreviewSettingPublic*>(preset))
        return shared->GetIsConnectInteriorLibrary();
    return false;
}

void SetInteriorFlag(KfOoTargetPreviewSettingDefault* preset, bool interior)
{
    if (auto* pc = dynamic_cast<KfOoTargetPreviewSettingPc*>(preset))
        pc->SetIsConnectInteriorLibrary(interior);
    else if (auto* shared = dynamic_cast<KfOoTargetPreviewSettingPublic*>(preset))
        shared->SetIsConnectInteriorLibrary(interior);
}

// The maps of the project's user settings, each level exactly of its class.
std::vector<KfOoTargetPreviewSettingMap*> ProjectMaps(KfCoreManager* coreManager)
{
    Selka::Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    auto* settings = root ? FindChildObject<KfOoUserSettings>(root, false, false) : nullptr;
    auto* folder = settings ? FindChildObject<KfOoTargetPreviewSettingMapFolder>(settings, false, false) : nullptr;
    return folder ? FindChildObjects<KfOoTargetPreviewSettingMap>(folder, true, true)
                  : std::vector<KfOoTargetPreviewSettingMap*>();
}

} // namespace

DialogEditPreviewSetting::DialogEditPreviewSetting(KfCoreManager* coreManager, TypeInfo targetConfigType,
                                                   KfOoTargetPreviewSettingDefault* previewSetting, QWidget* parent)
    : KfPromptedDialog(parent), form_(new Form()), currentPreset_(previewSetting), coreManager_(coreManager),
      selectedKind_(std::move(targetConfigType))
{
    if (coreManager_)
        SetPrompt(&coreManager_->GetPrompt());
    setWindowFlag(Qt::Tool, true);
    if (!parent)
        qDebug() << "ParentWidget is NULL!! Please Set Parent (Because Window hide of MainWindow)";
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint));
    BuildForm();
    form_->presetToolButton->setProperty("hasMenu", true);

    kinds_ = KfAttributes::CollectFieldsWithCreateAttribute(TypeInfoOf<KfOoTargetConfigFolder>());

    auto* menu = new QMenu(this);
    createAction_ = menu->addAction(TrClass("Create Preset"));
    deleteAction_ = menu->addAction(TrClass("Delete Preset"));
    renameAction_ = menu->addAction(TrClass("Rename"));
    connect(createAction_, &QAction::triggered, this, &DialogEditPreviewSetting::onCreatePreset);
    connect(deleteAction_, &QAction::triggered, this, &DialogEditPreviewSetting::onDeletePreset);
    connect(renameAction_, &QAction::triggered, this, &DialogEditPreviewSetting::onRenamePreset);
    form_->presetToolButton->setMenu(menu);
    connect(form_->presetToolButton, &QToolButton::clicked, form_->presetToolButton, &QToolButton::showMenu);

    for (const KfAttributes::KfCreateAttribute* kind : kinds_)
        form_->targetConfigList->addItem(ClassDisplayText(kind->CreateType));
    connect(form_->targetConfigList, &QListWidget::currentRowChanged, this,
            &DialogEditPreviewSetting::onTargetConfigRowChanged);

    for (std::size_t row = 0; row < kinds_.size(); ++row) {
        if (kinds_[row]->CreateType != selectedKind_)
            continue;
        form_->targetConfigList->setCurrentRow(static_cast<int>(row));
        form_->stackedWidget->setCurrentWidget(form_->page);
        RefreshPresetList(selectedKind_);
        RefreshPresetFields();
        break;
    }
    connect(form_->comboBox_presets, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogEditPreviewSetting::onPresetChanged);

    // Kept as given: it accepts groups left empty, which the commit checks.
    const QRegExp address(
        QStringLiteral("((1{0,1}[0-9]{0,2}|2[0-4]{1,1}[0-9]{1,1}|25[0-5]{1,1})\\.){3,3}"
                       "(1{0,1}[0-9]{0,2}|2[0-4]{1,1}[0-9]{1,1}|25[0-5]{1,1})"),
        Qt::CaseSensitive, QRegExp::RegExp);
    form_->lineEdit_IPAddress->setValidator(new QRegExpValidator(address, this));
    connect(form_->lineEdit_IPAddress, &QLineEdit::textChanged, this, &DialogEditPreviewSetting::onAddressTextChanged);
    connect(form_->lineEdit_IPAddress, &QLineEdit::editingFinished, this,
            &DialogEditPreviewSetting::onAddressEditingFinished);
    connect(form_->isConnectToInteriorLibrary, &QCheckBox::clicked, this,
            &DialogEditPreviewSetting::onInteriorLibraryClicked);

    if (previewSetting) {
        currentPreset_ = previewSetting;
        RefreshPresetList(selectedKind_);
    }
    RefreshReferenceList();
}

DialogEditPreviewSetting::~DialogEditPreviewSetting() { delete form_; }

void DialogEditPreviewSetting::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DialogEditPreviewSetting"));
    resize(580, 532);
    setMinimumSize(580, 532);
    setWindowTitle(TrForm("Preview Setting"));

    auto* outer = new QFormLayout(this);
    outer->setObjectName(QStringLiteral("formLayout_3"));
    form_->targetConfigList = new QListWidget(this);
    form_->targetConfigList->setObjectName(QStringLiteral("targetConfigList"));
    form_->targetConfigList->setMaximumWidth(140);
    outer->setWidget(0, QFormLayout::LabelRole, form_->targetConfigList);

    form_->groupBox = new QGroupBox(TrForm("Preview Setting"), this);
    form_->groupBox->setObjectName(QStringLiteral("groupBox"));
    outer->setWidget(0, QFormLayout::FieldRole, form_->groupBox);
    auto* group = new QVBoxLayout(form_->groupBox);
    group->setObjectName(QStringLiteral("verticalLayout"));
    group->setContentsMargins(2, 10, 2, 2);

    auto* presetRow = new QHBoxLayout;
    presetRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    presetRow->setSpacing(0);
    form_->label = new QLabel(TrForm("Presets"), form_->groupBox);
    form_->label->setObjectName(QStringLiteral("label"));
    form_->label->setMaximumWidth(59);
    form_->label->setAlignment(Qt::AlignCenter);
    form_->comboBox_presets = new SprockQt::ComboBoxIgnoreWheel(form_->groupBox);
    form_->comboBox_presets->setObjectName(QStringLiteral("comboBox_presets"));
    form_->comboBox_presets->setMaximumWidth(260);
    form_->presetToolButton = new QToolButton(form_->groupBox);
    form_->presetToolButton->setObjectName(QStringLiteral("presetToolButton"));
    form_->presetToolButton->setIcon(QIcon(QStringLiteral(":/menu/images/button_list.png")));
    presetRow->addWidget(form_->label);
    presetRow->addWidget(form_->comboBox_presets);
    presetRow->addWidget(form_->presetToolButton);
    presetRow->setStretch(2, 1);
    group->addLayout(presetRow);

    form_->stackedWidget = new QStackedWidget(form_->groupBox);
    form_->stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    form_->page = new QWidget;
    form_->page->setObjectName(QStringLiteral("page"));
    auto* pageLayout = new QFormLayout(form_->page);
    pageLayout->setObjectName(QStringLiteral("formLayout_2"));
    form_->label_2 = new QLabel(TrForm("IP Address"), form_->page);
    form_->label_2->setObjectName(QStringLiteral("label_2"));
    form_->label_2->setMaximumWidth(80);
    form_->lineEdit_IPAddress = new QLineEdit(form_->page);
    form_->lineEdit_IPAddress->setObjectName(QStringLiteral("lineEdit_IPAddress"));
    form_->lineEdit_IPAddress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form_->lineEdit_IPAddress->setFocusPolicy(Qt::ClickFocus);
    form_->lineEdit_IPAddress->setFrame(false);
    form_->lineEdit_IPAddress->setAlignment(Qt::AlignCenter);
    form_->lineEdit_IPAddress->setInputMask(QString());
    pageLayout->setWidget(0, QFormLayout::LabelRole, form_->label_2);
    pageLayout->setWidget(0, QFormLayout::FieldRole, form_->lineEdit_IPAddress);
    form_->isConnectToInteriorLibrary = new QCheckBox(TrForm("Preview using the internal previewer."), form_->page);
    form_->isConnectToInteriorLibrary->setObjectName(QStringLiteral("isConnectToInteriorLibrary"));
    form_->isConnectToInteriorLibrary->setToolTip(
        TrForm("When set to not checked, a preview connection to the specified IP address is established.\nPlease "
               "set it to checked when previewing with the effect plug-in."));
    pageLayout->setWidget(1, QFormLayout::FieldRole, form_->isConnectToInteriorLibrary);
    form_->stackedWidget->addWidget(form_->page);
    form_->stackedWidget->setCurrentWidget(form_->page);
    group->addWidget(form_->stackedWidget);

    group->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    form_->groupBox_2 = new QGroupBox(TrForm("Reference Target Configs"), form_->groupBox);
    form_->groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    form_->groupBox_2->setMaximumHeight(140);
    auto* references = new QGridLayout(form_->groupBox_2);
    references->setObjectName(QStringLiteral("gridLayout"));
    form_->referenceList = new QListWidget(form_->groupBox_2);
    form_->referenceList->setObjectName(QStringLiteral("referenceList"));
    references->addWidget(form_->referenceList, 0, 0);
    group->addWidget(form_->groupBox_2);
}

void DialogEditPreviewSetting::accept() { QDialog::accept(); }

void DialogEditPreviewSetting::reject() { QDialog::reject(); }

bool DialogEditPreviewSetting::IsConnectableAddress(const QString& address)
{
    return Platform::ParseIPv4Address(address.toUtf8().constData(), nullptr) == 1;
}

void DialogEditPreviewSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RefreshPresetFields();
}

std::vector<KfOoTargetPreviewSettingDefault*> DialogEditPreviewSetting::AllPresets() const
{
    KfOoTargetPreviewSettingFolder* folder = coreManager_ ? coreManager_->GetPreviewSettings() : nullptr;
    return CollectChildrenOfType<KfOoTargetPreviewSettingDefault>(folder, true, true);
}

void DialogEditPreviewSetting::RefreshPresetList(const TypeInfo& kind)
{
    // The handler ignores the entries while they are not yet in the list.
    form_->comboBox_presets->clear();
    presets_.clear();
    for (KfOoTargetPreviewSettingDefault* preset : AllPresets()) {
        const TypeInfo* presetKind = preset->GetTargetConfigType();
        if (!presetKind || *presetKind != kind)
            continue;
        if (!currentPreset_)
            currentPreset_ = preset;
        form_->comboBox_presets->addItem(QString::fromStdString(preset->GetName()));
        presets_.push_back(preset);
        // The preset itself: another of its kind may have its name.
        if (preset == currentPreset_)
            form_->comboBox_presets->setCurrentIndex(static_cast<int>(presets_.size()) - 1);
    }
    UpdateActions();
}

void DialogEditPreviewSetting::UpdateActions()
{
    deleteAction_->setEnabled(currentPreset_ && form_->referenceList->count() == 0 && presets_.size() >= 2);
    renameAction_->setEnabled(currentPreset_ != nullptr);
}

bool DialogEditPreviewSetting::HasInteriorSwitch() const { return IsInteriorClass(currentPreset_); }

void DialogEditPreviewSetting::RefreshPresetFields()
{
    form_->stackedWidget->setEnabled(currentPreset_ != nullptr);
    const QSignalBlocker addressBlock(form_->lineEdit_IPAddress);
    const QSignalBlocker interiorBlock(form_->isConnectToInteriorLibrary);
    if (currentPreset_) {
        if (HasInteriorSwitch()) {
            form_->isConnectToInteriorLibrary->show();
            form_->isConnectToInteriorLibrary->setChecked(InteriorFlag(currentPreset_));
            form_->lineEdit_IPAddress->setEnabled(!form_->isConnectToInteriorLibrary->isChecked());
        } else {
            form_->isConnectToInteriorLibrary->hide();
            form_->lineEdit_IPAddress->setEnabled(true);
        }
        const QString address = QString::fromStdString(currentPreset_->GetIpAddress());
        form_->lineEdit_IPAddress->setText(address);
        ApplyColourRule(address);
    } else {
        form_->lineEdit_IPAddress->clear();
    }
    renameAction_->setEnabled(currentPreset_ != nullptr);
    RefreshReferenceList();
}

void DialogEditPreviewSetting::RefreshReferenceList()
{
    form_->referenceList->clear();
    if (currentPreset_) {
        for (KfOoTargetPreviewSettingMap* map : ProjectMaps(coreManager_)) {
            if (!map->GetTargetConfig() ||
                qiv_uuid::Compare(map->GetPreviewSettingsUniqId(), currentPreset_->GetOoUniqId()) != 0)
                continue;
            form_->referenceList->addItem(
                new QListWidgetItem(KfView::GetObjectIcon(map->GetTargetConfig()), QString::fromStdString(map->GetName())));
        }
    }
    UpdateActions();
}

void DialogEditPreviewSetting::ApplyColourRule(const QString& address)
{
    const QString colour = address.startsWith(QLatin1String("0.0.0.0"))
                               ? QStringLiteral("red")
                               : QApplication::palette().color(QPalette::ButtonText).name();
    form_->lineEdit_IPAddress->setStyleSheet(QStringLiteral("color:%1").arg(colour));
}

QString DialogEditPreviewSetting::AskPresetName(const QString& title, const QString& defaultText,
                                                bool unchangedIsNoChange)
{
    QString label = TrClass("Name");
    const std::vector<KfOoTargetPreviewSettingDefault*> presets = AllPresets();
    for (;;) {
        std::string typed = defaultText.toStdString();
        if (!Prompt().AskText(title.toStdString(), label.toStdString(), typed))
            return QString();
        const QString text = QString::fromStdString(typed);
        if ((unchangedIsNoChange && text == defaultText) || text.isEmpty())
            return QString();
        bool used = false;
        for (const KfOoTargetPreviewSettingDefault* preset : presets)
            used = used || preset->GetName() == typed;
        if (!used)
            return text;
        label = TrClass("Error! : Cannot specify a name already being used. ") + QLatin1Char('"') + text +
                QLatin1Char('"');
    }
}

void DialogEditPreviewSetting::NotifyChanged()
{
    if (coreManager_)
        coreManager_->NotifyCommon(nullptr, kPreviewSettingChanged);
}

void DialogEditPreviewSetting::onTargetConfigRowChanged(int row)
{
    if (row < 0 || row >= static_cast<int>(kinds_.size()))
        return;
    currentPreset_ = nullptr;
    selectedKind_ = kinds_[static_cast<std::size_t>(row)]->CreateType;
    form_->stackedWidget->setCurrentWidget(form_->page);
    RefreshPresetList(selectedKind_);
    RefreshPresetFields();
}

void DialogEditPreviewSetting::onPresetChanged(int index)
{
    if (presets_.empty() || index < 0 || index >= static_cast<int>(presets_.size()) ||
        !presets_[static_cast<std::size_t>(index)])
        return;
    currentPreset_ = presets_[static_cast<std::size_t>(index)];
    RefreshPresetFields();
}

void DialogEditPreviewSetting::onCreatePreset()
{
    const TypeInfo* presetClass = KfObjectUtility::GetPreviewSettingTypeOfTargetConfig(selectedKind_);
    KfOoTargetPreviewSettingFolder* folder = coreManager_ ? coreManager_->GetPreviewSettings() : nullptr;
    if (!presetClass || *presetClass == TypeInfoOf<KfOoTargetPreviewSettingDefault>() || !folder)
        return;
    const QString proposal = KfCore::Utils::MakeUniqueChildName(
        folder, QStringLiteral("PreviewSetting") + QString::fromStdString(KfObjectBaseNames::GetBaseName(selectedKind_)));
    const QString name = AskPresetName(TrClass("New Preset Name"), proposal, false);
    if (name.isEmpty())
        return;
    KfOoTargetPreviewSettingDefault* preset =
        KfCore::Utils::CreateObject_KfOoTargetPreviewSetting(folder, *presetClass, name.toStdString());
    if (!preset)
        return;
    currentPreset_ = preset;
    form_->stackedWidget->setCurrentWidget(form_->page);
    RefreshPresetList(selectedKind_);
    RefreshPresetFields();
}

void DialogEditPreviewSetting::onRenamePreset()
{
    if (!currentPreset_)
        return;
    const QString name = AskPresetName(TrClass("Rename Preset"), form_->comboBox_presets->currentText(), true);
    if (name.isEmpty())
        return;
    currentPreset_->SetName(name.toStdString());
    RefreshPresetList(selectedKind_);
}

void DialogEditPreviewSetting::onDeletePreset()
{
    KfOoTargetPreviewSettingDefault* deleted = currentPreset_;
    if (!deleted)
        return;
    presets_.erase(std::remove(presets_.begin(), presets_.end(), deleted), presets_.end());
    emit DeletePreviewSetting(deleted);
    KfCore::Utils::DeleteObjectTree(deleted);
    currentPreset_ = nullptr;
    if (presets_.empty())
        return;
    currentPreset_ = presets_.front();
    RefreshPresetList(selectedKind_);
    RefreshPresetFields();
}

void DialogEditPreviewSetting::onAddressTextChanged(const QString& text)
{
    ApplyColourRule(text);
    QFont font = form_->lineEdit_IPAddress->font();
    if (font.weight() <= kBoldThreshold) {
        font.setWeight(kBoldWeight);
        form_->lineEdit_IPAddress->setFont(font);
    }
}

void DialogEditPreviewSetting::onAddressEditingFinished()
{
    const QString text = form_->lineEdit_IPAddress->text();
    // The validator lets groups stay empty ("1..2.3"): such a text stays
    // bold and unstored, as the connection could never read it.
    if (!IsConnectableAddress(text))
        return;
    if (currentPreset_) {
        currentPreset_->SetIpAddress(text.toStdString());
        ApplyColourRule(text);
        NotifyChanged();
    }
    QFont font = form_->lineEdit_IPAddress->font();
    if (font.weight() > kBoldThreshold) {
        font.setWeight(kNormalWeight);
        form_->lineEdit_IPAddress->setFont(font);
    }
    form_->lineEdit_IPAddress->clearFocus();
}

void DialogEditPreviewSetting::onInteriorLibraryClicked(bool checked)
{
    if (!currentPreset_ || !HasInteriorSwitch())
        return;
    SetInteriorFlag(currentPreset_, checked);
    NotifyChanged();
    form_->lineEdit_IPAddress->setEnabled(!checked);
}

} // namespace Qivx::Zel2::QivKestoForge
