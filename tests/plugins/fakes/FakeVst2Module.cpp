// A VST 2.4 effect library of the hosting tests, built against the project's
// declarations alone; it behaves as the probe's configuration says and
// records every dispatcher call there.
#include <cstring>
#include <string>

#include "tests/plugins/fakes/FakePluginProbe.h"

namespace {

using namespace QivFakePlugins;
using Qivx::Vst2::AEffect;

// The text and, behind its terminator, the configured overrun.
void WriteText(void* pointer, const std::string& text)
{
    auto* out = static_cast<char*>(pointer);
    std::memcpy(out, text.c_str(), text.size() + 1);
    std::memset(out + text.size() + 1, 'x', Vst2().overrun);
}

std::intptr_t Dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* pointer,
                       float option)
{
    Vst2Call call{opcode, index, value, option, {}};
    if (opcode == Qivx::Vst2::kEffectSetChunk && pointer && value > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(pointer);
        call.data.assign(bytes, bytes + value);
    }
    Vst2Calls().push_back(call);
    const Vst2Config& config = Vst2();
    const auto at = [](const std::vector<std::string>& texts, std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < texts.size() ? texts[static_cast<std::size_t>(i)] : "";
    };
    static std::int32_t program = 0;
    switch (opcode) {
    case Qivx::Vst2::kEffectClose:
        delete effect;
        --LiveEffects();
        return 0;
    case Qivx::Vst2::kEffectSetProgram: program = static_cast<std::int32_t>(value); return 0;
    case Qivx::Vst2::kEffectGetProgram: return program;
    case Qivx::Vst2::kEffectGetProgramName: WriteText(pointer, at(config.programNames, program)); return 0;
    case Qivx::Vst2::kEffectGetProgramNameIndexed:
        if (!config.indexedProgramNames)
            return 0;
        WriteText(pointer, at(config.programNames, index));
        return 1;
    case Qivx::Vst2::kEffectGetParameterDisplay: WriteText(pointer, config.display); return 0;
    case Qivx::Vst2::kEffectGetParameterName: WriteText(pointer, at(config.parameterNames, index)); return 0;
    case Qivx::Vst2::kEffectGetEffectName: WriteText(pointer, config.effectName); return 1;
    case Qivx::Vst2::kEffectGetVendorString: WriteText(pointer, config.vendor); return 1;
    case Qivx::Vst2::kEffectGetProductString: WriteText(pointer, config.product); return 1;
    case Qivx::Vst2::kEffectGetVendorVersion: return config.vendorVersion;
    case Qivx::Vst2::kEffectGetCategory: return config.category;
    case Qivx::Vst2::kEffectEditorOpen: return config.editorOpenResult;
    case Qivx::Vst2::kEffectEditorGetRect: {
        static Qivx::Vst2::EditorRect rect;
        rect = config.rect;
        *static_cast<Qivx::Vst2::EditorRect**>(pointer) = &rect;
        return 1;
    }
    case Qivx::Vst2::kEffectGetChunk:
        if (config.chunk.empty())
            return 0;
        *static_cast<const void**>(pointer) = config.chunk.data();
        return static_cast<std::intptr_t>(config.chunk.size());
    default: return 0;
    }
}

void SetParameter(AEffect*, std::int32_t index, float value)
{
    Vst2ParameterSets().emplace_back(index, value);
    if (index >= 0 && static_cast<std::size_t>(index) < Vst2().values.size())
        Vst2().values[static_cast<std::size_t>(index)] = value;
}

float GetParameter(AEffect*, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < Vst2().values.size()
               ? Vst2().values[static_cast<std::size_t>(index)]
               : -1.0f;
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(Qivx::Vst2::HostCallback host)
{
    Vst2Host() = host;
    if (Vst2().noEffect)
        return nullptr;
    ++LiveEffects();
    return new AEffect{Dispatch, SetParameter, GetParameter, Vst2().numPrograms,
                       static_cast<std::int32_t>(Vst2().parameterNames.size()), Vst2().flags, nullptr, 0, 0};
}
