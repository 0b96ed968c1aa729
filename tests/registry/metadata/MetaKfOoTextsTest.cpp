#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoAction.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoDspFxBuiltin.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfInitializeMeta.h"
#include "tests/registry/ScopedTranslator.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::TypeInfoOf;
using Qivx::SprockQt::Attributes::LocalizeTextAttribute;

namespace {

std::string DisplayName(const Qivx::TypeInfo& type, const std::string& key)
{
    const KfFieldDisplayAttribute* display = GetFieldDisplayAttribute(Qivx::GetClassTypeInfo(type), key);
    return display ? display->DisplayName.toStdString() : std::string();
}

template <class A>
const A* ClassAttribute(const Qivx::TypeInfo& type)
{
    return static_cast<const A*>(Qivx::GetClassTypeInfo(type).GetAttribute(TypeInfoOf<A>(), false));
}

// 0 when every text is in its registration's context.
int CheckContexts()
{
    // Marks every text with the context it was translated in.
    QivTest::ScopedTranslator translator([](const char* context, const char* sourceText) {
        return QString::fromUtf8(context).section("::", -1) + "|" + QString::fromUtf8(sourceText);
    });
    using namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas;
    InitializeMeta();

    int fault = 0;
    const auto expect = [&fault](const std::string& actual, const std::string& expected, int code) {
        if (fault == 0 && actual != expected)
            fault = code;
    };
    expect(DisplayName(TypeInfoOf<KfOoActionBase>(), "DelayTimeMS"), "MetaKfOoActionBase|Start Time", 10);
    expect(DisplayName(TypeInfoOf<KfOoActionMute>(), "DelayTimeMS"), "MetaKfOoActionMute|Start Time", 11);
    expect(DisplayName(TypeInfoOf<KfOoActionNextDestinationBlock>(), "TargetBlock"), "QObject|Destination Block",
           12);
    expect(DisplayName(TypeInfoOf<KfOoActionStart>(), "StartBlock"), "MetaKfOoActionStart|Start Block", 13);
    expect(DisplayName(TypeInfoOf<KfOoBusMap>(), "DspBusName0"), "MetaKfOoBusMap|DspBusName1", 14);
    // The bookmark folder's class text is the literal; its display name is not.
    expect(ClassAttribute<LocalizeTextAttribute>(TypeInfoOf<KfOoBookMarkFolder>())->Text(), "Bookmarks", 15);
    expect(ClassAttribute<KfObjectDisplayAttribute>(TypeInfoOf<KfOoBookMarkFolder>())->DisplayName.toStdString(),
           "MetaKfOoBookMarkFolder|Bookmarks", 16);
    expect(ClassAttribute<LocalizeTextAttribute>(TypeInfoOf<KfOoBuildCueInfo>())->Text(),
           "MetaKfOoBuildCueInfo|BuildCueInfo", 17);
    expect(ClassAttribute<KfCreateAttribute>(TypeInfoOf<KfOoBusMapFolder>())->Text(),
           "MetaKfOoBusMapFolder|Create BusMap", 18);
    const auto* priority = static_cast<LocalizeTextAttribute*>(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfOoCueSynth::PriorityType>())
            .GetValueAttribute(0, TypeInfoOf<LocalizeTextAttribute>()));
    expect(priority ? priority->Text() : "", "MetaKfOoActionVibrelEffectBase|Last Priority", 19);
    // Category texts stay untranslated.
    const auto* category = static_cast<Qivx::CategoryAttribute*>(
        Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBusMap>()).GetFieldAttribute("DspBusName0",
                                                                             TypeInfoOf<Qivx::CategoryAttribute>()));
    expect(category ? category->Category() : "", "Bus Send", 20);
    expect(ClassAttribute<LocalizeTextAttribute>(TypeInfoOf<KfOoDspFxBiquad>())->Text(), "MetaKfOoDspFxBiquad|Biquad",
           30);
    expect(DisplayName(TypeInfoOf<KfOoDspFxFlanger>(), "FlangerDepth"), "MetaKfOoDspFxFlanger|Depth", 31);
    // Names built while registering are translated too.
    expect(DisplayName(TypeInfoOf<KfOoDspFxMatrix>(), "Io01"), "MetaKfOoDspFxMatrix|io01", 32);
    expect(DisplayName(TypeInfoOf<KfOoDspFxEQ>(), "Q2"), "MetaKfOoDspFxEQ|EQ2 Q-Factor", 33);
    const auto enumText = [](const Qivx::TypeInfo& type, int value) {
        const auto* text = static_cast<LocalizeTextAttribute*>(
            Qivx::EnumTypeInfo::GetEnumTypeInfo(type).GetValueAttribute(value, TypeInfoOf<LocalizeTextAttribute>()));
        return text ? text->Text() : std::string();
    };
    expect(enumText(TypeInfoOf<KfOoDspFxLimiter::LimiterType>(), 1), "MetaKfOoDspFxLimiter|RMS", 34);
    // The effects' module versions stay English.
    expect(enumText(TypeInfoOf<KfOoDspFxMultiTapDelay::MODULE_VERSION>(), 2), "Version 2", 35);
    expect(enumText(TypeInfoOf<KfOoDspFxI3DL2Reverb::MODULE_VERSION>(), 1), "Version 1", 36);
    expect(DisplayName(TypeInfoOf<KfOoEventLoop>(), "EventStartTime"), "MetaKfOoEventLoop|Marker Start Time", 60);
    expect(DisplayName(TypeInfoOf<KfOoSelector>(), "GlobalLabel"), "MetaKfOoSelector|Global Reference Label", 61);
    expect(DisplayName(TypeInfoOf<KfOoPreviewConfig>(), "KestoExMaxSequences"), "QObject|Max Sequences", 62);
    // The KAVUN folder's class text stays English, its display name does not.
    expect(ClassAttribute<LocalizeTextAttribute>(TypeInfoOf<KfOoKavunFolder>())->Text(), "KAVUN", 63);
    expect(ClassAttribute<KfObjectDisplayAttribute>(TypeInfoOf<KfOoKavunFolder>())->DisplayName.toStdString(),
           "MetaKfOoKavunFolder|KAVUN", 64);
    expect(DisplayName(TypeInfoOf<KfOoOutputPort>(), "EnablePrioritizePlatformFeatures"),
           "Prioritize platform-assisted playback", 65);
    expect(enumText(TypeInfoOf<KfOoParamSoundRendererBase::RendererType>(), 1), "KSR", 66);
    expect(enumText(TypeInfoOf<KfOoParamBase::ParamType>(), 4), "MetaKfOoParamBase|Player Fader", 67);
    expect(enumText(TypeInfoOf<KfOoSpeakerSetting::SpeakerMapping>(), 0), "MetaKfOoSpeakerSetting|5.1 Channel", 68);
    expect(DisplayName(TypeInfoOf<KfOoLanguageSetting>(), "ReplaceFolderName"),
           "MetaKfOoLanguageSetting|Reference Folder Name", 69);

    // The omission switch has a context of its own; the instruments, MIDI
    // objects and triggered actions translate in the generic one.
    expect(DisplayName(TypeInfoOf<IKfOoOmitable>(), "Omit"), "MetaIKfOoOmitable|Not include in build", 70);
    expect(ClassAttribute<LocalizeTextAttribute>(TypeInfoOf<KfOoSoundProgram>())->Text(), "QObject|SoundProgram", 71);
    expect(ClassAttribute<KfObjectDisplayAttribute>(TypeInfoOf<KfOoSoundProgramBank>())->DisplayName.toStdString(),
           "SoundProgramBank", 72);
    expect(DisplayName(TypeInfoOf<KfOoCueSynthCue>(), "LinkMIDI"), "QObject|Link MIDI Path", 73);
    expect(ClassAttribute<LocalizeTextAttribute>(TypeInfoOf<KfOoMIDI>())->Text(), "MIDI", 74);
    expect(enumText(TypeInfoOf<OperatorType>(), 1), "QObject|is Grather Than or Equal", 75);
    expect(enumText(TypeInfoOf<KfOoActionPlaybackParam::CurveType>(), 1), "MetaKfOoActionPlaybackParam|Slow Change",
           76);
    expect(ClassAttribute<KfCreateAttribute>(TypeInfoOf<KfOoBeatSyncLabelFolder>())->Text(),
           "QObject|Create BeatSyncLabel", 77);

    ShutdownMeta();
    return fault;
}

} // namespace

// Run in a process of its own: the texts are translated once, when the
// registrations run, so they need a fresh start-up with the translator.
TEST(MetaKfOoTextsDeathTest, TextsAreTranslatedInTheContextOfTheirRegistration)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckContexts()), ::testing::ExitedWithCode(0), "");
}
