#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/KfOoPreset.h"
#include "model/KfOoTargetConfig.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;

TEST(KfOoPresetTest, WaveMarkerTagSettingDefaults)
{
    KfOoWaveMarkerTagSetting tags;
    EXPECT_FALSE(tags.GetUseEventGenerationFromMarker());
    EXPECT_EQ(tags.GetLoopStartMarkerLabel(), "LOOPSTART");
    EXPECT_EQ(tags.GetLoopEndMarkerLabel(), "LOOPEND");
    EXPECT_EQ(tags.GetSequenceStartLabel(), "SEQSTART");
    EXPECT_EQ(tags.GetSequenceEndLabel(), "SEQEND");
    EXPECT_EQ(tags.GetCallbackLabel(), "CALLBACK");
    EXPECT_EQ(tags.GetEventNameLabel(), "NAME");
    EXPECT_EQ(tags.GetEventloopsLabel(), "LOOPS");
    EXPECT_EQ(tags.GetEventIdLabel(), "ID");
    EXPECT_EQ(tags.GetEventTagLabel(), "TAG");
    EXPECT_TRUE(tags.GetUseEventLabelForName());
    EXPECT_TRUE(tags.GetUseEventLabelForEventTag());
    EXPECT_TRUE(tags.GetResyncLocalFiles());
    EXPECT_STREQ(KfOoWaveMarkerTagSetting::GetDefaultName(), "WaveMarkerTagSetting");
    EXPECT_FALSE(tags.CanDelete() || tags.CanDuplicate() || tags.CanCopy() || tags.CanRename());
}

TEST(KfOoPresetTest, PreviewConfigDefaultsAndCopies)
{
    KfOoPreviewConfig config;
    EXPECT_EQ(config.GetKestoExMaxVirtualVoices(), 200);
    EXPECT_EQ(config.GetKestoExMaxParameterBlocks(), 8192);
    EXPECT_EQ(config.GetKestoExMaxVoiceLimitGroups(), 2000);
    EXPECT_EQ(config.GetKestoExCategoriesPerPlayback(), 16);
    EXPECT_EQ(config.GetKestoExMaxTrackItems(), 1200);
    EXPECT_FLOAT_EQ(config.GetKestoExMaxPitch(), 3600.0f);
    EXPECT_EQ(config.GetKestoExMaxNsrVoices(), 4);
    EXPECT_EQ(config.GetXPAMXOutputSamplingRate(), 48000);
    EXPECT_FLOAT_EQ(config.GetKsrServerFrequency(), 60.0f);
    EXPECT_EQ(config.GetKsrNumBuses(), 64);
    EXPECT_EQ(config.GetKsrSoundRendererType(), KfOoPreviewConfig::KestoSoundRendererType::Native);
    EXPECT_EQ(config.GetKsrMaxRacks(), 8);
    EXPECT_FALSE(config.CanDelete() || config.CanDuplicate() || config.CanCopy() || config.CanRename());

    config.SetKestoExMaxPitch(1200.0f);
    config.SetKsrSoundRendererType(KfOoPreviewConfig::KestoSoundRendererType::KSR);
    config.SetKsrMaxRacks(2);
    KfOoPreviewConfig copy;
    ASSERT_TRUE(copy.CopyValues(&config));
    EXPECT_FLOAT_EQ(copy.GetKestoExMaxPitch(), 1200.0f);
    EXPECT_EQ(copy.GetKsrSoundRendererType(), KfOoPreviewConfig::KestoSoundRendererType::KSR);
    EXPECT_EQ(copy.GetKsrMaxRacks(), 2);
}

TEST(KfOoPresetTest, DefaultValuePresetKeepsItsDisplayNameApartFromItsName)
{
    KfOoDefaultValuePreset preset;
    EXPECT_EQ(preset.GetPresetType(), KfOoBasePreset::PresetTypes::DefaultValue);
    EXPECT_EQ(preset.GetFileName(), "");
    EXPECT_EQ(preset.GetVersionInfo(), "");
    EXPECT_EQ(preset.GetOldVersionInfo(), "");
    EXPECT_EQ(preset.GetVersionInfoV3(), "");
    EXPECT_EQ(preset.GetFormatVersion(), "");
    EXPECT_FALSE(preset.GetIsEdited());
    EXPECT_FALSE(preset.CanDelete() || preset.CanDuplicate() || preset.CanCopy() || preset.CanRename());

    preset.SetName("Default");
    preset.SetDisplayName("Loud defaults");
    EXPECT_EQ(preset.GetName(), "Default");
    EXPECT_EQ(preset.GetDisplayName(), "Loud defaults");

    preset.SetFileName("Presets/Loud.kfp");
    preset.SetVersionInfo("Ver.2.0.0");
    KfOoDefaultValuePreset copy;
    ASSERT_TRUE(copy.CopyValues(&preset));
    EXPECT_EQ(copy.GetName(), "Default");
    EXPECT_EQ(copy.GetDisplayName(), "Loud defaults");
    EXPECT_EQ(copy.GetFileName(), "Presets/Loud.kfp");
    EXPECT_EQ(copy.GetVersionInfo(), "Ver.2.0.0");
}

TEST(KfOoTargetPreviewSettingTest, ConnectionTexts)
{
    using Setting = KfOoTargetPreviewSettingDefault;
    struct Case {
        const char* name;
        std::function<Setting*()> create;
        const char* address;       // null keeps the class's own address
        bool internalPreviewer;    // read by the PC-like classes only
        const char* expected;
    };
    auto android = [] { return new KfOoTargetPreviewSettingAndroid(); };
    auto pc = [] { return new KfOoTargetPreviewSettingPc(); };
    auto publicTarget = [] { return new KfOoTargetPreviewSettingPublic(); };
    const Case cases[] = {
        {"new Android", android, nullptr, true, "Invalid IP (0.0.0.0)"},
        {"Android with an address", android, "192.168.0.10", true, "IP Address : 192.168.0.10"},
        {"empty address", android, "", true, "IP Address : "},
        {"unset address and more", android, "0.0.0.0.1", true, "Invalid IP (0.0.0.0.1)"},
        {"unset digits later on", android, "10.0.0.0.0", true, "IP Address : 10.0.0.0.0"},
        {"shorter than the unset address", android, "0.0.0.", true, "IP Address : 0.0.0."},
        {"new PC", pc, nullptr, true, "Use Internal Previewer"},
        {"PC without the internal previewer", pc, nullptr, false, "IP Address : 127.0.0.1"},
        {"PC with an unset address", pc, "0.0.0.0", false, "Invalid IP (0.0.0.0)"},
        {"PC keeps its previewer whatever the address", pc, "0.0.0.0", true, "Use Internal Previewer"},
        {"new Public", publicTarget, nullptr, true, "Use Internal Previewer"},
        {"Public without the internal previewer", publicTarget, nullptr, false, "IP Address : 127.0.0.1"},
        {"PS4", [] { return new KfOoTargetPreviewSettingPs4(); }, "10.1.2.3", true, "IP Address : 10.1.2.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Setting> setting(c.create());
        if (c.address)
            setting->SetIpAddress(c.address);
        if (auto* internal = dynamic_cast<KfOoTargetPreviewSettingPc*>(setting.get()))
            internal->SetIsConnectInteriorLibrary(c.internalPreviewer);
        if (auto* internal = dynamic_cast<KfOoTargetPreviewSettingPublic*>(setting.get()))
            internal->SetIsConnectInteriorLibrary(c.internalPreviewer);
        const KfOoTargetPreviewSettingBase& base = *setting;
        EXPECT_EQ(base.GetConnectionText(), c.expected);
    }
}

TEST(KfOoTargetPreviewSettingTest, DefaultsPermissionsAndCopies)
{
    KfOoTargetPreviewSettingBase base;
    EXPECT_EQ(base.GetTargetConfigType(), nullptr);
    EXPECT_EQ(base.GetConnectionText(), "");
    EXPECT_TRUE(base.CanDelete());
    EXPECT_TRUE(base.CanRename());
    EXPECT_FALSE(base.CanDuplicate());
    EXPECT_FALSE(base.CanCopy());

    KfOoTargetPreviewSettingSwitch console;
    EXPECT_EQ(console.GetIpAddress(), "0.0.0.0");
    EXPECT_TRUE(console.CanDelete());

    KfOoTargetPreviewSettingPc pc;
    EXPECT_EQ(pc.GetIpAddress(), "127.0.0.1");
    EXPECT_TRUE(pc.GetIsConnectInteriorLibrary());
    pc.SetIsConnectInteriorLibrary(false);
    pc.SetIpAddress("192.168.1.5");
    pc.SetTargetConfigType(&TypeInfoOf<KfOoTargetConfigPc>());
    KfOoTargetPreviewSettingPc copy;
    ASSERT_TRUE(copy.CopyValues(&pc));
    EXPECT_FALSE(copy.GetIsConnectInteriorLibrary());
    EXPECT_EQ(copy.GetIpAddress(), "192.168.1.5");
    EXPECT_EQ(copy.GetTargetConfigType(), &TypeInfoOf<KfOoTargetConfigPc>());
    EXPECT_EQ(copy.GetConnectionText(), "IP Address : 192.168.1.5");
}

TEST(KfOoTargetPreviewSettingTest, MapAnswersTheClassOfItsTargetAndKeepsItsIds)
{
    KfOoTargetPreviewSettingMap map;
    EXPECT_EQ(map.GetTargetConfigType(), nullptr);
    EXPECT_FALSE(map.GetTargetConfigUniqId().IsNil());
    EXPECT_FALSE(map.GetPreviewSettingsUniqId().IsNil());
    EXPECT_FALSE(map.GetTargetConfigUniqId() == map.GetPreviewSettingsUniqId());
    EXPECT_TRUE(map.CanDelete() && map.CanRename());
    EXPECT_FALSE(map.CanDuplicate() || map.CanCopy());

    // The ids stay the map's own until they are set: linking changes neither.
    const qiv_uuid ownConfigId = map.GetTargetConfigUniqId();
    const qiv_uuid ownPreviewId = map.GetPreviewSettingsUniqId();
    KfOoTargetConfigSwitch config;
    KfOoTargetPreviewSettingSwitch preview;
    map.SetTargetConfig(&config);
    map.SetPreviewSettings(&preview);
    ASSERT_NE(map.GetTargetConfigType(), nullptr);
    EXPECT_EQ(*map.GetTargetConfigType(), TypeInfoOf<KfOoTargetConfigSwitch>());
    EXPECT_EQ(map.GetTargetConfigUniqId(), ownConfigId);
    EXPECT_EQ(map.GetPreviewSettingsUniqId(), ownPreviewId);
    map.SetTargetConfigUniqId(config.GetOoUniqId());
    map.SetPreviewSettingsUniqId(preview.GetOoUniqId());

    KfOoTargetPreviewSettingMap copy;
    ASSERT_TRUE(copy.CopyValues(&map));
    EXPECT_EQ(copy.GetTargetConfig(), &config);
    EXPECT_EQ(copy.GetPreviewSettings(), &preview);
    EXPECT_EQ(copy.GetTargetConfigUniqId(), config.GetOoUniqId());
    EXPECT_EQ(copy.GetPreviewSettingsUniqId(), preview.GetOoUniqId());

    map.SetTargetConfig(nullptr);
    EXPECT_EQ(map.GetTargetConfigType(), nullptr);
}
