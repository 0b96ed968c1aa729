#include "views/DialogOverallandDetailedProgress.h"
#include "views/KfWidgetQuestionPrompt.h"

#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTemporaryDir>

#include "editing/ProjectUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfQuestionPrompt.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/views/DialogShotRunner.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using Qivx::Selka::Selka2Object;

// What the progress dialog showed once its work was done, grabbed while it
// was still open.
struct Shown {
    std::string title;
    std::string overallLabel;
    int overallValue = -1;
    int overallMaximum = -1;
    int detailMaximum = -1;
    int progressBars = 0;
    bool hadParent = false;
    QImage screenshot;
};

// Grabs each progress dialog when its work is done, on the dialog's thread
// (which runs the work), while the dialog is still open; questions go to the
// logged prompt.
class GrabbingPrompt : public KfView::KfWidgetQuestionPrompt {
public:
    explicit GrabbingPrompt(KfCore::IKfQuestionPrompt& questions) : questions_(questions) {}

    KfCore::KfPromptAnswer Ask(const KfCore::KfPromptQuestion& question) override { return questions_.Ask(question); }
    bool AskText(const std::string& title, const std::string& label, std::string& text) override
    {
        return questions_.AskText(title, label, text);
    }
    void RunWithProgress(QWidget* parentWindow, const std::string& title, const ProgressWork& work) override
    {
        KfWidgetQuestionPrompt::RunWithProgress(parentWindow, title, [&](KfCore::IKfProgressSink& sink) {
            work(sink);
            QCoreApplication::sendPostedEvents();
            Grab(parentWindow);
        });
    }

    std::vector<Shown> shown;

private:
    void Grab(QWidget* parentWindow)
    {
        auto* dialog = qobject_cast<Qivx::SprockQt::DialogOverallandDetailedProgress*>(QApplication::activeModalWidget());
        Shown seen;
        if (dialog) {
            seen.title = dialog->windowTitle().toStdString();
            seen.hadParent = dialog->parentWidget() == parentWindow;
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("label_Description")))
                seen.overallLabel = label->text().toStdString();
            const auto bars = dialog->findChildren<QProgressBar*>();
            seen.progressBars = bars.size();
            auto* overall = dialog->findChild<QProgressBar*>(QStringLiteral("progressBar_Overall"));
            auto* detail = dialog->findChild<QProgressBar*>(QStringLiteral("progressBar_Details"));
            if (overall && detail) {
                seen.overallValue = overall->value();
                seen.overallMaximum = overall->maximum();
                seen.detailMaximum = detail->maximum();
            }
            seen.screenshot = dialog->grab().toImage();
        }
        shown.push_back(seen);
    }

    KfCore::IKfQuestionPrompt& questions_;
};

class ProjectProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projectPath = QivTest::CopySampleProject(folder);
        context.Core().SetCommandLineMode(false);
        context.Core().SetPrompt(&prompt);
        window.resize(640, 480);
        window.show();
    }
    void TearDown() override { context.Core().SetPrompt(nullptr); }

    QTemporaryDir folder;
    QivTest::ProjectTestContext context;
    KfCore::KfLoggedQuestionPrompt questions{&context.Core()};
    GrabbingPrompt prompt{questions};
    QWidget window;
    std::string projectPath;
};

TEST_F(ProjectProgressDialogTest, LoadWithWindowShowsBothLevels)
{
    std::string message;
    ASSERT_TRUE(KfCore::ProjectUtility::LoadProject(projectPath, &context.Core(), nullptr, message, &window))
        << message << context.Problems();
    EXPECT_NE(context.Core().GetRootObject(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1u);
    const Shown& seen = prompt.shown.front();
    EXPECT_EQ(seen.title, "Load Project");
    EXPECT_TRUE(seen.hadParent);
    EXPECT_EQ(seen.progressBars, 2);
    // The overall level counted the project's files, the last one named.
    EXPECT_GT(seen.overallValue, 1);
    EXPECT_EQ(seen.overallValue, seen.overallMaximum);
    EXPECT_EQ(seen.overallLabel.rfind("Load " + QDir(folder.path()).absolutePath().toStdString(), 0), 0u)
        << seen.overallLabel;

    ASSERT_FALSE(seen.screenshot.isNull());
    EXPECT_GT(QivTest::DistinctColours(seen.screenshot), 2);
    const QString shot = folder.filePath("load-progress.png");
    ASSERT_TRUE(seen.screenshot.save(shot));
    EXPECT_FALSE(QImage(shot).isNull());
}

TEST_F(ProjectProgressDialogTest, SaveWithWindowReportsEveryFileAndWithoutOneShowsNothing)
{
    std::string message;
    ASSERT_TRUE(KfCore::ProjectUtility::LoadProject(projectPath, &context.Core(), nullptr, message));
    EXPECT_TRUE(prompt.shown.empty());

    // Only edited files are saved: the project's and the globals'.
    const QDir projectFolder = QFileInfo(QString::fromStdString(projectPath)).absoluteDir();
    Selka2Object* root = context.Core().GetRootObject();
    KfCore::FindChildObject<KfCore::KfOoProjectV2>(root, false, false)->SetIsEdited(true);
    KfCore::FindChildObject<KfCore::KfOoGlobalFolder>(root, false, false)->SetIsEdited(true);

    ASSERT_TRUE(KfCore::ProjectUtility::SaveProject(&context.Core(), nullptr, &window)) << context.Problems();
    ASSERT_EQ(prompt.shown.size(), 1u);
    const Shown& seen = prompt.shown.front();
    EXPECT_EQ(seen.title, "Save Project");
    EXPECT_EQ(seen.overallValue, 2);
    EXPECT_GE(seen.overallMaximum, 2);
    EXPECT_EQ(seen.overallLabel.rfind("Save " + projectFolder.absolutePath().toStdString(), 0), 0u)
        << seen.overallLabel;
    // The window shows the progress: no console line for it.
    EXPECT_FALSE(context.HasLine(KfCore::KfLogInfo, "Save Project"));
}

TEST_F(ProjectProgressDialogTest, WorkUnitSaveWithWindowNamesItsFile)
{
    std::string message;
    ASSERT_TRUE(KfCore::ProjectUtility::LoadProject(projectPath, &context.Core(), nullptr, message));
    Selka2Object* root = context.Core().GetRootObject();
    const auto units = KfCore::Utils::IncludeWorkUnit(
        &context.Core(), KfCore::KfSearchObjectUtility::GetAllWorkUnitFiles(root), nullptr, nullptr);
    ASSERT_FALSE(units.empty());
    KfCore::KfOoWorkUnit* unit = units.front();
    unit->SetIsEdited(true);

    ASSERT_TRUE(KfCore::ProjectUtility::SaveWorkUnit(unit, &context.Core(), nullptr, &window)) << context.Problems();
    EXPECT_FALSE(unit->GetIsEdited());
    ASSERT_EQ(prompt.shown.size(), 1u);
    const Shown& seen = prompt.shown.front();
    EXPECT_EQ(seen.title, "Save WorkUnit");
    EXPECT_GE(seen.overallValue, 1);
    EXPECT_NE(seen.overallLabel.find(unit->GetName()), std::string::npos) << seen.overallLabel;
    EXPECT_EQ(seen.overallLabel.rfind("Save /", 0), 0u) << seen.overallLabel;
}

TEST_F(ProjectProgressDialogTest, CreateWithWindowShowsItsSteps)
{
    const std::string path = folder.path().toStdString() + "/Fresh/Fresh.ksfgproject";
    ASSERT_TRUE(KfCore::ProjectUtility::CreateProject(path, &context.Core(), nullptr, &window)) << context.Problems();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown.front().title, "Create Project");
    EXPECT_EQ(prompt.shown.front().overallValue, 2);
    EXPECT_EQ(prompt.shown.front().overallLabel, "Create " + path);
}

// The shot of the dialog is taken once its task has shown its progress,
// never the form's first look ("24 / 100"): the same on every run.
TEST(ProjectProgressDialogShotTest, TheShotShowsTheTasksProgressOnEveryRun)
{
    for (int run = 0; run < 5; ++run) {
        const QivTest::DialogShot shot = QivTest::RunDialogShot("DialogOverallandDetailedProgress", {}, {{"files", "4"}});
        ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
        for (const QString name : {"DialogOverallandDetailedProgress", "DialogOverallandDetailedProgress-running"}) {
            const QJsonObject tree = shot.Tree(name);
            EXPECT_EQ(QivTest::FindNode(tree, "label_Description").value("text").toString(), "Save 4 / 4") << run;
            EXPECT_EQ(QivTest::FindNode(tree, "progressBar_Overall").value("value").toInt(), 4) << run;
            EXPECT_EQ(QivTest::FindNode(tree, "progressBar_Overall").value("maximum").toInt(), 4) << run;
            EXPECT_EQ(QivTest::FindNode(tree, "progressBar_Details").value("value").toInt(), 40) << run;
        }
    }
}

} // namespace
