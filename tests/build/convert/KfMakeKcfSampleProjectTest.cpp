#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QTemporaryDir>

#include "build/convert/KfMakeKcf.h"
#include "build/tables/KcfHeaderTable.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFxBuiltin.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoTargetConfig.h"
#include "project/KfProjectReader.h"
#include "project/core/KfCoreManager.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/build/support/UtfTableReader.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using Qivx::Selka::Selka2Object;

template <class T>
T* FindBelow(Selka2Object* node)
{
    for (Selka2Object* child = node ? node->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
        if (T* found = FindBelow<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

template <class T, class Key>
bool IsSortedBy(const std::vector<T*>& list, Key key)
{
    return std::is_sorted(list.begin(), list.end(), [&](const T* a, const T* b) { return key(a) < key(b); });
}

std::filesystem::path FixturesFolder()
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    return std::filesystem::path(fixtures ? fixtures : "tests/fixtures");
}

// A copy of the sample project in a temporary folder, loaded, with the parts
// a configuration is made from.
class KfMakeKcfSampleProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivBuildTest::InitializeMetaOnce();
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        ASSERT_TRUE(folder_.isValid());
        const std::filesystem::path copy = std::filesystem::path(folder_.path().toStdString()) / "SampleGame";
        std::filesystem::copy(FixturesFolder() / ".." / ".." / "examples" / "SampleGame", copy,
                              std::filesystem::copy_options::recursive);
        core_.Initialize();
        reader_ = std::make_unique<KfProjectReader>(&core_);
        root_ = reader_->LoadProject((copy / "SampleGame.ksfgproject").string());
        ASSERT_NE(root_, nullptr);
        global = FindBelow<KfOoGlobalFolder>(root_);
        project = FindBelow<KfOoProjectV2>(root_);
        target = FindBelow<KfOoTargetConfigPc>(root_);
        ASSERT_NE(global, nullptr);
        ASSERT_NE(project, nullptr);
        ASSERT_NE(target, nullptr);
    }

    // The configuration of the sample as it stands; the build's messages go
    // to `errors`.
    std::shared_ptr<KfTomConfig> MakeConfig(std::vector<std::string>& errors)
    {
        KfMakeKcf maker;
        maker.MessageCallback = [&](const std::string& text) { errors.push_back(text); };
        maker.WarningCallback = [](const std::string&) {};
        maker.DebugCallback = [](const std::string&) {};
        return maker.MakeTomConfig(global, target, project, KfTomConfig::CodeGenBuild);
    }

    KfOoGlobalFolder* global = nullptr;
    KfOoProjectV2* project = nullptr;
    KfOoTargetConfigPc* target = nullptr;

private:
    QTemporaryDir folder_;
    KfCoreManager core_;
    std::unique_ptr<KfProjectReader> reader_;
    KfOoKestoForgeV2Root* root_ = nullptr;
};

TEST_F(KfMakeKcfSampleProject, ConvertsToASortedConfigurationAndReadableBytes)
{
    std::vector<std::string> errors;
    const std::shared_ptr<KfTomConfig> config = MakeConfig(errors);
    ASSERT_NE(config, nullptr) << (errors.empty() ? std::string() : errors.front());
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(config->GetTargetType(), 1);
    EXPECT_EQ(config->GetMd5Hash().size(), 16u);
    EXPECT_FALSE(config->GetCategories().empty());
    EXPECT_FALSE(config->GetDspSettings().empty());
    EXPECT_EQ(config->GetChannelConfigs().size(), 12u);
    // Index 0 of the bus names is "no bus"; the names follow in byte order.
    const auto& busNames = config->GetBusNames();
    ASSERT_GE(busNames.size(), 2u);
    EXPECT_EQ(busNames.front(), nullptr);
    EXPECT_TRUE(std::is_sorted(busNames.begin() + 1, busNames.end(), [](const auto* a, const auto* b) {
        return a->GetStringValue() < b->GetStringValue();
    }));
    EXPECT_TRUE(IsSortedBy(config->GetCategories(), [](const KfTomCategory* c) { return std::uint32_t(c->GetId()); }));
    EXPECT_TRUE(IsSortedBy(config->GetCategoryNames(), [](const KfTomCategoryName* c) { return c->GetName(); }));
    EXPECT_TRUE(IsSortedBy(config->GetDspSettings(), [](const KfTomDspSetting* s) { return s->GetName(); }));
    EXPECT_TRUE(IsSortedBy(config->GetTavenControlsById(),
                           [](const KfTomTavenControl* c) { return c->GetControlId(); }));
    EXPECT_TRUE(IsSortedBy(config->GetTavenControlsByName(), [](const KfTomTavenControl* c) { return c->GetName(); }));
    EXPECT_TRUE(IsSortedBy(config->GetGameVariables(),
                           [](const KfTomGameVariable* v) { return std::uint16_t(v->GetId()); }));

    Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
    std::vector<std::string> tableErrors;
    callbacks.error = [&](const std::string& text) { tableErrors.push_back(text); };
    const auto bytes = Qivx::Zel2::TomToBinary::ConvertKcf(callbacks, {}, {}, config,
                                                           Qivx::Zel2::TomToBinary::kBinaryNormal);
    ASSERT_FALSE(bytes.empty()) << (tableErrors.empty() ? std::string() : tableErrors.front());
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    ASSERT_EQ(header.RowCount(), 1u);
}

// The runtime's tests read the sample's configuration from tests/fixtures/kcf;
// it must be what the build makes today: a run with QIV_UPDATE_FIXTURES=1
// writes it afresh.
void CheckKcfFixture(const std::string& name, const std::vector<std::uint8_t>& built)
{
    const std::filesystem::path path = FixturesFolder() / "kcf" / name;
    if (std::getenv("QIV_UPDATE_FIXTURES") != nullptr) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(built.data()), static_cast<std::streamsize>(built.size()));
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing: run with QIV_UPDATE_FIXTURES=1";
    const std::vector<std::uint8_t> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(stored == built) << path << " differs from a fresh build: run with QIV_UPDATE_FIXTURES=1";
}

// The sample's configuration, with a second voice-limit group and a KAVUN
// rule that ducks the music through a TAVEN control while voices play, in the
// oldest and the newest format the runtime compares with.
TEST_F(KfMakeKcfSampleProject, ConfigurationFixturesAreWhatTheBuildMakes)
{
    KfOoCategory* bgm = nullptr;
    KfOoCategory* voice = nullptr;
    for (KfOoCategory* category = FindBelow<KfOoCategory>(global); category != nullptr;
         category = dynamic_cast<KfOoCategory*>(category->GetNextSibling())) {
        (category->GetName() == "BGM" ? bgm : category->GetName() == "Voice" ? voice : category) = category;
    }
    ASSERT_TRUE(bgm && voice);
    // The sample's own voice-limit group of one comes first.
    auto* groups = FindBelow<KfOoVoiceLimitGroupFolder>(global);
    ASSERT_NE(groups, nullptr);
    QivTest::AddChild<KfOoVoiceLimitGroup>(groups, "Footsteps")->SetVoiceLimitNum(3);
    auto* duck = QivTest::AddChild<KfOoTavenControl>(FindBelow<KfOoTavenControlFolder>(global), "Duck");
    duck->SetControlId(1005);
    auto* kavun = QivTest::AddChild<KfOoKavun>(QivTest::AddChild<KfOoKavunFolder>(global, "KAVUN"), "VoiceOverMusic");
    kavun->SetKavunType(KavunType::Dacker);
    kavun->SetSourceCategory(voice);
    kavun->SetDestCategory(bgm);
    kavun->SetDecrementTime(250);
    kavun->SetLevel(0.5f);
    kavun->SetChangeParameter(duck);

    using Qivx::Zel2::TomToBinary::BinaryVersion;
    const std::pair<const char*, BinaryVersion> versions[] = {{"SampleGame-1.22.kcf", BinaryVersion{1, 22, 0, 0}},
                                                              {"SampleGame-1.33.kcf", BinaryVersion{1, 33, 0, 0}}};
    for (const auto& [name, version] : versions) {
        std::vector<std::string> errors;
        const std::shared_ptr<KfTomConfig> config = MakeConfig(errors);
        ASSERT_NE(config, nullptr) << (errors.empty() ? std::string() : errors.front());
        ASSERT_EQ(config->GetKavuns().size(), 1u);
        Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
        callbacks.error = [&](const std::string& text) { errors.push_back(text); };
        const auto bytes =
            Qivx::Zel2::TomToBinary::ConvertKcf(callbacks, version, {}, config, Qivx::Zel2::TomToBinary::kBinaryNormal);
        ASSERT_FALSE(bytes.empty()) << (errors.empty() ? std::string() : errors.front());
        CheckKcfFixture(name, bytes);
    }
}

KfOoDspBus* ChildBus(Selka2Object* parent, const std::string& name)
{
    for (Selka2Object* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (auto* bus = dynamic_cast<KfOoDspBus*>(child); bus != nullptr && bus->GetName() == name)
            return bus;
    return nullptr;
}

void SendTo(KfOoDspBus* from, KfOoDspBus* to, float level)
{
    auto* link = QivTest::AddChild<KfOoDspBusLink>(from, "Send");
    link->SetBusSend(to);
    link->SetBusSendName(to->GetName());
    link->SetBusSendType(KfOoDspBusLink::enumBusSendType::PostVolume);
    link->SetBusSendLevel(level);
}

template <class T>
T* FirstChild(Selka2Object* parent)
{
    for (Selka2Object* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (auto* found = dynamic_cast<T*>(child))
            return found;
    return nullptr;
}

// The sample's reverb and EQ buses as they were before the sample had its
// own mix: no sends, the reverb at its class's values, no EQ in the snapshot.
void UndoSampleMix(KfOoDspSetting* mixer, KfOoDspSettingSnapshot* indoor)
{
    for (Selka2Object* setting : {static_cast<Selka2Object*>(mixer), static_cast<Selka2Object*>(indoor)}) {
        for (Selka2Object* bus = setting->GetFirstChild(); bus != nullptr; bus = bus->GetNextSibling()) {
            while (auto* link = FirstChild<KfOoDspBusLink>(bus)) {
                Qivx::Selka::Detach(link);
                Qivx::Selka::DeleteTree(link);
            }
            if (auto* room = FirstChild<KfOoDspFxReverb>(bus)) {
                room->SetReverbTime(2000.0f);
                room->SetPreDelay(20.0f);
            }
        }
    }
    KfOoDspBus* eq = ChildBus(indoor, "EQ");
    Qivx::Selka::Detach(eq);
    Qivx::Selka::DeleteTree(eq);
}

// The sample's mixer as the runtime's mixer tests and the render benchmark
// play it: eight buses, the reverb bus sending to the master, a bus with a
// peaking Biquad (+6 dB at 1 kHz), the snapshot "Indoor" halving the
// reverb bus, and a mixer TAVEN on the equaliser bus's volume.
TEST_F(KfMakeKcfSampleProject, MixerFixtureIsWhatTheBuildMakes)
{
    auto* mixer = FindBelow<KfOoDspSetting>(global);
    ASSERT_NE(mixer, nullptr);
    KfOoDspBus* master = ChildBus(mixer, "MasterOut");
    KfOoDspBus* reverb = ChildBus(mixer, "Reverb");
    auto* indoor = FindBelow<KfOoDspSettingSnapshot>(mixer);
    ASSERT_TRUE(master && reverb && indoor);
    KfOoDspBus* indoorReverb = ChildBus(indoor, "Reverb");
    KfOoDspBus* eq = ChildBus(mixer, "EQ");
    ASSERT_TRUE(indoorReverb && eq && ChildBus(indoor, "EQ"));
    UndoSampleMix(mixer, indoor);
    SendTo(reverb, master, 1.0f);
    SendTo(indoorReverb, master, 1.0f);
    indoorReverb->SetVolume(0.5f);
    auto* peak = FirstChild<KfOoDspFxBiquad>(eq);
    ASSERT_NE(peak, nullptr);
    peak->SetBiquadType(KfOoDspFxBiquad::BiquadType::PeaqingEQ);
    peak->SetBiquadFreq(1000.0f);
    peak->SetBiquadQ(1.0f);
    peak->SetBiquadGain(2.0f);
    SendTo(eq, master, 1.0f);
    for (const char* name : {"Aux3", "Aux4", "Aux5", "Aux6", "Aux7"})
        SendTo(QivTest::AddChild<KfOoDspBus>(mixer, name), master, 1.0f);
    auto* control = FindBelow<KfOoTavenControl>(global);
    ASSERT_NE(control, nullptr);
    auto* taven = QivTest::AddChild<KfOoMixerTaven>(mixer, "EqVolume");
    taven->SetTavenControl(control);
    auto* graph = QivTest::AddChild<KfOoMixerTavenGraph>(taven, "Volume");
    graph->SetBus(eq);
    graph->SetMixerTavenGraphType(MixerTavenGraphType::Volume);
    QivTest::AddChild<KfOoTavenPoint>(graph, "Point")->SetDestinationValue(1.0f);
    auto* last = QivTest::AddChild<KfOoTavenPoint>(graph, "Point");
    last->SetControlValue(1.0f);
    last->SetDestinationValue(0.25f);

    std::vector<std::string> errors;
    const std::shared_ptr<KfTomConfig> config = MakeConfig(errors);
    ASSERT_NE(config, nullptr) << (errors.empty() ? std::string() : errors.front());
    ASSERT_EQ(config->GetDspSettings().size(), 1u);
    ASSERT_EQ(config->GetDspSettings().front()->GetBuses().size(), 8u);
    Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
    callbacks.error = [&](const std::string& text) { errors.push_back(text); };
    const auto bytes = Qivx::Zel2::TomToBinary::ConvertKcf(callbacks, Qivx::Zel2::TomToBinary::BinaryVersion{1, 33, 0, 0},
                                                          {}, config, Qivx::Zel2::TomToBinary::kBinaryNormal);
    ASSERT_FALSE(bytes.empty()) << (errors.empty() ? std::string() : errors.front());
    EXPECT_TRUE(errors.empty()) << errors.front();
    CheckKcfFixture("SampleGameMixer.kcf", bytes);
}

}  // namespace
