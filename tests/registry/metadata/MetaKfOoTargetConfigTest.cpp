#include "registry/metadata/MetaKfOoTargetConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"
#include "framework/utilities/TextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoTargetConfig.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

// Their enumerations are registered with the encode settings.
const std::vector<std::string> kEncodeEnumsElsewhere = {"DownMixMode", "OutputPort"};
std::vector<std::string> UniqueCodecs()
{
    std::vector<std::string> keys;
    for (int number = 1; number <= 8; ++number)
        keys.push_back("TargetUniqueEncodeType" + std::to_string(number));
    return keys;
}
std::vector<std::string> WithIdentity(std::vector<std::string> keys)
{
    keys.push_back("OoUniqId");
    return keys;
}

const QivTest::KfClassKeysRows kTargetConfigKeys{
    {&TypeInfoOf<KfOoTargetConfigBase>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigAndroid>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigiPhone>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigMacOSX>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigPc>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    // The platform codecs are written even at their defaults.
    {&TypeInfoOf<KfOoTargetConfigPs4>, WithIdentity(UniqueCodecs()), kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigPublic>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigSwitch>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigWebGl>, {"OoUniqId", "TargetUniqueEncodeType1"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigXboxOne>, {"OoUniqId"}, kEncodeEnumsElsewhere},
    {&TypeInfoOf<KfOoTargetConfigFolder>, {}},
};

const Qivx::TypeInfo& kEncodeType = TypeInfoOf<EncodeType>();
const char* const kXpamxRates = "1000 .. 48000";
const char* const kForcedRates = "1000 .. 96000";

std::vector<KeyRow> UniqueCodecRows(FieldFlags flags)
{
    std::vector<KeyRow> rows;
    for (const std::string& key : UniqueCodecs())
        rows.push_back({key, kEncodeType, flags});
    return rows;
}

std::vector<KeyRow> Joined(std::vector<KeyRow> first, const std::vector<KeyRow>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The values a target's enum field offers for choice, by name.
std::vector<std::string> Offered(const Qivx::TypeInfo& targetClass, const std::string& key)
{
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(targetClass);
    const Qivx::EnumTypeInfo& enumInfo =
        Qivx::EnumTypeInfo::GetEnumTypeInfo(classInfo.GetField(key).GetTypeInfo());
    std::vector<std::string> names;
    for (int value : Qivx::Zel2::QivKestoForge::KfAttributes::GetShownEnumValues(enumInfo, classInfo, key))
        names.push_back(enumInfo.GetName(value));
    return names;
}

class MetaKfOoTargetConfigTest : public KfMetaTest {};

TEST_F(MetaKfOoTargetConfigTest, BaseKeysTypesFlagsAndRanges)
{
    std::vector<KeyRow> rows = {
        {"OoUniqId", TypeInfoOf<qiv_uuid>(), kSaved},
        {"CanDisplay", TypeInfoOf<bool>(), kGetterOnly},
        {"MaximumCpuUsageTarget", TypeInfoOf<unsigned int>(), kSavedOmit},
        {"StreamType", TypeInfoOf<StreamType>(), kSavedOmit},
        {"EncodeType", kEncodeType, kSavedOmit},
        {"EncodeTypeStm", kEncodeType, kSavedOmit},
        {"XpaQuality", TypeInfoOf<XpaQuality>(), kSavedOmit},
        {"XpaQualityLimit", TypeInfoOf<KfOoTargetConfigBase::XpaQualityLimitType>(), kSavedOmit},
        {"XpamxPlaybackRate", TypeInfoOf<int>(), kSavedOmit, kXpamxRates},
        {"XpamxLoopAdjustFlag", TypeInfoOf<bool>(), kSavedOmit},
        {"LoopInterpretation", TypeInfoOf<LoopInterpretation>(), kOmitOnly},
        {"ForceResamplingRateEnableFlag", TypeInfoOf<bool>(), kSavedOmit},
        {"ForceResamplingRate", TypeInfoOf<unsigned int>(), kSavedOmit, kForcedRates},
        {"ForceResamplingRateApplicableConditions",
         TypeInfoOf<KfOoTargetConfigBase::ForceResamplingRateApplicableConditionsType>(), kSavedOmit},
        {"ForeceResamplingRateTargetComfortableEnableFlag", TypeInfoOf<bool>(), kSavedOmit},
        {"EncryptionKeyType", TypeInfoOf<EncryptionKeyType>(), kSavedOmit},
        {"KeyCode", TypeInfoOf<unsigned long long>(), kSavedOmit, "0 .. 18446744073709551615"},
        {"DownMixMode", TypeInfoOf<KfOoWaveformEncodeParamCommon::DownMixMode>(), kSavedOmit},
        {"InputChannelType", TypeInfoOf<InputChannelType>(), kNotSaved},
        {"PrefetchTimeEnableFlag", TypeInfoOf<bool>(), kSavedOmit},
        {"BuildOptionFilePath", TypeInfoOf<std::string>(), kSavedOmit},
        {"LastBuildTime", TypeInfoOf<qiv_time>(), kNotSaved, "- read-only"},
        {"DefaultBuildFlag", TypeInfoOf<bool>(), kNotSaved},
        {"DspSettingType", TypeInfoOf<KfOoTargetConfigBase::DspSettingTypes>(), kGetterOnly},
        {"DefaultMixer", TypeInfoOf<KfOoDspSetting*>(), kSavedOmit},
        {"EnableVibrel", TypeInfoOf<bool>(), kSavedOmit},
        {"SpeakerSetting", TypeInfoOf<KfOoSpeakerSetting*>(), kSavedOmit},
        {"HrtfType", TypeInfoOf<HrtfType>(), kNotSaved},
        {"OutputPort", TypeInfoOf<KfOoWaveformEncodeParamCommon::MaterialOutputPortType>(), kNotSaved},
    };
    rows = Joined(rows, UniqueCodecRows(kSavedOmit));
    for (int number = 1; number <= 8; ++number)
        rows.push_back({"TargetUniqueEncodeQuality" + std::to_string(number), TypeInfoOf<XpaQuality>(), kSavedOmit});
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigBase>(), rows);

    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTargetConfigBase>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoWaveformEncodeParamCommon", "KfOoBase", "IKfOoDefaultDspSetting"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoTargetConfigBase>()),
              (std::vector<std::string>{
                  "ObjectDisplay 9 100 \"TargetConfigBase\" \"\"",
                  "LinkedField 4 KfOoUserSettings false [CurrentTargetConfig CurrentPreviewTargetConfig] 4 0",
                  "LinkedField 4 KfOoTargetPreviewSettingMap false [TargetConfig] 2 0", "CategoryDisplay 6",
                  "CategoryDisplay 35", "CategoryDisplay 36", "PreviewCreate 9", "PreviewDelete 9", "PreviewMove 9"}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoTargetConfigBase::XpaQualityLimitType>()),
              (std::vector<std::string>{"0 On \"Limit (avoid very low bps))\"",
                                        "1 Off \"No Limit (allow very low bps)\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoTargetConfigBase::ForceResamplingRateApplicableConditionsType>()),
              (std::vector<std::string>{"0 All \"All materials\"",
                                        "1 HigherThanForceResamplingRate \"Higher than Forced Resampling Rate\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoTargetConfigBase::DspSettingTypes>()), std::vector<std::string>{"0 KSR"});
}

TEST_F(MetaKfOoTargetConfigTest, PlatformsRegisterAgainOnlyTheirOwnKeys)
{
    const std::vector<KeyRow> codecs = {{"EncodeType", kEncodeType, kSavedOmit},
                                        {"EncodeTypeStm", kEncodeType, kSavedOmit}};
    // A field registered again without attributes keeps the base field's editor.
    const KeyRow rate = {"ForceResamplingRate", TypeInfoOf<unsigned int>(), kSavedOmit, kForcedRates};
    const std::vector<KeyRow> mobile = {{"XpamxPlaybackRate", TypeInfoOf<int>(), kSavedOmit, kXpamxRates},
                                        rate,
                                        {"ForceResamplingRateEnableFlag", TypeInfoOf<bool>(), kSavedOmit},
                                        {"DownMixMode", TypeInfoOf<KfOoWaveformEncodeParamCommon::DownMixMode>(),
                                         kSavedOmit}};
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigAndroid>(), mobile);
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigiPhone>(), mobile);
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigMacOSX>(), {});
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigPc>(), Joined(codecs, {rate}));
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigPs4>(), Joined(Joined(codecs, UniqueCodecRows(kSaved)), {rate}));
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigSwitch>(), Joined(Joined(codecs, UniqueCodecRows(kSavedOmit)), {rate}));
    std::vector<KeyRow> webGl = Joined({{"StreamType", TypeInfoOf<StreamType>(), kSavedOmit}},
                                       Joined(codecs, UniqueCodecRows(kSavedOmit)));
    webGl[3].flags = kSaved;
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigWebGl>(), webGl);
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigPublic>(),
                  Joined(codecs, {{"XpamxPlaybackRate", TypeInfoOf<int>(), kSavedOmit, kXpamxRates},
                                  rate,
                                  {"ForceResamplingRateEnableFlag", TypeInfoOf<bool>(), kSavedOmit},
                                  {"EncryptionKeyType", TypeInfoOf<EncryptionKeyType>(), kSavedOmit},
                                  {"KeyCode", TypeInfoOf<unsigned long long>(), kSavedOmit},
                                  mobile.back()}));
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigXboxOne>(),
                  Joined({{"CanDisplay", TypeInfoOf<bool>(), kGetterOnly}}, Joined(codecs, {rate})));

    for (const Qivx::TypeInfo& platform :
         {TypeInfoOf<KfOoTargetConfigAndroid>(), TypeInfoOf<KfOoTargetConfigPs4>(), TypeInfoOf<KfOoTargetConfigWebGl>()})
        EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(platform).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoTargetConfigBase", "KfOoWaveformEncodeParamCommon", "KfOoBase",
                                            "IKfOoDefaultDspSetting"}));
    // The label is never translated; the web target's display texts neither.
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoTargetConfigWebGl>()),
              (std::vector<std::string>{"LocalizeText \"WebGL\"", "ObjectDisplay 16 100 \"WebGL\" \"\"", "DragDrop 1",
                                        "ListDisplay KfOoTargetConfigBase", "CategoryDisplay 36"}));
}

// What a user is offered to choose in each target's codec fields.
TEST_F(MetaKfOoTargetConfigTest, EachPlatformOffersItsOwnCodecs)
{
    const std::vector<std::string> common = {"ZEL", "XPA", "XPA_MX", "WAV16", "WAV24", "WAV32f"};
    auto with = [&](const char* extra) {
        std::vector<std::string> names = common;
        names.push_back(extra);
        return names;
    };
    struct Case {
        Qivx::TypeInfo type;
        std::vector<std::string> offered;
    };
    const std::vector<Case> cases = {
        {TypeInfoOf<KfOoTargetConfigBase>(), common},
        {TypeInfoOf<KfOoTargetConfigAndroid>(), common},
        {TypeInfoOf<KfOoTargetConfigiPhone>(), common},
        {TypeInfoOf<KfOoTargetConfigMacOSX>(), common},
        {TypeInfoOf<KfOoTargetConfigPc>(), common},
        {TypeInfoOf<KfOoTargetConfigPublic>(), common},
        {TypeInfoOf<KfOoTargetConfigXboxOne>(), common},
        {TypeInfoOf<KfOoTargetConfigPs4>(), with("Ps4Atrac9")},
        {TypeInfoOf<KfOoTargetConfigSwitch>(), with("SwitchOpus")},
        {TypeInfoOf<KfOoTargetConfigWebGl>(), {"AAC_M4A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShortClassNames({c.type}).front());
        for (const std::string& key : UniqueCodecs())
            EXPECT_EQ(Offered(c.type, key), c.offered) << key;
        EXPECT_EQ(Offered(c.type, "EncodeType"), c.offered);
        EXPECT_EQ(Offered(c.type, "EncodeTypeStm"), c.offered);
    }
    EXPECT_EQ(Offered(TypeInfoOf<KfOoTargetConfigBase>(), "StreamType"),
              (std::vector<std::string>{"Memory", "Stream", "ZeroLatencyStream"}));
    EXPECT_EQ(Offered(TypeInfoOf<KfOoTargetConfigWebGl>(), "StreamType"),
              (std::vector<std::string>{"Memory", "Stream"}));
    EXPECT_EQ(Offered(TypeInfoOf<KfOoTargetConfigPs4>(), "XpaQuality"),
              (std::vector<std::string>{"LowQuality", "MidiumLowQuality", "MidiumQuality", "MidiumHiQuality",
                                        "HiQuality"}));
}

TEST_F(MetaKfOoTargetConfigTest, PlatformDefaultsDecideWhatIsWritten)
{
    // The mobile targets differ in whether they resample by default.
    OwnedTree android(AddNode<KfOoTargetConfigAndroid>(nullptr, "Android"));
    OwnedTree iPhone(AddNode<KfOoTargetConfigiPhone>(nullptr, "iPhone"));
    static_cast<KfOoTargetConfigBase*>(iPhone.get())->SetForceResamplingRateEnableFlag(true);
    EXPECT_FALSE(WritesAttribute(WrittenElement(android.get()), "ForceResamplingRateEnableFlag"));
    EXPECT_FALSE(WritesAttribute(WrittenElement(android.get()), "XpamxPlaybackRate"));
    EXPECT_TRUE(WritesAttribute(WrittenElement(iPhone.get()), "ForceResamplingRateEnableFlag"));

    // A platform codec set back to the console default is left out on one
    // console and kept on the other.
    OwnedTree ps4(AddNode<KfOoTargetConfigPs4>(nullptr, "PS4"));
    OwnedTree nx(AddNode<KfOoTargetConfigSwitch>(nullptr, "Switch"));
    for (OwnedTree* console : {&ps4, &nx})
        static_cast<KfOoTargetConfigBase*>(console->get())->SetTargetUniqueEncodeType5(EncodeType::XPA);
    EXPECT_NE(WrittenElement(ps4.get()).find(R"(TargetUniqueEncodeType5="XPA")"), std::string::npos);
    EXPECT_FALSE(WritesAttribute(WrittenElement(nx.get()), "TargetUniqueEncodeType5"));

    // Never-saved fields stay out whatever they hold.
    auto* pc = AddNode<KfOoTargetConfigPc>(nullptr, "PC");
    OwnedTree pcTree(pc);
    pc->SetLoopInterpretation(LoopInterpretation::IgnoreAllMarkers);
    pc->SetDefaultBuildFlag(true);
    pc->SetLastBuildTime(qiv_time(1700000000));
    pc->SetInputChannelType(InputChannelType::Channel0);
    const std::string element = WrittenElement(pc);
    for (const char* key : {"LoopInterpretation", "DefaultBuildFlag", "LastBuildTime", "InputChannelType",
                            "CanDisplay", "DspSettingType", "HrtfType", "OutputPort"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key;
}

TEST_F(MetaKfOoTargetConfigTest, XboxReadsItsOwnDisplayFlagAndRefusesToSetIt)
{
    OwnedTree xbox(AddNode<KfOoTargetConfigXboxOne>(nullptr, "Xbox"));
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTargetConfigXboxOne>());
    const auto& field = classInfo.GetField("CanDisplay");
    EXPECT_FALSE(field.GetValue<bool>(xbox.get()));
    EXPECT_FALSE(field.HasSetter());
    EXPECT_ANY_THROW(field.SetValue(xbox.get(), true));
    // Other targets read the base's flag.
    OwnedTree pc(AddNode<KfOoTargetConfigPc>(nullptr, "PC"));
    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTargetConfigPc>()).GetField("CanDisplay").GetValue<bool>(
        pc.get()));
}

TEST_F(MetaKfOoTargetConfigTest, PlatformFieldsShowTheBaseTextsUnlessTheyHaveTheirOwn)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute;
    const Qivx::ClassTypeInfo& pc = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTargetConfigPc>());
    ASSERT_NE(GetFieldDisplayAttribute(pc, "EncodeType"), nullptr);
    EXPECT_EQ(GetFieldDisplayAttribute(pc, "EncodeType")->DisplayName, "Encoding Type (Memory)");

    const Qivx::ClassTypeInfo& publicTarget = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTargetConfigPublic>());
    ASSERT_NE(GetFieldDisplayAttribute(publicTarget, "KeyCode"), nullptr);
    EXPECT_EQ(GetFieldDisplayAttribute(publicTarget, "KeyCode")->DisplayName, "");
    const auto* category = publicTarget.GetFieldAttribute("KeyCode", TypeInfoOf<Qivx::CategoryAttribute>());
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(static_cast<const Qivx::CategoryAttribute*>(category)->Category(), "Encryption");
}

TEST_F(MetaKfOoTargetConfigTest, FolderCreatesEveryPlatformButMacOS)
{
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoTargetConfigFolder>()),
              (std::vector<std::string>{"KfOoTargetConfigPc", "KfOoTargetConfigPs4", "KfOoTargetConfigXboxOne",
                                        "KfOoTargetConfigSwitch", "KfOoTargetConfigiPhone",
                                        "KfOoTargetConfigAndroid", "KfOoTargetConfigWebGl",
                                        "KfOoTargetConfigPublic"}));
    ExpectOwnKeys(TypeInfoOf<KfOoTargetConfigFolder>(), {});
    const std::vector<std::string> attributes = DescribeClassAttributes(TypeInfoOf<KfOoTargetConfigFolder>());
    ASSERT_EQ(attributes.size(), 12u);
    EXPECT_EQ(attributes[0], "LocalizeText \"TargetConfigs\"");
    EXPECT_EQ(attributes[4], R"(Create KfOoTargetConfigPc "Create TargetConfig "PC"" kind=-1 group=1 limit=-1 true true)");
    // The web target needs the optional AAC encoder plug-in.
    const auto* webGl = Qivx::Zel2::QivKestoForge::KfAttributes::AttributeAs<
        Qivx::Zel2::QivKestoForge::KfAttributes::KfCreateAttribute>(
        Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTargetConfigFolder>()).GetRecord().attributes[10]);
    ASSERT_NE(webGl, nullptr);
    EXPECT_EQ(webGl->CreateType, TypeInfoOf<KfOoTargetConfigWebGl>());
    EXPECT_EQ(webGl->ObjectName, "AacEncoderPlugin");
}

}  // namespace
