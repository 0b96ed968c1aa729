#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/convert/KfMakeKcfParamPalette.h"
#include "build/tom/KfTomObjects.h"
#include "model/KfOoTaven.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using KfMakeBinary::ConfigItem::KfMakeBinaryItemBase;
using KfMakeBinary::ConfigItem::KfMakeTomParameterPallet;
using KfMakeBinary::ConfigItem::NewTomCommand;
using ParamType = KfOoParamBase::ParamType;
using QivTest::AddNode;

// What a command says, for comparing lists of them.
struct Said {
    int code;
    int variant;
    std::vector<int> ints;
    std::vector<float> floats;
    friend bool operator==(const Said&, const Said&) = default;
};

void PrintTo(const Said& said, std::ostream* out)
{
    *out << "{code " << said.code << ", variant " << said.variant << ", ints " << ::testing::PrintToString(said.ints)
         << ", floats " << ::testing::PrintToString(said.floats) << "}";
}

std::vector<Said> Describe(const KfTomCommand::List& commands)
{
    std::vector<Said> said;
    for (const KfTomCommand* command : commands) {
        const std::vector<std::int32_t> ints = command->GetIntParams();
        said.push_back({command->GetCode(), command->GetVariant(), std::vector<int>(ints.begin(), ints.end()),
                        command->GetFloatParams()});
        EXPECT_EQ(command->GetTime(), KfTomCommand::kNoTime);
    }
    return said;
}

class KfMakeKcfParamPalette : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivBuildTest::InitializeMetaOnce(); }

    KfMakeKcfParamPalette() : tree(AddNode<KfOoBase>(nullptr, "Owner"))
    {
        item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
        pallet = AddNode<KfOoParamPallet>(tree.get(), "ParamPallet");
    }

    template <class T = KfOoParam>
    T* Add(ParamType type, bool enabled, KfOoParamPallet* into = nullptr)
    {
        auto* parameter = AddNode<T>(into != nullptr ? into : pallet, "Parameter");
        parameter->SetParamType(type);
        parameter->SetParamEnableFlag(enabled);
        return parameter;
    }

    KfOoParam* AddValue(ParamType type, bool enabled, float value, KfOoParamPallet* into = nullptr)
    {
        KfOoParam* parameter = Add(type, enabled, into);
        parameter->SetParamValue(value);
        return parameter;
    }

    // Converts every parameter in order, as a cue sheet does for one object.
    std::vector<Said> ConvertAll(bool cue, bool configuration)
    {
        KfMakeTomParameterPallet converter(item);
        KfTomCommand::List commands;
        for (auto* child = pallet->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            converter.ConvertParameter(*dynamic_cast<KfOoParamBase*>(child), commands, cue, configuration);
        }
        return Describe(commands);
    }

    KfMakeBinaryItemBase item;
    QivTest::OwnedTree tree;
    KfOoParamPallet* pallet = nullptr;
};

TEST_F(KfMakeKcfParamPalette, EnabledSendLevelsOfOneSendMultiply)
{
    AddValue(ParamType::DeviceSend0, true, 0.5f);
    AddValue(ParamType::DeviceSend1, true, 0.7f);
    auto* second = AddNode<KfOoParamPallet>(tree.get(), "Second");
    AddValue(ParamType::DeviceSend0, true, 0.8f, second);

    KfTomCommand::List commands;
    KfMakeTomParameterPallet::ConvertPallets(item, *tree, commands);
    EXPECT_EQ(Describe(commands), (std::vector<Said>{{95, 1, {}, {0.4f}}, {96, 1, {}, {0.7f}}}));
}

TEST_F(KfMakeKcfParamPalette, DisabledParametersKeepTheirValueButNeverMultiply)
{
    AddValue(ParamType::DeviceSend1, false, 0.7f);
    AddValue(ParamType::DeviceSend1, false, 0.3f);
    AddValue(ParamType::DeviceSend1, true, 0.5f);
    EXPECT_EQ(ConvertAll(false, true), (std::vector<Said>{{96, 0, {}, {0.5f}}}));
}

TEST_F(KfMakeKcfParamPalette, WhatEachBuildCarries)
{
    Add<KfOoParamPlayerFader>(ParamType::PlayerFader, true)->SetFaderStatue(true);
    Add<KfOoParamOutputKsrRackNum>(ParamType::OutputKsrRackId, true)->SetRackId(2);
    Add<KfOoParamOutputKsrRackNum>(ParamType::OutputKsrRackId, true)->SetRackId(5);
    AddValue(ParamType::FrontBypass, true, 0.5f);
    AddValue(ParamType::None, true, 0.5f);

    // The configuration build has no fader and no rack; bypass and none share
    // one command of code 0.
    EXPECT_EQ(ConvertAll(false, true), (std::vector<Said>{{0, 1, {}, {0.25f}}}));
    // A cue of a cue sheet: each rack gets a command of its own.
    EXPECT_EQ(ConvertAll(true, false), (std::vector<Said>{{105, 1, {1}, {}},
                                                          {109, 1, {2}, {}},
                                                          {109, 1, {5}, {}},
                                                          {0, 1, {}, {0.25f}}}));
}

TEST_F(KfMakeKcfParamPalette, SoundRendererParametersOfBothKindsMerge)
{
    Add<KfOoParamSoundRenderer>(ParamType::ObjectBasedAudioSoundRendererType, true)
        ->SetSoundRenderType(KfOoParamSoundRendererBase::RendererType::Native);
    Add<KfOoParamNativeSoundRenderer>(ParamType::NativeSoundRendererType, true)
        ->SetSoundRenderType(KfOoParamSoundRendererBase::RendererType::KSR);
    EXPECT_EQ(ConvertAll(true, false), (std::vector<Said>{{123, 1, {1}, {}}}));
    // Outside a cue they carry nothing.
    EXPECT_TRUE(ConvertAll(false, false).empty());
}

TEST_F(KfMakeKcfParamPalette, CommandsGoUnderTheCueSheetFirstAndNeedARoot)
{
    EXPECT_EQ(NewTomCommand(KfMakeBinaryItemBase()), nullptr);
    KfMakeBinaryItemBase both(item);
    both.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
    KfTomCommand* command = NewTomCommand(both);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetCode(), 0);
    // Releasing the configuration leaves the command alive with its cue sheet.
    item.SetConfig(nullptr);
    both.SetConfig(nullptr);
    command->SetCode(95);
    EXPECT_EQ(command->GetCode(), 95);

    KfTomCommand::List untouched;
    const QivTest::OwnedTree lone(AddNode<KfOoBase>(nullptr, "Lone"));
    KfMakeTomParameterPallet::ConvertPallets(both, *lone, untouched);
    EXPECT_TRUE(untouched.empty());
}

} // namespace
