#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "framework/reflection/FrameworkError.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoProject.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiBase.h"
#include "script/KfApiDispatcher.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiValueTexts.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfApi;
using Qivx::Core::ComponentBase;

// Hears the version-control and common events of the script commands.
class EventRecorder : public KfCore::KfCoreComponent {
public:
    std::string GetName() const override { return "recorder"; }
    void SetName(const std::string&) override {}
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<EventRecorder>(); }
    void OnVersionControl(ComponentBase*, KfCore::KfVersionControlEventArgs* event) override
    {
        heard.push_back("vc " + std::to_string(event->GetCode()));
    }
    void OnCommonEvent(ComponentBase*, KfCore::KfCommonEventArgs* event) override
    {
        heard.push_back("common " + std::to_string(event->GetCode()));
    }
    std::vector<std::string> heard;
};

// Answers "data" with one id per object of the tree, repeated `count` times.
class ListCommand : public KfApiBase {
public:
    explicit ListCommand(int count) : count_(count) {}
    const char* GetApiName() const override { return "list_stub"; }
    void Reset() override {}
    bool ParseArguments(KfApiObjectTable&, KfApiJsonObject) override { return true; }
    bool Execute(ComponentBase*, KfCore::KfCoreManager&) override { return true; }
    bool WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer) override
    {
        if (IsTooManyResponseObjects(count_))
            return false;
        WriteSuccess(writer);
        writer.BeginArray("data");
        for (int i = 0; i < count_; ++i)
            writer.WriteArrayItem("x");
        writer.EndArray();
        return true;
    }

private:
    int count_;
};

// Throws from the step it is told to.
class ThrowingCommand : public KfApiBase {
public:
    const char* GetApiName() const override { return "throw_stub"; }
    void Reset() override {}
    bool ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments) override
    {
        step_ = GetJsonString(arguments, "step");
        if (step_ == "parse")
            throw Qivx::FrameworkError("unknown type~!!!! GetClassTypeInfo");
        return true;
    }
    bool Execute(ComponentBase*, KfCore::KfCoreManager&) override
    {
        if (step_ == "execute")
            throw std::runtime_error("no default object");
        return true;
    }
    bool WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer) override
    {
        WriteSuccess(writer);
        writer.BeginArray("data");
        writer.WriteArrayItem("half");
        if (step_ == "write")
            throw std::bad_cast();
        writer.EndArray();
        return true;
    }

private:
    std::string step_;
};

class TestDispatcher : public KfApiDispatcher {
public:
    using KfApiDispatcher::KfApiDispatcher;
    using KfApiDispatcher::AppendCommand;
};

struct Reply {
    std::string text;
    int length = 0;
    std::string logText;
};

class KfApiDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetLogSink([this](int level, const std::string& text) { logs.emplace_back(level, text); });
        manager.RegisterComponent(&recorder);
        dispatcher = std::make_unique<TestDispatcher>(manager);
    }
    void TearDown() override
    {
        dispatcher.reset();
        manager.SetLogSink({});
        manager.Shutdown();
    }

    Reply Send(const std::string& function, const QJsonObject& arguments = {}, const std::string& module = "m",
               int capacity = 4096)
    {
        std::vector<char> buffer(static_cast<std::size_t>(capacity));
        Reply reply;
        reply.length = dispatcher->Dispatch(&recorder, module, function, arguments, buffer.data(), capacity,
                                            reply.logText);
        reply.text = buffer.data();
        EXPECT_EQ(reply.text.size(), static_cast<std::size_t>(reply.length));
        return reply;
    }

    static std::string Head(const std::string& function, const std::string& module = "m")
    {
        return R"({"response":{"module":")" + module + R"(","function":")" + function + R"(","version":"1.0.0",)";
    }

    KfCore::KfCoreManager manager;
    EventRecorder recorder;
    std::unique_ptr<TestDispatcher> dispatcher;
    std::vector<std::pair<int, std::string>> logs;
};

TEST_F(KfApiDispatcherTest, WholeReplies)
{
    struct Case {
        std::string function;
        QJsonObject arguments;
        std::string module;
        std::string reply;
        std::string logText;
        std::vector<std::pair<int, std::string>> logs;
    };
    const std::vector<Case> cases = {
        {"ping", {}, "m", Head("ping") + R"("status":"success"}})", "", {}},
        {"ping", {{"unused", "x"}, {"n", 1}}, "", Head("ping", "") + R"("status":"success"}})", "", {}},
        {"Ping", {}, "m", Head("Ping") + R"("status":"error","message":"API name [Ping] is not found."}})", "",
         {{4, "API name [Ping] is not found."}}},
        {"ping ", {}, "m", Head("ping ") + R"("status":"error","message":"API name [ping ] is not found."}})", "",
         {{4, "API name [ping ] is not found."}}},
        // A command that refuses a request without arguments names what is missing.
        {"sync_snapshot_effect_parameters", {}, "m",
         Head("sync_snapshot_effect_parameters") + R"("status":"error","message":"Bus Effect is not found."}})",
         "[sync_snapshot_effect_parameters] Bus Effect is not found.",
         {{4, "[sync_snapshot_effect_parameters] Bus Effect is not found."}}},
        {"build_cuesheet", {}, "m", Head("build_cuesheet") + R"("status":"error","message":"CueSheet is not found."}})",
         "[build_cuesheet] CueSheet is not found.", {{4, "[build_cuesheet] CueSheet is not found."}}},
        {"log", {{"message", 5}}, "m", Head("log") + R"("status":"error","message":"Failed to parse [message]."}})",
         "[log] Failed to parse [message].", {{4, "[log] Failed to parse [message]."}}},
        {"log", {{"message", "line \"one\"\nline two"}}, "m", Head("log") + R"("status":"success"}})",
         "line \"one\"\nline two", {{0, "line \"one\"\nline two"}}},
        {"stdout", {{"message", "out"}}, "m", Head("stdout") + R"("status":"success"}})", "out", {{0, "out"}}},
        {"warning", {{"message", "careful"}}, "m", Head("warning") + R"("status":"success"}})", "careful",
         {{3, "careful"}}},
        {"stderr", {{"message", "broken"}}, "m", Head("stderr") + R"("status":"error","message":"broken"}})",
         "[stderr] broken", {{4, "[stderr] broken"}}},
        {"get_tool_version", {}, "m", Head("get_tool_version") + R"("status":"success","data":"Ver.3.54.08"}})", "",
         {}},
        {"get_script_argument", {}, "m", Head("get_script_argument") + R"("status":"success","data":""}})", "", {}},
        {"get_script_file_path", {}, "m", Head("get_script_file_path") + R"("status":"success","data":""}})", "",
         {}},
        {"clear_log", {}, "m", Head("clear_log") + R"("status":"success"}})", "", {}},
    };
    for (const Case& c : cases) {
        logs.clear();
        const Reply reply = Send(c.function, c.arguments, c.module);
        EXPECT_EQ(reply.text, c.reply);
        EXPECT_EQ(reply.logText, c.logText) << c.function;
        EXPECT_EQ(logs, c.logs) << c.function;
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(reply.text)).isNull()) << reply.text;
    }
}

TEST_F(KfApiDispatcherTest, TooManyResponseObjectsReplacesTheResult)
{
    dispatcher->AppendCommand(std::make_unique<ListCommand>(kMaxResponseObjects + 1));
    const Reply reply = Send("list_stub");
    EXPECT_EQ(reply.text, Head("list_stub") + R"("status":"error","message":"Too many response objects."}})");
    EXPECT_EQ(reply.logText, "[list_stub] Too many response objects.");
}

TEST_F(KfApiDispatcherTest, VersionControlEventsPairAroundEveryExecute)
{
    Send("ping");
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"vc 10", "vc 11"}));

    recorder.heard.clear();
    Send("stderr", {{"message", "fails in execute"}});
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"vc 10", "vc 11"}));

    recorder.heard.clear();
    Send("log");
    EXPECT_TRUE(recorder.heard.empty());

    recorder.heard.clear();
    Send("unknown");
    EXPECT_TRUE(recorder.heard.empty());

    recorder.heard.clear();
    Send("clear_log");
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"vc 10", "common 32", "vc 11"}));
}

TEST_F(KfApiDispatcherTest, ExceptionsEndTheCommandWithTheirText)
{
    dispatcher->AppendCommand(std::make_unique<ThrowingCommand>());
    struct Case {
        const char* step;
        const char* message;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"parse", "unknown type~!!!! GetClassTypeInfo", {}},
        {"execute", "no default object", {"vc 10", "vc 11"}},
        {"write", std::bad_cast().what(), {"vc 10", "vc 11"}},
    };
    for (const Case& c : cases) {
        logs.clear();
        recorder.heard.clear();
        const Reply reply = Send("throw_stub", {{"step", c.step}});
        EXPECT_EQ(reply.text, Head("throw_stub") + R"("status":"error","message":")" + c.message + R"("}})");
        EXPECT_EQ(reply.logText, std::string("[throw_stub] ") + c.message);
        EXPECT_EQ(logs, (std::vector<std::pair<int, std::string>>{{4, std::string("[throw_stub] ") + c.message}}));
        EXPECT_EQ(recorder.heard, c.events) << c.step;
    }
    EXPECT_EQ(Send("throw_stub").text, Head("throw_stub") + R"("status":"success","data":["half"]}})");
}

TEST_F(KfApiDispatcherTest, ReplyLongerThanTheBufferBecomesAnErrorThatNamesTheCapacity)
{
    // Buffers are exactly `capacity` bytes on the heap: AddressSanitizer sees
    // any write past them.
    const std::string module(150, 'M');
    const std::string full = Head("warning", module) + R"("status":"success"}})";
    const int length = static_cast<int>(full.size());
    const Reply fits = Send("warning", {{"message", "w"}}, module, length + 1);
    EXPECT_EQ(fits.text, full);
    EXPECT_EQ(fits.length, length);

    // One byte short: not even the error reply fits, so the reply is empty.
    logs.clear();
    const Reply over = Send("warning", {{"message", "w"}}, module, length);
    const std::string error = "The response does not fit in the reply buffer of " + std::to_string(length) + " bytes.";
    EXPECT_EQ(over.text, "");
    EXPECT_EQ(over.logText, "[warning] " + error);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(), (std::pair<int, std::string>{4, "[warning] " + error}));

    dispatcher->AppendCommand(std::make_unique<ListCommand>(2000));
    const Reply list = Send("list_stub", {}, "m", 1000);
    EXPECT_EQ(list.text, Head("list_stub") + R"("status":"error","message":")" +
                             "The response does not fit in the reply buffer of 1000 bytes." + R"("}})");
    EXPECT_EQ(list.logText, "[list_stub] The response does not fit in the reply buffer of 1000 bytes.");
}

TEST_F(KfApiDispatcherTest, IdsStayUntilCleared)
{
    auto* root = new KfCore::KfOoKestoForgeV2Root();
    root->SetName(KfCore::KfOoKestoForgeV2Root::GetDefaultName());
    manager.SetRoot(root);
    const std::string id = dispatcher->GetObjectTable().GetObjectId(root);
    EXPECT_EQ(dispatcher->GetObjectTable().FindObject(id), root);
    dispatcher->ClearObjectIds();
    EXPECT_EQ(dispatcher->GetObjectTable().FindObject(id), nullptr);
}

TEST(KfApiCommandRowsTest, NinetySevenUniqueNamesWhoseCommandsAnswerToThem)
{
    const auto& rows = GetApiCommandRows();
    EXPECT_EQ(rows.size(), 97u);
    std::set<std::string> names;
    for (const KfApiCommandRow& row : rows) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        if (row.create) {
            EXPECT_STREQ(row.create()->GetApiName(), row.name);
        }
    }
    EXPECT_STREQ(rows.front().name, "build_cuesheet");
    EXPECT_STREQ(rows.back().name, "get_script_file_path");
}

} // namespace
