#include "build/orchestration/SoundProgramBuildWorker.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <string>
#include <vector>

#include "build/orchestration/BuildManager.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/SampleBuildTestSupport.h"

// Named, so that its helpers never meet another test file's in a unity batch.
namespace QivSoundProgramBuildWorkerTest {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::SprockQt::FileUtility;
using Qivx::Zel2::QivKestoForge::KfView::SoundProgramBuildWorker;
using QivTest::AddChild;

struct Recording {
    // Each announced item with the progress sent with it.
    std::vector<std::pair<std::string, double>> items;
    std::vector<std::string> errors;
    QStringList sendLog;
    QStringList detailLog;
    int result = -1;
    int results = 0;
};

// The sample project with the bank Keys holding the programs Piano and Harp,
// each playing the sample's first waveform, and a second PC target.
class SoundProgramBuildWorkerTest : public QivBuildTest::SampleBuildTest {
protected:
    void SetUp() override
    {
        SampleBuildTest::SetUp();
        if (HasFatalFailure())
            return;
        auto* banks = KfCore::FindChildObject<KfCore::KfOoSoundProgramBankFolder>(root_, true, false);
        ASSERT_NE(banks, nullptr);
        bank_ = AddChild<KfCore::KfOoSoundProgramBank>(banks, "Keys");
        auto* waveform = KfCore::FindChildObject<KfCore::KfOoWaveform>(root_, true, false);
        for (const char* name : {"Piano", "Harp"}) {
            auto* program = AddChild<KfCore::KfOoSoundProgram>(bank_, name);
            auto* group = AddChild<KfCore::KfOoSoundProgramKeyGroup>(program, "Group");
            group->SetMaxNoteNumber(127);
            group->SetRefWaveform(waveform);
            programs_.append(program);
        }
        second_ = AddChild<KfCore::KfOoTargetConfigPc>(pc_->GetParent(), "PC2");
        project_ = KfCore::FindChildObject<KfCore::KfOoProjectV2>(root_, false, false);
    }

    Recording Run(QList<KfCore::KfOoTargetConfigBase*> targets) { return Run(std::move(targets), {bank_}, programs_); }
    Recording Run(QList<KfCore::KfOoTargetConfigBase*> targets, QList<KfCore::KfOoSoundProgramBank*> banks,
                  QList<KfCore::KfOoSoundProgram*> programs)
    {
        SoundProgramBuildWorker worker(&context_.Core(), std::move(banks), std::move(programs), std::move(targets));
        Recording r;
        std::string pending;
        QObject::connect(&worker, &SoundProgramBuildWorker::NotifyProgressMainLog, [&](const QString& text) {
            pending = text.startsWith('[') ? text.toStdString() : std::string();
        });
        QObject::connect(&worker, &SoundProgramBuildWorker::NotifyProgressCount, [&](double value) {
            if (!pending.empty())
                r.items.emplace_back(pending, value);
            pending.clear();
        });
        QObject::connect(&worker, &SoundProgramBuildWorker::NotifyError,
                         [&](const QString& text) { r.errors.push_back(text.toStdString()); });
        QObject::connect(&worker, &SoundProgramBuildWorker::NotifySendLog, [&](const QStringList& log) { r.sendLog = log; });
        QObject::connect(&worker, &SoundProgramBuildWorker::NotifyBuildDetailLog,
                         [&](const QStringList& log) { r.detailLog = log; });
        QObject::connect(&worker, &SoundProgramBuildWorker::NotifyResult, [&](int result) {
            r.result = result;
            ++r.results;
        });
        testing::internal::CaptureStdout();
        worker.BuildAll();
        testing::internal::GetCapturedStdout();
        return r;
    }

    std::string ErrorLogPath() const
    {
        return FileUtility::GetDirectoryPath(project_->GetProjectFilePath()) + "/lastBuildErrorLog.txt";
    }
    QByteArray ErrorLog() const
    {
        QFile file(QString::fromStdString(ErrorLogPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    KfCore::KfOoSoundProgramBank* bank_ = nullptr;
    QList<KfCore::KfOoSoundProgram*> programs_;
    KfCore::KfOoTargetConfigPc* second_ = nullptr;
    KfCore::KfOoProjectV2* project_ = nullptr;
};

TEST_F(SoundProgramBuildWorkerTest, TwoTargetsOfABankAndTwoProgramsAreSixItemsAtStepsOfASixth)
{
    const Recording r = Run({pc_, second_});
    const std::vector<std::pair<std::string, double>> expected = {
        {"[1 / 1] Building SoundProgramBank [PC] Keys", 0.0 / 6}, {"[1 / 2] Building SoundProgram [PC] Piano", 1.0 / 6},
        {"[2 / 2] Building SoundProgram [PC] Harp", 2.0 / 6},     {"[1 / 1] Building SoundProgramBank [PC2] Keys", 3.0 / 6},
        {"[1 / 2] Building SoundProgram [PC2] Piano", 4.0 / 6},   {"[2 / 2] Building SoundProgram [PC2] Harp", 5.0 / 6},
    };
    ASSERT_EQ(r.items.size(), expected.size()) << ::testing::PrintToString(r.items);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.items[i].first, expected[i].first);
        EXPECT_DOUBLE_EQ(r.items[i].second, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(r.result, 1) << ::testing::PrintToString(r.errors);
    EXPECT_EQ(r.results, 1);
    EXPECT_TRUE(FileUtility::Exists(out_ + "/PC/Keys.kcb"));
    EXPECT_TRUE(FileUtility::Exists(out_ + "/PC2/Keys_Harp.kcb"));
    EXPECT_EQ(r.detailLog.back(), "All builds are completed.");
    // Rewritten by every run: no error, and no line end.
    EXPECT_EQ(ErrorLog(), "No Error.");
}

TEST_F(SoundProgramBuildWorkerTest, ATargetWhoseConfigurationFailsCountsOnceAndBuildsNoneOfItsItems)
{
    auto* unsupported = AddChild<KfCore::KfOoTargetConfigMacOSX>(pc_->GetParent(), "Mac");
    const Recording r = Run({unsupported, pc_});
    ASSERT_EQ(r.items.size(), 3u) << ::testing::PrintToString(r.items);
    for (const auto& [item, progress] : r.items)
        EXPECT_NE(item.find("[PC]"), std::string::npos) << item;
    EXPECT_EQ(r.result, 2);
    EXPECT_TRUE(r.sendLog.contains("KCF ERROR COUNT = 1")) << r.sendLog.join('\n').toStdString();
    EXPECT_FALSE(r.sendLog.join('\n').contains("KCB ERROR COUNT"));
    EXPECT_EQ(r.detailLog.back(), "KCF ERROR COUNT = 1");
    // The configuration's errors are in the file, which says what failed.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_TRUE(ErrorLog().contains(QByteArray::fromStdString(r.errors.front()))) << ErrorLog().toStdString();
}

// The bank Keys_Piano and the program Piano of the bank Keys both name the
// KCB Keys_Piano: the program's item is refused, naming the KCB and both, and
// the bank's KCB stays.
TEST_F(SoundProgramBuildWorkerTest, TwoItemsOfOneKcbNameFailTheSecond)
{
    auto* other = AddChild<KfCore::KfOoSoundProgramBank>(bank_->GetParent(), "Keys_Piano");
    auto* organ = AddChild<KfCore::KfOoSoundProgram>(other, "Organ");
    auto* group = AddChild<KfCore::KfOoSoundProgramKeyGroup>(organ, "Group");
    group->SetMaxNoteNumber(127);
    group->SetRefWaveform(KfCore::FindChildObject<KfCore::KfOoWaveform>(root_, true, false));
    const std::string kcb = out_ + "/PC/Keys_Piano.kcb";
    ASSERT_EQ(Run({pc_}, {other}, {}).result, 1);
    const std::vector<unsigned char> ofBank = FileUtility::ReadAllBytes(kcb);
    ASSERT_FALSE(ofBank.empty());

    const Recording r = Run({pc_}, {other}, {programs_.front()});
    EXPECT_EQ(r.result, 2);
    EXPECT_TRUE(std::any_of(r.errors.begin(), r.errors.end(), [&](const std::string& e) {
        return e.find("\"" + kcb + "\"") != std::string::npos &&
               e.find(other->GetToolObjectPath()) != std::string::npos &&
               e.find(programs_.front()->GetToolObjectPath()) != std::string::npos;
    })) << ::testing::PrintToString(r.errors);
    EXPECT_TRUE(FileUtility::ReadAllBytes(kcb) == ofBank);
    // Each alone is built as before.
    EXPECT_EQ(Run({pc_}, {}, {programs_.front()}).result, 1);
}

TEST_F(SoundProgramBuildWorkerTest, NothingToBuildIsAnErrorAndWritesNoFile)
{
    const Recording r = Run({});
    EXPECT_EQ(r.errors, std::vector<std::string>{"No Items to build."});
    EXPECT_EQ(r.result, 2);
    EXPECT_TRUE(r.items.empty());
    EXPECT_FALSE(FileUtility::Exists(ErrorLogPath()));
}

TEST_F(SoundProgramBuildWorkerTest, TheManagerLogsTheSoundProgramCancelRequest)
{
    Qivx::Zel2::QivKestoForge::KfView::BuildManager manager(&context_.Core(), root_, {}, {}, {}, nullptr);
    context_.ClearLines();
    manager.callCancelSoundProgramThread();
    EXPECT_TRUE(context_.HasLine(0, "Canceling to build SoundProgram binaries..."));
}

} // namespace QivSoundProgramBuildWorkerTest
