#include "views/DialogBuildSoundProgram.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

template <class T>
std::vector<Selka::Selka2Object*> AllOf(KfCoreManager* coreManager)
{
    Selka::Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    const std::vector<T*> objects = CollectChildrenOfType<T>(root, true, true);
    return std::vector<Selka::Selka2Object*>(objects.begin(), objects.end());
}

} // namespace

DialogBuildSoundProgram::DialogBuildSoundProgram(KfCoreManager* coreManager, Core::ComponentBase* sender,
                                                 QWidget* parent)
    : KfBuildDialogBase(coreManager, sender, parent)
{
    setObjectName(QStringLiteral("DialogBuildSoundProgram"));
    setWindowTitle(TrDesigned("Build SoundProgram"));
    SetInitialSize(720, 600);
    targets_ = MakeTable("tableWidget_targets", AllOf<KfOoTargetConfigBase>(coreManager_));
    soundPrograms_ = MakeTable("tableWidget_soundPrograms", AllOf<KfOoSoundProgram>(coreManager_));
    banks_ = MakeTable("tableWidget_soundProgramBanks", AllOf<KfOoSoundProgramBank>(coreManager_));
    QPushButton* targetAll = MakeCheckAllButton("pushButton_targetAll");
    soundProgramAll_ = MakeCheckAllButton("pushButton_soundProgramAll");
    bankAll_ = MakeCheckAllButton("pushButton_soundProgramBankAll");

    auto* tables = new QGridLayout;
    AddTableColumn(*tables, 0, "Targets", "label_targets", targets_, targetAll);
    AddTableColumn(*tables, 1, "SoundPrograms", "label_soundPrograms", soundPrograms_, soundProgramAll_);
    AddTableColumn(*tables, 2, "SoundProgramBanks", "label_soundProgramBanks", banks_, bankAll_);
    LayOut(tables);

    connect(targetAll, &QPushButton::clicked, this, &DialogBuildSoundProgram::onTargetAll);
    connect(soundProgramAll_, &QPushButton::clicked, this, &DialogBuildSoundProgram::onSoundProgramAll);
    connect(bankAll_, &QPushButton::clicked, this, &DialogBuildSoundProgram::onSoundProgramBankAll);
    connect(buildButton_, &QPushButton::clicked, this, &DialogBuildSoundProgram::onBuild);
    onUpdateOutputDirPath();
    ChangeBuildButtonState();
}

std::vector<KfOoTargetConfigBase*> DialogBuildSoundProgram::GetCheckedTargets() const
{
    return Checked<KfOoTargetConfigBase>(*targets_);
}

std::vector<KfOoSoundProgram*> DialogBuildSoundProgram::GetCheckedSoundPrograms() const
{
    return Checked<KfOoSoundProgram>(*soundPrograms_);
}

std::vector<KfOoSoundProgramBank*> DialogBuildSoundProgram::GetCheckedSoundProgramBanks() const
{
    return Checked<KfOoSoundProgramBank>(*banks_);
}

std::string DialogBuildSoundProgram::GetDefaultOutputPath() { return {}; }

void DialogBuildSoundProgram::ChangeBuildButtonState()
{
    buildButton_->setEnabled(true);
    buildButton_->setText(TrCode("Build"));
}

void DialogBuildSoundProgram::onUpdateOutputDirPath()
{
    UpdateOutputDirPath("(Targets)/(Languages)/(SoundProgram).kcb, .kwb");
}

void DialogBuildSoundProgram::onSelectOutputDir() { SelectOutputDir(); }

void DialogBuildSoundProgram::onTargetAll() { ToggleAll(*targets_); }

void DialogBuildSoundProgram::UpdateAllButtons()
{
    for (auto [button, table] : {std::pair{soundProgramAll_, soundPrograms_}, std::pair{bankAll_, banks_}})
        button->setText(HasUncheckedRow(*table) ? TrCode("Check All") : TrCode("Uncheck All"));
}

void DialogBuildSoundProgram::onSoundProgramAll()
{
    ToggleAll(*soundPrograms_);
    UpdateAllButtons();
}

void DialogBuildSoundProgram::onSoundProgramBankAll()
{
    ToggleAll(*banks_);
    UpdateAllButtons();
}

void DialogBuildSoundProgram::onBuild()
{
    if (PrepareBuild())
        FinishBuild();
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
