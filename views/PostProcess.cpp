#include "views/PostProcess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "build/orchestration/DoPostProcess.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "views/KfPromptedDialog.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

// The examples' program and option lines, as they are written.
constexpr const char* kWordpad = "\"C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe\"";
constexpr const char* kExplorerOption = "/e ./root, \"%KCBPATH%\\PC\"";
constexpr const char* kWordpadOption = "\"%KCBPATH%\\PC\\%KCFNAME%_kcf.h\"";
constexpr const char* kXcopyOption = "/c xcopy /S \"%KCBPATH%\\PC\\*.*\" \"%OUTPUT%\"";

KfCore::KfOoUserSettings* UserSettingsOf(KfCore::KfCoreManager* core)
{
    return KfCore::FindChildObject<KfCore::KfOoUserSettings>(core ? core->GetRootObject() : nullptr, true, false);
}

KfCore::KfOoProjectV2* FindProject(KfCore::KfCoreManager* core)
{
    return KfCore::FindChildObject<KfCore::KfOoProjectV2>(core ? core->GetRootObject() : nullptr, true, false);
}

QLineEdit* MakeLine(QWidget* parent, const char* name)
{
    auto* line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    return line;
}

// Return in a field applies nothing by itself.
QPushButton* MakePanelButton(QWidget* parent, const char* name, const QString& text)
{
    QPushButton* button = MakeButton(parent, name, text);
    button->setAutoDefault(false);
    return button;
}

} // namespace

PostProcess::PostProcess(KfCore::KfCoreManager* core, QWidget* parent)
    : QWidget(parent), core_(core), executePath_(MakeLine(this, "lineEdit_ExecutePath")),
      option_(MakeLine(this, "lineEdit_Option")), outputPath_(MakeLine(this, "lineEdit_OutputPath")),
      showToolWindow_(new QCheckBox(QStringLiteral("Show Tool Window"), this)), exampleMenu_(new QComboBox(this)),
      apply_(MakePanelButton(this, "pushButton_Apply", QStringLiteral("Apply")))
{
    setObjectName(QStringLiteral("PostProcess"));
    showToolWindow_->setObjectName(QStringLiteral("checkBox_ShowToolWindow"));
    exampleMenu_->setObjectName(QStringLiteral("comboBox_Example"));
    exampleMenu_->addItems({QStringLiteral("Examples"), QStringLiteral("-"),
                            QStringLiteral("explorer: open the PC output folder"),
                            QStringLiteral("wordpad: open the PC C header"),
                            QStringLiteral("xcopy: copy the PC output to the output folder")});
    option_->setToolTip(QStringLiteral("%KCBPATH%: the build's output folder, %OUTPUT%: the output folder below, "
                                       "%KCFNAME%: the project's KCF name"));
    auto* selectExecute = MakePanelButton(this, "pushButton_SelectExecutePath", QStringLiteral("..."));
    auto* selectOutput = MakePanelButton(this, "pushButton_SelectOutputPath", QStringLiteral("..."));
    auto* showCommand = MakePanelButton(this, "pushButton_ShowCommand", QStringLiteral("Show Command"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Execute"), this), 0, 0);
    layout->addWidget(executePath_, 0, 1);
    layout->addWidget(selectExecute, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("Option"), this), 1, 0);
    layout->addWidget(option_, 1, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Output"), this), 2, 0);
    layout->addWidget(outputPath_, 2, 1);
    layout->addWidget(selectOutput, 2, 2);
    layout->addWidget(showToolWindow_, 3, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(exampleMenu_);
    buttons->addStretch();
    buttons->addWidget(showCommand);
    buttons->addWidget(apply_);
    layout->addLayout(buttons, 4, 0, 1, 3);

    if (const KfCore::KfOoUserSettings* settings = UserSettingsOf(core_)) {
        executePath_->setText(QString::fromStdString(settings->GetPostProcessExecutePath()));
        option_->setText(QString::fromStdString(settings->GetPostProcessOption()));
        outputPath_->setText(QString::fromStdString(settings->GetPostProcessOutputFilePath()));
        showToolWindow_->setChecked(settings->GetPostProcessShowToolWindow());
    }
    apply_->setEnabled(false);

    connect(apply_, &QPushButton::clicked, this, &PostProcess::ApplySettings);
    connect(exampleMenu_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PostProcess::onExampleMenu);
    connect(selectOutput, &QPushButton::clicked, this, &PostProcess::onSelectOutputPath);
    connect(selectExecute, &QPushButton::clicked, this, &PostProcess::onSelectExecutePath);
    connect(showCommand, &QPushButton::clicked, this, &PostProcess::onShowCommand);
    for (QLineEdit* line : {executePath_, option_, outputPath_})
        connect(line, &QLineEdit::textChanged, this, &PostProcess::onChangedSettings);
    connect(showToolWindow_, &QCheckBox::toggled, this, &PostProcess::onChangedSettings);
}

bool PostProcess::IsModified() const { return apply_->isEnabled(); }

void PostProcess::ApplySettings()
{
    KfCore::KfOoUserSettings* settings = UserSettingsOf(core_);
    if (!settings)
        return;
    settings->SetPostProcessShowToolWindow(showToolWindow_->isChecked());
    settings->SetPostProcessExecutePath(executePath_->text().toStdString());
    settings->SetPostProcessOption(option_->text().toStdString());
    settings->SetPostProcessOutputFilePath(outputPath_->text().toStdString());
    apply_->setEnabled(false);
}

void PostProcess::onChangedSettings()
{
    if (!apply_->isEnabled())
        apply_->setEnabled(true);
}

void PostProcess::onExampleMenu(int index)
{
    if (index == 0)
        return;
    if (index == 2 || index == 3) {
        executePath_->setText(index == 2 ? QStringLiteral("explorer") : QLatin1String(kWordpad));
        option_->setText(QLatin1String(index == 2 ? kExplorerOption : kWordpadOption));
        outputPath_->clear();
    } else if (index == 4) {
        if (const KfCore::KfOoProjectV2* project = FindProject(core_)) {
            executePath_->setText(QStringLiteral("cmd"));
            option_->setText(QLatin1String(kXcopyOption));
            outputPath_->setText(
                QString::fromStdString(SprockQt::FileUtility::GetDirectoryPath(project->GetProjectFilePath())) +
                QStringLiteral("\\output"));
        }
    }
    exampleMenu_->setCurrentIndex(0);
}

void PostProcess::onSelectExecutePath()
{
    const std::string chosen = core_->GetPrompt().GetOpenFileName(
        tr("Select Exexute").toStdString(), ChooserStartFolder(executePath_->text()).toStdString());
    if (!chosen.empty())
        executePath_->setText(QString::fromStdString(chosen));
}

void PostProcess::onSelectOutputPath()
{
    const std::string chosen = core_->GetPrompt().GetExistingDirectory(
        tr("Select Output Directory").toStdString(), ChooserStartFolder(outputPath_->text()).toStdString());
    if (!chosen.empty())
        outputPath_->setText(QString::fromStdString(chosen));
}

void PostProcess::onShowCommand()
{
    KfCore::KfOoUserSettings* settings = UserSettingsOf(core_);
    if (!settings)
        return;
    // The panel's own fields, applied or not, with the saved build root.
    const DoPostProcess::Command command =
        DoPostProcess::MakeCommand(executePath_->text(), option_->text(),
                                   QString::fromStdString(settings->GetBuildRootAbsolutePath()), outputPath_->text(),
                                   DoPostProcess::KcfName(FindProject(core_)));
    core_->GetPrompt().Information("Show Command", command.text.toStdString());
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
