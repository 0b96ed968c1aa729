#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KfApplicationLog.h"
#include "app/KfApplication.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Core::ComponentBase;

// Records the core events it hears; can be told to throw on progress events.
class RecordingComponent : public KfCoreComponent {
public:
    explicit RecordingComponent(std::string name, std::uint32_t mask = kCoreEventAll) : name_(std::move(name))
    {
        SetCoreEventMask(mask);
    }
    std::string GetName() const override { return name_; }
    void SetName(const std::string&) override {}
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<RecordingComponent>(); }

    void Listen(ComponentBase* sender) { AddListenedSender(sender); }

    void OnCommonEvent(ComponentBase*, KfCommonEventArgs* event) override { heard.push_back("common " + std::to_string(event->GetCode())); }
    void OnSendLogs(ComponentBase*, KfSendLogsEventArgs* event) override { heard.push_back("log " + event->GetText()); }
    void OnProgress(ComponentBase*, KfProgressEventArgs* event) override
    {
        heard.push_back("progress " + event->GetMessage());
        if (throwOnProgress)
            throw "progress failed";
    }
    void OnScriptEvent(ComponentBase*, KfScriptEventArgs* event) override
    {
        heard.push_back("script " + event->GetSecondText() + ":" + std::to_string(event->GetNumber()));
    }
    void OnVersionControl(ComponentBase*, KfVersionControlEventArgs* event) override
    {
        heard.push_back("version control");
        event->SetAnswer(true);
    }

    std::vector<std::string> heard;
    bool throwOnProgress = false;

private:
    std::string name_;
};

class KfCoreManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Qivx::Zel2::QivKestoForge::AttachApplicationServices(manager);
        manager.Initialize();
    }
    void TearDown() override { manager.Shutdown(); }

    KfCoreManager manager;
};

TEST_F(KfCoreManagerTest, DeliversCoreEventsByMaskOrListenedSender)
{
    RecordingComponent sender("sender");
    RecordingComponent all("all");
    RecordingComponent deaf("deaf", 0);
    RecordingComponent listener("listener", 0);
    RecordingComponent logsOnly("logsOnly", kCoreEventSendLogs);
    listener.Listen(&sender);
    for (auto* component : {&all, &deaf, &listener, &logsOnly})
        manager.RegisterComponent(component);

    manager.SendLogs(&sender, 0, "hello");
    manager.NotifyCommon(nullptr, 5, nullptr);
    KfScriptEventArgs script(7, "127.0.0.1", 9000);
    manager.Notify(nullptr, &script);

    EXPECT_EQ(all.heard, (std::vector<std::string>{"log hello", "common 5", "script 127.0.0.1:9000"}));
    EXPECT_TRUE(deaf.heard.empty());
    EXPECT_EQ(listener.heard, std::vector<std::string>{"log hello"});
    EXPECT_EQ(logsOnly.heard, std::vector<std::string>{"log hello"});
}

TEST_F(KfCoreManagerTest, ThrownTextEndsThatDeliveryAndIsReportedOnStandardError)
{
    RecordingComponent first("first");
    RecordingComponent second("second");
    RecordingComponent third("third");
    first.throwOnProgress = true;
    for (auto* component : {&first, &second, &third})
        manager.RegisterComponent(component);

    testing::internal::CaptureStderr();
    manager.NotifyProgress(nullptr, new KfProgressEventArgs(1, "step"));
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(first.heard, std::vector<std::string>{"progress step"});
    EXPECT_TRUE(second.heard.empty());
    EXPECT_TRUE(third.heard.empty());
    EXPECT_EQ(errors, "EXCEPTION: NotifyProgress progress failed\n");

    // The manager is usable afterwards: the lock was released.
    manager.SendLogs(nullptr, 0, "after");
    EXPECT_EQ(third.heard, std::vector<std::string>{"log after"});
}

TEST_F(KfCoreManagerTest, SuspendedManagerDropsEvents)
{
    RecordingComponent component("component");
    manager.RegisterComponent(&component);
    manager.SuspendNotifyEvent();
    manager.SendLogs(nullptr, 4, "lost");
    manager.NotifyCommon(nullptr, 1, nullptr);
    manager.ResumeNotifyEvent();
    EXPECT_TRUE(component.heard.empty());
}

TEST_F(KfCoreManagerTest, VersionControlQuestionIsAnsweredThroughTheEvent)
{
    RecordingComponent component("component");
    manager.RegisterComponent(&component);
    KfVersionControlEventArgs question(3);
    manager.Notify(nullptr, &question);
    EXPECT_TRUE(question.GetAnswer());
}

TEST_F(KfCoreManagerTest, CommonEventsAreWrittenToTheApplicationLog)
{
    RecordingComponent sender("Sender");
    manager.NotifyCommon(nullptr, 12, nullptr);
    manager.NotifyCommon(&sender, 3, nullptr);
    const std::string log = QivTest::ReadTextFile(GetApplicationLogPath());
    EXPECT_NE(log.find("Notify Common type : (12)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Notify Common : Sender type: (3)\n"), std::string::npos) << log;
}

TEST_F(KfCoreManagerTest, UnknownOptionalPartsAreDisabled)
{
    for (const char* name : {"QivVibrel", "QivVibrelEffectPlugin", "AacEncoderPlugin", "SomethingElse"})
        EXPECT_FALSE(manager.IsPluginEnabled(name)) << name;
}

} // namespace
