#include "registry/metadata/MetaKfOoIrReverb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoDspFx.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const std::vector<std::string> kEffectKeys{
    "Dry",          "Wet",          "ReverbGain",     "InputSeparationRatio", "FrontInput",
    "CenterInput",  "SurroundInput", "SurroundBackInput", "FrontOutput",      "CenterOutput",
    "SurroundOutput", "SurroundBackOutput", "IrIndex", "BlockSize",           "NumMaxIRBlocks"};

const KfClassKeysRows kIrReverbKeys{
    // Every value of the effect is written, defaults included.
    {&TypeInfoOf<KfOoDspFxIRReverb>, kEffectKeys},
    {&TypeInfoOf<KfOoIRReverbItem>, {}},
    {&TypeInfoOf<KfOoIRReverbItemFolder>, {}},
};

class MetaKfOoIrReverbTest : public KfMetaTest {};

TEST_F(MetaKfOoIrReverbTest, EffectFolderAndItemRegisterTheirKeys)
{
    std::vector<KeyRow> effect;
    for (const std::string& key : kEffectKeys)
        effect.push_back({key, key == "BlockSize" || key == "NumMaxIRBlocks" ? Qivx::TypeInfoOfUInt()
                                                                              : Qivx::TypeInfoOfFloat(),
                          kSaved});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxIRReverb>(), effect);
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    ExpectOwnKeys(TypeInfoOf<KfOoIRReverbItemFolder>(), {{"VersionInfo", kString, kSavedOmit},
                                                         {"OldVersionInfo", kString, kNotSaved},
                                                         {"VersionInfoV3", kString, kSavedOmit},
                                                         {"FormatVersion", kString, kSavedOmit},
                                                         {"IsEdited", Qivx::TypeInfoOfBool(), kOmitOnly},
                                                         {"BlockSize", Qivx::TypeInfoOfInt(), kSavedOmit},
                                                         {"IRFolderAbsolutePath", kString, kOmitOnly}});
    ExpectOwnKeys(TypeInfoOf<KfOoIRReverbItem>(), {{"IRWaveName", kString, kSaved}});
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoDspFxIRReverb>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoDspFxCustomPluginKsr", "KfOoDspFxCustomPlugin",
                                        "KfOoDspFxSideChainInput", "KfOoDspFxBase", "KfOoBase"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxIRReverb>()),
              std::vector<std::string>{"LocalizeText \"IR Reverb\""});
    EXPECT_TRUE(DescribeClassAttributes(TypeInfoOf<KfOoIRReverbItem>()).empty());
}

TEST_F(MetaKfOoIrReverbTest, FractionalIrIndexSurvivesASaveAndLoad)
{
    OwnedTree effect(AddNode<KfOoDspFxIRReverb>(nullptr, "Reverb"));
    static_cast<KfOoDspFxIRReverb&>(*effect).SetIrIndex(1.5f);
    ReadFile file(WrittenFile(effect.get()));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(static_cast<KfOoDspFxIRReverb&>(*file.Top()).GetIrIndex(), 1.5f);
}

TEST_F(MetaKfOoIrReverbTest, FolderWritesItsBlockSizeUnlessItIsTheDefaultAndNeverItsState)
{
    struct Case {
        int blockSize;
        bool written;
    };
    for (const Case& c : {Case{512, false}, Case{1024, true}, Case{0, true}, Case{-256, true}}) {
        OwnedTree folder(AddNode<KfOoIRReverbItemFolder>(nullptr, "IRReverb"));
        auto& items = static_cast<KfOoIRReverbItemFolder&>(*folder);
        items.SetBlockSize(c.blockSize);
        items.SetIsEdited(false);
        items.SetOldVersionInfo("Ver.1.00.00");
        items.SetIRFolderAbsolutePath("/projects/sample/IRReverb");
        const std::string element = WrittenElement(folder.get());
        EXPECT_EQ(element.find(" BlockSize=\"" + std::to_string(c.blockSize) + "\"") != std::string::npos, c.written)
            << element;
        for (const char* key : {"IsEdited", "OldVersionInfo", "IRFolderAbsolutePath"})
            EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;
    }
}

TEST_F(MetaKfOoIrReverbTest, ItemWritesItsWaveNameOnlyWhenItHasOne)
{
    OwnedTree item(AddNode<KfOoIRReverbItem>(nullptr, "Hall"));
    EXPECT_FALSE(WritesAttribute(WrittenElement(item.get()), "IRWaveName"));
    static_cast<KfOoIRReverbItem&>(*item).SetIRWaveName("IRReverb/hall.wav");
    const std::string element = WrittenElement(item.get());
    EXPECT_NE(element.find(" IRWaveName=\"IRReverb/hall.wav\""), std::string::npos) << element;
}

}  // namespace
