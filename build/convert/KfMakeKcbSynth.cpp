#include "build/convert/KfMakeKcbSynth.h"

#include "build/convert/KfMakeKcbCommand.h"
#include "build/convert/KfMakeKcbCue.h"
#include "build/convert/KfMakeKcbEvent.h"
#include "build/convert/KfMakeKcbSequence.h"
#include "build/convert/KfMakeKcbTrack.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/convert/KfMakeKcbWaveform.h"
#include "build/convert/KfMakeKcfTaven.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfObjectQueries.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using namespace KfCore;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// The command that carries a synth's largest pitch.
constexpr std::int32_t kMaxPitchCode = 121;

std::int64_t AddLength(std::int64_t length, std::int64_t added)
{
    return length == kInfiniteLength || added == kInfiniteLength ? kInfiniteLength : length + added;
}

std::int64_t DelayLength(double milliseconds)
{
    return milliseconds > 0.0 ? static_cast<std::int64_t>(milliseconds) : 0;
}

bool HasRandomTaven(const std::vector<KfOoTaven*>& tavens)
{
    return std::any_of(tavens.begin(), tavens.end(), [](const KfOoTaven* taven) {
        return taven != nullptr && taven->GetTavenActionType() == TavenActionType::Random;
    });
}

} // namespace

KfTomSynth* KfMakeKcbTomSynth::Convert(KfOoCueSynth* object, KfOoCueSynth* enclosing, KfTomCommand::List commands,
                                       Tavens inheritedTavens)
{
    if (object == nullptr) {
        return nullptr;
    }
    ConvertPropertys& state = *GetProperties();
    auto& cache = GetHashTables()->SynthByKey;
    const std::string key = GuidKey(object->GetOoUniqId());
    const bool cueRoot = TreeWalk::IsExactly<KfOoCueSynthCue>(object);
    if (object->GetTomConverted()) {
        const auto found = cache.find(key);
        if (found != cache.end()) {
            state.SynthCreated = false;
            MergeControlMap(state.ControlMapAccumulator, found->second->GetTavenControlMap());
            if (cueRoot) {
                found->second->SetIsCueLevel(1);
            }
            return found->second;
        }
    }
    auto* synth = NewBuildObject<KfTomSynth>();
    if (synth == nullptr) {
        return nullptr;
    }
    synth->SetGuid(object->GetOoUniqId());
    synth->SetLinkName(object->GetName());
    cache[key] = synth;
    object->SetTomConverted(true);
    state.SynthCreated = true;
    GetCueSheet()->GetSynths().push_back(synth);

    KfMakeTomCommand commandMaker(*this);
    KfTomCommand::List own = commandMaker.ConvertTomObjectCommand(object, enclosing);
    own.insert(own.end(), commands.begin(), commands.end());
    if (auto* pitch = NewBuildObject<KfTomCommand>()) {
        pitch->SetCode(kMaxPitchCode);
        // Adding zero turns a negative zero into zero.
        pitch->SetFloatParams({KfObjectQueries::GetMaxPitch(object) + 0.0f});
        own.push_back(pitch);
    }
    synth->SetCommands(std::move(own));
    KfTomCommand::List pallets;
    commandMaker.MakeParameterPalletCommands(object, pallets);
    synth->SetParameterPallet(std::move(pallets));

    // Synth TAVENs mark no controls: the cue's map comes from its sequences.
    const Tavens synthTavens = CollectTavens(object, object);
    Tavens tavens = inheritedTavens;
    tavens.insert(tavens.end(), synthTavens.begin(), synthTavens.end());
    synth->SetLocalTavens(MakeLocalTavens(*this, tavens, 0.0, 0.0, Guid(), false));

    std::int64_t length = DelayLength(object->GetPreDelayTime());
    KfTomObjectBase::List items;
    if (TreeWalk::IsExactly<KfOoCueSynthWaveform>(object)) {
        items.push_back(ConvertWaveformRegion(static_cast<KfOoCueSynthWaveform*>(object), *synth, length));
    } else if (TreeWalk::IsExactly<KfOoCueSynthLink>(object)) {
        if (KfOoCueSynthCue* target = static_cast<KfOoCueSynthLink*>(object)->GetLinkCueSynth()) {
            items.push_back(ConvertLinkedCueSynth(target, *synth, length));
        }
    } else if (TreeWalk::IsExactly<KfOoCueSynthExternalSynthLink>(object)) {
        auto* link = static_cast<KfOoCueSynthExternalSynthLink*>(object);
        const auto* sheet = TreeWalk::AncestorOf<KfOoCueSheet>(object);
        items.push_back(sheet != nullptr && sheet->GetEmbedLinkCue() ? EmbedExternalLink(link, *synth, length)
                                                                     : ConvertExternalLink(link));
    } else if (TreeWalk::IsExactly<KfOoCueSynthSoundGenerator>(object)) {
        auto* generator = static_cast<KfOoCueSynthSoundGenerator*>(object);
        items.push_back(ConvertSoundGenerator(*synth, generator));
        length = generator->GetDuration() > 0.0 ? DelayLength(generator->GetDuration()) : kInfiniteLength;
    } else {
        items = ConvertSynthTracks(object, *synth, synthTavens, length);
    }
    std::erase(items, nullptr);
    synth->SetReferenceItems(std::move(items));
    synth->SetLength(length);
    synth->SetTavenControlMap(state.ControlMapAccumulator);
    if (cueRoot) {
        synth->SetIsCueLevel(1);
    }
    return synth;
}

void KfMakeKcbTomSynth::SetVoiceLimitGroup(KfTomSynth& synth, const KfOoVoiceLimitGroup* group)
{
    if (group == nullptr || GetConfig() == nullptr) {
        return;
    }
    for (KfTomVoiceLimitGroup* candidate : GetConfig()->GetVoiceLimitGroups()) {
        if (candidate != nullptr && candidate->GetGroupName() == group->GetName()) {
            synth.SetVoiceLimitGroup(candidate);
            GetCueSheet()->SetUsesKcfData(1);
            RecordKcfReference(GetCueSheet(), 6, group->GetName());
            return;
        }
    }
}

KfTomObjectBase* KfMakeKcbTomSynth::ConvertWaveformRegion(KfOoCueSynthWaveform* region, KfTomSynth& synth,
                                                          std::int64_t& length)
{
    KfTomWaveform* waveform = KfMakeKcbWaveform(*this).ConvertRegion(region);
    if (waveform == nullptr) {
        return nullptr;
    }
    SetVoiceLimitGroup(synth, region->GetVoiceLimitGroup());
    length = waveform->GetLength();
    if (length == kInfiniteLength && region->GetIgnoreLoop()) {
        length = waveform->GetLengthMs();
    }
    return waveform;
}

KfTomObjectBase* KfMakeKcbTomSynth::ConvertSoundGenerator(KfTomSynth& synth, KfOoCueSynthSoundGenerator* object)
{
    KfOoMaterialSoundGenerator* material = object->GetLinkMaterial();
    if (material == nullptr) {
        return nullptr;
    }
    auto& cache = GetHashTables()->SoundGeneratorByKey;
    const std::string key = GuidKey(material->GetOoUniqId());
    KfTomSoundGenerator* generator = nullptr;
    if (const auto found = cache.find(key); found != cache.end()) {
        generator = found->second;
    } else if ((generator = NewBuildObject<KfTomSoundGenerator>())) {
        generator->SetType(static_cast<std::int32_t>(material->GetWave()));
        generator->SetFrequency(material->GetFrequency());
        GetCueSheet()->GetSoundGenerators().push_back(generator);
        cache[key] = generator;
    }
    if (generator != nullptr) {
        SetVoiceLimitGroup(synth, object->GetVoiceLimitGroup());
    }
    return generator;
}

KfTomObjectBase* KfMakeKcbTomSynth::ConvertLinkedCueSynth(KfOoCueSynth* target, KfTomSynth& synth,
                                                          std::int64_t& length)
{
    if (target->GetOmit()) {
        Fail(BuildMessage::LinkCueMissing, {target->GetToolObjectPath()});
        return nullptr;
    }
    ConvertPropertys& state = *GetProperties();
    state.SynthCreated = true;
    KfTomObjectBase* result = KfMakeKcbTomCueSynth(*this).ConvertSequence(target, nullptr, {});
    if (result == nullptr) {
        return nullptr;
    }
    length = AddLength(length, result->GetLength());
    if (!state.SynthCreated && ContainsGuid(result, synth.GetGuid())) {
        Fail(BuildMessage::CueCyclicStructure, {target->GetToolObjectPath()});
        return nullptr;
    }
    return result;
}

KfTomObjectBase::List KfMakeKcbTomSynth::ConvertSynthTracks(KfOoCueSynth* synthObject, KfTomSynth& synth,
                                                            const Tavens& synthTavens, std::int64_t& length)
{
    length = 0;
    KfTomObjectBase::List children;
    const auto tracks = TreeWalk::ChildrenOf<KfOoCueSynthTrack>(synthObject);
    if (tracks.empty()) {
        return children;
    }
    ConvertPropertys& state = *GetProperties();
    float switchSum = 0.0f;
    for (KfOoCueSynthTrack* track : tracks) {
        if (!IsConvertedTrack(*this, track)) {
            continue;
        }
        const Tavens trackTavens = CollectTavens(track, track);
        const auto items = TreeWalk::ChildrenOf<KfOoCueSynth>(track);
        KfTomObjectBase* child = nullptr;
        if (!items.empty()) {
            const bool remembered = state.SynthCreated;
            if (NeedsTrackSequence(synthObject, track, synthTavens, trackTavens)) {
                child = KfMakeKcbTomCueSequence(*this).ConvertTrackAsSequence(synthObject, track, trackTavens);
            } else if (!items.front()->GetOmit()) {
                child = KfMakeKcbTomCueSynth(*this).Convert(items.front(), track, trackTavens);
            }
            state.SynthCreated = remembered;
        }
        if (child == nullptr) {
            // A silent placeholder keeps the track's place.
            child = NewBuildObject<KfTomObjectBase>();
            if (child == nullptr) {
                continue;
            }
        }
        SetTrackSelectionValue(synth.GetType(), track, synthObject, child, switchSum);
        length = LongerLength(length, child->GetLength());
        children.push_back(child);
    }
    return children;
}

bool KfMakeKcbTomSynth::NeedsTrackSequence(const KfOoCueSynth* synthObject, const KfOoCueSynthTrack* track,
                                           const Tavens& synthTavens, const Tavens& trackTavens)
{
    if (!TreeWalk::ChildrenOf<KfOoEventBase>(synthObject).empty()) {
        return true;
    }
    const auto items = TreeWalk::ChildrenOf<KfOoCueSynth>(track);
    if (items.size() > 1) {
        return true;
    }
    if (!items.empty()) {
        const KfOoCueSynth* item = items.front();
        if (item->GetDelayTimeMS() > 0.0 || item->GetAutoRepeatInterval() > 0.0f ||
            item->GetPlaybackTimingRnd() > 0.0f) {
            return true;
        }
    }
    return HasRandomTaven(synthTavens) || HasRandomTaven(trackTavens);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
