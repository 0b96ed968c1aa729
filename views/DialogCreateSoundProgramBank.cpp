#include "views/DialogCreateSoundProgramBank.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/KfCreationDialogRunner.h"
#include "project/KfProjectPaths.h"
#include "views/widgets/HoveredLabel.h"
#include "views/widgets/IgnoreWheelWidgets.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

SprockQt::HoveredLabel* MakeHoveredLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new SprockQt::HoveredLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(text);
    label->setMinimumWidth(100);
    return label;
}

} // namespace

DialogCreateSoundProgramBank::DialogCreateSoundProgramBank(QStringList existingBankNames, QWidget* parent)
    : KfPromptedDialog(parent), existingBankNames_(std::move(existingBankNames)),
      lineEditSoundProgramBankName_(MakeNameEdit(this, "lineEditSoundProgramBankName", false, false)),
      spinBox_(new SprockQt::SpinBoxIgnoreWheel(this))
{
    setObjectName(QStringLiteral("DialogCreateSoundProgramBank"));
    setWindowTitle(TrDesigned(KfCore::kAddSoundProgramBankTitle));
    setFixedSize(500, 130);

    QLabel* bankIcon = MakeLabel(this, "labelTargetIcon_2", QString());
    bankIcon->setPixmap(QPixmap(QStringLiteral(":/kestoobjects/images/icon_spbank.png")));
    bankIcon->setScaledContents(true);
    bankIcon->setMinimumHeight(20);
    bankIcon->setMaximumWidth(20);
    QLabel* programsIcon = MakeLabel(this, "labelTargetIcon_3", QString());
    programsIcon->setFixedSize(16, 16);
    programsIcon->setScaledContents(true);

    lineEditSoundProgramBankName_->setText(QStringLiteral("SoundProgramBank"));
    spinBox_->setObjectName(QStringLiteral("spinBox"));
    spinBox_->setRange(1, 128);
    spinBox_->setValue(KfCore::kDefaultNumPrograms);

    auto* grid = new QGridLayout;
    grid->addWidget(bankIcon, 0, 0);
    grid->addWidget(MakeHoveredLabel(this, "labelSoundProgramBankName", TrDesigned("SoundProgramBank Name")), 0, 1);
    grid->addWidget(lineEditSoundProgramBankName_, 0, 2);
    grid->addWidget(programsIcon, 1, 0);
    grid->addWidget(MakeHoveredLabel(this, "label_rootBusMap", TrDesigned("Default Num Programs")), 1, 1);
    grid->addWidget(spinBox_, 1, 2);
    grid->setColumnStretch(2, 1);

    QHBoxLayout* buttons = MakeAddCancelRow();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

}

void DialogCreateSoundProgramBank::SetBankName(const QString& name) { lineEditSoundProgramBankName_->setText(name); }

QString DialogCreateSoundProgramBank::GetBankName() const { return lineEditSoundProgramBankName_->text(); }

int DialogCreateSoundProgramBank::GetNumPrograms() const { return spinBox_->value(); }

void DialogCreateSoundProgramBank::accept()
{
    const QString name = GetBankName();
    if (name.isEmpty()) {
        ShowError(TrCode("SoundProgramBank name is empty."));
        return;
    }
    if (existingBankNames_.contains(name, Qt::CaseSensitive)) {
        ShowError(TrCode("A SoundProgramBank of the same name already exists."));
        return;
    }
    // The name becomes the bank's folder and file name.
    const std::string problem = KfCore::DescribeFileObjectNameProblem("sound program bank", name.toStdString());
    if (!problem.empty()) {
        ShowError(QString::fromStdString(problem));
        return;
    }
    QDialog::accept();
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
