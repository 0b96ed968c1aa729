#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectVersions.h"
#include "tests/project/ProjectTestSupport.h"

// Builds the sample project as the reader leaves it in memory and writes
// each file's top object with the framework's writer, so that the files are
// exactly what a save of the loaded project writes.
namespace QivTest {

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;

template <class T>
T* Add(Selka2Object* parent, const std::string& name)
{
    return QivTest::AddChild<T>(parent, name);
}

// A registered field gets the value; a key its class does not register yet
// is kept as an attribute of its element, as the reader keeps it.
void Set(Selka2Object* object, const std::string& key, const std::string& text)
{
    bool found = false;
    const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo(), found);
    if (found && record.HasField(key)) {
        Qivx::Selka::Selka2Converter::Convert(object, record.GetField(key), text);
        return;
    }
    object->GetExtraAttributes().emplace_back(key, text);
}

void SetReference(Selka2Object* object, const std::string& key, Selka2Object* target)
{
    bool found = false;
    const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo(), found);
    if (found && record.HasField(key)) {
        Qivx::Selka::SetReferencedObject(object, record.GetField(key), target);
        return;
    }
    object->GetExtraAttributes().emplace_back(key, Qivx::Selka::Selka2Converter::GetReferencePathText(target));
}

// A short sine tone as a 16-bit mono PCM file.
void WriteTone(const std::string& path, double frequency, double seconds)
{
    const int rate = 22050;
    const auto frames = static_cast<std::uint32_t>(rate * seconds);
    std::vector<unsigned char> bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(text[i]));
    };
    tag("RIFF");
    put(36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double fade = 1.0 - static_cast<double>(i) / frames;
        const auto sample = static_cast<std::int16_t>(12000.0 * fade * std::sin(2.0 * M_PI * frequency * i / rate));
        put(static_cast<std::uint16_t>(sample), 2);
    }
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
    ASSERT_TRUE(FileUtility::WriteAllBytes(path, bytes)) << path;
}

void Write(Qivx::Selka::Selka2Manager& manager, const std::string& path, Selka2Object* top)
{
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
    Qivx::Selka::Selka2XmlSerializer writer(&manager);
    ASSERT_TRUE(writer.Serialize(path, top)) << path;
}

KfOoWaveform* AddWaveform(Selka2Object* folder, const std::string& name, const std::string& materials,
                          double frequency, double seconds = 0.25)
{
    auto* waveform = Add<KfOoWaveform>(folder, name);
    std::string relative;
    for (Selka2Object* node = folder; node && !dynamic_cast<KfOoMaterialInfoFile*>(node->GetParent());
         node = node->GetParent())
        relative = node->GetName() == "MaterialRootFolder" ? relative : node->GetName() + "/" + relative;
    Set(waveform, "SrcFilePath", relative + name);
    WriteTone(materials + "/" + relative + name, frequency, seconds);
    return waveform;
}

KfOoCueSynthCue* AddCue(Selka2Object* sheet, const std::string& name, int id, KfOoWaveform* material)
{
    auto* cue = Add<KfOoCueSynthCue>(sheet, name);
    Set(cue, "CueID", std::to_string(id));
    auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
    auto* region = Add<KfOoCueSynthWaveform>(track, material->GetName());
    SetReference(region, "LinkWaveform", material);
    return cue;
}

// A new work unit's cue sheets take the bus map the user settings give new
// work units.
KfOoWorkUnit* AddWorkUnit(Selka2Object* folder, const std::string& name, KfOoBusMap* busMap)
{
    auto* unit = Add<KfOoWorkUnit>(folder, name);
    auto* references = Add<KfOoReferenceFolder>(unit, KfOoReferenceFolder::GetDefaultName());
    Add<KfOoReferenceTavenFolder>(references, KfOoReferenceTavenFolder::GetDefaultName());
    SetReference(Add<KfOoCueSheetFolder>(unit, KfOoCueSheetFolder::GetDefaultName()), "BusMap", busMap);
    return unit;
}

} // namespace

void WriteSampleProject(const std::string& folder)
{
    Qivx::Selka::Selka2Manager manager;
    KfOoKestoForgeV2Root* root = KfProjectGenerator::CreateRoot();
    const std::string projectPath = folder + "/SampleGame.ksfgproject";

    auto* project = Add<KfOoProjectV2>(root, "SampleGame");
    Set(project, "Comment", "Sample project: music, forest level sounds and voice lines");
    Add<KfOoWaveMarkerTagSetting>(project, KfOoWaveMarkerTagSetting::GetDefaultName());
    auto* settings = Add<KfOoUserSettings>(root, KfOoUserSettings::GetDefaultName());
    Set(settings, "CurrentDefaultValuePresetName", "Default");
    auto* irReverb = Add<KfOoIRReverbItemFolder>(root, "IRReverb");
    Add<KfOoIRReverbItem>(irReverb, "Hall");

    // Globals.
    auto* globals = Add<KfOoGlobalFolder>(root, KfOoGlobalFolder::GetDefaultName());
    auto* targets = Add<KfOoTargetConfigFolder>(globals, KfOoTargetConfigFolder::GetDefaultName());
    auto* pc = Add<KfOoTargetConfigPc>(targets, KfOoTargetConfigPc::GetDefaultName());
    Add<KfOoTargetConfigSwitch>(targets, KfOoTargetConfigSwitch::GetDefaultName());
    auto* publicTarget = Add<KfOoTargetConfigPublic>(targets, KfOoTargetConfigPublic::GetDefaultName());
    auto* speakers = Add<KfOoSpeakerSettingFolder>(globals, KfOoSpeakerSettingFolder::GetDefaultName());
    auto* stereo = Add<KfOoSpeakerSetting>(speakers, "Stereo");
    SetReference(pc, "SpeakerSetting", stereo);
    SetReference(publicTarget, "SpeakerSetting", stereo);
    SetReference(settings, "CurrentTargetConfig", pc);
    SetReference(settings, "CurrentPreviewTargetConfig", pc);
    auto* mixers = Add<KfOoDspSettingFolder>(globals, KfOoDspSettingFolder::GetDefaultName());
    // Snapshots ahead of the buses, as a load sorts a mixer.
    auto* mixer = Add<KfOoDspSetting>(mixers, KfOoDspSetting::GetDefaultName());
    auto* snapshot = Add<KfOoDspSettingSnapshot>(mixer, "Indoor");
    auto* snapshotBus = Add<KfOoDspBus>(snapshot, "Reverb");
    Add<KfOoDspFxReverb>(snapshotBus, "Reverb");
    Add<KfOoDspBusMaster>(mixer, "MasterOut");
    auto* reverbBus = Add<KfOoDspBus>(mixer, "Reverb");
    Add<KfOoDspFxReverb>(reverbBus, "Reverb");
    auto* busMaps = Add<KfOoBusMapRootFolder>(globals, KfOoBusMapRootFolder::GetDefaultName());
    auto* tavenBusMap = Add<KfOoBusMapTavenGraph>(busMaps, KfOoBusMapTavenGraph::GetDefaultName());
    Set(tavenBusMap, KfOoBusMap::GetDspBusNameKey(0), "Reverb");
    auto* cueBusMaps = Add<KfOoBusMapFolder>(busMaps, KfOoBusMapFolder::GetDefaultName());
    // New work units send to the master only, until their cues choose buses.
    auto* dry = Add<KfOoBusMap>(cueBusMaps, "Dry");
    SetReference(settings, "CurrentBusMap", dry);
    auto* outdoor = Add<KfOoBusMap>(cueBusMaps, "Outdoor");
    Set(outdoor, KfOoBusMap::GetDspBusNameKey(0), "Reverb");
    auto* controls = Add<KfOoTavenControlFolder>(globals, KfOoTavenControlFolder::GetDefaultName());
    auto* distance = Add<KfOoTavenControl>(controls, "Distance");
    Set(distance, "ControlId", "3");
    auto* variables = Add<KfOoGameVariableFolder>(globals, KfOoGameVariableFolder::GetDefaultName());
    Add<KfOoGameVariable>(variables, "Weather");
    auto* globalTavens = Add<KfOoGlobalTavenFolder>(globals, KfOoGlobalTavenFolder::GetDefaultName());
    auto* footstepFade = Add<KfOoTaven>(globalTavens, "FootstepFade");
    SetReference(footstepFade, "TavenControl", distance);
    auto* footstepVolume = Add<KfOoTavenGraph>(footstepFade, "Volume");
    auto* footstepPoint = Add<KfOoTavenPoint>(footstepVolume, KfOoTavenPoint::GetDefaultName());
    Set(footstepPoint, "ControlValue", "1");
    Set(footstepPoint, "DestinationValue", "0.5");
    auto* selectors = Add<KfOoSelectorFolder>(globals, KfOoSelectorFolder::GetDefaultName());
    auto* surface = Add<KfOoSelector>(selectors, "Surface");
    auto* grass = Add<KfOoSelectorLabel>(surface, "Grass");
    Add<KfOoSelectorLabel>(surface, "Stone");
    SetReference(surface, "DefaultSelectorLabel", grass);
    auto* categories = Add<KfOoCategoryFolder>(globals, KfOoCategoryFolder::GetDefaultName());
    auto* group = Add<KfOoCategoryGroup>(categories, "Sound");
    int categoryId = 0;
    KfOoCategory* voiceCategory = nullptr;
    for (const char* name : {"BGM", "SE", "Voice"}) {
        auto* category = Add<KfOoCategory>(group, name);
        Set(category, "CategoryId", std::to_string(categoryId++));
        Set(category, "Volume", name == std::string("BGM") ? "0.8" : "1");
        voiceCategory = category;
    }
    Set(voiceCategory, "CueLimitEnableFlag", "True");
    Set(voiceCategory, "CueLimits", "4");
    auto* duck = Add<KfOoTaven>(voiceCategory, "DistanceFade");
    SetReference(duck, "TavenControl", distance);
    auto* graph = Add<KfOoTavenGraph>(duck, "Volume");
    auto* point = Add<KfOoTavenPoint>(graph, KfOoTavenPoint::GetDefaultName());
    Set(point, "ControlValue", "1");
    Set(point, "DestinationValue", "0.25");
    auto* ports = Add<KfOoOutputPortFolder>(globals, "OutputPorts");
    Add<KfOoOutputPort>(ports, "Main");
    auto* pools = Add<KfOoVoicePoolFolder>(globals, KfOoVoicePoolFolder::GetDefaultName());
    Add<KfOoVoicePool>(pools, KfOoVoicePool::GetDefaultName());
    auto* labels = Add<KfOoBeatSyncLabelFolder>(globals, KfOoBeatSyncLabelFolder::GetDefaultName());
    auto* downbeat = Add<KfOoBeatSyncLabel>(labels, "Downbeat");
    Add<KfOoSoundProgramBankFolder>(globals, "SoundProgramBanks");

    auto* presets = Add<KfOoBasePresetFolder>(root, "Preset");
    auto* preset = Add<KfOoDefaultValuePreset>(presets, "Default");
    auto* bookmarks = Add<KfOoBookMarkFolder>(root, KfOoBookMarkFolder::GetDefaultName());

    // Project materials.
    auto* materialFolder = Add<KfOoMaterialInfoFolder>(root, KfOoMaterialInfoFolder::GetDefaultName());
    auto* materials = Add<KfOoMaterialInfoFile>(materialFolder, "SampleGame");
    Set(materials, "MaterialRootPath", "Materials");
    auto* materialRoot = Add<KfOoWaveformFolder>(materials, KfOoWaveformFolder::GetDefaultName());
    const std::string materialDir = folder + "/Materials";
    auto* musicMaterials = Add<KfOoWaveformSubFolder>(materialRoot, "Music");
    KfOoWaveform* titleTheme = AddWaveform(musicMaterials, "title_theme.wav", materialDir, 220.0);
    KfOoWaveform* forestLoop = AddWaveform(musicMaterials, "forest_ambience.wav", materialDir, 110.0, 2.0);
    auto* seMaterials = Add<KfOoWaveformSubFolder>(materialRoot, "SE");
    KfOoWaveform* stepGrass = AddWaveform(seMaterials, "footstep_grass.wav", materialDir, 880.0);
    KfOoWaveform* stepStone = AddWaveform(seMaterials, "footstep_stone.wav", materialDir, 1320.0);
    // For the PC target each codec that has an encoder here: the theme
    // streamed, the ambience a memory-and-stream WAV long enough to stay one.
    Set(titleTheme, "EncodeType", "ZEL");
    Set(titleTheme, "StreamType", "Stream");
    Set(forestLoop, "EncodeType", "WAV16");
    Set(forestLoop, "StreamType", "ZeroLatencyStream");
    Set(stepGrass, "EncodeType", "SwitchOpus");
    Set(stepStone, "EncodeType", "AAC_M4A");

    // Work units.
    auto* workUnits = Add<KfOoWorkUnitFolder>(root, KfOoWorkUnitFolder::GetDefaultName());
    KfOoWorkUnit* music = AddWorkUnit(workUnits, "Music", dry);
    auto* bgm = Add<KfOoCueSheet>(Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(music), "BGM");
    KfOoCueSynthCue* title = AddCue(bgm, "Title", 1, titleTheme);
    auto* beatSync = Add<KfOoBeatSync>(title, "BeatSyncTrack");
    SetReference(beatSync, "TargetLabel", downbeat);
    auto* actions = Add<KfOoCueSynthActionTrack>(title, "ActionTrack");
    auto* stop = Add<KfOoActionStop>(actions, "StopAmbience");
    Set(stop, "ActionTime", "500");
    AddCue(bgm, "ForestAmbience", 2, forestLoop);

    auto* levels = Add<KfOoWorkUnitSubFolder>(workUnits, "Levels");
    KfOoWorkUnit* forest = AddWorkUnit(levels, "Forest", dry);
    auto* forestSheet = Add<KfOoCueSheet>(Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(forest), "ForestSE");
    KfOoCueSynthCue* footstep = AddCue(forestSheet, "Footstep", 1, stepGrass);
    auto* stoneTrack = Add<KfOoCueSynthTrack>(footstep, "Stone");
    SetReference(Add<KfOoCueSynthWaveform>(stoneTrack, stepStone->GetName()), "LinkWaveform", stepStone);
    SetReference(footstep, "Selector", surface);
    SetReference(Add<KfOoTavenLink>(footstep, "FootstepFadeLink"), "LinkTaven", footstepFade);

    KfOoWorkUnit* voices = AddWorkUnit(workUnits, "Voices", dry);
    Set(voices, "UsedMaterialFlag", "True");
    auto* voiceMaterials = Add<KfOoMaterialInfoFile>(workUnits, "Voices_MaterialInfo");
    Set(voiceMaterials, "MaterialRootPath", "Materials");
    auto* voiceRoot = Add<KfOoWaveformFolder>(voiceMaterials, KfOoWaveformFolder::GetDefaultName());
    KfOoWaveform* hello =
        AddWaveform(voiceRoot, "hero_hello.wav", folder + "/WorkUnits/Voices/Materials", 330.0);
    Set(hello, "EncodeType", "ZEL");
    auto* lines = Add<KfOoCueSheet>(Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(voices), "HeroLines");
    KfOoCueSynthCue* helloCue = AddCue(lines, "Hello", 1, hello);

    auto* markTitle = Add<KfOoBookMark>(bookmarks, "Title theme");
    markTitle->SetBookMarkObject(title);
    auto* markHello = Add<KfOoBookMark>(bookmarks, "Hero greeting");
    markHello->SetBookMarkObject(helloCue);

    for (Selka2Object* top : std::vector<Selka2Object*>{project, settings, irReverb, globals, preset, bookmarks,
                                                        materials, music, forest, voices, voiceMaterials})
        StampFileVersions(top);
    // Unsaved marks stay out of the files.
    for (Selka2Object* top : std::vector<Selka2Object*>{project, settings, irReverb, globals, preset, bookmarks,
                                                        materials, music, forest, voices, voiceMaterials})
        dynamic_cast<IKfOoFileInfo*>(top)->SetIsEdited(false);

    Write(manager, projectPath, project);
    Write(manager, GetUserSettingsFilePath(projectPath, kSampleUser), settings);
    Write(manager, GetIRReverbProjectPath(projectPath), irReverb);
    Write(manager, GetGlobalsFilePath(projectPath), globals);
    Write(manager, folder + "/Preset/Default.ksfgpreset", preset);
    Write(manager, GetBookmarksFilePath(projectPath), bookmarks);
    Write(manager, GetMaterialInfoFilePath(projectPath), materials);
    Write(manager, folder + "/WorkUnits/Music/Music.ksfgunit", music);
    Write(manager, folder + "/WorkUnits/Levels/Forest/Forest.ksfgunit", forest);
    Write(manager, folder + "/WorkUnits/Voices/Voices.ksfgunit", voices);
    Write(manager, folder + "/WorkUnits/Voices/Voices.materialinfo", voiceMaterials);
    Qivx::Selka::DeleteTree(root);
}

// Regenerates the repository's sample project when the variable names the
// folder to write it to (examples/SampleGame); skipped otherwise.
TEST(SampleProject, WritesTheSampleWhenAsked)
{
    const char* target = std::getenv("QIV_WRITE_SAMPLE_PROJECT");
    if (!target || !*target)
        GTEST_SKIP() << "set QIV_WRITE_SAMPLE_PROJECT to a folder to write the sample project";
    WriteSampleProject(target);
}

} // namespace QivTest
