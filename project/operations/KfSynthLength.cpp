#include "project/operations/KfSynthLength.h"

#include <algorithm>
#include <optional>

#include "model/KfLanguageMaterialResolver.h"
#include "model/KfPlaybackLength.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;

constexpr int kMaxDepth = 8;

class SynthLength {
public:
    explicit SynthLength(const IKfWaveformResolver& lookup) : lookup_(lookup) {}

    double Of(Selka2Object* object, bool withRepeats, int depth) const
    {
        if (!object || depth >= kMaxDepth)
            return 0.0;
        double latest = 0.0;
        double blocks = 0.0;
        const auto raise = [&latest](double value) { latest = std::max(latest, value); };
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (IsTrack(child)) {
                for (Selka2Object* item = child->GetFirstChild(); item; item = item->GetNextSibling())
                    if (const auto value = ItemEnd(item, withRepeats, depth))
                        raise(*value);
            } else if (const auto* loop = dynamic_cast<const KfOoEventLoop*>(child)) {
                const double end = loop->GetEventEndTime();
                if (withRepeats && !loop->GetInfinityLoopFlag() && loop->GetLoopCount() > 0)
                    raise(end + loop->GetLoopCount() * (end - loop->GetEventStartTime()));
                else
                    raise(end);
            } else if (dynamic_cast<const KfOoEventOn*>(child) || dynamic_cast<const KfOoEventCallback*>(child) ||
                       dynamic_cast<const KfOoEventSequenceEndForKavun*>(child)) {
                raise(static_cast<const KfOoEventBase*>(child)->GetEventStartTime());
            } else if (const auto* off = dynamic_cast<const KfOoEventOff*>(child)) {
                return std::max(off->GetEventStartTime(), blocks);
            } else if (const auto* block = dynamic_cast<const KfOoBlock*>(child)) {
                blocks += block->GetBlockDuration();
            }
        }
        return std::max(latest, blocks);
    }

private:
    static bool IsTrack(const Selka2Object* object)
    {
        return dynamic_cast<const KfOoCueSynthTrack*>(object) || dynamic_cast<const KfOoCueSynthActionTrack*>(object) ||
               dynamic_cast<const KfOoCueSynthPlayerActionTrack*>(object) ||
               dynamic_cast<const KfOoCueSynthSelectorActionTrack*>(object) ||
               dynamic_cast<const KfOoCueSynthMixerActionTrack*>(object);
    }

    // Where an item of a track stops playing; none for objects that are
    // neither cue synths nor actions.
    std::optional<double> ItemEnd(Selka2Object* item, bool withRepeats, int depth) const
    {
        if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(item)) {
            double end = region->GetDelayTimeMS() + GetWaveformRegionLength(region, true, lookup_);
            const int count = region->GetAutoRepeatNum();
            const double interval = region->GetAutoRepeatInterval();
            if (withRepeats && count > 0 && interval > 0.0)
                end += count * interval;
            return end;
        }
        if (auto* subSynth = dynamic_cast<KfOoCueSynthSubSynth*>(item))
            return subSynth->GetDelayTimeMS() + Of(subSynth, true, depth + 1);
        if (auto* link = dynamic_cast<KfOoCueSynthLink*>(item))
            return link->GetDelayTimeMS() + Of(link->GetLinkCueSynth(), true, depth + 1);
        if (auto* external = dynamic_cast<KfOoCueSynthExternalSynthLink*>(item)) {
            if (KfOoCueSynthCue* cue = KfSearchObjectUtility::GetExternalLinkTargetCue(external))
                return external->GetDelayTimeMS() + Of(cue, true, depth + 1);
            return external->GetDelayTimeMS() + external->GetExternalLinkCueLengthMS();
        }
        if (const auto* synth = dynamic_cast<const KfOoCueSynth*>(item))
            return synth->GetDelayTimeMS();
        if (const auto* action = dynamic_cast<const KfOoActionBase*>(item))
            return action->GetDelayTimeMS();
        return std::nullopt;
    }

    const IKfWaveformResolver& lookup_;
};

} // namespace

double GetCueSynthLength(Selka2Object* object, bool withRepeats)
{
    if (!object)
        return 0.0;
    // One material lookup serves the whole walk.
    const KfLanguageMaterialResolver lookup(object);
    return SynthLength(lookup).Of(object, withRepeats, 0);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
