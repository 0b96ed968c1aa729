#pragma once

#include "profiler/objects/CommandRecord.h"

#include <cstdint>

// The steps of command classes that compute rather than take a value; the
// generated constructors call them where the command table names them.
namespace Qivx::Zel2::Profiler::Objects {

class CommandBaseObject;
class ChangesIgnored;
class CpuLoadAndUseVoicesObject;
class ExKcbHn;
class ExPlaybackId;
class KsrBusAnalyzeInfoAllCh;
class PlayerPool_NumVoices;
class StreamingInfo;

namespace Hooks {

// A parameter named by id (254), name (255) or index (256), with its kind.
void TakeChangeTarget(ChangesIgnored& self, const ParameterEntry& entry, std::uint32_t occurrence);
// A value as a float (257), unsigned (259) or signed (258), with its kind.
void TakeChangeValue(ChangesIgnored& self, const ParameterEntry& entry, std::uint32_t occurrence);
// Server times arrive in microseconds and are kept in milliseconds.
void PerThousand(CpuLoadAndUseVoicesObject& self, float& field);
// Bits per second are kept as megabits per second.
void PerMillion(StreamingInfo& self, float& field);
// The channel count sizes the level list: later channels are dropped.
void SizeChannelLevels(KsrBusAnalyzeInfoAllCh& self, std::uint8_t& numCh);
// The n-th peak, RMS or peak-hold level goes to channel n, if there is one.
void TakeChannelLevel(KsrBusAnalyzeInfoAllCh& self, const ParameterEntry& entry, std::uint32_t occurrence);
// The cue-sheet name, owned, under keys 3 and 5.
void CopyNamesByKey(ExKcbHn& self);
// Modules 2, 3 and 4 each set a flag that stays set.
void MarkAllocateModule(ExPlaybackId& self, std::int32_t& module);
// The count is kept modulo 65536.
void KeepLow16Bits(PlayerPool_NumVoices& self, std::uint32_t& field);
// Keeps only the record copy and the fields.
void ReleaseParameters(CommandBaseObject& self);

} // namespace Hooks

} // namespace Qivx::Zel2::Profiler::Objects
