#include "plugins/vst3/VST3PluginHostContext.h"

#include <gtest/gtest.h>

#include "runtime/plugin/Vst3ProcessLists.h"
#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using namespace Qivx::Vst3;
using QivTest::FakeVst3Test;

class VST3PluginHostContextTest : public FakeVst3Test {};

TEST_F(VST3PluginHostContextTest, GetNameWidensAtMost127BytesAndTerminates)
{
    auto plugin = QivTest::MakeFakeVst3Plugin(
        [](IPluginFactory*, const PFactoryInfo&, const VST3ClassInfo&) { return std::string(200, 'h'); });
    IPtr<IHostApplication> host = QueryInterface<IHostApplication>(QivFakeVst3::LastContext());
    ASSERT_TRUE(host);
    char16_t name[130];
    std::fill(std::begin(name), std::end(name), u'?');
    EXPECT_EQ(host->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(name, 127), std::u16string(127, u'h'));
    EXPECT_EQ(name[127], 0);
    EXPECT_EQ(name[128], u'?');
}

TEST_F(VST3PluginHostContextTest, TheFixedHostNameReachesThePlugin)
{
    auto plugin = QivTest::MakeFakeVst3Plugin();
    IPtr<IHostApplication> host = QueryInterface<IHostApplication>(QivFakeVst3::LastContext());
    String128 name{};
    host->getName(name);
    EXPECT_EQ(std::u16string(name), u"QIVTONE/QivKestoForge");
}

TEST_F(VST3PluginHostContextTest, CreateInstanceGoesByTheClassIdAlone)
{
    auto plugin = QivTest::MakeFakeVst3Plugin();
    IPtr<IHostApplication> host = QueryInterface<IHostApplication>(QivFakeVst3::LastContext());
    void* object = nullptr;
    ASSERT_EQ(host->createInstance(IAttributeList::iid, IMessage::iid, &object), kResultOk);
    auto list = IPtr<IAttributeList>::Adopt(static_cast<IAttributeList*>(object));
    ASSERT_TRUE(list);
    std::int64_t value = 0;
    EXPECT_EQ(list->setInt("k", 42), kResultOk);
    EXPECT_EQ(list->getInt("k", value), kResultOk);
    EXPECT_EQ(value, 42);
    // A text comes back cut to the room given, always terminated.
    EXPECT_EQ(list->setString("name", u"Reverb"), kResultOk);
    char16_t text[4] = {u'?', u'?', u'?', u'?'};
    EXPECT_EQ(list->getString("name", text, sizeof text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"Rev");
    EXPECT_EQ(list->getInt("name", value), kResultFalse);

    ASSERT_EQ(host->createInstance(IMessage::iid, IMessage::iid, &object), kResultOk);
    auto message = IPtr<IMessage>::Adopt(static_cast<IMessage*>(object));
    message->setMessageID("hello");
    EXPECT_STREQ(message->getMessageID(), "hello");
    EXPECT_NE(message->getAttributes(), nullptr);

    object = &object;
    EXPECT_EQ(host->createInstance(IPlugView::iid, IPlugView::iid, &object), kNotImplemented);
    EXPECT_EQ(object, nullptr);
}

TEST_F(VST3PluginHostContextTest, RestartRequestIsTracedByNameAndHandedToTheInstance)
{
    auto plugin = QivTest::MakeFakeVst3Plugin();
    IPtr<IComponentHandler> handler = QueryInterface<IComponentHandler>(QivFakeVst3::LastContext());
    QivFakeVst3::Events().clear();
    QivTest::Vst3TraceCapture trace;
    EXPECT_EQ(handler->restartComponent(0x11), kResultOk);
    EXPECT_TRUE(trace.Has("Restart component  [17]"));
    EXPECT_TRUE(trace.Has("Restart request has come: Reload Component, Param Titles Changed"));
    // An instance that is only initialised is reloaded and not resumed.
    EXPECT_TRUE(trace.Has("Should reload component"));
    EXPECT_EQ(QivFakeVst3::Events(), (std::vector<std::string>{"component.setActive 0", "component.setActive 1"}));
    EXPECT_EQ((*plugin)->GetStatus(), PluginStatus::Initialized);
}

TEST_F(VST3PluginHostContextTest, EveryInterfaceIsTheSameCountedObject)
{
    auto plugin = QivTest::MakeFakeVst3Plugin();
    VST3Plugin::HostContext* context = (*plugin)->GetHostContext();
    EXPECT_STREQ(context->isA(), "HostContext");
    EXPECT_TRUE(context->isTypeOf("FObject"));
    EXPECT_FALSE(context->isTypeOf("FObject", false));

    FUnknown* unknown = QivFakeVst3::LastContext();
    IPtr<IComponentHandler> handler = QueryInterface<IComponentHandler>(unknown);
    const std::uint32_t before = context->getRefCount();
    IPtr<IComponentHandler2> handler2 = QueryInterface<IComponentHandler2>(unknown);
    ASSERT_TRUE(handler2);
    EXPECT_EQ(context->getRefCount(), before + 1);
    EXPECT_EQ(QueryInterface<FUnknown>(handler2.get()).get(), QueryInterface<FUnknown>(handler.get()).get());
    EXPECT_EQ(QueryInterface<FUnknown>(handler.get()).get(), unknown);
}

TEST_F(VST3PluginHostContextTest, EditsReachTheInstanceOnlyOnceLinked)
{
    auto* unlinked = new VST3Plugin::HostContext("host");
    {
        QivTest::Vst3TraceCapture trace;
        EXPECT_EQ(unlinked->performEdit(7, 0.25), kResultOk);
        EXPECT_TRUE(trace.Has("Perform edit  [7] [0.25]"));
    }
    unlinked->release();

    auto plugin = QivTest::MakeFakeVst3Plugin();
    IPtr<IComponentHandler> handler = QueryInterface<IComponentHandler>(QivFakeVst3::LastContext());
    handler->performEdit(7, 0.25);
    handler->performEdit(7, 0.5);
    ParameterChanges* changes = (*plugin)->GetInputParameterChanges();
    ASSERT_EQ(changes->getParameterCount(), 1);
    IParamValueQueue* queue = changes->getParameterData(0);
    EXPECT_EQ(queue->getParameterId(), 7u);
    // Both edits at offset 0: the later one holds.
    ASSERT_EQ(queue->getPointCount(), 1);
    std::int32_t offset = -1;
    double value = 0;
    queue->getPoint(0, offset, value);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.5);
}

TEST_F(VST3PluginHostContextTest, ResizeRequestsReachTheViewWithTheirTrace)
{
    auto* context = new VST3Plugin::HostContext("host");
    QivTest::Vst3TraceCapture trace;
    // A view and a rectangle are both needed.
    EXPECT_EQ(context->resizeView(nullptr, nullptr), kInvalidArgument);
    EXPECT_TRUE(trace.Has("Resize view"));
    EXPECT_EQ(context->setDirty(true), kResultOk);
    EXPECT_TRUE(trace.Has("Plugin has dirty [1]"));
    EXPECT_EQ(context->requestOpenEditor("editor"), kResultOk);
    EXPECT_TRUE(trace.Has("Open editor request has come [editor]"));
    context->release();
    EXPECT_TRUE(trace.Has("Vst3Plugin::HostContext is now deleted."));
}

} // namespace
