#include "views/DialogCreateSelectorLabel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editing/KfCreationDialogRunner.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

// A row of widgets at a fixed place.
QHBoxLayout* PlacedRow(QWidget* parent, const QRect& place)
{
    auto* row = new QWidget(parent);
    row->setGeometry(place);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

DialogCreateSelectorLabel::DialogCreateSelectorLabel(const QString& name, bool setToDefault,
                                                     KfCore::KfOoSelector* selector, QWidget* parent)
    : KfPromptedDialog(parent), selector_(selector),
      lineEdit_selectorLabelName_(MakeNameEdit(this, "lineEdit_selectorLabelName", false, false)),
      checkBox_setDefaultSelectorLabel_(new QCheckBox(TrDesigned("Set to the Selector's DefaultSelectorLabel."), this))
{
    setObjectName(QStringLiteral("DialogCreateSelectorLabel"));
    setWindowTitle(TrDesigned(KfCore::kCreateSelectorLabelTitle));
    SetInitialSize(390, 160);
    lineEdit_selectorLabelName_->setText(name);
    checkBox_setDefaultSelectorLabel_->setObjectName(QStringLiteral("checkBox_setDefaultSelectorLabel"));
    checkBox_setDefaultSelectorLabel_->setGeometry(18, 60, 341, 20);
    checkBox_setDefaultSelectorLabel_->setChecked(setToDefault);

    QHBoxLayout* nameRow = PlacedRow(this, QRect(20, 20, 351, 31));
    nameRow->addWidget(MakeLabel(this, "label_selectorLabelName", TrDesigned("Name :")));
    nameRow->addWidget(lineEdit_selectorLabelName_);
    QPushButton* create = MakeButton(this, "pushButton_create", TrDesigned("OK"));
    QPushButton* cancel = MakeButton(this, "pushButton_cancel", TrDesigned("Cancel"));
    QHBoxLayout* buttons = PlacedRow(this, QRect(20, 110, 351, 32));
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(cancel);

    connect(create, &QPushButton::clicked, this, &DialogCreateSelectorLabel::onAccepting);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DialogCreateSelectorLabel::onAccepting()
{
    const auto refuse = [this](const char* text) {
        KfCore::KfPromptQuestion box;
        box.text = TrDesigned(text).toStdString();
        box.buttons = {"OK"};
        Prompt().Ask(box);
    };
    const QString name = GetName();
    if (name.isEmpty())
        return refuse("Invalid input value. Name is Empty.");
    if (selector_ && Selka::HasChildNamed(selector_, name.toStdString(), false))
        return refuse("Already same name object exists.");
    accept();
}

QString DialogCreateSelectorLabel::GetName() const { return lineEdit_selectorLabelName_->text(); }

bool DialogCreateSelectorLabel::IsSetToDefault() const { return checkBox_setDefaultSelectorLabel_->isChecked(); }

} // namespace Qivx::Zel2::QivKestoForge::KfView
