#include "project/KfProjectDspSettingsUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using PluginStateXml::Document;
using PluginStateXml::Node;
using QivTest::AddChild;
using U = KfProjectDspSettingsUtility;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A state as a plug-in hands it over: plain text with a declaration, the
// "PluginState" element inside other content.
constexpr const char* kInitialState =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Plugin name="IR"><!-- kept --><PluginState IRList="" ProcessorState="&lt;Params&gt;&lt;PARAM id=&quot;Dry&quot; value=&quot;0&quot;/&gt;&lt;PARAM id=&quot;IrIndex&quot; value=&quot;0&quot;/&gt;&lt;PARAM id=&quot;Other&quot; value=&quot;5&quot;/&gt;&lt;PARAM id=&quot;EffectName&quot; value=&quot;x&quot;/&gt;&lt;/Params&gt;"/></Plugin>)";

class IRReverbStateTest : public ::testing::Test {
protected:
    IRReverbStateTest()
    {
        Core().SetRoot(root);
        AddChild<KfOoProjectV2>(root, "Game")->SetProjectFilePath("/work/Game/Game.ksfgproject");
        folder = AddChild<KfOoIRReverbItemFolder>(root, "IRReverb");
        folder->SetIRFolderAbsolutePath("/work/Game/IRReverb");
        auto* globals = AddChild<KfOoGlobalFolder>(root, "Global");
        auto* setting = AddChild<KfOoDspSetting>(AddChild<KfOoDspSettingFolder>(globals, "DspSettings"), "Mixer");
        effect = AddChild<KfOoDspFxIRReverb>(AddChild<KfOoDspBus>(setting, "Bus"), "IRReverb");
        kind->SetInitialState("IRReverb", PluginChunk{3, {}, Bytes(kInitialState), Bytes("controller")});
        Manager().RegisterPlugin(QivTest::FakePluginDescription("IRReverb", "QIVTONE", 3));
        effect->SetFxInstanceID(static_cast<int>(Manager().GetPluginIDWithCreatePluginIntance("IRReverb", "QIVTONE", 3, "")));
        Core().RegisterComponent(&events);
    }

    KfCoreManager& Core() { return context.Core(); }
    EffectPluginManager& Manager() { return *Core().GetEffectPluginManager(); }
    std::uint64_t Instance() const { return static_cast<std::uint64_t>(effect->GetFxInstanceID()); }
    void Restore(const PluginChunk& state) { Manager().RestorePluginState(Instance(), false, state); }
    std::size_t History() { return Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }

    KfOoIRReverbItem* AddItem(const std::string& name, bool trim, bool fade)
    {
        auto* item = AddChild<KfOoIRReverbItem>(folder, name);
        item->SetIRWaveName(name + ".wav");
        if (trim)
            AddChild<KfOoCueSynthWaveformTrimmer>(item, "Trim")->SetTrimmingEndPosition(100.0);
        if (fade) {
            auto* curve = AddChild<KfOoCueSynthWaveformFade>(item, "Fade");
            curve->SetFadeOutTime(0.5);
            curve->SetFadeOutCurveType(static_cast<std::remove_cvref_t<decltype(curve->GetFadeOutCurveType())>>(2));
            curve->SetFadeOutCurveStrength(0.25);
        }
        return item;
    }

    static Document StateDocument(const PluginChunk& state)
    {
        Document document;
        document.Parse(U::ReadPluginStateText(state.componentState));
        return document;
    }
    static std::string Attribute(const PluginChunk& state, const char* name)
    {
        Document document = StateDocument(state);
        const Node* element = document.FindElement("PluginState");
        const std::string* value = element ? element->FindAttribute(name) : nullptr;
        return value ? *value : "<none>";
    }
    static Document Nested(const PluginChunk& state, const char* name)
    {
        Document document;
        document.Parse(Attribute(state, name));
        return document;
    }
    static std::string Param(const PluginChunk& state, const std::string& id)
    {
        Document parameters = Nested(state, "ProcessorState");
        for (Node* parameter : parameters.FindElements("PARAM"))
            if (*parameter->FindAttribute("id") == id)
                return *parameter->FindAttribute("value");
        return "<none>";
    }

    QivTest::ProjectTestContext context;
    QivTest::ObjectEventRecorder events;
    KfOoKestoForgeV2Root* root = KfProjectGenerator::CreateRoot();
    KfOoIRReverbItemFolder* folder = nullptr;
    KfOoDspFxIRReverb* effect = nullptr;
    std::shared_ptr<QivTest::FakeEffectPluginKind> kind = QivTest::InstallFakePluginKind(Manager());
};

TEST_F(IRReverbStateTest, TheIRListKeepsChildOrderAndTheIndexFollowsTheSortedNames)
{
    AddItem("b", true, true);
    AddItem("a", false, false);
    AddItem("c", true, false);
    effect->SetIrIndex(0.5f);
    effect->SetDry(0.25f);

    const PluginChunk state = U::CreateIRReverbXMLState(&Core(), effect);
    ASSERT_EQ(state.type, 3);
    EXPECT_EQ(state.controllerState, Bytes("controller"));
    EXPECT_EQ(Attribute(state, "IRList").rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Global", 0), 0u);
    Document list = Nested(state, "IRList");
    const Node* global = list.FindElement("Global");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(*global->FindAttribute("FFTBlockSize"), "512");
    EXPECT_EQ(*global->FindAttribute("IRFilePath"), "/work/Game/IRReverb");
    const std::vector<Node*> impulses = list.FindElements("Impulse");
    ASSERT_EQ(impulses.size(), 3u);
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(impulses[0]->attributes, (Attributes{{"trimTimeSample", "100"},
                                                   {"fadeOutCurveType", "2"},
                                                   {"fadeOutStrength", "0.25"},
                                                   {"fadeOutTimeRatio", "0.5"},
                                                   {"path", "/work/Game/IRReverb/b.wav"}}));
    EXPECT_EQ(impulses[1]->attributes, (Attributes{{"path", "/work/Game/IRReverb/a.wav"}}));
    EXPECT_EQ(impulses[2]->attributes,
              (Attributes{{"trimTimeSample", "100"}, {"path", "/work/Game/IRReverb/c.wav"}}));

    // Fields by id; ids of no field or of a text field stay as they were.
    EXPECT_EQ(Param(state, "IrIndex"), "1");
    EXPECT_EQ(Param(state, "Dry"), "0.25");
    EXPECT_EQ(Param(state, "Other"), "5");
    EXPECT_EQ(Param(state, "EffectName"), "x");
    // What surrounds the state element is kept.
    Document whole = StateDocument(state);
    ASSERT_EQ(whole.nodes.size(), 2u);
    EXPECT_EQ(whole.nodes[0].kind, Node::Kind::ProcessingInstruction);
    EXPECT_EQ(*whole.nodes[1].FindAttribute("name"), "IR");
    EXPECT_EQ(whole.nodes[1].children.front().kind, Node::Kind::Comment);

    Restore(state);
    EXPECT_EQ(U::GetSelectedIRName(&Core(), effect, {"a", "b", "c"}), "b");
    EXPECT_EQ(Param(U::ApplyIRReverbParametersToState(&Core(), effect, state, "b"), "IrIndex"), "1");
    const PluginChunk unknown = U::ApplyIRReverbParametersToState(&Core(), effect, state, "zzz");
    EXPECT_EQ(Param(unknown, "IrIndex"), "3");
    EXPECT_EQ(Attribute(unknown, "IRList"), Attribute(state, "IRList"));
}

TEST_F(IRReverbStateTest, TheSelectedNameRoundsHalvesAwayFromZero)
{
    Restore(U::CreateIRReverbXMLState(&Core(), effect));
    const std::vector<std::string> names{"a", "b", "c"};
    const struct {
        float irIndex;
        const char* expected;
    } cases[] = {{0.0f, "a"}, {0.24f, "a"}, {0.25f, "b"}, {1.0f, "c"}, {1.5f, ""}, {-1.0f, "a"},
                 {std::numeric_limits<float>::quiet_NaN(), "a"}};
    for (const auto& c : cases) {
        effect->SetIrIndex(c.irIndex);
        EXPECT_EQ(U::GetSelectedIRName(&Core(), effect, names), c.expected) << c.irIndex;
    }
    EXPECT_EQ(U::GetSelectedIRName(&Core(), effect, {}), "");
}

TEST_F(IRReverbStateTest, AnEmptyFolderListsNothingAndKeepsTheIndex)
{
    effect->SetIrIndex(0.3f);
    const PluginChunk state = U::CreateIRReverbXMLState(&Core(), effect);
    EXPECT_TRUE(Nested(state, "IRList").FindElements("Impulse").empty());
    EXPECT_EQ(Param(state, "IrIndex"), "0.3");
}

TEST_F(IRReverbStateTest, TheComponentStateIsMagicLengthTextAndZero)
{
    Document document;
    document.nodes.push_back({Node::Kind::ProcessingInstruction, "xml", "version=\"1.0\"", {}, {}});
    Node& top = document.nodes.emplace_back();
    top.name = "a";
    top.AppendElement("b").SetAttribute("nested", "<x>\r\n <y/>\n</x>");
    top.SetAttribute("pad", "");
    std::string written = document.ToString(1);
    const std::size_t lineBreaks = static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n'));
    top.SetAttribute("pad", std::string(100 - (written.size() - lineBreaks), 'p'));

    const PluginChunk vst2 = U::WritePluginStateChunk(document, PluginChunk{2, Bytes("chunk"), Bytes("old"), Bytes("c")});
    EXPECT_EQ(vst2.type, 2);
    EXPECT_EQ(vst2.chunk, Bytes("chunk"));
    EXPECT_TRUE(vst2.controllerState.empty());
    const std::vector<std::uint8_t>& bytes = vst2.componentState;
    ASSERT_EQ(bytes.size(), 109u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("QIV!\x64\0\0\0", 8));
    EXPECT_EQ(bytes.back(), 0);
    const std::string text(bytes.begin() + 8, bytes.end() - 1);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    // The nested document keeps its line breaks.
    Document back;
    ASSERT_TRUE(back.Parse(U::ReadPluginStateText(bytes)));
    EXPECT_EQ(*back.FindElement("b")->FindAttribute("nested"), "<x>\r\n <y/>\n</x>");

    const PluginChunk vst3 = U::WritePluginStateChunk(document, PluginChunk{3, Bytes("chunk"), {}, Bytes("c")});
    EXPECT_EQ(vst3, (PluginChunk{3, {}, bytes, Bytes("c")}));
    EXPECT_EQ(U::CopyPluginChunk(PluginChunk{0, Bytes("chunk"), Bytes("s"), Bytes("c")}),
              (PluginChunk{3, {}, Bytes("s"), Bytes("c")}));
}

TEST_F(IRReverbStateTest, AnEchoedStateReadsBackWithNamesBeyondAscii)
{
    AddItem("Hallé", true, true)->SetName("Hallé.wav");
    AddItem("残響", true, true)->SetName("残響.wav");
    Restore(U::CreateIRReverbXMLState(&Core(), effect));

    // The instance hands back what it was given, magic and length included.
    effect->SetIrIndex(1.0f);
    const PluginChunk again = U::CreateIRReverbXMLState(&Core(), effect);
    EXPECT_EQ(Param(again, "IrIndex"), "1");
    EXPECT_EQ(U::GetSelectedIRName(&Core(), effect, {"Hallé.wav", "残響.wav"}), "残響.wav");

    const std::size_t history = History();
    events.Clear();
    std::vector<std::string> names;
    U::UpdateIRListFromPluginState(&Core(), effect, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Hallé.wav", "残響.wav"}));
    EXPECT_EQ(QivTest::ChildNames(folder), names);
    EXPECT_TRUE(events.created.empty());
    EXPECT_TRUE(events.deleted.empty());
    EXPECT_EQ(History(), history + 1);
}

TEST_F(IRReverbStateTest, AStateThatCannotBeReadIsNoState)
{
    AddItem("a", true, true);
    const std::string tooLong = std::string("QIV!\xE8\x03\0\0", 8) + "<PluginState IRList=\"\"/>" + '\0';
    const std::string cases[] = {
        "",
        tooLong,
        std::string("QIV!\x05\0", 6),
        "<PluginState IRList=\"\"",
        "<Other/>",
        "<!DOCTYPE d [<!ENTITY e \"x\">]><PluginState IRList=\"&e;\"/>",
        "\xFF\xFE<PluginState/>",
    };
    for (const std::string& text : cases) {
        const PluginChunk bad{3, {}, Bytes(text), Bytes("c")};
        Restore(bad);
        EXPECT_EQ(U::CreateIRReverbXMLState(&Core(), effect), bad);
        EXPECT_EQ(U::ApplyIRReverbParametersToState(&Core(), effect, bad, "a"), bad);
        EXPECT_EQ(U::GetSelectedIRName(&Core(), effect, {"a"}), "");
        const std::size_t history = History();
        std::vector<std::string> names;
        U::UpdateIRListFromPluginState(&Core(), effect, names);
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(History(), history);
        EXPECT_EQ(QivTest::ChildNames(folder), std::vector<std::string>{"a"});
    }
}

// A state whose IR list is the given document text.
PluginChunk StateWithIRList(const std::string& irList)
{
    Document document;
    document.nodes.emplace_back().name = "PluginState";
    document.nodes.back().SetAttribute("IRList", irList);
    const std::string text = document.ToString(1);
    return PluginChunk{3, {}, Bytes(text), {}};
}

TEST_F(IRReverbStateTest, TheProjectTakesTheInstancesIRListInOneUndoStep)
{
    auto* hall = AddItem("hall.wav", true, true);
    AddItem("plate.wav", true, true);
    Restore(StateWithIRList(R"(<?xml version="1.0"?>
<Global FFTBlockSize="1024" IRFilePath="C:\IR">
 <Impulse path="C:\IR\hall.wav" trimTimeSample="10" fadeOutTimeRatio="0.75" fadeOutCurveType="3" fadeOutStrength="0.5"/>
 <Impulse path="..\.."/>
 <Impulse path="room.wav" trimTimeSample="20" fadeOutTimeRatio="0.25" fadeOutCurveType="1" fadeOutStrength="2"/>
 <Impulse path="C:\IR\a:b"/>
 <Impulse/>
</Global>)"));
    const std::size_t history = History();
    events.Clear();
    context.ClearLines();

    std::vector<std::string> names;
    U::UpdateIRListFromPluginState(&Core(), effect, names);
    EXPECT_EQ(names, (std::vector<std::string>{"hall.wav", "room.wav"}));
    EXPECT_EQ(context.LinesOfLevel(KfLogWarning).size(), 3u) << context.Problems();
    EXPECT_EQ(QivTest::ChildNames(folder), (std::vector<std::string>{"hall.wav", "room.wav"}));
    EXPECT_EQ(folder->GetBlockSize(), 1024);

    auto* room = static_cast<KfOoIRReverbItem*>(folder->GetLastChild());
    EXPECT_EQ(room->GetIRWaveName(), "room.wav");
    EXPECT_EQ(QivTest::ChildNames(room), (std::vector<std::string>{"Trim", "Fade"}));
    auto* roomTrim = FindChildObject<KfOoCueSynthWaveformTrimmer>(room, false, false);
    auto* roomFade = FindChildObject<KfOoCueSynthWaveformFade>(room, false, false);
    EXPECT_EQ(roomTrim->GetTrimmingEndPosition(), 20.0);
    EXPECT_EQ(roomFade->GetFadeOutTime(), 0.25);
    EXPECT_EQ(static_cast<int>(roomFade->GetFadeOutCurveType()), 1);
    EXPECT_EQ(roomFade->GetFadeOutCurveStrength(), 2.0);
    auto* hallTrim = FindChildObject<KfOoCueSynthWaveformTrimmer>(hall, false, false);
    auto* hallFade = FindChildObject<KfOoCueSynthWaveformFade>(hall, false, false);
    EXPECT_EQ(hallTrim->GetTrimmingEndPosition(), 10.0);
    EXPECT_EQ(hallFade->GetFadeOutTime(), 0.75);
    EXPECT_EQ(static_cast<int>(hallFade->GetFadeOutCurveType()), 3);

    ASSERT_EQ(events.created.size(), 1u);
    EXPECT_EQ(events.created[0], (Qivx::Core::ObjectList{room, roomTrim, roomFade}));
    ASSERT_EQ(events.updated.size(), 1u);
    int hallRecords = 0;
    for (const auto& record : events.updated[0])
        hallRecords += record.GetObject() == hallTrim || record.GetObject() == hallFade;
    EXPECT_EQ(hallRecords, 4);
    EXPECT_EQ(events.updated[0].size(), 5u);

    // One step takes everything back.
    ASSERT_EQ(History(), history + 1);
    Core().GetSelka2Manager()->GetUndoManager()->GetCurrentCommand()->Undo();
    EXPECT_EQ(QivTest::ChildNames(folder), (std::vector<std::string>{"hall.wav", "plate.wav"}));
    EXPECT_EQ(folder->GetBlockSize(), 512);
    EXPECT_EQ(hallTrim->GetTrimmingEndPosition(), 100.0);
    EXPECT_EQ(hallFade->GetFadeOutTime(), 0.5);
}

TEST_F(IRReverbStateTest, AMissingFolderIsMadeFirstAndRepeatedNamesGetANumber)
{
    Qivx::Selka::Detach(folder);
    Qivx::Selka::DeleteTree(folder);
    Restore(StateWithIRList(R"(<Global FFTBlockSize="512"><Impulse path="x/dir/"/><Impulse path="dir"/></Global>)"));
    events.Clear();

    std::vector<std::string> names;
    U::UpdateIRListFromPluginState(&Core(), effect, names);
    EXPECT_EQ(names, (std::vector<std::string>{"dir", "dir"}));
    auto* made = FindChildObject<KfOoIRReverbItemFolder>(root, false, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), "IRReverb");
    EXPECT_EQ(made->GetIRFolderAbsolutePath(), "/work/Game/IRReverb");
    EXPECT_EQ(QivTest::ChildNames(made), (std::vector<std::string>{"dir", "dir_0"}));
    EXPECT_EQ(static_cast<KfOoIRReverbItem*>(made->GetLastChild())->GetIRWaveName(), "dir");
    ASSERT_EQ(events.created.size(), 1u);
    ASSERT_EQ(events.created[0].size(), 7u);
    EXPECT_EQ(events.created[0].front(), made);
    // The block size was already the list's.
    EXPECT_TRUE(events.updated.empty());
}

} // namespace
