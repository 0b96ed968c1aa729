#pragma once
// Location items as the view manager's converter makes them, over command
// objects of the right class, for the location logger's and views' tests.
#include "profiler/meters/ProfilerLocationLogger.h"
#include "profiler/objects/generated/Commands.h"
#include "tests/profiler/window/WindowRecords.h"

#include <cstdint>

namespace QivProfilerTest {

using Qivx::Zel2::Profiler::LocationLogItem;
namespace O = Qivx::Zel2::Profiler::Objects;

inline constexpr std::uint64_t kOpen = ~std::uint64_t(0);

inline LocationLogItem SourceUpdate(std::uint64_t source, std::uint64_t time, float x, float y, float z)
{
    LocationLogItem item;
    item.object = MakeCommand<O::Ex3dSourceUpdate>(143, 1, time);
    item.time = time;
    item.handle = source;
    item.position = {x, y, z};
    return item;
}

inline LocationLogItem ListenerUpdate(std::uint64_t listener, std::uint64_t time, O::Vector3 position,
                                      O::Vector3 front = {0.0F, 0.0F, 1.0F}, O::Vector3 up = {0.0F, 1.0F, 0.0F})
{
    LocationLogItem item;
    item.object = MakeCommand<O::Ex3dListenerUpdate>(144, 1, time);
    item.time = time;
    item.handle = listener;
    item.position = position;
    item.forward = front;
    item.upward = up;
    return item;
}

// A voice item: allocation (131) or free (126), with the voice's lifetime.
inline LocationLogItem VoiceItem(std::uint32_t command, std::uint64_t voice, std::uint64_t source,
                                 std::uint64_t start, std::uint64_t end, std::uint64_t playback = 0x900)
{
    LocationLogItem item;
    if (command == 131)
        item.object = MakeCommand<O::SoundVoice_Allocate>(131, 1, start);
    else
        item.object = MakeCommand<O::SoundVoice_FreeVoice>(126, 1, start);
    item.time = start;
    item.endTime = end;
    item.handle = source;
    item.playbackKey = playback;
    item.voiceKey = voice;
    return item;
}

} // namespace QivProfilerTest
