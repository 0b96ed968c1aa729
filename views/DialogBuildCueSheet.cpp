#include "views/DialogBuildCueSheet.h"

#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/RunCueSheetBuild.h"
#include "framework/components/UpdateObjectData.h"
#include "editing/KfCacheCleaning.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

template <class T>
std::vector<Selka::Selka2Object*> AsObjects(const std::vector<T*>& objects)
{
    return std::vector<Selka::Selka2Object*>(objects.begin(), objects.end());
}

// The objects of class T at any depth below the first folder of class
// Folder anywhere below the root.
template <class Folder, class T>
std::vector<T*> BelowFolder(KfCoreManager* coreManager)
{
    Selka::Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    Folder* folder = root ? FindChildOfType<Folder>(root, true, false) : nullptr;
    return CollectChildrenOfType<T>(folder, true, true);
}

QCheckBox* MakeCheck(QWidget* parent, const char* objectName, const QString& text, bool checked)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(objectName));
    check->setChecked(checked);
    return check;
}

} // namespace

DialogBuildCueSheet::DialogBuildCueSheet(KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent)
    : KfBuildDialogBase(coreManager, sender, parent)
{
    setObjectName(QStringLiteral("DialogBuildCueSheet"));
    setWindowTitle(TrDesigned("Build CueSheet"));
    SetInitialSize(720, 640);
    Selka::Selka2Object* root = coreManager_ ? coreManager_->GetRootObject() : nullptr;
    targets_ = MakeTable("tableWidget_targets", AsObjects(AllTargets()));
    languages_ = MakeTable("tableWidget_languages", AsObjects(AllLanguages()));
    cueSheets_ = MakeTable("tableWidget_cueSheets", AsObjects(KfSearchObjectUtility::GetAllCueSheet(root)));
    kcfCheck_ = MakeCheck(this, "checkBox_kcf", TrDesigned("Build KCF"),
                          userSettings_ ? userSettings_->GetKcfOutputFlag() : true);
    hierarchyCheck_ = MakeCheck(this, "checkBox_hierarchy", TrDesigned("Output in the CueSheet folder hierarchy"),
                                userSettings_ ? userSettings_->GetCueSheetHierarchyOutputFlag() : false);
    cleanBuildButton_ = MakeButton(this, "pushButton_cleanBuild", TrDesigned("Clean Build"));
    cleanBuildButton_->setAutoDefault(false);
    cleanMenu_ = new QComboBox(this);
    cleanMenu_->setObjectName(QStringLiteral("comboBox_cleanMenu"));
    cleanMenu_->addItems({TrDesigned("Clean..."), QStringLiteral("----------"),
                          TrDesigned("Delete Output Folders of All Targets"),
                          TrDesigned("Delete Output Folders of Checked Targets"), QStringLiteral("----------"),
                          TrDesigned("Delete Output Folders of Checked CueSheets"), QStringLiteral("----------"),
                          TrDesigned("Delete Cache Files of Checked CueSheets")});

    auto* tables = new QGridLayout;
    QPushButton* targetAll = MakeCheckAllButton("pushButton_targetAll");
    QPushButton* languageAll = MakeCheckAllButton("pushButton_languageAll");
    QPushButton* cueSheetAll = MakeCheckAllButton("pushButton_cueSheetAll");
    AddTableColumn(*tables, 0, "Targets", "label_targets", targets_, targetAll);
    AddTableColumn(*tables, 1, "Languages", "label_languages", languages_, languageAll);
    AddTableColumn(*tables, 2, "CueSheets", "label_cueSheets", cueSheets_, cueSheetAll);

    // The options and the cleaning on rows of their own: on one row the
    // menu's long entries left the options too little room for their texts.
    auto* extra = new QWidget(this);
    auto* extraLayout = new QVBoxLayout(extra);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    auto* options = new QHBoxLayout;
    for (QCheckBox* check : {kcfCheck_, hierarchyCheck_}) {
        check->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        options->addWidget(check);
    }
    options->addStretch();
    auto* cleaning = new QHBoxLayout;
    cleaning->addStretch();
    cleaning->addWidget(cleanBuildButton_);
    cleaning->addWidget(cleanMenu_);
    extraLayout->addLayout(options);
    extraLayout->addLayout(cleaning);
    LayOut(tables, extra);

    connect(targetAll, &QPushButton::clicked, this, &DialogBuildCueSheet::onTargetAll);
    connect(languageAll, &QPushButton::clicked, this, &DialogBuildCueSheet::onLanguageAll);
    connect(cueSheetAll, &QPushButton::clicked, this, &DialogBuildCueSheet::onCueSheetAll);
    for (QTableWidget* table : {targets_, cueSheets_})
        connect(table, &QTableWidget::itemChanged, this, &DialogBuildCueSheet::ChangeBuildButtonState);
    connect(kcfCheck_, &QCheckBox::toggled, this, &DialogBuildCueSheet::ChangeBuildButtonState);
    connect(buildButton_, &QPushButton::clicked, this, &DialogBuildCueSheet::onBuild);
    connect(cleanBuildButton_, &QPushButton::clicked, this, &DialogBuildCueSheet::onCleanBuild);
    connect(cleanMenu_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DialogBuildCueSheet::onCleanMenu);
    onUpdateOutputDirPath();
    ChangeBuildButtonState();
}

std::vector<KfOoTargetConfigBase*> DialogBuildCueSheet::AllTargets() const
{
    return BelowFolder<KfOoTargetConfigFolder, KfOoTargetConfigBase>(coreManager_);
}

std::vector<KfOoLanguageSetting*> DialogBuildCueSheet::AllLanguages() const
{
    return BelowFolder<KfOoLanguageSettingFolder, KfOoLanguageSetting>(coreManager_);
}

std::vector<KfOoTargetConfigBase*> DialogBuildCueSheet::GetCheckedTargets() const
{
    return Checked<KfOoTargetConfigBase>(*targets_);
}

std::vector<KfOoLanguageSetting*> DialogBuildCueSheet::GetCheckedLanguages() const
{
    return Checked<KfOoLanguageSetting>(*languages_);
}

std::vector<KfOoCueSheet*> DialogBuildCueSheet::GetCheckedCueSheets() const { return Checked<KfOoCueSheet>(*cueSheets_); }

bool DialogBuildCueSheet::IsKcfChecked() const { return kcfCheck_->isChecked(); }

bool DialogBuildCueSheet::IsHierarchyChecked() const { return hierarchyCheck_->isChecked(); }

int DialogBuildCueSheet::EstimateReencodeMinutes(const std::vector<KfOoWaveform*>& waveforms)
{
    double seconds = 0.0;
    for (const KfOoWaveform* waveform : waveforms)
        seconds += waveform->GetLengthMsec() / 1000.0;
    return static_cast<int>(seconds / 60.0);
}

std::string DialogBuildCueSheet::GetDefaultOutputPath() { return {}; }

std::vector<std::string> DialogBuildCueSheet::TargetNames(const std::vector<KfOoTargetConfigBase*>& targets) const
{
    std::vector<std::string> names;
    for (const KfOoTargetConfigBase* target : targets)
        names.push_back(target->GetName());
    return names;
}

void DialogBuildCueSheet::ChangeBuildButtonState()
{
    const bool targets = !GetCheckedTargets().empty();
    const bool cueSheets = !GetCheckedCueSheets().empty();
    if (targets && cueSheets) {
        buildButton_->setText(TrCode("Build"));
        buildButton_->setEnabled(true);
        cleanBuildButton_->setEnabled(true);
    } else if (targets) {
        cleanBuildButton_->setEnabled(false);
        buildButton_->setText(TrCode("Build Only KCF"));
        buildButton_->setEnabled(kcfCheck_->isChecked());
    } else {
        buildButton_->setEnabled(false);
        cleanBuildButton_->setEnabled(false);
    }
}

void DialogBuildCueSheet::onUpdateOutputDirPath() { UpdateOutputDirPath("(Targets)/(Languages)/(CueSheet).kcb, .kwb"); }

void DialogBuildCueSheet::onSelectOutputDir() { SelectOutputDir(); }

void DialogBuildCueSheet::onTargetAll() { ToggleAll(*targets_); }

void DialogBuildCueSheet::onLanguageAll() { ToggleAll(*languages_); }

void DialogBuildCueSheet::onCueSheetAll() { ToggleAll(*cueSheets_); }

void DialogBuildCueSheet::onBuild()
{
    if (!PrepareBuild())
        return;
    if (GetCheckedCueSheets().empty() && !kcfCheck_->isChecked()) {
        ShowError(TrCode("Please Select CueSheet."));
        return;
    }
    FinishBuild();
}

void DialogBuildCueSheet::onCleanBuild()
{
    const std::string cache = KfMakeBinary::KfMakeKestoFile(coreManager_).GetCacheFolderPath();
    const std::vector<std::string> entries = KfCore::Utils::GetCacheFolderEntries(coreManager_);
    Selka::Selka2Object* root = coreManager_ ? coreManager_->GetRootObject() : nullptr;
    const std::vector<KfOoWaveform*> waveforms = CollectChildrenOfType<KfOoWaveform>(root, true, false);
    const QString text =
        TrCode("A clean build takes a long time because the cache containing all the waveforms used in the project "
               "is cleared and the waveforms must be re-encoded. \n\"Estimation of the time required to reencode all "
               "the waveforms used in WorkUnits: %1 Minutes\"\nThe encoding time is shorter than the duration of the "
               "waveforms, however if many files are not recognized it will slow things down. (You cannot undo this "
               "process.)\nDo you really want to do the clean build? \n(Delete \"%2\".)")
            .arg(EstimateReencodeMinutes(waveforms))
            .arg(QString::fromStdString(cache));
    if (!Prompt().AskYesNo(TrCode("Clean Build").toStdString(), text.toStdString()))
        return;
    std::ostringstream report;
    if (!KfCore::Utils::DeleteFiles(entries, report, false, cache))
        ShowError(TrCode("Failed to delete file.. %1").arg(QString::fromStdString(report.str())));
    for (KfOoWaveform* waveform : waveforms)
        waveform->SetSourceFileMD5CacheString(std::string());
    onBuild();
}

void DialogBuildCueSheet::onCleanMenu(int index)
{
    switch (index) {
    case kCleanAllTargets:
        KfCore::Utils::CleanTargetOutputFolders(coreManager_, TargetNames(AllTargets()));
        break;
    case kCleanCheckedTargets:
        KfCore::Utils::CleanTargetOutputFolders(coreManager_, TargetNames(GetCheckedTargets()));
        break;
    case kCleanCueSheetOutputs:
        KfCore::Utils::DeleteOutputFolders(coreManager_, AllTargets(), AllLanguages(), GetCheckedCueSheets(),
                                   hierarchyCheck_->isChecked());
        break;
    case kCleanCueSheetCaches:
        KfCore::Utils::DeleteCacheFilesOfCueSheets(coreManager_, AllTargets(), AllLanguages(), GetCheckedCueSheets());
        break;
    default:
        break;
    }
    if (index != 0)
        cleanMenu_->setCurrentIndex(0);
}

bool BuildCueSheetsWithDialog(KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent)
{
    if (!coreManager)
        return false;
    DialogBuildCueSheet dialog(coreManager, sender, parent);
    if (coreManager->GetPrompt().RunDialog(dialog) != IKfQuestionPrompt::kAccepted)
        return false;
    KfOoUserSettings* settings = dialog.GetUserSettings();
    if (settings) {
        coreManager->BeginUpdate("Build Settings");
        const auto store = [&](const char* key, bool chosen, bool current) {
            if (chosen != current)
                coreManager->SetFieldValue(Core::UpdateObjectData(settings, key, chosen, current), sender);
        };
        store("KcfOutputFlag", dialog.IsKcfChecked(), settings->GetKcfOutputFlag());
        store("CueSheetHierarchyOutputFlag", dialog.IsHierarchyChecked(), settings->GetCueSheetHierarchyOutputFlag());
        store("PostProcessUse", dialog.IsPostProcessChecked(), settings->GetPostProcessUse());
        coreManager->EndUpdate();
    }
    return Qivx::Zel2::QivKestoForge::Utils::RunCueSheetBuild(coreManager, coreManager->GetRootObject(), dialog.GetCheckedCueSheets(),
                                   dialog.GetCheckedTargets(), dialog.GetCheckedLanguages(), settings, true, parent);
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
