#include "views/DialogCreateExternalCueLink.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/KfCreationDialogRunner.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "views/KfComboBoxUtility.h"
#include "views/widgets/IgnoreWheelWidgets.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

QSpinBox* MakeNumberBox(QWidget* parent, const char* name, int maximum, int value)
{
    auto* box = new SprockQt::SpinBoxIgnoreWheel(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, maximum);
    box->setValue(value);
    return box;
}

} // namespace

DialogCreateExternalCueLink::DialogCreateExternalCueLink(KfOoProjectV2* project, bool edit, QWidget* parent)
    : KfPromptedDialog(parent), project_(project),
      lineEditCueName_(MakeNameEdit(this, "lineEditCueName", false, false)),
      spinBoxCueID_(MakeNumberBox(this, "spinBoxCueID", 65535, 0)),
      comboBoxLinkCueSheet_(new SprockQt::ComboBoxIgnoreWheel(this)),
      spinBoxLength_(MakeNumberBox(this, "spinBoxLength", 3600000, 1000))
{
    setObjectName(QStringLiteral("DialogCreateExternalCueLink"));
    setWindowTitle(TrDesigned(kAddExternalCueLinkTitle));
    SetInitialSize(400, 187);
    comboBoxLinkCueSheet_->setObjectName(QStringLiteral("comboBoxLinkCueSheet"));
    lineEditCueName_->setText(QStringLiteral("LinkCue"));

    auto* form = new QFormLayout;
    form->addRow(MakeLabel(this, "labelLinkCueName", TrDesigned("Link Cue Name")), lineEditCueName_);
    form->addRow(MakeLabel(this, "labelLinkCueID", TrDesigned("Link Cue ID")), spinBoxCueID_);
    form->addRow(MakeLabel(this, "labelLinkCueSheet", TrDesigned("Link CueSheet")), comboBoxLinkCueSheet_);
    form->addRow(MakeLabel(this, "labelLengthForDisplay", TrDesigned("Length [ms] (for Display)")), spinBoxLength_);
    QPushButton* add = MakeButton(this, "pushButtonAdd", TrDesigned("Add"));
    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TrDesigned("Cancel"));
    QHBoxLayout* buttons = MakeButtonRow({add, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The field that does not identify the cue is not asked for.
    const bool byId = project_ && project_->GetExternalCueSynthLinkType() == KfOoProjectV2::ExternalCueSynthLinkType::Id;
    (byId ? static_cast<QWidget*>(lineEditCueName_) : spinBoxCueID_)->setEnabled(false);
    if (edit) {
        add->setText(TrCode("Edit"));
        setWindowTitle(TrCode("Edit External Cue Link"));
    }

    connect(lineEditCueName_, &QLineEdit::textChanged, this, &DialogCreateExternalCueLink::linkTargetCueChanged);
    connect(spinBoxCueID_, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &DialogCreateExternalCueLink::linkTargetCueChanged);
    connect(add, &QPushButton::clicked, this, &DialogCreateExternalCueLink::accepting);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    linkTargetCueChanged();
}

void DialogCreateExternalCueLink::linkTargetCueChanged()
{
    comboBoxLinkCueSheet_->clear();
    linkSheets_ = KfCore::Utils::FillLinkCueSheetComboBox(comboBoxLinkCueSheet_,
                                                          project_ ? project_->GetParent() : nullptr,
                                                          spinBoxCueID_->value(), lineEditCueName_->text().toStdString());
    comboBoxLinkCueSheet_->setCurrentIndex(0);
    comboBoxLinkCueSheet_->update();
}

void DialogCreateExternalCueLink::accepting()
{
    if (lineEditCueName_->text().isEmpty()) {
        ShowError(TrCode("Please specify Cue name."));
        return;
    }
    accept();
}

QString DialogCreateExternalCueLink::GetLinkCueName() const { return lineEditCueName_->text(); }

int DialogCreateExternalCueLink::GetLinkCueId() const { return spinBoxCueID_->value(); }

KfOoCueSheet* DialogCreateExternalCueLink::GetLinkCueSheet() const
{
    const int row = comboBoxLinkCueSheet_->currentIndex() - 1;
    return row >= 0 && row < static_cast<int>(linkSheets_.size()) ? linkSheets_[static_cast<std::size_t>(row)]
                                                                   : nullptr;
}

int DialogCreateExternalCueLink::GetLinkLength() const { return spinBoxLength_->value(); }

} // namespace Qivx::Zel2::QivKestoForge::KfView
