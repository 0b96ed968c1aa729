#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/data/QivKestoExPanMatrix.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Where a sound voice's channels go: one pass per position (none without 3D,
// the source, or each entry of a source list), each adding its pan matrix.

namespace {

constexpr std::int32_t kSvPanAngleId = 5;
constexpr std::int32_t kSvPanElevationId = 6;
constexpr std::int32_t kSvPanInteriorId = 7;
constexpr std::int32_t kSvPanVolumeId = 8;
constexpr std::int32_t kSvPanCenterId = 10;
constexpr std::int32_t kSvPanLfeId = 11;
constexpr std::int32_t kSvPanSpeakerTypeId = 102;
constexpr std::int32_t kSvPanAlgorithmId = 103;
constexpr std::int32_t kSvPanWidenessId = 104;
constexpr std::int32_t kSvPanSpreadId = 105;
constexpr std::int32_t kSvPanTypeByPosition = 2;
constexpr std::int32_t kSvSpeakerLayoutType = 1;
constexpr std::int32_t kSvPitchId = 3;
// Processing stages of the voice and the release of the envelope.
constexpr std::int32_t kSvStageBiquad = 1;
constexpr std::int32_t kSvStageBandpass = 2;
constexpr std::int32_t kSvStageEnvelope = 14;
constexpr std::int32_t kSvEnvelopeRelease = 8;

bool SvPanRaw(const KestoSoundParameter* set, std::int32_t id, std::uint32_t* out)
{
    const std::uint32_t* value = nullptr;
    const std::uint8_t* flag = nullptr;
    if (set == nullptr || qivKestoSoundParameter_Find(set, id, &value, &flag) == 0 || *value == KESTO_PARAMETER_UNSET)
        return false;
    *out = *value;
    return true;
}

float SvPanFloat(const KestoSoundParameter* set, std::int32_t id)
{
    std::uint32_t raw = 0;
    return SvPanRaw(set, id, &raw) ? std::bit_cast<float>(raw) : std::bit_cast<float>(qivKestoSoundParameter_GetDefault(id));
}

std::int32_t SvPanInt(const KestoSoundParameter* set, std::int32_t id)
{
    std::uint32_t raw = 0;
    return static_cast<std::int32_t>(SvPanRaw(set, id, &raw) ? raw : qivKestoSoundParameter_GetDefault(id));
}

// The set's pan settings; true when the set has any of them.
bool SvReadPan(const KestoSoundParameter* set, QivKestoExPanSettings* pan)
{
    *pan = QivKestoExPanSettings{};
    pan->angle = SvPanFloat(set, kSvPanAngleId);
    pan->elevation = SvPanFloat(set, kSvPanElevationId);
    pan->interiorDistance = SvPanFloat(set, kSvPanInteriorId);
    pan->volume = SvPanFloat(set, kSvPanVolumeId);
    pan->centerLevel = SvPanFloat(set, kSvPanCenterId);
    pan->lfeLevel = SvPanFloat(set, kSvPanLfeId);
    pan->speakerType = SvPanInt(set, kSvPanSpeakerTypeId);
    pan->algorithm = SvPanInt(set, kSvPanAlgorithmId);
    std::uint32_t raw = 0;
    pan->wideness = SvPanRaw(set, kSvPanWidenessId, &raw) ? std::bit_cast<float>(raw)
                                                          : std::bit_cast<float>(KESTO_PARAMETER_UNSET);
    pan->spread = SvPanRaw(set, kSvPanSpreadId, &raw) ? std::bit_cast<float>(raw)
                                                      : std::bit_cast<float>(KESTO_PARAMETER_UNSET);
    return set != nullptr && set->groups[KESTO_GROUP_MIX] != nullptr;
}

// The outputs of the voice's rack and the layout type its voice reports.
void SvOutputLayout(const KestoSoundVoice* sv, QivKestoExPanMatrix* matrix)
{
    const std::int32_t channels = qivKestoKsr_GetRackChannels(sv->rack_id);
    matrix->outputs = std::clamp(channels > 0 ? channels : 2, 1, QIVKESTOEX_PAN_MAX_CHANNELS);
    matrix->inputs = std::clamp(sv->channels, 1, QIVKESTOEX_PAN_MAX_CHANNELS);
    matrix->layoutType = kSvSpeakerLayoutType;
    if (sv->voice != nullptr)
        if (const QivKestoVoice* out = qivKestoPlayer_GetVoice(sv->voice->player);
            out != nullptr && out->ops->getLayoutCode != nullptr)
            matrix->layoutType = out->ops->getLayoutCode(out->handle);
}

// The set's per-speaker send levels (ids 166 to 173) and offsets (174 to
// 181); unset cells count as 0.
void SvSpeakerSends(const KestoSoundParameter* set, QivKestoExPanMatrixSources* sources)
{
    constexpr std::int32_t kSpeakerCells = 8;
    const std::uint32_t* levels = qivKestoSoundParameter_GetGroup166To173Cells(set);
    const std::uint32_t* offsets = qivKestoSoundParameter_GetGroup174To181Cells(set);
    sources->hasSpeakerLevels = levels != nullptr ? 1 : 0;
    sources->hasSpeakerOffsets = offsets != nullptr ? 1 : 0;
    for (std::int32_t i = 0; i < kSpeakerCells; ++i) {
        if (levels != nullptr && levels[i] != KESTO_PARAMETER_UNSET)
            sources->speakerLevels[i] = std::bit_cast<float>(levels[i]);
        if (offsets != nullptr && offsets[i] != KESTO_PARAMETER_UNSET)
            sources->speakerOffsets[i] = std::bit_cast<float>(offsets[i]);
    }
}

struct SvPassTotals {
    float silentSum = 0.0F;
    float keptDistance = 0.0F;
    bool kept = false;
};

void SvAddPosition(KestoSoundVoice* sv, const KestoSoundParameter* values, const QivKestoEx3dResult* result,
                   SvPassTotals* totals)
{
    QivKestoExPanSettings pan{};
    int panEnabled = SvReadPan(values, &pan) ? 1 : 0;
    float silent = sv->volume;
    if (result != nullptr) {
        // The position decides direction and spread; the distance and cone
        // gain scales this position's sends.
        pan.angle = result->azimuth;
        pan.elevation = result->elevation;
        pan.interiorDistance = result->interiorRatio;
        pan.volume *= result->gain;
        silent *= result->gain;
        panEnabled = 1;
    }
    totals->silentSum += silent;
    QivKestoExPanMatrix matrix{};
    matrix.inputs = sv->pan.inputs;
    matrix.outputs = sv->pan.outputs;
    matrix.layoutType = sv->pan.layoutType;
    QivKestoExPanMatrixSources sources{};
    std::fill(std::begin(sources.overrides.byInputs), std::end(sources.overrides.byInputs), KESTO_PARAMETER_UNSET);
    SvSpeakerSends(values, &sources);
    qivKestoExPan_CalculateMatrix(&sources, &pan, nullptr, panEnabled, &matrix);
    for (std::int32_t r = 0; r < QIVKESTOEX_PAN_MAX_CHANNELS; ++r)
        for (std::int32_t c = 0; c < QIVKESTOEX_PAN_MAX_CHANNELS; ++c)
            sv->pan.cells[r][c] += matrix.cells[r][c];
    if (result != nullptr && (!totals->kept || result->distance < totals->keptDistance)) {
        sv->result3d = *result;
        sv->has_3d = 1;
        totals->kept = true;
        totals->keptDistance = result->distance;
    }
}

// The 3D result of one source for the set; false without a listener.
bool SvCalculateSource(KestoSoundParameter* values, QivKestoEx3dSourceObj* source, QivKestoEx3dResult* result)
{
    void* own = values->source3d;
    values->source3d = source;
    const bool done = qivKestoSoundParameter_Calculate3dControls(values, result) != 0;
    values->source3d = own;
    return done;
}

// Before a 3D pass the voice's pitch and filter stages start from the
// parameter defaults: a pass that sets none of them must not keep what an
// earlier sound of the voice left there.
void SvResetFor3d(KestoSoundVoice* sv)
{
    if (sv->voice == nullptr)
        return;
    QivKestoPlayerHn player = sv->voice->player;
    const auto value = [](std::int32_t id) { return std::bit_cast<float>(qivKestoSoundParameter_GetDefault(id)); };
    const float ratio = std::exp2(value(kSvPitchId) / 1200.0F);
    qivKestoPlayer_SetFrequencyRatio(player, ratio);
    sv->pushed_ratio = ratio;
    qivKestoPlayer_SetInstrumentParameter(player, kSvStageBandpass, 1, qivKestoSoundParameter_CutoffToHz(value(80)));
    qivKestoPlayer_SetInstrumentParameter(player, kSvStageBandpass, 2, qivKestoSoundParameter_CutoffToHz(value(81)));
    qivKestoPlayer_SetInstrumentParameter(player, kSvStageBiquad, 1, qivKestoSoundParameter_CutoffToHz(value(83)));
    qivKestoPlayer_SetInstrumentParameter(player, kSvStageBiquad, 2, value(84));
    qivKestoPlayer_SetInstrumentParameter(player, kSvStageBiquad, 3, value(85));
    qivKestoPlayer_SetInstrumentParameter(player, kSvStageEnvelope, kSvEnvelopeRelease, value(134));
}

} // namespace

void qivKestoSoundVoice_CalcPositions(KestoSoundVoice* sv, KestoSoundParameter* values)
{
    sv->push_settled = 0;
    const QivKestoExPanMatrix previous = sv->pan;
    sv->pan = QivKestoExPanMatrix{};
    SvOutputLayout(sv, &sv->pan);
    sv->result3d = QivKestoEx3dResult{};
    sv->has_3d = 0;
    sv->multi_position = 0;
    SvPassTotals totals;
    auto* source = values != nullptr ? static_cast<QivKestoEx3dSourceObj*>(values->source3d) : nullptr;
    std::int32_t panType = 0;
    if (values != nullptr)
        qivKestoSoundParameter_GetPanType(values, &panType, 0);
    if (panType == kSvPanTypeByPosition)
        panType = qivKestoEx3d_IsPositioningActive(source, static_cast<QivKestoEx3dListenerObj*>(values->listener3d));
    bool positioned = false;
    if (panType == 1 && source != nullptr && qivKestoSoundParameter_Is3dActive(values) != 0) {
        SvResetFor3d(sv);
        if (qivKestoEx3dSource_IsChanged(source) != 0)
            qivKestoLog_WriteCalcFinalVoiceParam(sv, values);
        QivKestoEx3dResult result{};
        if (source->isList != 0) {
            // Every entry is a position; a list without entries sends nothing.
            positioned = true;
            for (QivKestoEx3dSourceObj* entry = source->listNext; entry != nullptr && entry != source;
                 entry = entry->listNext)
                if (SvCalculateSource(values, entry, &result)) {
                    sv->multi_position = 1;
                    SvAddPosition(sv, values, &result, &totals);
                }
        } else if (SvCalculateSource(values, source, &result)) {
            positioned = true;
            SvAddPosition(sv, values, &result, &totals);
        }
    }
    if (!positioned)
        SvAddPosition(sv, values, nullptr, &totals);
    if (sv->has_3d != 0 && sv->result3d.dopplerRatio > 0.0F)
        sv->ratio *= sv->result3d.dopplerRatio;
    sv->silent_volumes[0] = std::min(totals.silentSum, 1.0F);
    sv->silent_volumes[1] = 0.0F;
    sv->silent_volumes[2] = 0.0F;
    // Several positions that are all silent leave the voice silent too.
    if (sv->multi_position != 0 && sv->silent_volumes[0] <= KESTO_SOUND_SILENCE_THRESHOLD)
        sv->accumulated_volume *= sv->silent_volumes[0];
    sv->pan_changed = static_cast<std::uint8_t>(
        sv->pan_changed != 0 || std::memcmp(&previous, &sv->pan, sizeof(previous)) != 0 ? 1 : 0);
}
