#include "tests/views/CreationDialogFixture.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include "tests/project/ProjectTestSupport.h"

namespace QivTest {

namespace {

constexpr const char* kType = "Qivx.QivKestoForge.KfCore.";
constexpr const char* kGlobals = "/QivKestoForgeV2Root/GlobalSettings";

std::string Element(const std::string& name, const std::string& type, const std::string& attributes = {},
                    const std::string& children = {})
{
    const std::string head = "<Selka SelkaName=\"" + name + "\"" + (attributes.empty() ? "" : " " + attributes) +
                             " SelkaType=\"" + kType + type + "\"";
    return children.empty() ? head + "/>" : head + ">" + children + "</Selka>";
}

// A format 0 file of one track with a tempo event at each time.
QByteArray MidiWithTempos(std::initializer_list<unsigned> times)
{
    QByteArray track;
    unsigned previous = 0;
    for (unsigned time : times) {
        const unsigned delta = time - previous;
        previous = time;
        // Deltas below 2^14 take two bytes at most.
        if (delta >= 0x80)
            track.append(static_cast<char>(0x80 | (delta >> 7)));
        track.append(static_cast<char>(delta & 0x7F));
        track.append(QByteArray::fromHex("ff510307a120"));
    }
    track.append(QByteArray::fromHex("00ff2f00"));
    QByteArray file = QByteArray::fromHex("4d546864000000060000000101e04d54726b");
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(static_cast<char>((track.size() >> shift) & 0xFF));
    return file + track;
}

void WriteFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    file.write(bytes);
}

} // namespace

std::string WriteCreationDialogProject(const QTemporaryDir& folder)
{
    const std::string project = CopySampleProject(folder);
    const std::string root = folder.path().toStdString() + "/SampleGame";
    const std::string globals = root + "/SampleGame.ksfgglobal";
    const std::string mixer = std::string(kGlobals) + "/MixerFolder/Mixer";
    const std::string distance = std::string(kGlobals) + "/TAVEN-Controls/Distance";

    ReplaceInFile(globals, Element("Distance", "KfOoTavenControl", "ControlId=\"3\""),
                  Element("Distance", "KfOoTavenControl", "ControlId=\"3\"") +
                      Element("C1", "KfOoTavenControl", "ControlId=\"10\"") +
                      Element("C2", "KfOoTavenControl", "ControlId=\"11\"") +
                      Element("C3", "KfOoTavenControl", "ControlId=\"12\""));
    const std::string busA = mixer + "/BusA";
    const std::string sendB = busA + "/SendB";
    ReplaceInFile(
        globals, Element("MasterOut", "KfOoDspBusMaster"),
        Element("MasterOut", "KfOoDspBusMaster") +
            Element("BusA", "KfOoDspBus", {},
                    Element("SendB", "KfOoDspBusLink", "BusSend=\"" + mixer + "/BusB\"") +
                        Element("Dangling", "KfOoDspBusLink")) +
            Element("BusB", "KfOoDspBus") +
            Element("MT1", "KfOoMixerTaven", "TavenControl=\"" + distance + "\"",
                    Element("Volume", "KfOoMixerTavenGraph", "Bus=\"" + busA + "\" MixerTavenGraphType=\"Volume\"") +
                        Element("Send", "KfOoMixerTavenGraph",
                                "Bus=\"" + busA + "\" BusLink=\"" + sendB + "\" MixerTavenGraphType=\"SendLevel\"")) +
            Element("MT2", "KfOoMixerTaven", "TavenControl=\"" + std::string(kGlobals) + "/TAVEN-Controls/C1\""));
    ReplaceInFile(globals, Element("Stone", "KfOoSelectorLabel") + "\n        </Selka>",
                  Element("Stone", "KfOoSelectorLabel") + "\n        </Selka>" + Element("Empty", "KfOoSelector"));
    ReplaceInFile(globals, Element("SoundProgramBankFolder", "KfOoSoundProgramBankFolder"),
                  Element("SoundProgramBankFolder", "KfOoSoundProgramBankFolder") +
                      Element("LanguageSettings", "KfOoLanguageSettingFolder", {},
                              Element("English", "KfOoLanguageSetting",
                                      "OutputFolderName=\"en\" ReplaceFolderName=\"en\"")));

    const std::string limited =
        Element("Limited", "KfOoCategory", "CategoryId=\"3\" CueLimitEnableFlag=\"True\"") +
        "\n        </Selka>";
    ReplaceInFile(globals, limited,
                  limited + Element("Mood", "KfOoCategoryGroup", {},
                                    Element("Calm", "KfOoCategory", "CategoryId=\"4\"") +
                                        Element("Tense", "KfOoCategory", "CategoryId=\"5\"")));

    ReplaceInFile(root + "/Preset/Default.ksfgpreset", "SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoDefaultValuePreset\"/>",
                  std::string("SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoDefaultValuePreset\">") +
                      Element("Loop", "KfOoEventLoop", "EventEndTime=\"800\" InfinityLoopFlag=\"False\" LoopCount=\"4\"") +
                      "</Selka>");

    const std::string music = root + "/Materials/Music/";
    WriteFile(music + "two_tempos.mid", MidiWithTempos({0, 960}));
    WriteFile(music + "late_tempo.mid", MidiWithTempos({480}));
    WriteFile(music + "first_tempo.mid", MidiWithTempos({0}));
    const std::string materials = "/QivKestoForgeV2Root/MaterialInfoFolder/SampleGame/MaterialRootFolder/Music/";
    const std::string loop = "ReloopStart=\"1024\" SampleFrames=\"0\" SamplingRate=\"0\" SourceFileSize=\"0\" "
                             "SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoWaveform\"/>";
    ReplaceInFile(root + "/SampleGame.materialinfo", loop,
                  loop +
                      Element("two_tempos.mid", "KfOoMIDI") + Element("late_tempo.mid", "KfOoMIDI") +
                      Element("first_tempo.mid", "KfOoMIDI"));
    const auto midiCue = [&](const char* name, const char* id, const char* file) {
        return Element(name, "KfOoCueSynthCue",
                       std::string("CueID=\"") + id + "\" LinkMIDI=\"" + materials + file + "\" SynthType=\"MIDI\"");
    };
    const std::string unit = root + "/WorkUnits/Music/Music.ksfgunit";
    ReplaceInFile(unit, "\n        </Selka>\n      </Selka>\n    </Selka>",
                  Element("Ended", "KfOoCueSynthCue", "CueID=\"9\"", Element("SeqEnd", "KfOoEventOff")) +
                      midiCue("MidiTwo", "10", "two_tempos.mid") + midiCue("MidiLate", "11", "late_tempo.mid") +
                      midiCue("MidiFirst", "12", "first_tempo.mid") +
                      Element("Synth", "KfOoCueSynthCue", "CueID=\"13\"",
                              Element("Instrument", "KfOoCueSynthInstrumentPluginTrack")) +
                      "\n        </Selka>" +
                      Element("Jingles", "KfOoCueSheet", "KwbHash=\"4220\"",
                              Element("Fanfare", "KfOoCueSynthCue", "CueID=\"5\"")) +
                      Element("Quiet", "KfOoCueSheet", "KwbHash=\"4221\"",
                              Element("Hush", "KfOoCueSynthCue", "CueID=\"6\"")) +
                      "\n      </Selka>\n    </Selka>");
    return project;
}

} // namespace QivTest
