#include "build/convert/KfMakeKcfParamPalette.h"

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

using namespace KfCore;
using namespace KfTomObjects;
using Selka::Selka2Object;
using ParamType = KfOoParamBase::ParamType;

namespace {

// Parameters that a palette may hold any number of get a command each; the
// palette's create commands say which (a limit of 0 or less).
bool AlwaysNewCommand(ParamType type)
{
    bool found = false;
    GetClassTypeInfo(TypeInfoOf<KfOoParamPallet>(), found);
    if (!found) {
        // Without the registry the palette's create table is not at hand;
        // only the output rack may be repeated there.
        return type == ParamType::OutputKsrRackId;
    }
    for (const KfAttributes::KfCreateAttribute* create :
         KfAttributes::CollectFieldsWithCreateAttribute(TypeInfoOf<KfOoParamPallet>())) {
        if (create->InitialKind == static_cast<int>(type)) {
            return create->Limit <= 0;
        }
    }
    return false;
}

float ParamValue(const KfOoParamBase& parameter)
{
    const auto* generic = dynamic_cast<const KfOoParam*>(&parameter);
    return generic != nullptr ? generic->GetParamValue() : 0.0f;
}

std::int32_t FaderState(const KfOoParamBase& parameter)
{
    const auto* fader = dynamic_cast<const KfOoParamPlayerFader*>(&parameter);
    return fader != nullptr && fader->GetFaderStatue() ? 1 : 0;
}

std::int32_t RackId(const KfOoParamBase& parameter)
{
    const auto* rack = dynamic_cast<const KfOoParamOutputKsrRackNum*>(&parameter);
    return rack != nullptr ? rack->GetRackId() : 0;
}

std::int32_t RendererType(const KfOoParamBase& parameter)
{
    const auto* renderer = dynamic_cast<const KfOoParamSoundRendererBase*>(&parameter);
    const int type = renderer != nullptr ? static_cast<int>(renderer->GetSoundRenderType()) : 0;
    return type >= 1 && type <= 3 ? type : 0;
}

bool IsSoundRenderer(ParamType type)
{
    return type == ParamType::ObjectBasedAudioSoundRendererType || type == ParamType::NativeSoundRendererType;
}

} // namespace

std::int32_t GetParameterCommandCode(const KfOoParamBase& parameter)
{
    switch (parameter.GetParamType()) {
    case ParamType::DeviceSend0:
        return 95;
    case ParamType::DeviceSend1:
        return 96;
    case ParamType::DeviceSend2:
        return 97;
    case ParamType::PlayerFader:
        return 105;
    case ParamType::OutputKsrRackId:
        return 109;
    case ParamType::ObjectBasedAudioSoundRendererType:
    case ParamType::NativeSoundRendererType:
        return 123;
    default:
        return 0;
    }
}

void KfMakeTomParameterPallet::ConvertPallets(const KfMakeBinaryItemBase& owner, const Selka2Object& object,
                                              KfTomCommand::List& commands)
{
    std::vector<const KfOoParamPallet*> pallets;
    for (const Selka2Object* child = object.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (const auto* pallet = dynamic_cast<const KfOoParamPallet*>(child)) {
            pallets.push_back(pallet);
        }
    }
    if (pallets.empty()) {
        return;
    }
    KfMakeTomParameterPallet item(owner);
    for (const KfOoParamPallet* pallet : pallets) {
        for (const Selka2Object* child = pallet->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            if (const auto* parameter = dynamic_cast<const KfOoParamBase*>(child)) {
                item.ConvertParameter(*parameter, commands, false, true);
            }
        }
    }
}

void KfMakeTomParameterPallet::ConvertParameter(const KfOoParamBase& parameter, KfTomCommand::List& commands,
                                                bool cue, bool configuration)
{
    const std::int32_t code = GetParameterCommandCode(parameter);
    KfTomCommand* existing = nullptr;
    if (!AlwaysNewCommand(parameter.GetParamType())) {
        for (KfTomCommand* command : commands) {
            if (command->GetCode() == code) {
                existing = command;
                break;
            }
        }
    }
    if (existing == nullptr) {
        if (KfTomCommand* command = NewParameterCommand(parameter, cue, configuration)) {
            commands.push_back(command);
        }
        return;
    }
    if (parameter.GetParamEnableFlag()) {
        MakeTomCommand(parameter, *existing, cue, configuration);
    }
}

KfTomCommand* KfMakeTomParameterPallet::NewParameterCommand(const KfOoParamBase& parameter, bool cue,
                                                            bool configuration)
{
    KfTomCommand* command = NewTomCommand(*this);
    if (command == nullptr) {
        return nullptr;
    }
    command->SetVariant(parameter.GetParamEnableFlag() ? 1 : 0);
    command->SetValue1(0.0f);
    command->SetCode(GetParameterCommandCode(parameter));
    const ParamType type = parameter.GetParamType();
    if (type == ParamType::PlayerFader) {
        if (cue) {
            command->SetIntParams({FaderState(parameter)});
        }
    } else if (type == ParamType::OutputKsrRackId) {
        if (!configuration) {
            command->SetIntParams({RackId(parameter)});
        }
    } else if (IsSoundRenderer(type)) {
        if (cue) {
            command->SetIntParams({RendererType(parameter)});
        }
    } else {
        command->SetFloatParams({ParamValue(parameter)});
    }
    if (command->GetIntParams().empty() && command->GetFloatParams().empty()) {
        return nullptr;
    }
    return command;
}

void KfMakeTomParameterPallet::MakeTomCommand(const KfOoParamBase& parameter, KfTomCommand& command, bool cue,
                                              bool configuration)
{
    const bool enabled = command.GetVariant() != 0;
    const ParamType type = parameter.GetParamType();
    if (type == ParamType::PlayerFader) {
        if (cue && enabled) {
            command.SetIntParams({FaderState(parameter)});
        }
    } else if (type == ParamType::OutputKsrRackId) {
        if (!configuration && enabled) {
            command.SetIntParams({RackId(parameter)});
        }
    } else if (IsSoundRenderer(type)) {
        // Both renderer kinds share one command: the later parameter's type
        // wins, as for the other switches.
        if (cue && enabled) {
            command.SetIntParams({RendererType(parameter)});
        }
    } else {
        const float value = ParamValue(parameter);
        const std::vector<float>& current = command.GetFloatParams();
        command.SetFloatParams({enabled && !current.empty() ? current.front() * value : value});
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
