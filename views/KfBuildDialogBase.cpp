#include "views/KfBuildDialogBase.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "framework/components/UpdateObjectData.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "views/PostProcess.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

KfOoUserSettings* FindUserSettings(KfCoreManager* coreManager)
{
    Selka::Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    return root ? FindChildOfType<KfOoUserSettings>(root, true, false) : nullptr;
}

QString Quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

} // namespace

KfBuildDialogBase::KfBuildDialogBase(KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent)
    : KfPromptedDialog(parent), coreManager_(coreManager), sender_(sender),
      userSettings_(FindUserSettings(coreManager)), outputDir_(new QLineEdit(this)),
      outputPattern_(new QLineEdit(this)), postProcessCheck_(new QCheckBox(this)),
      postProcess_(new PostProcess(coreManager, this)), buildButton_(MakeButton(this, "pushButton_build", QString()))
{
    if (coreManager_)
        SetPrompt(&coreManager_->GetPrompt());
    outputDir_->setObjectName(QStringLiteral("lineEdit_outputDir"));
    outputPattern_->setObjectName(QStringLiteral("lineEdit_outputPattern"));
    outputPattern_->setReadOnly(true);
    postProcessCheck_->setObjectName(QStringLiteral("checkBox_postProcess"));
    if (userSettings_) {
        outputDir_->setText(QString::fromStdString(userSettings_->GetBuildRootPath()));
        postProcessCheck_->setChecked(userSettings_->GetPostProcessUse());
    }
    // The chooser's second choice: the project's own folder.
    Selka::Selka2Object* root = coreManager_ ? coreManager_->GetRootObject() : nullptr;
    if (auto* project = root ? FindChildOfType<KfOoProjectV2>(root, false, false) : nullptr)
        defaultFolder_ = QString::fromStdString(GetProjectDirectory(project->GetProjectFilePath()));
    buildButton_->setDefault(true);
}

std::vector<Selka::Selka2Object*> KfBuildDialogBase::CheckedObjects(const QTableWidget& table)
{
    std::vector<Selka::Selka2Object*> objects;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* check = table.item(row, 0);
        const QTableWidgetItem* name = table.item(row, 1);
        if (check && name && check->checkState() == Qt::Checked)
            objects.push_back(static_cast<Selka::Selka2Object*>(name->data(Qt::UserRole).value<void*>()));
    }
    return objects;
}

void KfBuildDialogBase::ToggleAll(QTableWidget& table)
{
    if (table.rowCount() == 0)
        return;
    bool changed = false;
    for (int row = 0; row < table.rowCount(); ++row) {
        QTableWidgetItem* check = table.item(row, 0);
        if (check && check->checkState() == Qt::Unchecked) {
            check->setCheckState(Qt::Checked);
            changed = true;
        }
    }
    if (changed)
        return;
    for (int row = 0; row < table.rowCount(); ++row)
        if (QTableWidgetItem* check = table.item(row, 0))
            check->setCheckState(Qt::Unchecked);
}

bool KfBuildDialogBase::HasUncheckedRow(const QTableWidget& table)
{
    for (int row = 0; row < table.rowCount(); ++row)
        if (const QTableWidgetItem* check = table.item(row, 0); check && check->checkState() == Qt::Unchecked)
            return true;
    return false;
}

bool KfBuildDialogBase::IsPostProcessChecked() const { return postProcessCheck_->isChecked(); }

void KfBuildDialogBase::AddTableColumn(QGridLayout& grid, int index, const char* caption, const char* labelName,
                                       QTableWidget* table, QPushButton* all)
{
    grid.addWidget(MakeLabel(this, labelName, TrDesigned(caption)), 0, index);
    grid.addWidget(table, 1, index);
    grid.addWidget(all, 2, index);
}

QPushButton* KfBuildDialogBase::MakeCheckAllButton(const char* objectName)
{
    QPushButton* button = MakeButton(this, objectName, TrCode("Check All"));
    button->setAutoDefault(false);
    return button;
}

QTableWidget* KfBuildDialogBase::MakeTable(const char* objectName, const std::vector<Selka::Selka2Object*>& objects)
{
    auto* table = new QTableWidget(static_cast<int>(objects.size()), 2, this);
    table->setObjectName(QLatin1String(objectName));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 24);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < static_cast<int>(objects.size()); ++row) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        auto* name = new QTableWidgetItem(QString::fromStdString(objects[static_cast<std::size_t>(row)]->GetName()));
        name->setFlags(Qt::ItemIsEnabled);
        name->setData(Qt::UserRole, QVariant::fromValue<void*>(objects[static_cast<std::size_t>(row)]));
        table->setItem(row, 0, check);
        table->setItem(row, 1, name);
    }
    return table;
}

void KfBuildDialogBase::LayOut(QLayout* top, QWidget* extraRow)
{
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    auto* output = new QGridLayout;
    QPushButton* choose = MakeButton(this, "pushButton_selectOutputDir", TrCode("..."));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this] { SelectOutputDir(); });
    output->addWidget(MakeLabel(this, "label_outputDir", TrCode("Output Folder")), 0, 0);
    output->addWidget(outputDir_, 0, 1);
    output->addWidget(choose, 0, 2);
    output->addWidget(MakeLabel(this, "label_outputPattern", TrCode("Output Files")), 1, 0);
    output->addWidget(outputPattern_, 1, 1, 1, 2);
    layout->addLayout(output);
    if (extraRow)
        layout->addWidget(extraRow);
    postProcessCheck_->setText(TrCode("Run the post process after the build"));
    layout->addWidget(postProcessCheck_);
    layout->addWidget(postProcess_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = MakeButton(this, "pushButton_cancel", TrCode("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(buildButton_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(outputDir_, &QLineEdit::editingFinished, this, [this] { onUpdateOutputDirPath(); });
    // The designed size is a floor: where the texts need more (a larger
    // font, another style), the dialog grows instead of cutting them.
    setMinimumSize(minimumSize().expandedTo(layout->minimumSize()));
    resize(size().expandedTo(minimumSize()));
}

void KfBuildDialogBase::UpdateOutputDirPath(const char* patternTail)
{
    if (!userSettings_)
        return;
    const std::string typed = outputDir_->text().toStdString();
    if (typed != userSettings_->GetBuildRootPath()) {
        // The plain change records its own undo step: once is enough.
        coreManager_->BeginUpdate("BuildRootPath");
        coreManager_->SetFieldValue(
            Core::UpdateObjectData(userSettings_, "BuildRootPath", typed, userSettings_->GetBuildRootPath()), sender_);
        coreManager_->EndUpdate();
        Selka::Selka2Object* root = coreManager_->GetRootObject();
        UpdateBuildRootAbsolutePath(root ? FindChildOfType<KfOoProjectV2>(root, false, false) : nullptr,
                                    userSettings_);
    }
    QString pattern = QString::fromStdString(userSettings_->GetBuildRootAbsolutePath());
    if (!pattern.endsWith(QLatin1Char('/')))
        pattern += QLatin1Char('/');
    outputPattern_->setText(pattern + QLatin1String(patternTail));
}

void KfBuildDialogBase::SelectOutputDir()
{
    const QString start = ChooserStartFolder(outputDir_->text(), defaultFolder_);
    const std::string chosen =
        Prompt().GetExistingDirectory(TrCode("Select Output Directory").toStdString(), start.toStdString());
    if (chosen.empty())
        return;
    outputDir_->setText(QString::fromStdString(chosen));
    onUpdateOutputDirPath();
}

bool KfBuildDialogBase::PrepareBuild()
{
    if (postProcessCheck_->isChecked() && postProcess_->IsModified()) {
        KfPromptQuestion question;
        question.icon = KfPromptIcon::Warning;
        question.title = TrCode("QIV Kesto Forge").toStdString();
        question.text = TrCode("Post Process settings have been modified. \nDo you want to save before building?\n\n"
                           "Press \"No\" to build without saving.")
                            .toStdString();
        question.buttons = {"Yes", "No", "Cancel"};
        question.safeButton = 2;
        const int answer = Prompt().Ask(question).button;
        if (answer == 2)
            return false;
        if (answer == 0)
            postProcess_->ApplySettings();
    }
    onUpdateOutputDirPath();
    return true;
}

void KfBuildDialogBase::FinishBuild()
{
    const std::vector<KfOoTargetConfigBase*> targets =
        targets_ ? Checked<KfOoTargetConfigBase>(*targets_) : std::vector<KfOoTargetConfigBase*>();
    if (targets.empty()) {
        ShowError(TrCode("Please Select Target."));
        return;
    }
    // The resolved root decides, not the text typed.
    const QString root = userSettings_ ? QString::fromStdString(userSettings_->GetBuildRootAbsolutePath()) : QString();
    const QString shown = QLatin1Char('\n') + Quoted(root);
    if (QDir::isRelativePath(root)) {
        ShowError(TrCode("The directory path has to be specified as absolute path.") + shown);
        return;
    }
    if (!QFileInfo(root).isDir()) {
        KfPromptQuestion question;
        question.icon = KfPromptIcon::Question;
        question.text = (TrCode("The specified directory is not found. Do you want to create it?") + shown).toStdString();
        question.buttons = {"Yes", "No"};
        question.safeButton = 1;
        if (Prompt().Ask(question).button != 0)
            return;
        if (!QDir().mkpath(root)) {
            ShowError(TrCode("Failed to create specified directory.") + shown);
            return;
        }
    }
    // A display name that would leave the root makes no folder there.
    for (KfOoTargetConfigBase* target : targets)
        if (IsValidFileObjectName(target->GetDisplayName()))
            QDir(root).mkpath(QString::fromStdString(target->GetDisplayName()));
    accept();
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
