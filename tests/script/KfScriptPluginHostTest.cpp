#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QJsonDocument>
#include <QLibrary>
#include <QTemporaryDir>

#include "framework/objects/Selka2Tree.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoProject.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "script/KfApiJson.h"
#include "script/KfScriptPluginHost.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfScript;

const std::string kStubFolder = std::string(QIV_STUB_ROBOT_FOLDER) + "/";

// Hears the script events and keeps the error logs.
class ScriptEventRecorder : public KfCore::KfCoreComponent {
public:
    std::string GetName() const override { return "recorder"; }
    void SetName(const std::string&) override {}
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<ScriptEventRecorder>(); }
    void OnScriptEvent(Qivx::Core::ComponentBase*, KfCore::KfScriptEventArgs* event) override
    {
        codes.push_back(event->GetCode());
    }
    std::vector<int> codes;
};

// The stub engine's own record of what it was asked, reached through the
// library that the host loaded.
struct StubEngine {
    StubEngine() : library(QString::fromStdString(kStubFolder + KfScriptPluginHost::GetPluginLibraryFileName(5)))
    {
        EXPECT_TRUE(library.load()) << library.errorString().toStdString();
    }
    std::string Calls() { return Call<const char* (*)()>("StubScriptEngineCalls")(); }
    std::string Replies() { return Call<const char* (*)()>("StubScriptEngineReplies")(); }
    void Reset() { Call<void (*)()>("StubScriptEngineReset")(); }
    template <class F>
    F Call(const char* name)
    {
        return reinterpret_cast<F>(library.resolve(name));
    }
    QLibrary library;
};

// The request callback that the script component would install, without
// the component: straight to the host's dispatcher.
int DispatchThroughHost(void* context, const char* request, int, char* reply, int capacity)
{
    auto* host = static_cast<KfScriptPluginHost*>(context);
    const KfApi::KfApiJsonObject parsed = KfApi::GetJsonObject(KfApi::ParseJsonObject(request), "request");
    std::string log;
    return host->DispatchRequest(nullptr, KfApi::GetJsonString(parsed, "module"),
                                 KfApi::GetJsonString(parsed, "function"), KfApi::GetJsonObject(parsed, "arguments"),
                                 reply, capacity, log);
}

class KfScriptPluginHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetLogSink([this](int level, const std::string& text) {
            if (level == KfCore::KfLogError)
                errors.push_back(text);
        });
        manager.RegisterComponent(&recorder);
        manager.SetScriptPluginHost(&host);
        host.Setup(manager);
        host.SetProgramFilePath("/w/bin/QivKestoForgeC");
        host.SetPluginFolders({"/no/such/folder/", kStubFolder});
        stub.Reset();
    }
    void TearDown() override
    {
        manager.SetScriptPluginHost(nullptr);
        manager.SetLogSink({});
        manager.ClearAndDeleteRoot();
        manager.Shutdown();
    }

    std::vector<std::string> errors;
    KfCore::KfCoreManager manager;
    ScriptEventRecorder recorder;
    KfScriptPluginHost host;
    StubEngine stub;
};

TEST_F(KfScriptPluginHostTest, LoadsTheSelectedLibraryFromTheFirstFolderThatHoldsIt)
{
    host.GetConfig().pluginType = 5;
    ASSERT_TRUE(host.LoadSelectedPlugin());
    EXPECT_EQ(errors, std::vector<std::string>({"Not Exists Plugin File : /no/such/folder/" +
                                                KfScriptPluginHost::GetPluginLibraryFileName(5)}));
    ASSERT_TRUE(host.IsPluginLoaded());
    ASSERT_NE(host.GetEngine(), nullptr);
    // Texts are cut to their fields.
    EXPECT_STREQ(host.GetPlugin()->text1, "A first text lo");
    EXPECT_STREQ(host.GetPlugin()->text2, "A second text that is longer th");
    EXPECT_EQ(stub.Calls(), "Initialize;SetModuleFolder(/w/bin/robot/local/Python);");
    EXPECT_EQ(recorder.codes, std::vector<int>({0}));

    // Loading again finalises the engine and starts it again.
    stub.Reset();
    ASSERT_TRUE(host.LoadSelectedPlugin());
    EXPECT_EQ(stub.Calls(), "Finalize;Initialize;SetModuleFolder(/w/bin/robot/local/Python);");
}

TEST_F(KfScriptPluginHostTest, LibraryWithoutTheEntryPointIsNotKept)
{
    host.GetConfig().pluginType = 5;
    ASSERT_TRUE(host.LoadSelectedPlugin());
    host.GetConfig().pluginType = 4;
    stub.Reset();
    EXPECT_FALSE(host.LoadSelectedPlugin());
    EXPECT_FALSE(host.IsPluginLoaded());
    EXPECT_EQ(host.GetEngine(), nullptr);
    EXPECT_EQ(host.GetPlugin(), nullptr);
    // The previous plug-in was finalised, and the load is announced anyway.
    EXPECT_EQ(stub.Calls(), "Finalize;");
    EXPECT_EQ(recorder.codes, std::vector<int>({0, 0}));
    EXPECT_FALSE(host.LoadPlugin("/no/such/library.dll"));
    EXPECT_EQ(recorder.codes, std::vector<int>({0, 0, 0}));
}

TEST_F(KfScriptPluginHostTest, RefusalsAreLogged)
{
    EXPECT_FALSE(host.LoadSelectedPlugin());
    EXPECT_EQ(errors, std::vector<std::string>({"Script plugin is not selected."}));
    errors.clear();
    host.GetConfig().pluginType = 1;
    EXPECT_FALSE(host.RunCommandLineScript("/w/t.py", 0, "arg"));
    const std::string library = KfScriptPluginHost::GetPluginLibraryFileName(1);
    EXPECT_EQ(errors, std::vector<std::string>({"Not Exists Plugin File : /no/such/folder/" + library,
                                                "Not Exists Plugin File : " + kStubFolder + library,
                                                "Failed to load python script plugin."}));
    // Type 0 keeps the configured type; any other replaces it.
    EXPECT_EQ(host.GetConfig().pluginType, 1);
    EXPECT_EQ(host.GetScriptArgument(), "arg");
    EXPECT_FALSE(host.RunCommandLineScript("/w/t.py", 3, ""));
    EXPECT_EQ(host.GetConfig().pluginType, 3);
}

TEST_F(KfScriptPluginHostTest, RunsGetFreshIdsAndTheScriptPath)
{
    auto* root = KfCore::KfProjectGenerator::CreateRoot();
    manager.SetRoot(root);
    auto* sheet = new KfCore::KfOoCueSheet();
    sheet->SetName("BGM");
    Qivx::Selka::AppendChild(root, sheet);
    const std::string id = host.GetDispatcher()->GetObjectTable().GetObjectId(sheet);
    ASSERT_NE(host.GetDispatcher()->GetObjectTable().FindObject(id), nullptr);

    QTemporaryDir folder;
    const std::string script = folder.filePath("t.py").toStdString();
    std::ofstream(script) << R"({"request":{"module":"m","function":"get_object_path","arguments":{"target":")" << id
                          << "\"}}}\n"
                          << R"({"request":{"module":"m","function":"get_script_file_path"}})" << "\n";
    host.GetConfig().pluginType = 5;
    ASSERT_TRUE(host.LoadSelectedPlugin());
    host.GetEngine()->SetRequestCallback(&DispatchThroughHost, &host);
    host.SetErrorFlag(true);
    host.RunScript(script);
    EXPECT_FALSE(host.IsErrorFlagSet());
    EXPECT_TRUE(host.GetCurrentScriptPath().empty());
    const std::string replies = stub.Replies();
    EXPECT_NE(replies.find(R"("status":"error","message":"Target is not found.")"), std::string::npos) << replies;
    EXPECT_NE(replies.find(R"("data":")" + script + "\""), std::string::npos) << replies;
    EXPECT_NE(stub.Calls().find("RunScript(" + script + "," + script + ");"), std::string::npos) << stub.Calls();
}

// The program's own Python plug-in: the interpreter starts again after a
// reload, and scripts run as "__main__" with their path as argv.
TEST_F(KfScriptPluginHostTest, PythonPluginRunsScriptsAcrossReloads)
{
    std::vector<std::string> logged;
    manager.SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    host.SetPluginFolders({std::string(QIV_PYTHON_PLUGIN_FOLDER) + "/"});
    host.GetConfig().pluginType = 5;
    QTemporaryDir folder;
    const std::string script = folder.filePath("t.py").toStdString();
    std::ofstream(script) << "import sys, json, qivkfapi\n"
                             "message = '%s %s' % (__name__, sys.argv)\n"
                             "qivkfapi.request(json.dumps({'request': {'function': 'log', "
                             "'arguments': {'message': message}}}))\n";
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(host.LoadSelectedPlugin());
        EXPECT_STREQ(host.GetPlugin()->text1, "Python");
        EXPECT_EQ(std::string(host.GetPlugin()->text2).rfind("3.11.", 0), 0u) << host.GetPlugin()->text2;
        host.GetEngine()->SetRequestCallback(&DispatchThroughHost, &host);
        host.RunScript(script);
    }
    EXPECT_EQ(logged, std::vector<std::string>(2, "__main__ ['" + script + "']"));
}

} // namespace
