#include "views/DialogCreateProject.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/ProjectUtility.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfNameValidation.h"
#include "registry/KfLocalizeMessageSets.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

QLineEdit* MakePathField(QWidget* parent, const char* objectName)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setReadOnly(true);
    return field;
}

} // namespace

DialogCreateProject::DialogCreateProject(KfCore::KfCoreManager* coreManager, QWidget* parent)
    : KfPromptedDialog(parent), coreManager_(coreManager),
      lineEdit_projectName_(MakeNameEdit(this, "lineEdit_projectName", false, false)),
      lineEdit_rootFolder_(new QLineEdit(this)), lineEdit_projectFile_(MakePathField(this, "lineEdit_projectFile")),
      lineEdit_materialsFolder_(MakePathField(this, "lineEdit_materialsFolder"))
{
    if (coreManager_)
        SetPrompt(&coreManager_->GetPrompt());
    setObjectName(QStringLiteral("DialogCreateProject"));
    setWindowTitle(TrDesigned("Create Project"));
    SetInitialSize(560, 200);
    lineEdit_rootFolder_->setObjectName(QStringLiteral("lineEdit_rootFolder"));
    QPushButton* browse = MakeButton(this, "pushButton_openProjectDir", TrDesigned("..."));
    browse->setAutoDefault(false);
    QPushButton* ok = MakeButton(this, "pushButton_ok", TrDesigned("OK"));
    ok->setDefault(true);
    QPushButton* cancel = MakeButton(this, "pushButton_cancel", TrDesigned("Cancel"));
    cancel->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(MakeLabel(this, "label_projectName", TrDesigned("Project Name")), 0, 0);
    fields->addWidget(lineEdit_projectName_, 0, 1, 1, 2);
    fields->addWidget(MakeLabel(this, "label_rootFolder", TrDesigned("Root Folder")), 1, 0);
    fields->addWidget(lineEdit_rootFolder_, 1, 1);
    fields->addWidget(browse, 1, 2);
    fields->addWidget(MakeLabel(this, "label_projectFile", TrDesigned("Project File")), 2, 0);
    fields->addWidget(lineEdit_projectFile_, 2, 1, 1, 2);
    fields->addWidget(MakeLabel(this, "label_materialsFolder", TrDesigned("Materials Folder")), 3, 0);
    fields->addWidget(lineEdit_materialsFolder_, 3, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(MakeButtonRow({ok, cancel}));

    connect(browse, &QPushButton::clicked, this, &DialogCreateProject::onOpenProjectDir);
    connect(ok, &QPushButton::clicked, this, &DialogCreateProject::onAccepting);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lineEdit_projectName_, &QLineEdit::textChanged, this, &DialogCreateProject::onUpdateFilePaths);
    connect(lineEdit_rootFolder_, &QLineEdit::textChanged, this, &DialogCreateProject::onUpdateFilePaths);
}

QString DialogCreateProject::GetProjectName() const { return lineEdit_projectName_->text(); }

QString DialogCreateProject::GetRootFolder() const { return lineEdit_rootFolder_->text(); }

QString DialogCreateProject::PathInRoot(const QString& tail) const
{
    return QDir(GetRootFolder()).absoluteFilePath(GetProjectName() + QLatin1Char('/') + tail);
}

QString DialogCreateProject::GetProjectFilePath() const
{
    return PathInRoot(GetProjectName() + QStringLiteral(".ksfgproject"));
}

void DialogCreateProject::onUpdateFilePaths()
{
    // An empty root counts as relative.
    if (QDir::isRelativePath(GetRootFolder()))
        return;
    lineEdit_projectFile_->setText(GetProjectFilePath());
    lineEdit_materialsFolder_->setText(PathInRoot(QStringLiteral("Materials")));
}

void DialogCreateProject::onOpenProjectDir()
{
    const std::string chosen = Prompt().GetExistingDirectory(TrCode("Select Project Root Directory").toStdString(),
                                                             ChooserStartFolder(GetRootFolder()).toStdString());
    if (chosen.empty())
        return;
    lineEdit_rootFolder_->setText(QString::fromStdString(chosen));
    onUpdateFilePaths();
}

void DialogCreateProject::onAccepting()
{
    const QString name = GetProjectName();
    if (name.isEmpty()) {
        ShowError(TrCode("Project name is empty."));
        return;
    }
    if (!KfCore::ValidateNameCharacters(coreManager_, nullptr, TypeInfoOf<KfCore::KfOoProjectV2>(),
                                        name.toStdString())) {
        ShowError(TrCode("Can not be used full-width characters for the Project name."));
        return;
    }
    // The project folder as typed: a relative root is taken against the
    // current folder.
    if (!SprockQt::FileUtility::Exists((GetRootFolder() + QLatin1Char('/') + name).toStdString()) ||
        QDir::isRelativePath(GetRootFolder())) {
        accept();
        return;
    }
    QString existing = QStringLiteral("\n");
    const QString files[] = {GetProjectFilePath(), PathInRoot(name + QStringLiteral(".ksfgglobal")),
                             PathInRoot(name + QStringLiteral(".materialinfo"))};
    for (int i = 0; i < 3; ++i)
        if (SprockQt::FileUtility::Exists(files[i].toStdString()))
            existing += files[i] + (i < 2 ? QStringLiteral("\n") : QString());
    KfCore::KfPromptQuestion question;
    question.text = SprockQt::Attributes::LocalizeTextAttribute::GetTextWithArguments(
        KfLocalize::KfLocalizeMenu::WarningType, 0, {existing.toStdString()});
    question.buttons = {"OK", "Cancel"};
    question.safeButton = 1;
    if (Prompt().Ask(question).button == 0)
        accept();
}

bool CreateProjectWithDialog(KfCore::KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent)
{
    if (!coreManager)
        return false;
    DialogCreateProject dialog(coreManager, parent);
    if (coreManager->GetPrompt().RunDialog(dialog) != KfCore::IKfQuestionPrompt::kAccepted)
        return false;
    return KfCore::ProjectUtility::CreateProject(dialog.GetProjectFilePath().toStdString(), coreManager, sender,
                                                 parent);
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
