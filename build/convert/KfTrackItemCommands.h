#pragma once

#include <cstdint>
#include <vector>

#include "build/convert/KfMakeKcbEvent.h"
#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynth;
class KfOoEventBase;
class KfOoMaterialSoundGenerator;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomSoundGenerator;
}

// Track items as timed commands, and sound generators, shared by the
// cue-sheet converters; the item commands themselves are made by
// KfMakeKcbTomEvent::MakeItemCommands.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// A project time (ms) as a command time (µs) relative to the origin (ms). An
// item before the origin wraps to 2^63 and above: a command without time.
std::uint64_t CommandTime(double itemMs, double originMs);

// A command of the code with the parameters the code carries; registered
// under the item's root, appended to no list.
KfTomObjects::KfTomCommand* NewTimedCommand(const ConfigItem::KfMakeBinaryItemBase& item, std::int32_t code,
                                            KfTomObjects::KfTomBase* target, std::uint64_t timeUs, double originMs,
                                            const std::vector<std::int32_t>& ints,
                                            const std::vector<float>& floats);

// The command of an action-track event; a loop event (1201) carries its count
// and length.
KfTomObjects::KfTomCommand* NewEventCommand(const KfMakeKcbItemBase& item, std::int32_t code,
                                            const KfCore::KfOoEventBase& event, std::uint64_t timeUs,
                                            double originMs, const std::vector<std::int32_t>& ints);

// The sound generator of a material, added to the item's cue sheet; null for
// no material, and an error naming the material when the item has no cue sheet.
KfTomObjects::KfTomSoundGenerator* MakeTomSoundGenerator(const KfMakeKcbItemBase& item,
                                                         KfCore::KfOoMaterialSoundGenerator* material);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
