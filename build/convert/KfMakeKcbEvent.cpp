#include "build/convert/KfMakeKcbEvent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "build/convert/KfMakeKcbStringValue.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;

namespace {

constexpr std::int64_t kInfiniteLoop = 4294967295LL;
// The terminator's time: the largest signed value, so it sorts last.
constexpr std::int64_t kTerminatorTime = std::numeric_limits<std::int64_t>::max();

std::int32_t Word(const KfTomCommand& event, std::size_t position)
{
    return position < event.IntParamCount() ? event.IntParam(position) : 0;
}

std::uint32_t UWord(const KfTomCommand& event, std::size_t position)
{
    return static_cast<std::uint32_t>(Word(event, position));
}

std::int64_t Ms(const KfTomCommand& event)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(event.GetTime()) / 1000);
}

bool EventLess(const KfTomCommand* a, const KfTomCommand* b)
{
    const auto ta = static_cast<std::uint64_t>(a->GetTime());
    const auto tb = static_cast<std::uint64_t>(b->GetTime());
    if (ta != tb) {
        return ta < tb;
    }
    const auto ca = static_cast<std::uint32_t>(a->GetCode());
    const auto cb = static_cast<std::uint32_t>(b->GetCode());
    if (ca != cb) {
        return ca < cb;
    }
    if (ca == 1199) {
        return std::uint64_t{UWord(*a, 1)} * 1000 + UWord(*a, 2) < std::uint64_t{UWord(*b, 1)} * 1000 + UWord(*b, 2);
    }
    if (ca == 1201) {
        return UWord(*a, 2) < UWord(*b, 2);
    }
    return false;
}

} // namespace

std::uint64_t MillisecondsToMicroseconds(double milliseconds)
{
    const double micros = milliseconds * 1000.0;
    constexpr double kTop = 9223372036854775808.0;
    if (!(micros == micros)) {
        return 0;
    }
    if (micros >= kTop) {
        if (micros >= 2 * kTop) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        return static_cast<std::uint64_t>(micros - kTop) + (std::uint64_t{1} << 63);
    }
    if (micros <= -kTop) {
        return std::uint64_t{1} << 63;
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(micros));
}

std::int64_t LongerLength(std::int64_t a, std::int64_t b)
{
    return static_cast<std::uint64_t>(a) >= static_cast<std::uint64_t>(b) ? a : b;
}

std::int32_t StringValuePosition(const KfMakeKcbItemBase& item, const std::string& text)
{
    KfTomStringValue* value = item.FindOrAddStringValue(text);
    if (value == nullptr || item.GetCueSheet() == nullptr) {
        return -1;
    }
    const auto& values = item.GetCueSheet()->GetStringValues();
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : static_cast<std::int32_t>(found - values.begin());
}

KfTomCommand* KfMakeKcbTomEvent::MakeEvent(std::int32_t code, std::uint64_t micros, double windowOffset,
                                           std::vector<std::int32_t> ints, std::vector<float> floats,
                                           KfTomBase* target) const
{
    auto* event = NewBuildObject<KfTomCommand>();
    if (event == nullptr) {
        return nullptr;
    }
    event->SetCode(code);
    event->SetTime(static_cast<std::int64_t>(micros - MillisecondsToMicroseconds(windowOffset)));
    event->SetParams(std::move(ints), std::move(floats));
    event->SetTarget(target);
    return event;
}

void KfMakeKcbTomEvent::ConvertSequenceMarkers(Events& events, std::vector<KfCore::KfOoEventBase*>& markers,
                                               double windowOffset, std::int32_t& loopId) const
{
    std::vector<KfCore::KfOoEventOn*> starts;
    for (KfCore::KfOoEventBase* marker : markers) {
        if (TreeWalk::IsExactly<KfCore::KfOoEventOn>(marker)) {
            starts.push_back(static_cast<KfCore::KfOoEventOn*>(marker));
        }
    }
    const auto startWords = [windowOffset](const KfCore::KfOoEventBase* marker) {
        const std::uint64_t micros = MillisecondsToMicroseconds(std::trunc(marker->GetEventStartTime() - windowOffset));
        return std::vector<std::int32_t>{static_cast<std::int32_t>(micros / 1000),
                                         static_cast<std::int32_t>(micros % 1000)};
    };
    if (starts.size() >= 2) {
        std::erase_if(markers, [](const KfCore::KfOoEventBase* marker) {
            return TreeWalk::IsExactly<KfCore::KfOoEventOn>(marker);
        });
        std::stable_sort(starts.begin(), starts.end(), [](const KfCore::KfOoEventOn* a, const KfCore::KfOoEventOn* b) {
            return a->GetEventStartTime() < b->GetEventStartTime();
        });
        const auto* cue = TreeWalk::AncestorOf<KfCore::KfOoCueSynthCue>(starts.front());
        const bool labelled = cue != nullptr && cue->GetStartMarkerSelector() != nullptr;
        std::vector<std::int32_t> words;
        for (const KfCore::KfOoEventOn* start : starts) {
            if (labelled) {
                std::int32_t selectorIndex = -1;
                std::int32_t labelIndex = -1;
                if (start->GetSelectorLabel() != nullptr) {
                    const std::vector<KfTomStringValue*>& values = GetCueSheet()->GetStringValues();
                    KfMakeTomStringValue::GetSelectorLabelIndices(*this, values, start->GetSelectorLabel(),
                                                                  selectorIndex, labelIndex);
                }
                words.push_back(labelIndex < 0 ? 65535 : labelIndex);
            }
            const auto time = startWords(start);
            words.insert(words.end(), time.begin(), time.end());
        }
        events.push_back(MakeEvent(labelled ? 994 : 995, 0, 0.0, std::move(words)));
    }
    for (KfCore::KfOoEventBase* marker : markers) {
        const std::uint64_t micros = MillisecondsToMicroseconds(marker->GetEventStartTime());
        if (TreeWalk::IsExactly<KfCore::KfOoEventLoop>(marker)) {
            const auto* loop = static_cast<KfCore::KfOoEventLoop*>(marker);
            const std::int64_t count = loop->GetInfinityLoopFlag() ? kInfiniteLoop : loop->GetLoopCount();
            const double end = loop->GetEventEndTime();
            const auto span = static_cast<std::int32_t>(
                static_cast<std::int64_t>(end - static_cast<double>(micros / 1000)));
            events.push_back(MakeEvent(1201, micros, windowOffset,
                                       {loopId, static_cast<std::int32_t>(count), span}));
            const std::uint64_t endMicros = MillisecondsToMicroseconds(end);
            const std::uint64_t spanMicros = endMicros - micros;
            events.push_back(MakeEvent(1199, endMicros, windowOffset,
                                       {loopId, static_cast<std::int32_t>(spanMicros / 1000),
                                        static_cast<std::int32_t>(spanMicros % 1000)}));
            ++loopId;
        } else if (TreeWalk::IsExactly<KfCore::KfOoEventOff>(marker)) {
            events.push_back(MakeEvent(4000, micros, windowOffset));
        } else if (TreeWalk::IsExactly<KfCore::KfOoEventOn>(marker)) {
            events.push_back(MakeEvent(997, 0, 0.0, startWords(marker)));
        } else if (TreeWalk::IsExactly<KfCore::KfOoEventCallback>(marker)) {
            const auto* callback = static_cast<KfCore::KfOoEventCallback*>(marker);
            const bool id = callback->GetCallbackId() != 0;
            const bool tag = !callback->GetCallbackTag().empty();
            if (id && tag) {
                events.push_back(MakeEvent(1253, micros, windowOffset,
                                           {callback->GetCallbackId(),
                                            StringValuePosition(*this, callback->GetCallbackTag())}));
            } else if (tag) {
                events.push_back(
                    MakeEvent(1252, micros, windowOffset, {StringValuePosition(*this, callback->GetCallbackTag())}));
            } else if (id) {
                events.push_back(MakeEvent(1251, micros, windowOffset, {callback->GetCallbackId()}));
            } else {
                events.push_back(MakeEvent(1250, micros, windowOffset));
            }
        } else if (TreeWalk::IsExactly<KfCore::KfOoEventSequenceEndForKavun>(marker)) {
            events.push_back(MakeEvent(3999, micros, windowOffset));
        }
    }
    std::erase(events, nullptr);
}

void KfMakeKcbTomEvent::FinishEventList(KfTomTrackBase& track, Events events, bool windowEnd, double windowStart,
                                        double windowEnd2) const
{
    if (windowEnd) {
        events.push_back(MakeEvent(4050, MillisecondsToMicroseconds(windowEnd2 - windowStart), 0.0));
    }
    if (KfTomCommand* terminator = MakeEvent(0, 0, 0.0)) {
        terminator->SetTime(kTerminatorTime);
        events.push_back(terminator);
    }
    std::erase(events, nullptr);
    std::stable_sort(events.begin(), events.end(), EventLess);
    track.SetEvents(std::move(events));
}

void KfMakeKcbTomEvent::MakeItemEvents(const KfCore::KfOoCueSynth& item, KfTomObjectBase* played, Events& events,
                                       double windowOffset) const
{
    const std::uint64_t micros = MillisecondsToMicroseconds(item.GetDelayTimeMS());
    if (item.GetAutoRepeatInterval() > 0.0f) {
        const auto interval = static_cast<std::int32_t>(item.GetAutoRepeatInterval());
        // A negative repeat count repeats without end.
        events.push_back(item.GetAutoRepeatNum() < 0
                             ? MakeEvent(1990, micros, windowOffset, {interval, 0})
                             : MakeEvent(1989, micros, windowOffset, {interval, item.GetAutoRepeatNum(), 0}));
    }
    if (item.GetPlaybackTimingRnd() > 0.0f) {
        events.push_back(MakeEvent(2003, micros, windowOffset,
                                   {static_cast<std::int32_t>(item.GetPlaybackTimingRnd())}, {}, played));
    } else {
        events.push_back(MakeEvent(2000, micros, windowOffset, {}, {}, played));
    }
    std::erase(events, nullptr);
}

std::size_t KfMakeKcbTomEvent::ComputeLength(const Events& events, std::size_t first, std::int64_t loopId,
                                             std::int64_t loopCount, std::int64_t startOffset, std::int64_t& length,
                                             bool& endFound, std::int64_t& extension) const
{
    endFound = std::any_of(events.begin() + static_cast<std::ptrdiff_t>(std::min(first, events.size())),
                           events.end(), [](const KfTomCommand* event) { return event->GetCode() == 4000; });
    const auto notesOn = std::count_if(events.begin(), events.end(), [](auto* e) { return e->GetCode() == 9000; });
    const auto notesOff = std::count_if(events.begin(), events.end(), [](auto* e) { return e->GetCode() == 9001; });
    if (notesOn > notesOff) {
        length = kInfiniteLength;
        return events.size();
    }
    std::int64_t& d = startOffset;
    std::int64_t& x = extension;
    std::int64_t f = 0;
    std::int64_t h = 0;
    for (std::size_t index = first; index < events.size(); ++index) {
        const KfTomCommand& event = *events[index];
        const std::int64_t l = f + h;
        const std::int64_t ms = Ms(event);
        std::int32_t code = event.GetCode();
        const KfTomObjectBase* played = dynamic_cast<const KfTomObjectBase*>(event.GetTarget());
        if ((code == 2000 || code == 2003) && (played == nullptr || played->GetLength() == kInfiniteLength)) {
            code = played == nullptr ? 2000 : 1990;
        }
        switch (code) {
        case 0:
        case 1000: break;
        // A start marker moves the start to the first marker's time; a
        // labelled list leads with the label, so its time is the second word.
        case 994: d += UWord(event, 1); break;
        case 995:
        case 997: d += UWord(event, 0); break;
        case 1199: {
            if (UWord(event, 0) != static_cast<std::uint32_t>(loopId)) {
                break;
            }
            if (loopCount == kInfiniteLoop) {
                length = kInfiniteLength;
                return index;
            }
            const std::int64_t span = UWord(event, 1);
            f += h + loopCount * span;
            length = std::max(f, (loopCount + 1) * span);
            x += loopCount * span;
            return index;
        }
        case 1201: {
            std::int64_t loopLength = 0;
            const std::size_t stopped =
                ComputeLength(events, index + 1, UWord(event, 0), UWord(event, 1), ms, loopLength, endFound, x);
            if (loopLength == kInfiniteLength) {
                length = kInfiniteLength;
                return stopped;
            }
            if (endFound || l < loopLength + ms) {
                f = ms;
                h = loopLength;
            }
            index = stopped;
            break;
        }
        case 1989:
            f = x + ms - d;
            h = std::int64_t{UWord(event, 0)} * UWord(event, 1);
            break;
        case 2000:
        case 2003: {
            if (played == nullptr) {
                break;
            }
            const std::int64_t g = played->GetLength();
            const std::int64_t u = ms + x - d;
            if (l < u + g) {
                if (ms - d >= 0) {
                    f = u;
                    h = g;
                } else {
                    h = g + ms - d;
                }
            }
            break;
        }
        case 1990:
            if (!endFound) {
                length = kInfiniteLength;
                return index;
            }
            f = x + ms - d;
            break;
        case 4000:
            length = x + ms - d;
            endFound = true;
            return index;
        default:
            if (l < x + ms - d) {
                f = x + ms - d;
                h = 0;
            }
            break;
        }
    }
    length = f + h;
    return events.size();
}

std::int64_t KfMakeKcbTomEvent::ComputeLength(const KfTomTrackBase& track) const
{
    std::int64_t length = 0;
    bool endFound = false;
    std::int64_t extension = 0;
    ComputeLength(track.GetEvents(), 0, 0, 0, 0, length, endFound, extension);
    return length;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
