#include "registry/metadata/MetaKfOoWaveform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivTime.h"
#include "model/KfOoMaterial.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

using LoopType = KfOoWaveformEncodeParam::LoopType;
using OutputPortType = KfOoWaveformEncodeParamCommon::MaterialOutputPortType;

const QivTest::KfClassKeysRows kWaveformKeys{
    // The file's format is written whatever it holds; the enumerations named
    // here are registered with the encode settings.
    {&TypeInfoOf<KfOoWaveform>,
     {"SourceFileSize", "Channels", "SamplingRate", "SampleFrames"},
     {"LoopMarkerType", "LoopType", "OutputPort"}},
    {&TypeInfoOf<KfOoWaveformFolder>, {}},
    {&TypeInfoOf<KfOoWaveformSubFolder>, {}, {"OutputPort"}},
};

const Qivx::TypeInfo& kString = TypeInfoOf<std::string>();
const Qivx::TypeInfo& kInt64 = TypeInfoOf<long long>();
const Qivx::TypeInfo& kTime = TypeInfoOf<qiv_time>();
const Qivx::TypeInfo& kBool = TypeInfoOf<bool>();
constexpr const char* kReadOnly = "- read-only";

class MetaKfOoWaveformTest : public KfMetaTest {
protected:
    static const Qivx::ClassTypeInfo& Waveform() { return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoWaveform>()); }
    template <class T>
    static const T& Read(const KfOoWaveform* waveform, const char* key)
    {
        return Waveform().GetField(key).GetValue<T>(waveform);
    }
};

} // namespace

TEST_F(MetaKfOoWaveformTest, WaveformKeysTypesAndFlags)
{
    ExpectOwnKeys(
        TypeInfoOf<KfOoWaveform>(),
        {{"OriginalFileAbsolutePath", kString, kNotSaved},
         {"SrcFileAbsolutePath", kString, kNotSaved, kReadOnly},
         {"SrcFilePath", kString, kNotSaved, kReadOnly},
         {"SourceFileSize", kInt64, kSaved, kReadOnly},
         {"Channels", TypeInfoOf<unsigned short>(), kSaved, kReadOnly},
         {"SamplingRate", TypeInfoOf<unsigned int>(), kSaved, kReadOnly},
         {"BitsPerSamples", TypeInfoOf<unsigned int>(), kSavedOmit, kReadOnly},
         {"SampleFrames", kInt64, kSaved, kReadOnly},
         {"LengthTimeString", kString, kGetterOnly, kReadOnly},
         {"LengthTimeSecString", kString, kGetterOnly, kReadOnly},
         {"InputChannelType", TypeInfoOf<InputChannelType>(), kSavedOmit},
         {"ChannelConfiguration", TypeInfoOf<ChannelConfiguration>(), kSavedOmit, kReadOnly},
         {"IsLoop", kBool, kGetterOnly},
         {"LoopMarkerType", TypeInfoOf<KfOoWaveformEncodeParam::LoopMarkerTypes>(), kSavedOmit},
         {"LoopType", TypeInfoOf<LoopType>(), kSavedOmit},
         {"LoopStart", kInt64, kSavedOmit},
         {"LoopEnd", kInt64, kSavedOmit},
         {"DisplayLoopType", TypeInfoOf<LoopType>(), kGetterOnly, kReadOnly},
         {"DisplayLoopStart", kInt64, kGetterOnly, kReadOnly},
         {"DisplayLoopEnd", kInt64, kGetterOnly, kReadOnly},
         {"WaveformAfterLoopEndPosition", TypeInfoOf<EncodingWaveformAfterLoopEndPosition>(), kSavedOmit},
         {"EncodeFilePath", kString, kOmitOnly, kReadOnly},
         {"EncodeFileSize", TypeInfoOf<unsigned int>(), kSavedOmit, kReadOnly},
         {"LastEncodeTime", kTime, kNotSaved},
         {"KwbId_Memory", TypeInfoOf<unsigned int>(), kOmitOnly},
         {"KwbId_Stream", TypeInfoOf<unsigned int>(), kOmitOnly},
         {"KwbFileName", kString, kOmitOnly},
         {"LastLoadSrcFileTimeStamp", kTime, kSavedOmit},
         {"LastLoadSrcFileMD5", kString, kSavedOmit},
         {"LengthMsec", TypeInfoOf<double>(), kGetterOnly},
         {"SampleBytes", kInt64, kGetterOnly},
         {"TotalSampleBytes", kInt64, kGetterOnly},
         {"LocalFileLastWriteTime", kTime, kGetterOnly, kReadOnly},
         {"LocalFileLastSyncTime", kTime, kSavedOmit, kReadOnly},
         {"WaveImageCacheWriteTime", kTime, kSavedOmit},
         {"SourceFileMD5CacheString", kString, kSavedOmit},
         {"FileManagedByVersionControl", kString, kGetterOnly},
         {"ReferenceCount", TypeInfoOf<int>(), kGetterOnly},
         {"LipSyncJsonFileName", kString, kSavedOmit, kReadOnly},
         {"OutputPort", TypeInfoOf<OutputPortType>(), kSavedOmit}});
    EXPECT_EQ(ShortClassNames(Waveform().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoMaterial", "KfOoWaveformEncodeParam", "KfOoWaveformEncodeParamCommon",
                                        "KfOoBase", "IKfOoTom", "IKfOoVersionControl"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoWaveform>()),
              (std::vector<std::string>{
                  "LocalizeText \"Material\"", "ObjectDisplay 179 100 \"Material\" \"\"", "DragDrop 28",
                  "ListDisplay KfOoWaveform",
                  R"(Create KfOoEncodeJob "Create EncodeJob" kind=-1 group=1 limit=-1 true true)",
                  "LinkedField 2 KfOoCueSynthWaveform false [LinkWaveform] 2 0",
                  "LinkedField 128 KfOoSoundProgramKeyGroup false [RefWaveforms] 2 0", "CategoryDisplay 31",
                  "CategoryDisplay 6", "CategoryDisplay 36"}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<EncodingWaveformAfterLoopEndPosition>()),
              (std::vector<std::string>{"0 NotInclude \"Not Include\"", "1 Include \"Include\""}));
    // One display text arrives through the registration.
    const auto* display =
        Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute(Waveform(), "LengthTimeString");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->DisplayName, "Duration");
}

TEST_F(MetaKfOoWaveformTest, ZeroLengthWaveformReadsValidLengthsAndAlwaysWritesItsFormat)
{
    struct Case {
        unsigned int rate;
        long long frames;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 48000}, Case{44100, 0}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.frames) + " frames");
        OwnedTree tree(AddNode<KfOoWaveform>(nullptr, "empty.wav"));
        auto* waveform = static_cast<KfOoWaveform*>(tree.get());
        waveform->SetSamplingRate(c.rate);
        waveform->SetSampleFrames(c.frames);
        waveform->SetChannels(2);
        waveform->SetBitsPerSamples(4);
        EXPECT_EQ(Read<double>(waveform, "LengthMsec"), 0.0);
        EXPECT_EQ(Read<std::string>(waveform, "LengthTimeString"), "0:00:00.000");
        EXPECT_EQ(Read<std::string>(waveform, "LengthTimeSecString"), "0");
        // Fewer than 8 bits a sample make no whole byte.
        EXPECT_EQ(Read<long long>(waveform, "SampleBytes"), 0);
        EXPECT_EQ(Read<long long>(waveform, "TotalSampleBytes"), 0);

        const std::string element = WrittenElement(waveform);
        for (const char* key : {"SourceFileSize", "Channels", "SamplingRate", "SampleFrames", "BitsPerSamples"})
            EXPECT_TRUE(WritesAttribute(element, key)) << key << " in " << element;
        EXPECT_TRUE(XmlRoundTrip(waveform));
    }
}

TEST_F(MetaKfOoWaveformTest, LengthsAndLoopFollowTheFormat)
{
    OwnedTree tree(AddNode<KfOoWaveform>(nullptr, "hello.wav"));
    auto* waveform = static_cast<KfOoWaveform*>(tree.get());
    waveform->SetSamplingRate(48000);
    waveform->SetSampleFrames(48000 * 3723 + 24000);
    waveform->SetChannels(2);
    waveform->SetBitsPerSamples(24);
    EXPECT_EQ(Read<std::string>(waveform, "LengthTimeString"), "1:02:03.500");
    EXPECT_EQ(Read<long long>(waveform, "SampleBytes"), 6);

    // A one-shot shows no loop whatever its loop points hold.
    waveform->SetLoopStart(100);
    waveform->SetLoopEnd(2000);
    EXPECT_FALSE(Read<bool>(waveform, "IsLoop"));
    EXPECT_EQ(Read<long long>(waveform, "DisplayLoopEnd"), 0);
    waveform->SetLoopType(LoopType::Loop);
    EXPECT_TRUE(Read<bool>(waveform, "IsLoop"));
    EXPECT_EQ(Read<long long>(waveform, "DisplayLoopEnd"), 2000);

    // Set by key but never saved; computed fields are never saved either.
    waveform->SetSrcFilePath("Voices/hello.wav");
    waveform->SetEncodeFilePath("out/hello.enc");
    waveform->SetKwbId_Memory(3);
    const std::string element = WrittenElement(waveform);
    for (const char* key : {"SrcFilePath", "EncodeFilePath", "KwbId_Memory", "LengthTimeString", "IsLoop",
                            "DisplayLoopEnd", "SampleBytes", "ReferenceCount", "FileManagedByVersionControl"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key;
}

TEST_F(MetaKfOoWaveformTest, FoldersKeysAndTheirOwnOutputPort)
{
    ExpectOwnKeys(TypeInfoOf<KfOoWaveformFolder>(),
                  {{"LanguageUseFlag", kBool, kNotSaved},
                   {"LanguageInfoString", kString, kNotSaved},
                   {"MaterialAbsolutePath", kString, kGetterOnly, kReadOnly},
                   {"MaterialRelationalPath", kString, kGetterOnly, kReadOnly},
                   {"SortType", TypeInfoOf<SortType>(), kSavedOmit},
                   {"FileManagedByVersionControl", kString, kGetterOnly},
                   {"SrcFileAbsolutePath", kString, kNotSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoWaveformSubFolder>(), {{"StreamKwbRoot", kBool, kSavedOmit},
                                                        {"StreamKwbDeleteFlag", kBool, kSavedOmit},
                                                        {"LockEditMaterial", kBool, kSavedOmit},
                                                        {"StreamKwbFileHash", kString, kSavedOmit},
                                                        {"OutputPort", TypeInfoOf<OutputPortType>(), kSavedOmit}});
    for (const Qivx::TypeInfo& folder : {TypeInfoOf<KfOoWaveformFolder>(), TypeInfoOf<KfOoWaveformSubFolder>()})
        EXPECT_EQ(CreateEntries(folder), std::vector<std::string>{"KfOoWaveformSubFolder"});

    // The root's language and source path are set by key but never saved.
    OwnedTree tree(AddNode<KfOoWaveformFolder>(nullptr, "MaterialRootFolder"));
    auto* root = static_cast<KfOoWaveformFolder*>(tree.get());
    root->SetLanguageUseFlag(true);
    root->SetLanguageInfoString("ja,en");
    root->SetSrcFileAbsolutePath("/materials");
    EXPECT_EQ(WrittenElement(root),
              R"(<Selka SelkaName="MaterialRootFolder" SelkaType="Qivx.QivKestoForge.KfCore.KfOoWaveformFolder"/)");
    root->SetSortType(SortType::SelkaIndex);
    EXPECT_NE(WrittenElement(root).find(R"(SortType="SelkaIndex")"), std::string::npos);
}

// A material's and a sub folder's own output port offers "Default" (the
// enclosing folder's port).
TEST_F(MetaKfOoWaveformTest, OutputPortOfMaterialsAndSubFoldersShowsDefault)
{
    using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
    for (const Qivx::TypeInfo& type : {TypeInfoOf<KfOoWaveform>(), TypeInfoOf<KfOoWaveformSubFolder>()}) {
        const Qivx::Attribute* attribute =
            Qivx::GetClassTypeInfo(type).GetFieldAttribute("OutputPort", TypeInfoOf<KfEnumDisplayAttribute>());
        const auto* shown = AttributeAs<KfEnumDisplayAttribute>(attribute);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->DisplayKind);
        EXPECT_EQ(shown->Values, std::vector<int>{0});
    }
}
