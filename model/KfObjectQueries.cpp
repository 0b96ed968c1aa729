#include "model/KfObjectQueries.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::KfObjectQueries {

namespace {

using LoopType = KfOoWaveformEncodeParam::LoopType;

template <class T>
const T* FirstDirectChild(const Object* parent)
{
    for (Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<T>())
            return static_cast<const T*>(child);
    return nullptr;
}

const KfOoCueSynthCue* AsCue(const Object* object)
{
    return dynamic_cast<const KfOoCueSynthCue*>(object);
}

// Milliseconds to frames at a rate, halves away from zero.
long long MsToFrames(double milliseconds, unsigned int samplingRate)
{
    return std::llround(static_cast<double>(samplingRate) / 1000.0 * milliseconds);
}

bool FollowsParent(const KfOoCategoryHolder& holder)
{
    return holder.GetEnableDependedParent() && holder.GetDependingParent();
}

// The largest destination value of the first pitch graph with points of
// every TAVEN of that type directly below the object.
float TavenPitchMaximum(const Object* object, TavenType type)
{
    constexpr int kPitchGraph = 2;
    float sum = 0.0f;
    for (Object* child = object->GetFirstChild(); child; child = child->GetNextSibling()) {
        const KfOoTaven* taven = dynamic_cast<const KfOoTaven*>(child);
        if (const auto* link = dynamic_cast<const KfOoTavenLink*>(child))
            taven = link->GetLinkTaven();
        if (!taven || taven->GetTavenType() != type)
            continue;
        for (Object* graph = taven->GetFirstChild(); graph; graph = graph->GetNextSibling()) {
            const auto* typed = dynamic_cast<const KfOoTavenGraph*>(graph);
            if (!typed || static_cast<int>(typed->GetControlDestinationType()) != kPitchGraph || !graph->HasChildren())
                continue;
            std::vector<const KfOoTavenPoint*> points;
            for (Object* point = graph->GetFirstChild(); point; point = point->GetNextSibling())
                if (const auto* p = dynamic_cast<const KfOoTavenPoint*>(point))
                    points.push_back(p);
            // A single point counts as it is; otherwise the search starts at 0.
            float largest = points.size() == 1 ? points.front()->GetDestinationValue() : 0.0f;
            for (const KfOoTavenPoint* point : points)
                largest = std::max(largest, point->GetDestinationValue());
            sum += largest;
            break;
        }
    }
    return sum;
}

} // namespace

bool IsPlatformTargetConfig(const KfOoTargetConfigBase* target)
{
    return !dynamic_cast<const KfOoTargetConfigPublic*>(target) && !dynamic_cast<const KfOoTargetConfigWebGl*>(target);
}

bool IsNotPublicTargetConfig(const KfOoTargetConfigBase* target)
{
    return !dynamic_cast<const KfOoTargetConfigPublic*>(target);
}

KfOoTargetPreviewSettingDefault* GetTargetPreviewSetting(Object* root, const KfOoTargetConfigBase* target)
{
    if (!target)
        return nullptr;
    const auto* settings = FindChildObject<KfOoUserSettings>(root, false, false);
    const auto* folder = FindChildObject<KfOoTargetPreviewSettingMapFolder>(settings, true, false);
    for (const KfOoTargetPreviewSettingMap* map : FindChildObjects<KfOoTargetPreviewSettingMap>(folder, true, false))
        if (qiv_uuid::Compare(map->GetTargetConfigUniqId(), target->GetOoUniqId()) == 0)
            return dynamic_cast<KfOoTargetPreviewSettingDefault*>(map->GetPreviewSettings());
    return nullptr;
}

std::vector<KfOoCategory*> GetCategories(Object* object)
{
    if (const auto* holder = dynamic_cast<const KfOoCategoryHolder*>(object))
        return holder->GetCategoryObjects();
    return {};
}

std::vector<KfOoCategory*> GetEffectiveCategories(Object* object, bool& inherited)
{
    const auto* holder = dynamic_cast<const KfOoCategoryHolder*>(object);
    if (!holder)
        return {};
    if (!FollowsParent(*holder)) {
        inherited = false;
        return holder->GetCategoryObjects();
    }
    inherited = true;
    for (Object* above = object->GetParent(); above; above = above->GetParent()) {
        const auto* candidate = dynamic_cast<const KfOoCategoryHolder*>(above);
        if (candidate && !FollowsParent(*candidate))
            return candidate->GetCategoryObjects();
    }
    return {};
}

bool HasLanguageName(Object* object, const std::string& name)
{
    const auto* synth = dynamic_cast<const KfOoCueSynth*>(object);
    if (!synth)
        return false;
    const std::string& names = synth->GetLanguageName();
    std::size_t begin = 0;
    while (true) {
        const std::size_t blank = names.find(' ', begin);
        if (names.compare(begin, blank == std::string::npos ? std::string::npos : blank - begin, name) == 0)
            return true;
        if (blank == std::string::npos)
            return false;
        begin = blank + 1;
    }
}

bool HasLanguageName(Object* object, const Object* language)
{
    return language && HasLanguageName(object, language->GetName());
}

int GetWaveBankWaveformId(int kind, const KfOoCueSynthWaveform* region)
{
    if (!region)
        return 0;
    return kind == 1 ? region->GetKwbId_Memory() : region->GetKwbId_Stream();
}

bool HasFlaggedWaveformFolderAncestor(const Object* object)
{
    for (const Object* above = object ? object->GetParent() : nullptr; above; above = above->GetParent()) {
        const auto* folder = dynamic_cast<const KfOoWaveformFolder*>(above);
        if (!folder)
            return false;
        if (folder->GetLanguageUseFlag())
            return true;
    }
    return false;
}

KfOoWaveform* GetPlayedWaveform(const KfOoCueSynthWaveform* region, const IKfWaveformResolver& resolver)
{
    if (!region || !region->GetLinkWaveform())
        return nullptr;
    return resolver.ResolveWaveform(region->GetLinkWaveform());
}

KfRegionLoop GetEffectiveLoop(const KfOoWaveform* waveform, const KfOoCueSynthWaveform* region,
                              const KfOoCueSynthWaveformTrimmer* trimmer, bool keepLoop)
{
    KfRegionLoop loop;
    if (!waveform)
        return loop;
    waveform->GetLoopRange(loop.type, loop.start, loop.end);
    if (!keepLoop && region && region->GetIgnoreLoop())
        loop.type = LoopType{};
    if (!trimmer || !region || region->GetEncodeJob())
        return loop;
    // A waveform outside the language folders plays as linked, so the
    // linked waveform is the played one here.
    const KfOoWaveform* linked = region->GetLinkWaveform();
    if (!linked || HasFlaggedWaveformFolderAncestor(linked) || linked->GetSourceFileSize() == 0)
        return loop;
    const long long ts = MsToFrames(trimmer->GetTrimmingStartPosition(), waveform->GetSamplingRate());
    const long long te = MsToFrames(trimmer->GetTrimmingEndPosition(), waveform->GetSamplingRate());
    const long long end = (te < loop.start || te > loop.end) ? loop.end : te;
    const long long start = (ts < loop.start || ts > end) ? loop.start : ts;
    const bool overlaps = te >= start && end >= ts;
    return {end, start, overlaps ? loop.type : LoopType{}};
}

KfTrimSamples GetTrimRangeSamples(const KfOoCueSynthWaveformTrimmer* trimmer, const KfOoCueSynthWaveform* region)
{
    if (!trimmer)
        return {};
    if (!region)
        region = dynamic_cast<const KfOoCueSynthWaveform*>(FindAncestorByType(
            const_cast<KfOoCueSynthWaveformTrimmer*>(trimmer), TypeInfoOf<KfOoCueSynthWaveform>(), true, false));
    const KfOoWaveform* waveform = region ? region->GetLinkWaveform() : nullptr;
    if (!waveform)
        return {};
    return {MsToFrames(trimmer->GetTrimmingEndPosition(), waveform->GetSamplingRate()),
            MsToFrames(trimmer->GetTrimmingStartPosition(), waveform->GetSamplingRate())};
}

KfFadeTimes GetEffectiveFadeTimes(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformFade* fade,
                                  const IKfWaveformResolver& resolver)
{
    if (!region)
        return {};
    if (!fade)
        fade = FirstDirectChild<KfOoCueSynthWaveformFade>(region);
    if (!fade)
        return {};
    const double in = fade->GetFadeInTime();
    const double out = fade->GetFadeOutTime();
    const KfOoWaveform* played = GetPlayedWaveform(region, resolver);
    double available = played ? played->GetLengthMsec() : 0.0;
    if (const auto* trimmer = FirstDirectChild<KfOoCueSynthWaveformTrimmer>(region))
        available = trimmer->GetTrimmingEndPosition() - trimmer->GetTrimmingStartPosition();
    const double total = in + out;
    if (available > total)
        return {out, in};
    if (total == 0.0)
        return {};
    return {out / total * available, in / total * available};
}

KfSilenceSamples GetInsertSilenceSamples(Object* object)
{
    Object* job = dynamic_cast<KfOoEncodeJob*>(object);
    if (!job && object)
        job = FindChildByType(object, TypeInfoOf<KfOoEncodeJob>(), true, true);
    if (!job)
        return {};
    return {GetInsertSilenceOutroSamples(job), GetInsertSilenceIntroSamples(job)};
}

unsigned int GetInsertSilenceIntroSamples(Object* encodeJob)
{
    const auto* step = FirstDirectChild<KfOoEncodeJobParamInsertSilenceIntro>(encodeJob);
    return step ? step->GetSilenceSamples() : 0;
}

unsigned int GetInsertSilenceOutroSamples(Object* encodeJob)
{
    const auto* step = FirstDirectChild<KfOoEncodeJobParamInsertSilenceOutro>(encodeJob);
    return step ? step->GetSilenceSamples() : 0;
}

float GetMaxPitch(Object* object)
{
    float pitch = 0.0f;
    for (Object* level = object; level; level = level->GetParent()) {
        if (const auto* voice = dynamic_cast<const KfOoVoiceParam*>(level))
            pitch += voice->GetPitch() + voice->GetPitchRnd();
        pitch += TavenPitchMaximum(level, TavenType{2});
        pitch += TavenPitchMaximum(level, TavenType{1});
        if (AsCue(level))
            break;
    }
    return pitch;
}

int GetEffectivePanType(Object* object)
{
    if (const auto* voice = dynamic_cast<const KfOoVoiceParam*>(object))
        if (const int own = static_cast<int>(voice->GetPanType()))
            return own;
    for (Object* above = object ? object->GetParent() : nullptr; above; above = above->GetParent()) {
        if (const KfOoCueSynthCue* cue = AsCue(above)) {
            if (const int ofCue = static_cast<int>(cue->GetPanType()))
                return ofCue;
            break;
        }
    }
    return 1;
}

Object* FindSameNamedInDspSetting(Object* object)
{
    Object* setting = object ? FindAncestorByType(object, TypeInfoOf<KfOoDspSetting>(), true, false) : nullptr;
    if (!setting)
        return nullptr;
    return FindChildIf(
        setting, [object](Object* candidate) { return candidate != object && candidate->GetName() == object->GetName(); },
        true);
}

float FrequencyToNormalized(float hz)
{
    if (hz >= 24000.0f)
        return 1.0f;
    if (hz <= 24.0f)
        return 0.0f;
    // The logarithm of the frequency is taken in single precision, the rest
    // in double, so that parameters match what the runtime computes.
    const double lnHz = static_cast<double>(std::log(hz));
    const double ln24 = std::log(24.0);
    const double a = (lnHz / ln24 - 1.0) / (std::log(24000.0) / ln24 - 1.0);
    if (a <= 1.0 / 65536.0)
        return 0.0f;
    if (a >= 65535.0 / 65536.0)
        return 1.0f;
    return static_cast<float>(a);
}

namespace {

KfOoGlobalFolder* GlobalFolderOf(const Object* object)
{
    return FindChildObject<KfOoGlobalFolder>(TopOfTree(object), false, false);
}

} // namespace

KfOoOutputPort* FetchOutputPortFromReservedName(Object* object, const std::string& name)
{
    using Kind = KfOoOutputPort::ReservedNameType;
    const Kind kind = OutputPortNameKind(name);
    if (kind == Kind::None || !object)
        return nullptr;
    auto* ports = FindChildObject<KfOoOutputPortFolder>(GlobalFolderOf(object), false, false);
    for (Object* child = ports ? ports->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (typeid(*child) == typeid(KfOoOutputPort) && OutputPortNameKind(child->GetName()) == kind)
            return static_cast<KfOoOutputPort*>(child);
    return nullptr;
}

KfOoVoicePool* FetchVoicePoolFromChannelConfiguration(Object* object, ChannelConfiguration configuration)
{
    auto* pools = FindChildObject<KfOoVoicePoolFolder>(GlobalFolderOf(object), false, false);
    const int channels = GetChannelLayoutChannelCount(configuration);
    const bool ambisonics = IsAmbisonicsChannelLayout(configuration);
    for (Object* child = pools ? pools->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        auto* pool = dynamic_cast<KfOoVoicePool*>(child);
        if (!pool || pool->GetMinChannels() > channels || channels > pool->GetMaxChannels())
            continue;
        // Ambisonics plays only from pools of the codec that carries it.
        if (ambisonics && static_cast<int>(pool->GetVoicePoolCodecType()) != 2)
            continue;
        return pool;
    }
    return nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::KfObjectQueries
