#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/plugin/Vst2Effect.h"
#include "runtime/plugin/Vst3Controller.h"
#include "runtime/plugin/Vst3ProcessLists.h"
#include "runtime/plugin/Vst3Processing.h"

// What the preview runtime's plug-in bridges read of a plug-in instance that
// the authoring program hosts. The records hold addresses of the authoring
// process, so they only mean something to a runtime linked into it.
namespace Qivx::PluginPreview {

inline constexpr std::size_t kPreviewNameSize = 128;

// A VST 2.4 instance: the bridge hands every value of the array, in index
// order, to the effect's setParameter.
struct PluginPreviewRecordVst2 {
    Vst2::AEffect* effect;
    char previewName[kPreviewNameSize];
    float* parameterValues;
    std::int32_t parameterCount;
    std::int32_t padding;
};

static_assert(offsetof(PluginPreviewRecordVst2, previewName) == 8 &&
              offsetof(PluginPreviewRecordVst2, parameterValues) == 136 &&
              offsetof(PluginPreviewRecordVst2, parameterCount) == 144 && sizeof(PluginPreviewRecordVst2) == 152);

// A VST 3 instance: its interfaces, the host's input lists and bus buffers.
struct PluginPreviewRecordVst3 {
    Vst3::IComponent* component;
    Vst3::IAudioProcessor* audioProcessor;
    Vst3::IEditController* editController;
    // Null when the plug-in has none.
    Vst3::IMidiMapping* midiMapping;
    // Changes the bridge queues and moves into each process call, and the
    // input events it passes and then clears.
    Vst3::ParameterChanges* inputParameterChanges;
    Vst3::EventList* inputEvents;
    Vst3::AudioBusBuffers* audioInputBuses;
    std::int32_t audioInputBusCount;
    std::int32_t padding0;
    Vst3::AudioBusBuffers* audioOutputBuses;
    std::int32_t audioOutputBusCount;
    char effectName[kPreviewNameSize];
    // The bridge's side chain: the bus buffer pool slot that feeds input
    // bus 1 (below 1 none).
    std::int32_t second;
    // Of the first bus; 0 when there is none.
    std::int32_t inputChannels;
    // Follows the manager's output channel count.
    std::int32_t outputChannels;
    // The bus's speaker layout (212031 for 7.1.4, whose channels the bridge
    // reorders both ways).
    std::int32_t first;
    std::int32_t padding1;
};

static_assert(offsetof(PluginPreviewRecordVst3, audioInputBuses) == 48 &&
              offsetof(PluginPreviewRecordVst3, audioInputBusCount) == 56 &&
              offsetof(PluginPreviewRecordVst3, audioOutputBuses) == 64 &&
              offsetof(PluginPreviewRecordVst3, audioOutputBusCount) == 72 &&
              offsetof(PluginPreviewRecordVst3, effectName) == 76 && offsetof(PluginPreviewRecordVst3, second) == 204 &&
              offsetof(PluginPreviewRecordVst3, inputChannels) == 208 &&
              offsetof(PluginPreviewRecordVst3, outputChannels) == 212 &&
              offsetof(PluginPreviewRecordVst3, first) == 216 && sizeof(PluginPreviewRecordVst3) == 224);

} // namespace Qivx::PluginPreview
