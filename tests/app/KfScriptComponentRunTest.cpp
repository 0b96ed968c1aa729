#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QLibrary>
#include <QTemporaryDir>

#include "app/KfScriptComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfScriptPluginHost.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfScript;

const std::string kStubFolder = std::string(QIV_STUB_ROBOT_FOLDER) + "/";

// The script component with the stub engine of the script library's tests,
// whose RunScript sends each line of the script as one request.
class ScriptComponentRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetLogSink([this](int level, const std::string& text) { logs.emplace_back(level, text); });
        manager.SetScriptPluginHost(&host);
        host.Setup(manager);
        host.SetPluginFolders({kStubFolder});
        manager.RegisterComponent(&component);
        ASSERT_TRUE(stub.load()) << stub.errorString().toStdString();
        reinterpret_cast<void (*)()>(stub.resolve("StubScriptEngineReset"))();
    }
    void TearDown() override
    {
        manager.SetLogSink({});
        manager.Shutdown();
        manager.SetScriptPluginHost(nullptr);
    }

    std::string Script(const std::vector<std::string>& functions)
    {
        const std::string path = folder.filePath("t.py").toStdString();
        std::ofstream script(path);
        for (const std::string& function : functions)
            script << R"({"request":{"module":"m","function":")" << function
                   << R"(","arguments":{"message":"said"}}})" << "\n";
        return path;
    }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> lines;
        for (const auto& [level, text] : logs)
            if (level == KfCore::KfLogError)
                lines.push_back(text);
        return lines;
    }

    QTemporaryDir folder;
    KfCore::KfCoreManager manager;
    KfScriptPluginHost host;
    KfScriptComponent component;
    QLibrary stub{QString::fromStdString(kStubFolder + KfScriptPluginHost::GetPluginLibraryFileName(5))};
    std::vector<std::pair<int, std::string>> logs;
};

TEST_F(ScriptComponentRunTest, LoadedPluginGetsTheRequestCallback)
{
    host.GetConfig().pluginType = 5;
    ASSERT_TRUE(host.LoadSelectedPlugin());
    auto request = reinterpret_cast<const char* (*)(const char*)>(stub.resolve("StubScriptEngineRequest"));
    EXPECT_STREQ(request(R"({"request":{"module":"m","function":"ping"}})"),
                 R"({"response":{"module":"m","function":"ping","version":"1.0.0","status":"success"}})");
}

TEST_F(ScriptComponentRunTest, CommandLineRunFailsOnAFailedRequest)
{
    EXPECT_TRUE(host.RunCommandLineScript(Script({"ping", "log"}), 5, "argument"));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(host.GetCurrentScriptPath().empty());

    EXPECT_FALSE(host.RunCommandLineScript(Script({"stderr", "ping"}), 0, ""));
    EXPECT_EQ(Errors(), std::vector<std::string>({"[stderr] said"}));
    // The next run starts with the flag cleared.
    EXPECT_TRUE(host.RunCommandLineScript(Script({"ping"}), 0, ""));
    EXPECT_FALSE(host.RunCommandLineScript(Script({"no_such_function"}), 0, ""));
}

TEST_F(ScriptComponentRunTest, RunWithoutASelectedPluginFails)
{
    KfCore::KfScriptEventArgs run(4, Script({"ping"}));
    manager.Notify(nullptr, &run);
    EXPECT_EQ(Errors(), std::vector<std::string>({"Plugin type is not selected."}));
    EXPECT_TRUE(host.IsErrorFlagSet());
    host.SetErrorFlag(false);
    host.GetConfig().pluginType = 4;
    manager.Notify(nullptr, &run);
    EXPECT_EQ(Errors().back(), "No build-in script plugin is available.");
    EXPECT_TRUE(host.IsErrorFlagSet());
}

} // namespace
