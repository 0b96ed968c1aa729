#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>
#include <QTemporaryDir>

#include "app/KfApplicationLog.h"
#include "app/KfApplicationSetting.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "framework/objects/Selka2Object.h"
#include "model/KfOoPreset.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoToolConfig.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/Patience.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> ChildNames(Qivx::Selka::Selka2Object* object)
{
    std::vector<std::string> names;
    for (auto* child = object ? object->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    return names;
}

class ErrorLogs : public KfCoreComponent {
public:
    std::string GetName() const override { return "ErrorLogs"; }
    void SetName(const std::string&) override {}
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<ErrorLogs>(); }
    void OnSendLogs(Qivx::Core::ComponentBase*, KfSendLogsEventArgs* event) override
    {
        if (event->GetLevel() == 4)
            errors.push_back(event->GetText());
    }
    std::vector<std::string> errors;
};

class KfApplicationSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        QivTest::ClearTestHome();
        manager.Initialize();
        manager.RegisterComponent(&settings);
        manager.RegisterComponent(&errors);
    }
    void TearDown() override
    {
        settings.ReleaseApplicationSettings();
        manager.Shutdown();
    }

    std::string LoadLog()
    {
        std::error_code ignored;
        fs::remove(GetApplicationLogPath(), ignored);
        settings.LoadApplicationSettings();
        return QivTest::ReadTextFile(GetApplicationLogPath());
    }

    const fs::path dataFolder = KfApplicationSetting::GetApplicationDataFolder();
    const fs::path settingsFolder = KfApplicationSetting::GetSettingsFolder();
    KfCoreManager manager;
    KfApplicationSetting settings;
    ErrorLogs errors;
};

TEST(CompareVersionTextTest, ComparesTheDigitsAsOneNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"Config_1_09_00", "1.10.00", -1}, {"Config_1_11_00", "1.10.00", 1}, {"Config_1_10_00", "1.10.00", 0},
        {"1.10.00", "0", 1},               {"Config_", "0", 0},              {"1.03.00", "Config_1_09_00", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersionText(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F(KfApplicationSettingTest, FoldersLieBelowTheUsersDataFolder)
{
    EXPECT_EQ(dataFolder, fs::path(QivTest::TestHome()) / "data/QIVTONE/Zel2/QivKestoForge");
    EXPECT_EQ(settingsFolder, dataFolder / "Config_1_10_00");
    EXPECT_EQ(fs::path(KfApplicationSetting::GetSettingsStorePath()), settingsFolder / "QivKestoForge.ini");
}

TEST_F(KfApplicationSettingTest, FirstRunCreatesTheFolderWithDefaults)
{
    const std::string log = LoadLog();
    EXPECT_NE(log.find("Find Previous Format Version Directory.\n"), std::string::npos);
    EXPECT_NE(log.find("Not Found ToolConfig\n"), std::string::npos);
    EXPECT_TRUE(settings.GetPreviousVersionFolderName().empty());

    // The tool configuration is written at once, the others only at exit.
    EXPECT_TRUE(fs::is_regular_file(KfApplicationSetting::GetToolConfigPath()));
    EXPECT_FALSE(fs::exists(KfApplicationSetting::GetPreviewSettingsPath()));
    ASSERT_NE(manager.GetToolConfig(), nullptr);

    auto* preview = manager.GetPreviewSettings();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetName(), "PreviewSetting");
    std::vector<const Qivx::TypeInfo*> targets;
    for (auto* child = preview->GetFirstChild(); child; child = child->GetNextSibling())
        targets.push_back(static_cast<KfOoTargetPreviewSettingBase*>(child)->GetTargetConfigType());
    const std::vector<const Qivx::TypeInfo*> expectedTargets = {
        &Qivx::TypeInfoOf<KfOoTargetConfigPc>(),      &Qivx::TypeInfoOf<KfOoTargetConfigPs4>(),
        &Qivx::TypeInfoOf<KfOoTargetConfigXboxOne>(), &Qivx::TypeInfoOf<KfOoTargetConfigAndroid>(),
        &Qivx::TypeInfoOf<KfOoTargetConfigiPhone>(),  &Qivx::TypeInfoOf<KfOoTargetConfigPublic>(),
        &Qivx::TypeInfoOf<KfOoTargetConfigWebGl>(),   &Qivx::TypeInfoOf<KfOoTargetConfigSwitch>(),
    };
    ASSERT_EQ(targets.size(), expectedTargets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_TRUE(targets[i] && *targets[i] == *expectedTargets[i]) << "preview target " << i;

    auto* listPanes = manager.GetListPaneSettings();
    ASSERT_NE(listPanes, nullptr);
    EXPECT_EQ(ChildNames(listPanes), std::vector<std::string>{"ListPaneDisplayItemSettingsFolder"});
    EXPECT_EQ(ChildNames(listPanes->GetFirstChild()), (std::vector<std::string>{"Cue", "Material", "Category"}));
    ASSERT_NE(manager.GetMidiSettings(), nullptr);
    EXPECT_EQ(manager.GetMidiSettings()->GetName(), "MidiSettings");
}

TEST_F(KfApplicationSettingTest, SavedSettingsAreReadBackOnTheNextRun)
{
    settings.LoadApplicationSettings();
    settings.SaveApplicationSettings();
    EXPECT_TRUE(fs::is_regular_file(KfApplicationSetting::GetPreviewSettingsPath()));
    EXPECT_TRUE(fs::is_regular_file(KfApplicationSetting::GetListPaneSettingsPath()));
    // MIDI settings without assignments are not written.
    EXPECT_FALSE(fs::exists(KfApplicationSetting::GetMidiSettingsPath()));

    const std::string log = LoadLog();
    EXPECT_EQ(log.find("Find Previous Format Version Directory."), std::string::npos);
    EXPECT_NE(log.find("Load ToolConfig...\nFinish.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Load PreviewSetting...\nReLink...\nFinish.\n"), std::string::npos) << log;
    EXPECT_EQ(ChildNames(manager.GetPreviewSettings()).size(), 8u);
    auto* first = static_cast<KfOoTargetPreviewSettingBase*>(manager.GetPreviewSettings()->GetFirstChild());
    ASSERT_NE(first->GetTargetConfigType(), nullptr);
    EXPECT_EQ(*first->GetTargetConfigType(), Qivx::TypeInfoOf<KfOoTargetConfigPc>());
}

// Every exit saves the settings; a file whose text would not change is left
// as it is, time stamps included, while a changed one is written.
TEST_F(KfApplicationSettingTest, UnchangedSettingsFilesAreNotWrittenAgain)
{
    settings.LoadApplicationSettings();
    settings.SaveApplicationSettings();
    const std::vector<fs::path> files{KfApplicationSetting::GetToolConfigPath(),
                                      KfApplicationSetting::GetPreviewSettingsPath(),
                                      KfApplicationSetting::GetListPaneSettingsPath()};
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(100);
    for (const fs::path& file : files)
        fs::last_write_time(file, old);

    settings.LoadApplicationSettings();
    settings.SaveApplicationSettings();
    for (const fs::path& file : files)
        EXPECT_TRUE(fs::last_write_time(file) == old) << file;

    manager.GetToolConfig()->SetExecCount(7);
    settings.SaveApplicationSettings();
    EXPECT_FALSE(fs::last_write_time(files[0]) == old);
    EXPECT_NE(QivTest::ReadTextFile(files[0].string()).find("ExecCount=\"7\""), std::string::npos);
    EXPECT_TRUE(fs::last_write_time(files[1]) == old);
    EXPECT_TRUE(fs::last_write_time(files[2]) == old);
}

TEST_F(KfApplicationSettingTest, CarriesTheNewestOlderVersionOver)
{
    WriteFile(dataFolder / "Config_1_08_00/QivKestoForge.ini", "[General]\nlocale=zh_CN\n");
    WriteFile(dataFolder / "Config_1_09_00/QivKestoForge.ini", "[General]\nlocale=ja\n");
    WriteFile(dataFolder / "Config_1_09_00/notes.txt", "kept");
    WriteFile(dataFolder / "Config_1_09_00/sub/ignored.txt", "not copied");
    WriteFile(dataFolder / "Config_1_11_00/QivKestoForge.ini", "[General]\nlocale=en_GB\n");

    settings.LoadApplicationSettings();

    EXPECT_EQ(settings.GetPreviousVersionFolderName(), "Config_1_09_00");
    EXPECT_EQ(QivTest::ReadTextFile((settingsFolder / "notes.txt").string()), "kept");
    EXPECT_FALSE(fs::exists(settingsFolder / "sub"));
    EXPECT_EQ(KfApplicationSetting::GetLocale("de_DE"), "ja");
}

TEST_F(KfApplicationSettingTest, UnreadableToolConfigIsReplacedByTheDefault)
{
    WriteFile(KfApplicationSetting::GetToolConfigPath(), "<not a settings file");
    const std::string log = LoadLog();
    EXPECT_NE(log.find("Failed to Load ToolConfig."), std::string::npos) << log;
    ASSERT_NE(manager.GetToolConfig(), nullptr);
    EXPECT_NE(QivTest::ReadTextFile(KfApplicationSetting::GetToolConfigPath()).find("KfOoToolConfig"),
              std::string::npos);
}

// A settings file that does not load is never written over, at once or at
// exit: its bytes are kept beside it, a second such file beside the first,
// and its defaults are written in its place.
TEST_F(KfApplicationSettingTest, ASettingsFileThatDoesNotLoadIsKeptAside)
{
    const std::vector<std::string> paths{KfApplicationSetting::GetToolConfigPath(),
                                         KfApplicationSetting::GetPreviewSettingsPath(),
                                         KfApplicationSetting::GetListPaneSettingsPath(),
                                         KfApplicationSetting::GetMidiSettingsPath()};
    for (int run = 1; run <= 2; ++run) {
        const std::string bytes = "<not a settings file, run " + std::to_string(run);
        for (const std::string& path : paths)
            WriteFile(path, bytes);
        const std::string log = LoadLog();
        settings.SaveApplicationSettings();
        for (const std::string& path : paths) {
            const std::string kept = path + (run == 1 ? ".unreadable" : ".unreadable-2");
            EXPECT_EQ(QivTest::ReadTextFile(kept), bytes) << kept;
            EXPECT_NE(log.find("it is kept as \"" + kept + "\""), std::string::npos) << log;
            EXPECT_NE(QivTest::ReadTextFile(path), bytes) << path;
        }
        settings.ReleaseApplicationSettings();
    }
    EXPECT_EQ(QivTest::ReadTextFile(paths[0] + ".unreadable"), "<not a settings file, run 1");
}

// A settings file with a value that does not read loads with the default in
// its place: its bytes are kept aside before the exit writes that default,
// and its other values stay in force.
TEST_F(KfApplicationSettingTest, ASettingsFileWithAValueThatDoesNotReadIsKeptAside)
{
    settings.LoadApplicationSettings();
    manager.GetToolConfig()->SetExecCount(7);
    settings.SaveApplicationSettings();
    settings.ReleaseApplicationSettings();
    struct Case {
        std::string path;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {KfApplicationSetting::GetToolConfigPath(), "ExecCount=\"7\"",
         "ExecCount=\"7\" ProjectBackupFileNum=\"99999999999\""},
        // A kind a newer tool may write.
        {KfApplicationSetting::GetListPaneSettingsPath(), "ListPaneType=\"", "ListPaneType=\"Newer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = QivTest::ReadTextFile(c.path);
        const std::size_t at = bytes.find(c.from);
        ASSERT_NE(at, std::string::npos) << bytes;
        bytes.replace(at, c.from.size(), c.to);
        WriteFile(c.path, bytes);
        const std::string log = LoadLog();
        EXPECT_EQ(manager.GetToolConfig()->GetExecCount(), 7);
        settings.SaveApplicationSettings();
        EXPECT_EQ(QivTest::ReadTextFile(c.path + ".unreadable"), bytes);
        EXPECT_NE(log.find("The settings file \"" + c.path + "\" holds values that cannot be read; it is kept as \"" +
                           c.path + ".unreadable\""),
                  std::string::npos)
            << log;
        settings.ReleaseApplicationSettings();
    }
}

// Where a file that does not load cannot be kept aside (every kept name is
// taken), it stays at its path: neither the load nor the exit writes the
// defaults over it.
TEST_F(KfApplicationSettingTest, ASettingsFileThatCannotBeKeptAsideIsNotWrittenOver)
{
    const std::vector<std::string> paths{KfApplicationSetting::GetToolConfigPath(),
                                         KfApplicationSetting::GetPreviewSettingsPath(),
                                         KfApplicationSetting::GetListPaneSettingsPath(),
                                         KfApplicationSetting::GetMidiSettingsPath()};
    const std::string bytes = "<not a settings file";
    for (const std::string& path : paths) {
        WriteFile(path, bytes);
        WriteFile(path + ".unreadable", "kept");
        for (int n = 2; n <= 100; ++n)
            WriteFile(path + ".unreadable-" + std::to_string(n), "kept");
    }
    const std::string log = LoadLog();
    EXPECT_NE(manager.GetToolConfig(), nullptr);
    settings.SaveApplicationSettings();
    for (const std::string& path : paths) {
        EXPECT_EQ(QivTest::ReadTextFile(path), bytes) << path;
        EXPECT_NE(log.find("Could not keep the settings file that does not load: " + path), std::string::npos) << log;
    }
}

// A run that looked for a free kept name and is overtaken before it takes
// it by a second run, which keeps the file and writes its defaults in its
// place: the bytes of the file that did not load stay under a kept name.
TEST_F(KfApplicationSettingTest, TwoRunsAtOnceKeepTheBytesOfASettingsFileThatDoesNotLoad)
{
    QTemporaryDir work;
    const fs::path folder(work.path().toStdString());
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    fs::copy(fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame", folder / "SampleGame",
             fs::copy_options::recursive);
    const std::string home = (folder / "home").string();
    const fs::path config = fs::path(home) / "data/QIVTONE/Zel2/QivKestoForge/Config_1_10_00" /
                            fs::path(KfApplicationSetting::GetToolConfigPath()).filename();
    const std::string keptName = config.filename().string() + ".unreadable";
    const std::string bytes = "<not a settings file";
    WriteFile(config, bytes);
    const QStringList arguments{QStringLiteral("SampleGame/SampleGame.ksfgproject"), QStringLiteral("-nobuild")};

    const std::string mark = (folder / "held").string();
    std::unique_ptr<QProcess> first =
        QivTest::StartProgram(home, folder.string(), arguments,
                              {{"LD_PRELOAD", QIV_RENAME_KILL_LIBRARY},
                               {"QIV_TEST_HOLD_NAMING_AT", QString::fromStdString(keptName)},
                               {"QIV_TEST_HOLD_MARK", QString::fromStdString(mark)}});
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (!fs::exists(mark) && first->state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline)
        first->waitForFinished(10);
    ASSERT_TRUE(fs::exists(mark)) << QivTest::FinishProgram(*first, home).err;

    const QivTest::ProgramRun second = QivTest::RunProgram(home, folder.string(), arguments);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const QivTest::ProgramRun held = QivTest::FinishProgram(*first, home);
    EXPECT_EQ(held.exitCode, 0) << held.err;

    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(config.parent_path()))
        if (entry.path().filename().string().starts_with(keptName) &&
            QivTest::ReadTextFile(entry.path().string()) == bytes)
            kept.push_back(entry.path().filename().string());
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_NE(QivTest::ReadTextFile(config.string()), bytes);
}

TEST_F(KfApplicationSettingTest, StoreAnswersWithDefaultsForMissingKeys)
{
    EXPECT_EQ(KfApplicationSetting::GetLocale("de_DE"), "de_DE");
    EXPECT_TRUE(KfApplicationSetting_IsParallelEncodeEnabled());
    EXPECT_EQ(KfApplicationSetting::GetUiFont().family, "");

    WriteFile(KfApplicationSetting::GetSettingsStorePath(),
              "[General]\nlocale=auto\nfontFamily=Sans\nfontPointSize=11\nEnableParallelsEncode=false\n");
    EXPECT_EQ(KfApplicationSetting::GetLocale("de_DE"), "de_DE");
    EXPECT_EQ(KfApplicationSetting::GetUiFont().family, "Sans");
    EXPECT_EQ(KfApplicationSetting::GetUiFont().pointSize, 11);
    EXPECT_FALSE(KfApplicationSetting_IsParallelEncodeEnabled());
}

// The key code of Public targets is a setting, the built-in one where none
// that reads as a non-zero number is set.
TEST_F(KfApplicationSettingTest, ThePublicKeyCodeIsASettingWithTheBuiltInOneAsItsDefault)
{
    constexpr std::uint64_t kBuiltIn = 0x3B9D0E57A1C46F29ULL;
    EXPECT_EQ(KfApplicationSetting_GetPublicKeyCode(kBuiltIn), kBuiltIn);
    const struct {
        const char* text;
        std::uint64_t key;
    } cases[] = {
        {"0x0123456789ABCDEF", 0x0123456789ABCDEFULL},
        {"81985529216486895", 0x0123456789ABCDEFULL},
        {"0xFFFFFFFFFFFFFFFF", ~std::uint64_t(0)},
        {"0", kBuiltIn},
        {"0x10000000000000000", kBuiltIn},
        {"a key", kBuiltIn},
        {"", kBuiltIn},
    };
    for (const auto& c : cases) {
        WriteFile(KfApplicationSetting::GetSettingsStorePath(), std::string("[General]\nPublicKeyCode=") + c.text + "\n");
        EXPECT_EQ(KfApplicationSetting_GetPublicKeyCode(kBuiltIn), c.key) << c.text;
    }
}

TEST_F(KfApplicationSettingTest, SavingNothingIsReportedAsAnError)
{
    EXPECT_FALSE(KfApplicationSetting::SaveSettingsFile("/tmp/x.setting", nullptr, &manager));
    EXPECT_EQ(errors.errors, std::vector<std::string>{"[Writer] Failed to save null \"/tmp/x.setting\""});
    EXPECT_FALSE(KfApplicationSetting::SaveSettingsFile("/tmp/x.setting", nullptr, nullptr));
}

} // namespace
