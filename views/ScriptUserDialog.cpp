#include "views/ScriptUserDialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Qivx::Zel2::QivKestoForge::KfScriptView {

ScriptUserDialog::ScriptUserDialog(QWidget* parent) : QDialog(parent), form_(new Form())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ScriptUserDialog"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("QIV Kesto Forge"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    form_->plainTextView = new QPlainTextEdit(this);
    form_->plainTextView->setObjectName(QStringLiteral("plainTextView"));
    form_->plainTextView->setReadOnly(true);
    layout->addWidget(form_->plainTextView);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (int index = 0; index < 3; ++index) {
        auto* button = new QPushButton(QStringLiteral("button %1").arg(index), this);
        button->setObjectName(QStringLiteral("button%1").arg(index));
        // Return presses none of them.
        button->setAutoDefault(false);
        row->addWidget(button);
        form_->buttons[index] = button;
        connect(button, &QPushButton::clicked, this, [this, index] {
            pressedButton_ = index;
            accept();
        });
    }
    layout->addLayout(row);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

ScriptUserDialog::~ScriptUserDialog() { delete form_; }

void ScriptUserDialog::setText(const QString& text) { form_->plainTextView->setPlainText(text); }

void ScriptUserDialog::setButtonCount(int count)
{
    if (count <= 2)
        form_->buttons[2]->hide();
    if (count <= 1)
        form_->buttons[1]->hide();
}

void ScriptUserDialog::setButtonText(int index, const QString& text)
{
    if (index >= 0 && index < 3)
        form_->buttons[index]->setText(text);
}

} // namespace Qivx::Zel2::QivKestoForge::KfScriptView
