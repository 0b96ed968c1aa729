#include "profiler/objects/CommandHooks.h"

#include "profiler/objects/ParameterTable.h"
#include "profiler/objects/generated/Commands.h"

#include <algorithm>
#include <cstring>

namespace Qivx::Zel2::Profiler::Objects::Hooks {

namespace {

constexpr std::int32_t kParamId = 254;
constexpr std::int32_t kParamName = 255;
constexpr std::int32_t kParamFloat32 = 257;
constexpr std::int32_t kParamUint32 = 259;
constexpr std::int32_t kPeakLevel = 141;
constexpr std::int32_t kRmsLevel = 142;

enum : std::uint32_t { kTargetById = 1, kTargetByName = 2, kTargetByIndex = 3 };
enum : std::uint32_t { kFloatValue = 1, kUnsignedValue = 2, kSignedValue = 3 };

} // namespace

void TakeChangeTarget(ChangesIgnored& self, const ParameterEntry& entry, std::uint32_t)
{
    if (entry.id != kParamName) {
        GetParameterValue(entry, self.target.number);
        self.targetKind = entry.id == kParamId ? kTargetById : kTargetByIndex;
        return;
    }
    self.targetKind = kTargetByName;
    if (ParameterType(entry.id) != QIVKESTO_MONITOR_TYPE_STRING)
        return;
    // A NUL ends the name even over an earlier number; a longer name is cut
    // to fit with it.
    const std::string_view name = TextOf(entry);
    const std::size_t kept = std::min(name.size(), sizeof self.target.name - 1);
    // An empty name's text may be no pointer at all.
    if (kept != 0)
        std::memcpy(self.target.name, name.data(), kept);
    self.target.name[kept] = '\0';
}

void TakeChangeValue(ChangesIgnored& self, const ParameterEntry& entry, std::uint32_t)
{
    if (entry.id == kParamFloat32) {
        self.valueKind = kFloatValue;
        GetParameterValue(entry, self.value.real);
    } else if (entry.id == kParamUint32) {
        self.valueKind = kUnsignedValue;
        GetParameterValue(entry, self.value.unsignedValue);
    } else {
        self.valueKind = kSignedValue;
        GetParameterValue(entry, self.value.signedValue);
    }
}

void PerThousand(CpuLoadAndUseVoicesObject&, float& field) { field /= 1000.0F; }

void PerMillion(StreamingInfo&, float& field) { field *= 0.000001F; }

void SizeChannelLevels(KsrBusAnalyzeInfoAllCh& self, std::uint8_t& numCh) { self.channelLevels.resize(numCh); }

void TakeChannelLevel(KsrBusAnalyzeInfoAllCh& self, const ParameterEntry& entry, std::uint32_t occurrence)
{
    if (occurrence >= self.channelLevels.size())
        return;
    ChannelLevel& level = self.channelLevels[occurrence];
    GetParameterValue(entry, entry.id == kPeakLevel  ? level.peakLevel
                             : entry.id == kRmsLevel ? level.rmsLevel
                                                     : level.peakHoldLevel);
}

void CopyNamesByKey(ExKcbHn& self)
{
    self.namesByKey.clear();
    self.namesByKey.emplace(3, std::string(self.kcbName));
    self.namesByKey.emplace(5, std::string(self.kcbName));
}

void MarkAllocateModule(ExPlaybackId& self, std::int32_t& module)
{
    if (module == 2)
        self.allocateModuleIs2 = true;
    else if (module == 4)
        self.allocateModuleIs4 = true;
    else if (module == 3)
        self.allocateModuleIs3 = true;
}

void KeepLow16Bits(PlayerPool_NumVoices&, std::uint32_t& field) { field &= 0xFFFFU; }

void ReleaseParameters(CommandBaseObject& self) { self.ReleaseParameters(); }

} // namespace Qivx::Zel2::Profiler::Objects::Hooks
