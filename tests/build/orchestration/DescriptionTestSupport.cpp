#include "tests/build/orchestration/DescriptionTestSupport.h"

#include <fstream>
#include <iterator>

namespace QivBuildTest {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddChild;

namespace {

template <class T>
T* AddCommented(Qivx::Selka::Selka2Object* parent, const std::string& name, const std::string& comment)
{
    T* object = AddChild<T>(parent, name);
    object->SetComment(comment);
    return object;
}

} // namespace

DescriptionProject::DescriptionProject()
{
    auto* categories = AddChild<KfOoCategoryFolder>(global, "Categories");
    sound = AddCommented<KfOoCategoryGroup>(categories, "Sound", "all */ sounds");
    bgm = AddCommented<KfOoCategory>(sound, "BGM", "music\nand more");
    bgm->SetCategoryId(0);
    se = AddChild<KfOoCategory>(sound, "SE");
    se->SetCategoryId(1);
    AddChild<KfOoCategory>(AddChild<KfOoCategoryGroup>(categories, "Voice"), "Lines")->SetCategoryId(2);

    auto* controls = AddChild<KfOoTavenControlFolder>(global, "TAVEN-Controls");
    distance = AddCommented<KfOoTavenControl>(controls, "Distance", "far /* away */");
    distance->SetControlId(2);
    speed = AddChild<KfOoTavenControl>(controls, "Speed");
    speed->SetControlId(9);
    distanceFade = AddChild<KfOoTaven>(AddChild<KfOoGlobalTavenFolder>(global, "GlobalTAVENs"), "DistanceFade");
    distanceFade->SetTavenControl(distance);

    auto* groups = AddChild<KfOoVoiceLimitGroupFolder>(global, "VoiceLimitGroups");
    for (const char* name : {"b", "a", "ab"})
        AddChild<KfOoVoiceLimitGroup>(groups, name);

    auto* dsp = AddChild<KfOoDspSettingFolder>(global, "DspSettings");
    auto* battle = AddCommented<KfOoDspSetting>(dsp, "Battle", "loud\r\nfights");
    AddCommented<KfOoDspBus>(battle, "Master", "first");
    AddChild<KfOoDspBus>(battle, "Reverb");
    AddCommented<KfOoDspSettingSnapshot>(battle, "Calm", "after */ the fight");
    auto* quiet = AddChild<KfOoDspSetting>(dsp, "Quiet");
    AddCommented<KfOoDspBus>(quiet, "Master", "second");
    AddChild<KfOoDspSettingSnapshot>(quiet, "Night");

    AddCommented<KfOoGameVariable>(AddChild<KfOoGameVariableFolder>(global, "GameVariables"), "g", "one letter");
    auto* surface = AddChild<KfOoSelector>(AddChild<KfOoSelectorFolder>(global, "SelectorFolder"), "Surface");
    AddCommented<KfOoSelectorLabel>(surface, "Grass", "soft");
    AddChild<KfOoSelectorLabel>(surface, "Stone");
    AddChild<KfOoOutputPort>(AddChild<KfOoOutputPortFolder>(global, "OutputPorts"), "Main");

    voice->SetComment("lines */ of the hero\nand more");
    hello = AddCommented<KfOoCueSynthCue>(voice, "Hello", "greets\nwarmly");
    hello->SetCueID(7);
    AddCommented<KfOoBlock>(hello, "Intro", "*/ starts");
    AddChild<KfOoBlock>(hello, "Loop");
    AddChild<KfOoTaven>(hello, "TAVEN")->SetTavenControl(speed);
    auto* folderOfCues = AddChild<KfOoCueFolder>(voice, "Folder");
    shout = AddChild<KfOoCueSynthCue>(folderOfCues, "Shout");
    shout->SetCueID(12);
    AddChild<KfOoTavenLink>(shout, "DistanceFadeLink")->SetLinkTaven(distanceFade);
    auto* omitted = AddChild<KfOoCueSynthCue>(folderOfCues, "Omitted");
    omitted->SetCueID(13);
    omitted->SetOmit(true);
    AddChild<KfOoCueSynthCue>(AddChild<KfOoCueFolderPrivate>(voice, "Hidden"), "Secret")->SetCueID(14);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace QivBuildTest
