#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "project/core/KfCoreManager.h"
#include "app/KfLog.h"
#include "app/KfLoggingComponent.h"
#include "framework/components/NotifyEventArgs.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using KfCore::KfOoProjectV2;
using KfCore::SpatializerType;
namespace fs = std::filesystem;

struct Record {
    std::string event;
    QJsonObject json;
};

class RecordingLibrary : public KfLog::UsageLogLibrary {
public:
    void Initialize(const KfLog::UsageLogStart& start) override { started.push_back(start); }
    void AddRecord(const std::string& event, const std::string& json) override
    {
        records.push_back({event, QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()});
        texts.push_back(json);
    }
    void Release() override { ++released; }
    bool KeepsRecords() const override { return keeps; }

    std::vector<KfLog::UsageLogStart> started;
    std::vector<Record> records;
    std::vector<std::string> texts;
    int released = 0;
    bool keeps = true;
};

class UsageStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        KfLog::SetUsageLogLibrary(&library);
        manager.Initialize();
        manager.RegisterComponent(&component);
    }
    void TearDown() override
    {
        KfLog::ReleaseUsageLog();
        KfLog::SetUsageLogLibrary(nullptr);
        manager.Shutdown();
        delete settings;
    }

    void StartUsageLog()
    {
        settings = new KfLog::UsageSettings();
        manager.SetUsageSettings(settings);
        KfLog::InitializeUsageLog("Qiv Kesto Forge QE", settings->serviceHost, settings->serviceNumber, "KestoForgeQE",
                                  "3.54.08", settings->interval);
        library.records.clear();
        library.texts.clear();
    }

    // A tree root holding a project, and a global folder with an output-port
    // folder of the given ports followed by an object of another class.
    KfOoProjectV2* LoadProject(SpatializerType binauralizer, std::vector<std::string> ports = {})
    {
        auto* root = Qivx::Selka::CreateSelka2Object();
        auto* project = new KfOoProjectV2();
        project->SetName("Game");
        project->SetProjectKey("key");
        project->SetSoftwareBinauralizerType(binauralizer);
        Qivx::Selka::AppendChild(root, project);
        auto* global = new KfCore::KfOoGlobalFolder();
        auto* portFolder = new KfCore::KfOoOutputPortFolder();
        for (const std::string& name : ports) {
            auto* port = new KfCore::KfOoOutputPort();
            port->SetName(name);
            Qivx::Selka::AppendChild(portFolder, port);
        }
        auto* stranger = new KfCore::KfOoOutputPortFolder();
        auto* late = new KfCore::KfOoOutputPort();
        late->SetName("_7_1_4");
        Qivx::Selka::AppendChild(portFolder, stranger);
        Qivx::Selka::AppendChild(portFolder, late);
        Qivx::Selka::AppendChild(global, portFolder);
        Qivx::Selka::AppendChild(root, global);
        manager.SetRoot(root);
        return project;
    }

    void ChangeBinauralizer(KfOoProjectV2* project, SpatializerType type)
    {
        project->SetSoftwareBinauralizerType(type);
        Qivx::Core::UpdateObjectList changes;
        changes.emplace_back(project, "SoftwareBinauralizerType", Qivx::TypeInfoOf<int>(),
                             Qivx::Selka::Selka2Variant(static_cast<int>(type)), Qivx::Selka::Selka2Variant(0));
        manager.NotifyUpdateObjects(nullptr, std::move(changes));
    }

    std::vector<std::string> Events(const char* category) const
    {
        std::vector<std::string> found;
        for (const Record& record : library.records) {
            if (record.json.contains(QLatin1String(category)))
                found.push_back(QJsonDocument(record.json).toJson(QJsonDocument::Compact).toStdString());
        }
        return found;
    }

    RecordingLibrary library;
    KfCore::KfCoreManager manager;
    KfLog::KfLoggingComponent component;
    KfLog::UsageSettings* settings = nullptr;
};

TEST_F(UsageStatisticsTest, StartSendsPlatformAndApplicationRecords)
{
    settings = new KfLog::UsageSettings();
    manager.SetUsageSettings(settings);
    component.Start("Qiv Kesto Forge QE", "KestoForgeQE", "3.54.08", &manager);

    ASSERT_EQ(library.started.size(), 1u);
    EXPECT_EQ(library.started[0].serviceNumber, 16410u);
    EXPECT_EQ(library.started[0].interval, 3600000);
    EXPECT_EQ(library.started[0].dataFolder, KfLog::GetUsageDataFolder());
    EXPECT_TRUE(fs::is_directory(KfLog::GetUsageDataFolder()));

    ASSERT_EQ(library.records.size(), 2u);
    EXPECT_EQ(library.records[0].event, "platform_info");
    EXPECT_EQ(library.records[1].event, "app_info");
    EXPECT_EQ(library.texts[1].find("{\"app\":{\"name\":\"QIVKestoForge\",\"ver\":{\"build\":8,\"full\":\"3.54.08\","
                                    "\"major\":3,\"minor\":54}},\"uid\":\""),
              0u)
        << library.texts[1];
    EXPECT_TRUE(KfLog::IsStartInfoSent());

    KfLog::FinishUsageStatistics();
    EXPECT_EQ(library.records.back().event, "exit");
    EXPECT_EQ(library.released, 1);
    EXPECT_FALSE(KfLog::IsUsageLogEnabled());
}

TEST_F(UsageStatisticsTest, ALibraryThatKeepsNoRecordIsGivenNone)
{
    library.keeps = false;
    settings = new KfLog::UsageSettings();
    manager.SetUsageSettings(settings);
    component.Start("Qiv Kesto Forge QE", "KestoForgeQE", "3.54.08", &manager);
    ASSERT_EQ(library.started.size(), 1u);
    EXPECT_TRUE(KfLog::IsStartInfoSent());
    LoadProject(SpatializerType::QivBinauralizer);
    manager.NotifyCommon(nullptr, 4, nullptr);
    KfLog::FinishUsageStatistics();
    EXPECT_TRUE(library.records.empty());
    EXPECT_EQ(library.released, 1);
}

TEST_F(UsageStatisticsTest, NothingIsRecordedBeforeTheLogIsStarted)
{
    LoadProject(SpatializerType::QivBinauralizer);
    manager.NotifyCommon(nullptr, 4, nullptr);
    KfLog::FinishUsageStatistics();
    EXPECT_TRUE(library.records.empty());
    EXPECT_EQ(library.released, 0);
}

TEST_F(UsageStatisticsTest, ProjectRecordsCarryDigestsNeverNames)
{
    StartUsageLog();
    LoadProject(SpatializerType::None);
    manager.NotifyCommon(nullptr, 2, nullptr);
    manager.NotifyCommon(nullptr, 4, nullptr);
    manager.NotifyCommon(nullptr, 7, nullptr);

    const std::string nameHash = "\"proj_name_hash\":\"" + Qivx::SprockQt::StringUtility::GetMd5Hash("Game") + "\"";
    const std::vector<std::string> expected = {
        "{\"project\":{" + nameHash + ",\"status\":\"create\"}}",
        "{\"project\":{\"proj_key_hash\":\"" + Qivx::SprockQt::StringUtility::GetMd5Hash("key") + "\"," + nameHash
            + ",\"status\":\"open\"}}",
        "{\"project\":{" + nameHash + ",\"status\":\"close\"}}",
    };
    EXPECT_EQ(library.texts, expected);
}

TEST_F(UsageStatisticsTest, OpeningReportsDedicatedOutputPortsUntilAnotherClass)
{
    StartUsageLog();
    LoadProject(SpatializerType::None, {"_ambisonics", "_pass_through", "Main"});
    manager.NotifyCommon(nullptr, 4, nullptr);
    EXPECT_EQ(Events("dedicated_output_port"),
              (std::vector<std::string>{"{\"dedicated_output_port\":{\"type\":\"Ambisonics\"}}",
                                        "{\"dedicated_output_port\":{\"type\":\"OBA_PassThrough\"}}"}));
}

TEST_F(UsageStatisticsTest, BinauralizerTypesAreReportedOnceEachUntilTheProjectCloses)
{
    StartUsageLog();
    KfOoProjectV2* project = LoadProject(SpatializerType::None);
    manager.NotifyCommon(nullptr, 4, nullptr);
    EXPECT_TRUE(Events("binauralizer").empty());

    ChangeBinauralizer(project, SpatializerType::QivBinauralizer);
    ChangeBinauralizer(project, SpatializerType::Sound_xR);
    ChangeBinauralizer(project, SpatializerType::QivBinauralizer);
    const std::vector<std::string> edits = Events("binauralizer");
    ASSERT_EQ(edits.size(), 2u);
    for (const std::string& edit : edits) {
        EXPECT_NE(edit.find("\"operation\":\"edit\""), std::string::npos) << edit;
        EXPECT_NE(edit.find("\"uid\":"), std::string::npos) << edit;
    }

    manager.NotifyCommon(nullptr, 7, nullptr);
    manager.NotifyCommon(nullptr, 4, nullptr);
    const std::vector<std::string> afterReopen = Events("binauralizer");
    ASSERT_EQ(afterReopen.size(), 3u);
    EXPECT_NE(afterReopen.back().find("\"operation\":\"open\""), std::string::npos);
}

TEST_F(UsageStatisticsTest, ChangesWhileUndoRecordsNothingAreIgnored)
{
    StartUsageLog();
    KfOoProjectV2* project = LoadProject(SpatializerType::None);
    manager.GetSelka2Manager()->SuspendUndo();
    ChangeBinauralizer(project, SpatializerType::QivBinauralizer);
    manager.GetSelka2Manager()->ResumeUndo();
    EXPECT_TRUE(Events("binauralizer").empty());
}

TEST(UsageSettingsFileTest, KeepsOnlyTheMessageFlagAndWritesItBack)
{
    const std::string path = QivTest::TestHome() + "/usage/settings.json";
    KfLog::UsageSettings* missing = KfLog::LoadUsageSettings(path);
    EXPECT_EQ(missing->showMessage, 1);
    EXPECT_EQ(missing->serviceNumber, 16410u);
    delete missing;

    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << R"({"ShowUsageStatisticsMessageEnabled": false, "Other": 3})";
    KfLog::UsageSettings* stored = KfLog::LoadUsageSettings(path);
    EXPECT_EQ(stored->showMessage, 0);
    KfLog::SaveUsageSettings(path, stored);
    delete stored;

    const QJsonObject written =
        QJsonDocument::fromJson(QByteArray::fromStdString(QivTest::ReadTextFile(path))).object();
    EXPECT_EQ(written, (QJsonObject{{"Version", "1.00.00"}, {"ShowUsageStatisticsMessageEnabled", false}}));

    // A file that holds no JSON object is no record of this program's: the
    // defaults serve the run, and its exit leaves the file as it is.
    std::ofstream(path) << "{ broken";
    KfLog::UsageSettings* broken = KfLog::LoadUsageSettings(path);
    EXPECT_EQ(broken->showMessage, 1);
    KfLog::SaveUsageSettings(path, broken);
    delete broken;
    EXPECT_EQ(QivTest::ReadTextFile(path), "{ broken");

    // An empty one holds nothing to keep.
    std::ofstream(path, std::ios::trunc).flush();
    KfLog::UsageSettings* empty = KfLog::LoadUsageSettings(path);
    KfLog::SaveUsageSettings(path, empty);
    delete empty;
    EXPECT_NE(QivTest::ReadTextFile(path).find("ShowUsageStatisticsMessageEnabled"), std::string::npos);
}

TEST(UsageSettingsFileTest, LivesBesideTheSettingsFolder)
{
    const fs::path data = fs::path(QivTest::TestHome()) / "data/QIVTONE/Zel2/QivKestoForge";
    EXPECT_EQ(fs::path(KfLog::GetUsageSettingsFilePath()), data / "Logging/QivKestoForgeQE_Logging_1_00_00.json");
    EXPECT_EQ(fs::path(KfLog::GetUsageDataFolder()), data / "Logging/data");
}

} // namespace
