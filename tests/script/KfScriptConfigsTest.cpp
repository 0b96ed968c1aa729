#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/file/ReplacingFile.h"
#include "platform/library/SharedLibraryName.h"
#include "script/KfScriptConfigs.h"
#include "script/KfScriptPluginHost.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfScript;

std::string ReadConfigText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteConfigText(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A configuration that differs from the defaults everywhere, so that a value
// the file leaves alone shows.
KfScriptConfigs Preset()
{
    KfScriptConfigs configs;
    configs.pluginType = 3;
    configs.ipAddress = "10.1.1.1";
    configs.port = 1234;
    configs.autoServerStart = true;
    configs.scriptFolders = {"keep"};
    return configs;
}

TEST(KfScriptConfigsTest, ReadsEachKeyByItsRules)
{
    struct Case {
        const char* what;
        std::string content;
        bool read;
        int pluginType;
        std::string ipAddress;
        int port;
        bool autoServerStart;
        std::vector<std::string> folders;
    };
    const std::vector<std::string> keep = {"keep"};
    const Case cases[] = {
        {"nine bytes", R"({"a":"b"})", false, 3, "10.1.1.1", 1234, true, keep},
        {"not JSON", "this is not JSON at all", true, 3, "10.1.1.1", 1234, true, keep},
        {"every key",
         R"({"ScriptSettings":{"PluginType":"5","IpAddress":"10.0.0.2","PortNo":"9100","AutoServerStart":"TRUE",)"
         R"("ScriptFolders":["a","","b"]}})",
         true, 5, "10.0.0.2", 9100, true, {"a", "b"}},
        {"numbers and empty texts",
         R"({"ScriptSettings":{"PluginType":2,"IpAddress":"","PortNo":9100,"AutoServerStart":"yes"}})", true, 3,
         "10.1.1.1", 1234, false, keep},
        {"texts that are no numbers", R"({"ScriptSettings":{"PluginType":"x","PortNo":"12ab"}})", true, 0,
         "10.1.1.1", 0, true, keep},
        {"empty folder list", R"({"ScriptSettings":{"ScriptFolders":[]}})", true, 3, "10.1.1.1", 1234, true, keep},
        {"folders that are no texts", R"({"ScriptSettings":{"ScriptFolders":[1,true,{}]}})", true, 3, "10.1.1.1",
         1234, true, keep},
        {"folders given as one text", R"({"ScriptSettings":{"ScriptFolders":"a"}})", true, 3, "10.1.1.1", 1234,
         true, keep},
    };
    QTemporaryDir folder;
    const std::string path = folder.filePath("configs.json").toStdString();
    for (const Case& c : cases) {
        WriteConfigText(path, c.content);
        KfScriptConfigs configs = Preset();
        EXPECT_EQ(configs.ReadFile(path), c.read) << c.what;
        EXPECT_EQ(configs.pluginType, c.pluginType) << c.what;
        EXPECT_EQ(configs.ipAddress, c.ipAddress) << c.what;
        EXPECT_EQ(configs.port, c.port) << c.what;
        EXPECT_EQ(configs.autoServerStart, c.autoServerStart) << c.what;
        EXPECT_EQ(configs.scriptFolders, c.folders) << c.what;
    }
    KfScriptConfigs configs = Preset();
    EXPECT_FALSE(configs.ReadFile(folder.filePath("missing.json").toStdString()));
    EXPECT_EQ(configs.pluginType, 3);
}

TEST(KfScriptConfigsTest, WritesTextsWithoutEmptyFoldersAndReadsThemBack)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("configs.json").toStdString();
    KfScriptConfigs configs;
    configs.pluginType = 5;
    configs.scriptFolders = {"a", "", "%PROJECTDIR%/scripts"};
    for (const bool autoStart : {true, false}) {
        configs.autoServerStart = autoStart;
        ASSERT_TRUE(configs.WriteFile(path));
        const QJsonObject file = QJsonDocument::fromJson(QByteArray::fromStdString(ReadConfigText(path))).object();
        const QJsonObject settings = file["ScriptSettings"].toObject();
        EXPECT_EQ(settings["AutoServerStart"].toString(), autoStart ? "True" : "False");
        EXPECT_EQ(settings["PluginType"].toString(), "5");
        EXPECT_EQ(settings["PortNo"].toString(), "9000");
        EXPECT_EQ(settings["IpAddress"].toString(), "127.0.0.1");
        EXPECT_EQ(settings["ScriptFolders"].toArray(), QJsonArray({"a", "%PROJECTDIR%/scripts"}));
        KfScriptConfigs back;
        ASSERT_TRUE(back.ReadFile(path));
        EXPECT_EQ(back.autoServerStart, autoStart);
        EXPECT_EQ(back.pluginType, 5);
        EXPECT_EQ(back.scriptFolders, std::vector<std::string>({"a", "%PROJECTDIR%/scripts"}));
    }
}

TEST(KfScriptConfigsTest, SystemFoldersAreTheSamplesAndTutorialsBesideTheProgram)
{
    const std::vector<std::string>& folders = GetSystemScriptFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_TRUE(folders[0].ends_with("/samples/robot/local/Python")) << folders[0];
    EXPECT_TRUE(folders[1].ends_with("/tutorials/robot/local/Python")) << folders[1];
}

TEST(KfScriptConfigsTest, PluginTypesNameTheirLibraries)
{
    using Qivx::Platform::SharedLibraryFileName;
    const std::pair<int, std::string> rows[] = {
        {0, ""},
        {1, SharedLibraryFileName("QivKfApiPython37.dll")},
        {6, SharedLibraryFileName("QivKfApiPython37.dll")},
        {35, SharedLibraryFileName("QivKfApiPython37.dll")},
        {37, SharedLibraryFileName("QivKfApiPython37.dll")},
        {-1, SharedLibraryFileName("QivKfApiPython37.dll")},
        {2, SharedLibraryFileName("QivKfApiPython38.dll")},
        {3, SharedLibraryFileName("QivKfApiPython39.dll")},
        {4, SharedLibraryFileName("QivKfApiPython310.dll")},
        {5, SharedLibraryFileName("QivKfApiPython311.dll")},
        {36, SharedLibraryFileName("QivKfApiPython36.dll")},
    };
    for (const auto& [type, name] : rows)
        EXPECT_EQ(KfScriptPluginHost::GetPluginLibraryFileName(type), name) << type;
    EXPECT_EQ(SharedLibraryFileName("QivKfApiPython311.dll"), "libQivKfApiPython311.so");
    EXPECT_EQ(SharedLibraryFileName("Name.DLL"), "libName.so");
}

class ScriptConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { host.SetConfigFilePath(folder.path().toStdString()); }
    std::string Path() const { return host.GetConfigFilePath(); }

    QTemporaryDir folder;
    KfScriptPluginHost host;
};

TEST_F(ScriptConfigFileTest, MissingFileGivesDefaultsAndIsWrittenAtTheEnd)
{
    EXPECT_EQ(Path(), folder.path().toStdString() + "/QivKestoForge_ScriptConfigs.json");
    host.GetConfig().pluginType = 4;
    host.LoadConfigs();
    EXPECT_EQ(host.GetConfig().pluginType, 0);
    EXPECT_EQ(host.GetConfig().port, 9000);
    host.GetConfig().pluginType = 5;
    ASSERT_TRUE(host.SaveConfigs());
    KfScriptConfigs back;
    ASSERT_TRUE(back.ReadFile(Path()));
    EXPECT_EQ(back.pluginType, 5);
}

TEST_F(ScriptConfigFileTest, FileThatWasNotReadIsLeftAsItIs)
{
    for (const std::string& content : {std::string("{\"a\":1}"), std::string("{ \"ScriptSettings\": broken")}) {
        WriteConfigText(Path(), content);
        host.LoadConfigs();
        host.GetConfig().pluginType = 5;
        EXPECT_FALSE(host.SaveConfigs());
        EXPECT_EQ(ReadConfigText(Path()), content);
    }
}

TEST_F(ScriptConfigFileTest, InterruptedWriteLeavesTheOldFile)
{
    host.GetConfig().pluginType = 2;
    ASSERT_TRUE(host.SaveConfigs());
    const std::string before = ReadConfigText(Path());
    host.GetConfig().scriptFolders = {"a long folder name that makes the file longer"};
    Qivx::Platform::SetWriteFaultForTests({"QivKestoForge_ScriptConfigs.json", ENOSPC, 20, false});
    EXPECT_FALSE(host.SaveConfigs());
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_EQ(ReadConfigText(Path()), before);
}

} // namespace
