#include "views/KfPromptedDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include "project/core/KfQuestionPrompt.h"
#include "views/KfWidgetQuestionPrompt.h"
#include "views/TextPathValidator.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

KfPromptedDialog::KfPromptedDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void KfPromptedDialog::SetInitialSize(int width, int height)
{
    // A minimum of its own keeps the layout from raising it.
    setMinimumSize(width, height);
    resize(width, height);
}

QHBoxLayout* KfPromptedDialog::MakeAddCancelRow()
{
    QPushButton* add = MakeButton(this, "pushButtonAdd", TrDesigned("Add"));
    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TrDesigned("Cancel"));
    add->setDefault(true);
    cancel->setAutoDefault(false);
    // Through the virtual accept, so that the dialog's checks run.
    connect(add, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return MakeButtonRow({add, cancel});
}

QString KfPromptedDialog::TrDesigned(const char* text) const
{
    const QString full = QString::fromLatin1(metaObject()->className());
    return QCoreApplication::translate(full.mid(full.lastIndexOf(QLatin1Char(':')) + 1).toLatin1().constData(), text);
}

QString KfPromptedDialog::TrCode(const char* text) const
{
    return QCoreApplication::translate(metaObject()->className(), text);
}

KfCore::IKfQuestionPrompt& KfPromptedDialog::Prompt() const { return prompt_ ? *prompt_ : WidgetPrompt(); }

void KfPromptedDialog::ShowError(const QString& text) const
{
    Prompt().Warning("Error", text.toStdString(), {"OK"});
}

QHBoxLayout* MakeButtonRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* button : buttons)
        row->addWidget(button);
    return row;
}

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

QLineEdit* MakeNameEdit(QWidget* parent, const char* objectName, bool asciiLettersOnly, bool allowFullStop,
                        int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setValidator(new TextPathValidator(edit, asciiLettersOnly, allowFullStop));
    return edit;
}

QString DefaultProjectsFolder()
{
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString projects = QDir(documents.isEmpty() ? QDir::homePath() : documents.last())
                                 .filePath(QStringLiteral("QIVTONE/QivKestoForge/projects"));
    // A folder that cannot be made leaves the chooser to start elsewhere.
    QDir().mkpath(projects);
    return QDir(projects).absolutePath();
}

QString ChooserStartFolder(const QString& fieldText, const QString& fallback)
{
    for (const QString& folder : {fieldText, fallback})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    return DefaultProjectsFolder();
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
