#include <gtest/gtest.h>

#include <string>

#include "EnumTableSupport.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "registry/KfEnumValueText.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::EnumTypeInfo;
using Qivx::TypeInfoOf;

TEST(KfEncodingEnumsTest, HiddenCodecsKeepTheirTexts)
{
    const Qivx::TypeInfo& codecs = TypeInfoOf<EncodeType>();
    const std::vector<std::string> names = NamesOf(codecs);
    ASSERT_EQ(names.size(), 36u);
    EXPECT_EQ(names[21], "_3DSADPCM");
    EXPECT_EQ(names[6], "WAV32f");
    const struct {
        int value;
        const char* name;
        const char* text;
    } members[] = {
        {0, "Default", "Default"},
        {1, "ZEL", "ZEL"},
        {2, "XPA", "XPA"},
        {3, "XPA_MX", "XPA-MX"},
        {4, "WAV16", "Wave (16bit PCM)"},
        {5, "WAV24", "Wave (24bit PCM)"},
        {6, "WAV32f", "Wave (32bit Float)"},
        {7, "WAVE_16PCM", "WAVE_16PCM"},
        {14, "SwLPCM", "SwLPCM"},
        {21, "_3DSADPCM", "_3DSADPCM"},
        {22, "SwitchOpus", "Opus"},
        {24, "Psp2Atrac9", "Psp2Atrac9"},
        {25, "Ps4Atrac9", "ATRAC9"},
        {26, "XBox360Xma", "XMA"},
        {27, "AAC_M4A", "AAC(m4a)"},
        {28, "TargetUniqueEncodeType1", "Target Unique 1"},
        {35, "TargetUniqueEncodeType8", "Target Unique 8"},
    };
    for (const auto& member : members) {
        EXPECT_EQ(names[member.value], member.name);
        EXPECT_EQ(GetEnumValueText(codecs, member.value), member.text) << member.value;
    }
    for (int value = 0; value <= 35; ++value)
        EXPECT_EQ(IsHidden(codecs, value), value >= 7 && value <= 27) << value;
    EXPECT_EQ(EnumTypeInfo::GetValue(codecs, "XPA_MX"), 3);
}

TEST(KfEncodingEnumsTest, EncodeSettingsEnums)
{
    ExpectMembers(TypeInfoOf<XpaQuality>(),
                  {{0, "Default", "Default", false},
                   {1, "LowQuality", "Lowest Quality (Maximum Compression)", false},
                   {2, "MidiumLowQuality", "Low Quality (High Compression)", false},
                   {3, "MidiumQuality", "Medium Quality", false},
                   {4, "MidiumHiQuality", "High Quality", false},
                   {5, "HiQuality", "Highest Quality", false},
                   {6, "TargetUniqueEncodeQuality1", "Target Unique 1", false},
                   {7, "TargetUniqueEncodeQuality2", "Target Unique 2", false},
                   {8, "TargetUniqueEncodeQuality3", "Target Unique 3", false},
                   {9, "TargetUniqueEncodeQuality4", "Target Unique 4", false},
                   {10, "TargetUniqueEncodeQuality5", "Target Unique 5", false},
                   {11, "TargetUniqueEncodeQuality6", "Target Unique 6", false},
                   {12, "TargetUniqueEncodeQuality7", "Target Unique 7", false},
                   {13, "TargetUniqueEncodeQuality8", "Target Unique 8", false}});
    ExpectMembers(TypeInfoOf<StreamType>(), {{0, "Default", "Default", false},
                                             {1, "Memory", "Memory", false},
                                             {2, "Stream", "Stream", false},
                                             {3, "ZeroLatencyStream", "Zero-Latency Stream", false}});
    ExpectMembers(TypeInfoOf<LoopInterpretation>(), {{0, "Default", "Default", false},
                                                     {1, "UseAllMarkers", "Use All Markers", false},
                                                     {2, "UseLoopMarkers", "Use Loop Markers", false},
                                                     {3, "IgnoreAllMarkers", "Ignore All Markers", false}});
    ExpectMembers(TypeInfoOf<InputChannelType>(), {{0, "Default", "Default", true},
                                                   {1, "AllChannels", "AllChannels", false},
                                                   {2, "Channel0", "Channel 1(L)", false}});
    ExpectMembers(TypeInfoOf<HrtfType>(), {{0, "Default", "Default", false},
                                           {1, "None", nullptr, true},
                                           {2, "PCN", nullptr, false},
                                           {3, "TC4", nullptr, false},
                                           {4, "TC4A", nullptr, false}});
    ExpectMembers(TypeInfoOf<SpatializerType>(), {{0, "None", "Not use", false},
                                                  {1, "QivBinauralizer", "QIV Binauralizer", false},
                                                  {3, "Sound_xR", "Sound xR", false}});
    ExpectMembers(TypeInfoOf<EncryptionKeyType>(), {{0, "Default", "Default", false},
                                                    {1, "StandardKey", "Off", false},
                                                    {2, "CompositeKey", "On", false},
                                                    {3, "Project", nullptr, true},
                                                    {4, "CueSheet", nullptr, true}});
}

TEST(KfEncodingEnumsTest, ChannelConfigurationsEnumerateByValueWithDefaultLast)
{
    ExpectMembers(
        TypeInfoOf<ChannelConfiguration>(),
        {{0x0, "None", nullptr, true},
         {0x3, "Stereo", "Stereo", true},
         {0x4, "Mono", "Mono", true},
         {0x7, "3_LRC", "3ch (L, R, C)", true},
         {0x103, "3_LRS", "3ch (L, R, Cs)", true},
         {0xC03, "Quadro", "4ch (L, R, Ls, Rs)", true},
         {0xC07, "5ch", "5ch", true},
         {0xC0B, "4.1ch", "4.1ch", true},
         {0xC0F, "5.1ch", "5.1ch", true},
         {0xC3F, "7.1ch", "7.1ch (L, R, C, LFE, Ls, Rs, Lb, Rb)", true},
         {0xD0F, "6.1ch", "6.1ch", true},
         {0x33C3F, "7.1.4ch", "7.1.4ch (L, R, C, LFE, Ls, Rs, Lb, Rb, Ltf, Rtf, Ltb, Rtb)", true},
         {0xC0C0F, "5.1.2ch", "5.1.2ch", true},
         {0xC0C3F, "7.1.2ch", "7.1.2ch (L, R, C, LFE, Ls, Rs, Lb, Rb, Lt, Rt)", true},
         {0x1000C3F, "7.1ch_LRCLfeLbRbLsRs", "7.1ch (L, R, C, LFE, Lb, Rb, Ls, Rs)", true},
         {0x1033C3F, "7.1.4ch_LRCLfeLbRbLsRsLtfRtfLtbRtb", "7.1.4ch (L, R, C, LFE, Lb, Rb, Ls, Rs, Ltf, Rtf, Ltb, Rtb)",
          true},
         {0x10C0C3F, "7.1.2ch_LRCLfeLbRbLsRsLtRt", "7.1.2ch (L, R, C, LFE, Lb, Rb, Ls, Rs, Lt, Rt)", true},
         {0x7F000001, "Ambisonics1P", "Ambisonics 1st(FuMa maxN)", true},
         {0x7F000002, "Ambisonics2P", "Ambisonics 2nd(FuMa maxN)", true},
         {0x7F000003, "Ambisonics3P", "Ambisonics 3rd(FuMa maxN)", true},
         {0x7F000011, "Ambisonics1P_ACN_SN3D", "Ambisonics 1st(ACN SN3D)", true},
         {0x7F000012, "Ambisonics2P_ACN_SN3D", "Ambisonics 2nd(ACN SN3D)", true},
         {0x7F000013, "Ambisonics3P_ACN_SN3D", "Ambisonics 3rd(ACN SN3D)", true},
         {0x7FFFFFFF, "Default", nullptr, true}});
    // Any other channel set has no member.
    EXPECT_EQ(EnumTypeInfo::GetString(TypeInfoOf<ChannelConfiguration>(), 0x3F), "");
    EXPECT_EQ(GetEnumValueText(TypeInfoOf<ChannelConfiguration>(), 0x3F), "");
}

TEST(KfEncodingEnumsTest, SideChainBusesPastTheSeventhShowTheirNames)
{
    const Qivx::TypeInfo& buses = TypeInfoOf<SideChainInput>();
    const std::vector<int> values = TableOf(buses).GetValues();
    ASSERT_EQ(values.size(), 64u);
    EXPECT_EQ(values.back(), 63);
    EXPECT_EQ(GetEnumValueText(buses, 0), "None");
    EXPECT_FALSE(EnumTypeInfo::HasName(buses, "Bus0"));
    for (int bus = 1; bus <= 63; ++bus) {
        const std::string name = "Bus" + std::to_string(bus);
        EXPECT_EQ(TableOf(buses).GetName(bus), name);
        EXPECT_EQ(GetEnumValueText(buses, bus), bus <= 7 ? "BUS" + std::to_string(bus) : name);
        EXPECT_FALSE(IsHidden(buses, bus));
    }
}

TEST(KfEncodingEnumsTest, LayoutListsAndProductNamesAreNotTranslated)
{
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "Mono"));
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "Stereo"));
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "Not use"));
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "BUS7"));
    for (const char* text : {"5.1ch", "3ch (L, R, C)", "Ambisonics 1st(ACN SN3D)", "QIV Binauralizer", "Sound xR"})
        EXPECT_FALSE(WasLookedUp(text)) << text;
}
