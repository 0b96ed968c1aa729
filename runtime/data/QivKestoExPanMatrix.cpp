#include "runtime/data/QivKestoExPanMatrix.h"

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoAmbi.h"
#include "runtime/codec/QivKestoPan.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfRoot = 0.70710677f;
constexpr float kMinNormal = 1.17549435e-38f;
constexpr std::uint32_t kUnset = 0x7FFFFFFF;
constexpr std::int32_t kBackCentre = 127;

QivKestoExPanSpeakerCbFunc callback_ = nullptr;
void* callbackUser_ = nullptr;
std::int32_t ambisonicConvention_ = QIVKESTO_AMBI_CONVENTION_N3D;

using L = QivKestoExPanLayout;
// Speakers in circular order: angle index, output channel, gain.
constexpr L kT1{4, 0, 0, {{4, 4, 1}, {0, 0, 1}, {1, 1, 1}, {5, 5, 1}}};
constexpr L kT2{4, 0, 0, {{4, 0, 0.7071f}, {0, 0, 1}, {1, 1, 1}, {5, 1, 0.7071f}}};
constexpr L kT3{4, 0, 0, {{4, 0, 0.5f}, {0, 0, 0.7071f}, {1, 0, 0.7071f}, {5, 0, 0.5f}}};
constexpr L kT4{5, 0, 0, {{4, 4, 1}, {0, 0, 1}, {2, 2, 1}, {1, 1, 1}, {5, 5, 1}}};
constexpr L kT5{6, 0, 1, {{6, 6, 1}, {4, 4, 1}, {0, 0, 1}, {1, 1, 1}, {5, 5, 1}, {7, 7, 1}}};
constexpr L kT6{6, 0, 1, {{6, 4, 0.7071f}, {4, 4, 1}, {0, 0, 1}, {1, 1, 1}, {5, 5, 1}, {7, 5, 0.7071f}}};
constexpr L kT7{6, 0, 1, {{6, 0, 0.5f}, {4, 0, 0.7071f}, {0, 0, 1}, {1, 1, 1}, {5, 1, 0.7071f}, {7, 1, 0.5f}}};
constexpr L kT8{6, 0, 1,
                {{6, 0, 0.3536f}, {4, 0, 0.5f}, {0, 0, 0.7071f}, {1, 0, 0.7071f}, {5, 0, 0.5f}, {7, 0, 0.3536f}}};
constexpr L kT9{7, 0, 1, {{6, 6, 1}, {4, 4, 1}, {0, 0, 1}, {2, 2, 1}, {1, 1, 1}, {5, 5, 1}, {7, 7, 1}}};
constexpr L kT10{7, 0, 1,
                 {{6, 4, 0.7071f}, {4, 4, 1}, {0, 0, 1}, {2, 2, 1}, {1, 1, 1}, {5, 5, 1}, {7, 5, 0.7071f}}};

constexpr L WithHeight(const L& base, std::int32_t height)
{
    L l = base;
    l.heightSpeakers = height;
    return l;
}

constexpr L kLayouts[16] = {kT1, kT2, kT3, kT4, kT5, kT6, kT7, kT8, kT9, kT10,
                            WithHeight(kT1, 2), WithHeight(kT4, 2), WithHeight(kT5, 4), WithHeight(kT9, 4),
                            WithHeight(kT5, 8), WithHeight(kT9, 8)};

constexpr std::int32_t kPos1[16] = {2};
constexpr std::int32_t kPos2[16] = {0, 1};
constexpr std::int32_t kPos3[16] = {0, 1, 2};
constexpr std::int32_t kPos3Back[16] = {0, 1, kBackCentre};
constexpr std::int32_t kPos4[16] = {0, 1, 4, 5};
constexpr std::int32_t kPos5[16] = {0, 1, -1, 4, 5};
constexpr std::int32_t kPos6[16] = {0, 1, -1, -1, 4, 5};
constexpr std::int32_t kPos6Alt[16] = {0, -1, 1, 4, 5, -1};
constexpr std::int32_t kPos7[16] = {0, 1, -1, -1, 4, 5, kBackCentre};
constexpr std::int32_t kPos8[16] = {0, 1, -1, -1, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1};

constexpr std::int32_t N = -1;
constexpr std::int32_t kMap1[16] = {};
constexpr std::int32_t kMap2[16] = {0, 1, N, N, 0, 1, 0, 1, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap3[16] = {0, 1, 2, N, N, N, N, N, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap3Alt[16] = {0, 1, N, 2, N, N, N, N, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap4[16] = {0, 1, N, N, 2, 3, N, N, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap5[16] = {0, 1, 2, N, 3, 4, N, N, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap5Alt[16] = {0, 1, N, 2, 3, 4, N, N, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap6[16] = {0, 1, 2, 3, 4, 5, N, N, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap6Alt[16] = {0, 2, 1, 5, 3, 4, N, N, N, N, N, N, N, N, N, N};
constexpr std::int32_t kMap8[16] = {0, 1, 2, 3, 4, 5, 6, 7, N, N, N, N, N, N, N, N};

constexpr std::uint32_t kMaskHeight2 = 0xC3F;
constexpr std::uint32_t kMaskHeight4 = 0x33C3F;
constexpr std::uint32_t kMaskTop2 = 0xC0C0F;
constexpr std::uint32_t kMaskTop2Wide = 0xC0C3F;
constexpr std::uint32_t kMaskHeight8 = 0x3C33C3F;

bool IsUnset(float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == kUnset;
}

std::int32_t Table(std::int32_t t, std::int32_t variant, std::int32_t* out)
{
    *out = variant;
    return t;
}

std::int32_t SelectStandard(std::int32_t n, std::int32_t c, std::int32_t variant, std::int32_t* out)
{
    if (c < 2)
        return Table(n < 8 ? 3 : 8, variant, out);
    if (c < 4)
        return Table(n < 8 ? 2 : 7, variant, out);
    if (n < 8)
        return Table((n == 3 && c > 5) ? 4 : 1, variant, out);
    return Table(6, variant, out);
}

std::int32_t SelectEight(std::int32_t c, std::int32_t variant, std::int32_t* out)
{
    if (c >= 8)
        return Table(5, variant, out);
    if (c >= 4)
        return Table(6, variant, out);
    return Table(c < 2 ? 8 : 7, variant, out);
}

bool IsHeightConfig(std::uint32_t config)
{
    return config == kMaskHeight2 || config == kMaskHeight4 || config == kMaskTop2Wide || config == kMaskHeight8;
}

float LayoutAngle(const QivKestoExPanLayout& layout, std::int32_t index)
{
    const float* angles = qivKestoExSpeaker_GetAngles(layout.angleTable == 0 ? QIVKESTOEX_SPEAKER_SYSTEM_5_1
                                                                             : QIVKESTOEX_SPEAKER_SYSTEM_7_1);
    const std::int32_t limit = layout.angleTable == 0 ? 6 : 8;
    if (index == kBackCentre)
        return 0.0f;
    return index >= 0 && index < limit ? angles[index] : 0.0f;
}

// The angle of an input channel's position: the back centre is the front
// turned by 180 degrees.
float PositionAngle(const QivKestoExPanLayout& layout, std::int32_t position)
{
    return position == kBackCentre ? 180.0f : LayoutAngle(layout, position);
}

void Identity(QivKestoExPanMatrix* m)
{
    const std::int32_t n = std::min({m->inputs, m->outputs, QIVKESTOEX_PAN_MAX_CHANNELS});
    for (std::int32_t i = 0; i < n; ++i)
        m->cells[i][i] = 1.0f;
}

void Clear(QivKestoExPanMatrix* m)
{
    std::memset(m->cells, 0, sizeof m->cells);
}

std::int32_t Inputs(const QivKestoExPanMatrix* m)
{
    return std::clamp(m->inputs, 0, QIVKESTOEX_PAN_MAX_CHANNELS);
}

std::int32_t Outputs(const QivKestoExPanMatrix* m)
{
    return std::clamp(m->outputs, 0, QIVKESTOEX_PAN_MAX_CHANNELS);
}

void AddCell(QivKestoExPanMatrix* m, std::int32_t row, std::int32_t column, float value)
{
    if (row >= 0 && row < Inputs(m) && column >= 0 && column < Outputs(m))
        m->cells[row][column] += value;
}

// Fold a virtual circle of 6 or 8 speakers onto fewer outputs.
void FoldCircle(float* v, std::int32_t speakers, std::int32_t outputs)
{
    constexpr float c = kHalfRoot;
    if (speakers >= 8 && outputs <= 7) {
        v[4] += v[6] * c;
        v[5] += v[7] * c;
        v[6] = v[7] = 0.0f;
    }
    if (outputs < 6) {
        v[0] += v[4] * c;
        v[1] += v[5] * c;
        v[4] = v[5] = 0.0f;
    }
    if (outputs < 2) {
        v[0] = (v[0] + v[1]) * c;
        v[1] = 0.0f;
    }
}

void FoldVirtual(float* v, std::int32_t speakers, std::int32_t outputs, std::int32_t layoutType)
{
    constexpr float c = kHalfRoot;
    if (speakers == 16 && layoutType != 8) {
        v[0] += v[12] * c;
        v[1] += v[13] * c;
        v[6] += v[14] * c;
        v[7] += v[15] * c;
        v[12] = v[13] = v[14] = v[15] = 0.0f;
    }
    if (speakers >= 12 && layoutType != 7 && layoutType != 8) {
        if (layoutType == 6) {
            v[8] = (v[8] + v[10]) * c;
            v[9] = (v[9] + v[11]) * c;
            v[10] = v[11] = 0.0f;
        } else if (layoutType == 5) {
            const float s6 = v[6], s7 = v[7];
            v[4] += s6 * c;
            v[5] += s7 * c;
            v[6] = (v[8] + v[10]) * c;
            v[7] = (v[9] + v[11]) * c;
            v[8] = v[9] = v[10] = v[11] = 0.0f;
        } else {
            v[0] += v[8] * c;
            v[1] += v[9] * c;
            v[6] += v[10] * c;
            v[7] += v[11] * c;
            v[8] = v[9] = v[10] = v[11] = 0.0f;
            if (outputs < 8) {
                v[4] += v[6] * c;
                v[5] += v[7] * c;
                v[6] = v[7] = 0.0f;
            }
        }
    }
    if (speakers == 8 && outputs < 8) {
        v[0] += v[6] * 0.5f;
        v[4] += v[6] * 0.5f;
        v[1] += v[7] * 0.5f;
        v[5] += v[7] * 0.5f;
        v[6] = v[7] = 0.0f;
    }
    if (outputs < 6) {
        v[0] += v[4] * c;
        v[1] += v[5] * c;
        v[4] = v[5] = 0.0f;
    }
    if (outputs < 2) {
        v[0] = (v[0] + v[1]) * c;
        v[1] = 0.0f;
    }
}

struct Amounts {
    float wideness, spread, directional, omni, omniLevel;
};

// Rotates a coefficient row of the given order by yaw, pitch and roll.
void RotateRow(std::int32_t order, float* row, float yaw, float pitch, float roll)
{
    qivKestoAmbi_TiltY90(order, row);
    qivKestoAmbi_RotateAboutZ(order, kPi / 2.0f - yaw * kDegToRad, row);
    qivKestoAmbi_TiltY90(order, row);
    qivKestoAmbi_RotateAboutZ(order, kPi / 2.0f + pitch * kDegToRad, row);
    qivKestoAmbi_TiltY90(order, row);
    qivKestoAmbi_RotateAboutZ(order, kPi / 2.0f - roll * kDegToRad, row);
}

void PanAmbisonic(QivKestoExPanMatrix* m, const QivKestoExPanSettings& s, std::uint32_t config)
{
    if (m->layoutType < 9 || m->layoutType > 11)
        return;
    const std::int32_t inputOrder = static_cast<std::int32_t>(config - QIVKESTOEX_CONFIG_AMBISONIC_1) + 1;
    const std::int32_t order = std::min(inputOrder, m->layoutType - 8);
    const std::int32_t channels = (order + 1) * (order + 1);
    if (m->inputs < channels) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022092001:Invalid pan speaker setting.");
        return;
    }
    const bool rotate = s.yaw != 0.0f || s.pitch != 0.0f || s.roll != 0.0f;
    for (std::int32_t k = 0; k < channels; ++k) {
        float row[QIVKESTO_AMBI_MAX_CHANNELS] = {};
        float gain = 1.0f;
        const std::int32_t acn = qivKestoAmbi_ConvertChannel(ambisonicConvention_, k, &gain);
        if (acn >= 0 && acn < channels)
            row[acn] = gain;
        if (rotate)
            RotateRow(order, row, s.yaw, s.pitch, s.roll);
        for (std::int32_t j = 0; j < channels; ++j)
            AddCell(m, k, j, row[j]);
    }
}

// Elevations of the height channels that some input layouts end with.
std::int32_t HeightChannels(std::uint32_t config, const float** elevations)
{
    static constexpr float kFour[4] = {45, 45, 135, 135};
    static constexpr float kEight[8] = {45, 45, 135, 135, -45, -45, -135, -135};
    static constexpr float kTwo[2] = {80, 80};
    switch (config) {
    case kMaskHeight4: *elevations = kFour; return 4;
    case kMaskHeight8: *elevations = kEight; return 8;
    case kMaskTop2:
    case kMaskTop2Wide: *elevations = kTwo; return 2;
    default: *elevations = nullptr; return 0;
    }
}

// False when the variant has no virtual speaker set.
bool PanOverTriangles(QivKestoExPanMatrix* m, const QivKestoExPanSettings& s, const QivKestoExPanLayout& layout,
                      std::int32_t variant, const std::int32_t* positions, std::uint32_t config, const Amounts& a)
{
    if (variant < 4 || variant > 9) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022091401:Invalid pan speaker setting.");
        return false;
    }
    static constexpr std::int32_t kVirtual[6] = {8, 8, 12, 12, 16, 16};
    const std::int32_t speakers = kVirtual[variant - 4];
    const std::int32_t triangulation = variant - 4;
    const float* elevations = nullptr;
    const std::int32_t heights = HeightChannels(config, &elevations);
    const std::int32_t inputs = Inputs(m);
    const float theta = s.angle * kDegToRad;
    const float level = a.directional * s.volume;
    for (std::int32_t i = 0; i < inputs; ++i) {
        const bool height = heights > 0 && i >= inputs - heights;
        const std::int32_t position = height ? positions[i % 2] : positions[i];
        if (position < 0)
            continue;
        float azimuth = PositionAngle(layout, position) * a.wideness;
        if (s.interiorDistance < 0.0f)
            azimuth += 180.0f;
        const float heightElevation = height ? elevations[i - (inputs - heights)] : 0.0f;
        const float elevation = heightElevation * a.wideness + s.elevation;
        const float ar = azimuth * kDegToRad, er = elevation * kDegToRad;
        const float x = std::sin(theta) * std::cos(ar) * std::cos(er) + std::cos(theta) * std::sin(ar);
        const float y = std::sin(er) * std::cos(ar);
        const float z = std::cos(ar) * std::cos(er) * std::cos(theta) - std::sin(theta) * std::sin(ar);
        float v[16] = {};
        QivKestoPanGain gains[4];
        const float direct = level * (1.0f - a.spread);
        if (qivKestoPan_VectorBase(triangulation, x, y, z, gains) != 0) {
            for (const QivKestoPanGain& g : gains)
                if (g.id < 16)
                    v[g.id] += g.gain * direct;
        } else if (speakers == 8) {
            for (std::int32_t sp : {0, 1, 4, 5})
                v[sp] += direct * 0.5f;
        } else {
            for (std::int32_t sp : {0, 1, 4, 5, 6, 7})
                v[sp] += direct * 0.4082483f;
        }
        if (a.spread > 0.0f) {
            float spread[16] = {};
            if (qivKestoPan_CosineLaw(variant, qivKestoExPan_WrapAngle(s.angle + azimuth), elevation, spread) != 0)
                for (std::int32_t k = 0; k < 16; ++k)
                    v[k] += spread[k] * level * a.spread;
        }
        FoldVirtual(v, speakers, m->outputs, m->layoutType);
        for (std::int32_t k = 0; k < 16; ++k)
            AddCell(m, i, k, v[k]);
    }
    return true;
}

float PanAngleFor(const QivKestoExPanSettings& s, float angle, std::int32_t position)
{
    if (s.interiorDistance < 0.0f)
        angle += 180.0f;
    if (position == kBackCentre)
        angle += 180.0f;
    return qivKestoExPan_WrapAngle(angle);
}

void PanCircle(QivKestoExPanMatrix* m, const QivKestoExPanSettings& s, const QivKestoExPanLayout& layout,
               std::int32_t variant, const std::int32_t* positions, const Amounts& a)
{
    const std::int32_t inputs = Inputs(m);
    const float vol = s.volume;
    if (s.algorithm != 0 && s.algorithm != 2 && s.algorithm != 3 && s.algorithm != 4) {
        const std::int32_t* mapping = qivKestoExPan_GetOutputMapping(m->inputs);
        if (mapping == nullptr)
            return;
        const float angle = PanAngleFor(s, s.angle, 0);
        for (std::int32_t sp = 0; sp < layout.count; ++sp) {
            const std::int32_t out = layout.speakers[sp].output;
            const std::int32_t input = out < 16 ? mapping[out] : -1;
            const float g = qivKestoExPan_GetSpeakerGain(angle, &layout, sp);
            AddCell(m, input, out, (g * a.directional + a.omni * a.omniLevel) * vol);
        }
        return;
    }
    for (std::int32_t i = 0; i < inputs; ++i) {
        const std::int32_t position = positions[i];
        if (position < 0)
            continue;
        const float positionAngle = PositionAngle(layout, position);
        switch (s.algorithm) {
        case 0: {
            if (a.omni > 0.0f)
                for (std::int32_t sp = 0; sp < layout.count; ++sp)
                    AddCell(m, i, layout.speakers[sp].output,
                            a.omniLevel * vol * a.omni * layout.speakers[sp].gain);
            if (a.directional > 0.0f) {
                const float angle = PanAngleFor(s, a.wideness * positionAngle + s.angle, position);
                std::int32_t o0 = 0, o1 = 0;
                float g0 = 0.0f, g1 = 0.0f;
                qivKestoExPan_GetSpeakerPair(&layout, angle, &o0, &g0, &o1, &g1);
                const float level = a.directional * vol * (1.0f - a.spread);
                AddCell(m, i, o0, g0 * level);
                AddCell(m, i, o1, g1 * level);
                if (a.spread > 0.0f && variant <= 3) {
                    float spread[16] = {};
                    const std::int32_t circle = variant <= 1 ? 6 : 8;
                    if (qivKestoPan_CosineLaw(variant, angle, 0.0f, spread) != 0) {
                        FoldCircle(spread, circle, m->outputs);
                        for (std::int32_t k = 0; k < 16; ++k)
                            AddCell(m, i, k, spread[k] * a.directional * vol * a.spread);
                    }
                }
            }
            break;
        }
        case 2: {
            const float angle = qivKestoExPan_WrapAngle(
                qivKestoExPan_WrapAngle(positionAngle - s.angle) * a.wideness + s.angle);
            for (std::int32_t sp = 0; sp < layout.count; ++sp) {
                const float g = qivKestoExPan_GetSpeakerGain(angle, &layout, sp);
                AddCell(m, i, layout.speakers[sp].output, (g * a.directional + a.omni * a.omniLevel) * vol);
            }
            break;
        }
        case 3: {
            const float n = static_cast<float>(layout.count);
            float sum = 0.0f;
            for (std::int32_t sp = 0; sp < layout.count; ++sp)
                sum += qivKestoExPan_GetSpeakerGain(s.angle, &layout, sp) *
                       qivKestoExPan_GetSpeakerGain(positionAngle, &layout, sp);
            float h = 0.0f, j = 1.0f;
            if (a.wideness >= 0.5f) {
                h = 2.0f * a.wideness - 1.0f;
                j = (std::sqrt(n * n * (1.0f - h * h) + h * h * sum * sum) - h * sum) / n;
            }
            for (std::int32_t sp = 0; sp < layout.count; ++sp) {
                const float gi = qivKestoExPan_GetSpeakerGain(positionAngle, &layout, sp);
                const float gp = qivKestoExPan_GetSpeakerGain(s.angle, &layout, sp);
                AddCell(m, i, layout.speakers[sp].output,
                        ((h * gi + j * gp) * a.directional + a.omni * a.omniLevel) * vol);
            }
            break;
        }
        case 4: {
            const float widened = qivKestoExPan_WrapAngle(
                qivKestoExPan_WrapAngle(positionAngle - s.angle) * a.wideness + s.angle);
            const float spanHalf = std::fabs(qivKestoExPan_WrapAngle(positionAngle - s.angle)) * 0.5f;
            const float delta = std::fabs(qivKestoExPan_WrapAngle(widened - s.angle));
            const float denominator = std::cos((spanHalf - delta) * kDegToRad);
            const float correction = denominator > 0.0f ? std::cos(spanHalf * kDegToRad) / denominator : 1.0f;
            for (std::int32_t sp = 0; sp < layout.count; ++sp) {
                const float g = qivKestoExPan_GetSpeakerGain(widened, &layout, sp);
                AddCell(m, i, layout.speakers[sp].output,
                        ((1.0f - correction) * a.omniLevel + correction * g) * vol);
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

void qivKestoExPan_SetSpeakerCallback(QivKestoExPanSpeakerCbFunc callback, void* user)
{
    callback_ = callback;
    callbackUser_ = user;
}

void qivKestoExPan_SetAmbisonicConvention(std::int32_t convention)
{
    ambisonicConvention_ = convention;
}

bool qivKestoExPan_IsAmbisonicConfig(std::uint32_t config)
{
    return config >= QIVKESTOEX_CONFIG_AMBISONIC_1 && config <= QIVKESTOEX_CONFIG_AMBISONIC_3;
}

const QivKestoExPanLayout* qivKestoExPan_GetLayout(std::int32_t table)
{
    return table >= 1 && table <= 16 ? &kLayouts[table - 1] : nullptr;
}

float qivKestoExPan_WrapAngle(float degrees)
{
    float x = std::fmod(degrees, 360.0f);
    if (x > 180.0f)
        x -= 360.0f;
    else if (x <= -180.0f)
        x += 360.0f;
    return x;
}

std::uint32_t qivKestoExPan_GetInputConfig(const QivKestoExChannelConfigOverrides* overrides, std::int32_t inputs)
{
    if (overrides != nullptr && inputs >= 0 && inputs <= QIVKESTOEX_PAN_MAX_CHANNELS &&
        overrides->byInputs[inputs] != kUnset)
        return overrides->byInputs[inputs];
    return static_cast<std::uint32_t>(qivKesto_GetDefaultChannelConfig(inputs));
}

const std::int32_t* qivKestoExPan_GetInputPositions(std::int32_t inputs, std::uint32_t inputConfig)
{
    switch (inputs) {
    case 1: return kPos1;
    case 2: return kPos2;
    case 3: return inputConfig == 259 ? kPos3Back : kPos3;
    case 4: return kPos4;
    case 5: return kPos5;
    case 6: return qivKesto_GetChannelOrder(6) == 0 ? kPos6 : kPos6Alt;
    case 7: return kPos7;
    case 8:
    case 10:
    case 12: return kPos8;
    default: return nullptr;
    }
}

const std::int32_t* qivKestoExPan_GetOutputMapping(std::int32_t inputs)
{
    const bool alternative = qivKesto_GetChannelOrder(inputs) != 0;
    switch (inputs) {
    case 1: return kMap1;
    case 2: return kMap2;
    case 3: return alternative ? kMap3Alt : kMap3;
    case 4: return kMap4;
    case 5: return alternative ? kMap5Alt : kMap5;
    case 6: return alternative ? kMap6Alt : kMap6;
    case 8: return kMap8;
    default: return nullptr;
    }
}

float qivKestoExPan_GetSpeakerGain(float angle, const QivKestoExPanLayout* layout, std::int32_t speaker)
{
    if (layout == nullptr || speaker < 0 || speaker >= layout->count)
        return 0.0f;
    const std::int32_t n = layout->count;
    const float b = LayoutAngle(*layout, layout->speakers[speaker].angleIndex);
    float d = LayoutAngle(*layout, layout->speakers[(speaker + n - 1) % n].angleIndex);
    float e = LayoutAngle(*layout, layout->speakers[(speaker + 1) % n].angleIndex);
    while (d >= b)
        d -= 360.0f;
    while (e < b)
        e += 360.0f;
    float gain = 0.0f;
    for (float x : {angle, angle - 360.0f, angle + 360.0f}) {
        if (x > d && x <= b) {
            const float span = std::max(b - d, 1e-6f);
            gain = std::min(std::sin((x - d) / span * kPi / 2.0f), 1.0f);
            break;
        }
        if (x >= b && x < e) {
            const float span = std::max(e - b, 1e-6f);
            gain = std::min(std::cos((x - b) / span * kPi / 2.0f), 1.0f);
            break;
        }
    }
    return gain * layout->speakers[speaker].gain;
}

void qivKestoExPan_GetSpeakerPair(const QivKestoExPanLayout* layout, float angle, std::int32_t* output0,
                                  float* gain0, std::int32_t* output1, float* gain1)
{
    *output0 = *output1 = 0;
    *gain0 = *gain1 = 0.0f;
    if (layout == nullptr || layout->count <= 0)
        return;
    const std::int32_t n = layout->count;
    std::int32_t first = n; // index of the first speaker above the angle
    for (std::int32_t sp = 0; sp < n; ++sp) {
        if (LayoutAngle(*layout, layout->speakers[sp].angleIndex) > angle) {
            first = sp;
            break;
        }
    }
    std::int32_t lowSpeaker = 0, highSpeaker = 0;
    float low = 0.0f, high = 0.0f, x = angle;
    if (first == 0 || first == n) {
        // Between the last speaker and the first one, across the back.
        lowSpeaker = n - 1;
        highSpeaker = 0;
        low = LayoutAngle(*layout, layout->speakers[n - 1].angleIndex);
        high = LayoutAngle(*layout, layout->speakers[0].angleIndex) + 360.0f;
        if (first == 0)
            x += 360.0f;
    } else {
        lowSpeaker = first - 1;
        highSpeaker = first;
        low = LayoutAngle(*layout, layout->speakers[first - 1].angleIndex);
        high = LayoutAngle(*layout, layout->speakers[first].angleIndex);
    }
    const float span = high - low;
    const float t = span < kMinNormal ? 0.0f : (x - low) / span;
    *output0 = layout->speakers[lowSpeaker].output;
    *gain0 = std::cos(t * kPi / 2.0f) * layout->speakers[lowSpeaker].gain;
    *output1 = layout->speakers[highSpeaker].output;
    *gain1 = std::sin(t * kPi / 2.0f) * layout->speakers[highSpeaker].gain;
}

std::int32_t qivKestoExPan_SelectLayout(std::int32_t n, std::uint32_t config, std::int32_t c, std::int32_t o,
                                        const QivKestoExPanSettings* settings, std::int32_t* variant)
{
    std::int32_t v = 0;
    std::int32_t table = 2;
    const std::int32_t t = settings != nullptr ? settings->speakerType : 0;
    const bool heightOutput = IsHeightConfig(config) || o == 4 || (o >= 6 && o <= 8);
    auto byType = [&](std::int32_t type) -> std::int32_t {
        switch (type) {
        case 0: return SelectStandard(n, c, 0, &v);
        case 1:
            if (c >= 6)
                return Table(n < 8 ? 4 : 10, 1, &v);
            if (c < 4)
                return SelectStandard(n, c, 1, &v);
            return Table(1, 1, &v);
        case 4: return heightOutput ? Table(13, 6, &v) : Table(11, 4, &v);
        case 5: return heightOutput ? Table(14, 7, &v) : Table(12, 5, &v);
        default: return Table(2, type, &v);
        }
    };
    if (o == 12) {
        table = Table(2, 10, &v);
    } else if (o == 13) {
        table = Table(2, 11, &v);
    } else {
        switch (t) {
        case 0:
        case 1:
        case 4:
        case 5: table = byType(t); break;
        case 2: table = SelectEight(c, 2, &v); break;
        case 3:
            if (c >= 8)
                table = Table(9, 3, &v);
            else if (c >= 6)
                table = Table(10, 3, &v);
            else
                table = SelectEight(c, 3, &v);
            break;
        case 6: table = Table(13, 6, &v); break;
        case 7: table = Table(14, 7, &v); break;
        case 8: table = Table(15, 8, &v); break;
        case 9: table = Table(16, 9, &v); break;
        case 12:
        case 13: {
            const bool wide = t == 13;
            if (config == kMaskHeight8 || o == 8)
                table = wide ? Table(16, 9, &v) : Table(15, 8, &v);
            else if (config == kMaskHeight4 || config == kMaskTop2Wide || o == 6 || o == 7)
                table = wide ? Table(14, 7, &v) : Table(13, 6, &v);
            else if (config == kMaskTop2 || o == 5)
                table = byType(wide ? 5 : 4);
            else if (c < 8)
                table = byType(wide ? 1 : 0);
            else if (c < 12)
                table = wide ? Table(9, 3, &v) : Table(5, 2, &v);
            else
                table = wide ? Table(14, 7, &v) : Table(13, 6, &v);
            break;
        }
        default: table = Table(2, t, &v); break;
        }
    }
    if (variant != nullptr)
        *variant = v;
    return table;
}

void qivKestoExPan_CalculatePanMatrix(QivKestoExPanMatrix* matrix, const QivKestoExPanSettings* settings,
                                      const QivKestoExChannelConfigOverrides* overrides)
{
    if (matrix == nullptr || settings == nullptr)
        return;
    const QivKestoExPanSettings& s = *settings;
    const std::uint32_t config = qivKestoExPan_GetInputConfig(overrides, matrix->inputs);
    std::int32_t variant = 0;
    const std::int32_t table =
        qivKestoExPan_SelectLayout(matrix->inputs, config, matrix->outputs, matrix->layoutType, settings, &variant);
    const QivKestoExPanLayout* layout = qivKestoExPan_GetLayout(table);

    Amounts a{};
    a.wideness = IsUnset(s.wideness) || std::isnan(s.wideness) ? 1.0f : std::clamp(s.wideness, 0.0f, 1.0f);
    a.spread = IsUnset(s.spread) || !(s.spread > 0.0f) ? 0.0f : std::min(s.spread, 1.0f);
    a.directional = std::min(std::fabs(s.interiorDistance), 1.0f);
    if (a.spread > 0.0f)
        a.directional *= 1.0f - a.spread * a.spread;
    a.omni = 1.0f - a.directional;
    a.omniLevel = std::sqrt(1.0f / static_cast<float>(layout->count));

    if (variant == 10) {
        const float level = std::sqrt(1.0f / static_cast<float>(std::max(matrix->inputs, 1))) * s.volume;
        for (std::int32_t i = 0; i < Inputs(matrix); ++i)
            AddCell(matrix, i, 0, level);
        return;
    }
    if (variant == 11) {
        Identity(matrix);
        return;
    }
    if (qivKestoExPan_IsAmbisonicConfig(config)) {
        PanAmbisonic(matrix, s, config);
        return;
    }
    if (matrix->layoutType >= 9 && matrix->layoutType <= 11) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022092001:Invalid pan speaker setting.");
        return;
    }
    const std::int32_t* positions = qivKestoExPan_GetInputPositions(matrix->inputs, config);
    if (positions == nullptr)
        return;
    const bool heightInput = config == kMaskHeight4 || config == kMaskTop2 || config == kMaskTop2Wide ||
                             config == kMaskHeight8;
    if (a.directional > 0.0f && s.algorithm == 0 && (layout->heightSpeakers > 0 || heightInput)) {
        if (!PanOverTriangles(matrix, s, *layout, variant, positions, config, a))
            return;
        a.directional = 0.0f;
    }
    PanCircle(matrix, s, *layout, variant, positions, a);
}

std::int32_t qivKestoExPan_CalculateMatrix(const QivKestoExPanMatrixSources* sources,
                                           const QivKestoExPanSettings* settings, void* userData, int panEnabled,
                                           QivKestoExPanMatrix* matrix)
{
    if (matrix == nullptr)
        return 0;
    Clear(matrix);
    const QivKestoExChannelConfigOverrides* overrides = sources != nullptr ? &sources->overrides : nullptr;
    if (callback_ != nullptr && matrix->layoutType != 0 && settings != nullptr) {
        float* rows[16];
        for (std::int32_t i = 0; i < 16; ++i)
            rows[i] = matrix->cells[i];
        const QivKestoExPanCallbackInfo info{settings->angle, settings->elevation, settings->callbackValue};
        const std::int32_t result =
            callback_(callbackUser_, matrix->inputs, qivKestoExPan_GetInputConfig(overrides, matrix->inputs),
                      matrix->outputs, matrix->layoutType, &info, userData, rows);
        if (result == 1)
            return 1;
        if (result == 0)
            Clear(matrix);
    }
    bool set = false;
    if (sources != nullptr) {
        for (std::int32_t j = 0; j < 8 && j < Inputs(matrix); ++j) {
            if (sources->hasExplicitRow[j] == 0)
                continue;
            set = true;
            for (std::int32_t k = 0; k < Outputs(matrix); ++k)
                if (!IsUnset(sources->explicitRows[j][k]))
                    matrix->cells[j][k] = sources->explicitRows[j][k];
        }
    }
    if (!set) {
        const bool perSpeaker =
            sources != nullptr && (sources->hasSpeakerLevels != 0 || sources->hasSpeakerOffsets != 0);
        if (panEnabled != 0 && settings != nullptr) {
            qivKestoExPan_CalculatePanMatrix(matrix, settings, overrides);
            if (!perSpeaker)
                qivKestoExPan_AddCenterLfeSends(matrix, settings, overrides);
            set = true;
        }
        if (perSpeaker) {
            const std::int32_t* mapping = qivKestoExPan_GetOutputMapping(matrix->inputs);
            for (std::int32_t out = 0; out < Outputs(matrix) && mapping != nullptr; ++out) {
                const float level = sources->hasSpeakerLevels != 0 ? sources->speakerLevels[out] : 0.0f;
                const float offset = sources->hasSpeakerOffsets != 0 ? sources->speakerOffsets[out] : 0.0f;
                if (level == 0.0f && offset == 0.0f)
                    continue;
                AddCell(matrix, mapping[out], out, level + offset);
                set = true;
            }
        }
    }
    if (!set) {
        Identity(matrix);
        return 0;
    }
    return 1;
}

void qivKestoEx_ComputePanMatrix(QivKestoExPanMatrix* matrix, const QivKestoExPanSettings* settings,
                                 const QivKestoExChannelConfigOverrides* overrides)
{
    if (matrix == nullptr)
        return;
    Clear(matrix);
    qivKestoExPan_CalculatePanMatrix(matrix, settings, overrides);
}

float qivKesto3d_AmplitudeToDecibel(float value)
{
    return 20.0f * std::log10(value);
}

float qivKesto3d_BlockPeak(std::int32_t count, const float* samples)
{
    float peak = 0.0f;
    for (std::int32_t i = 0; i < count && samples != nullptr; ++i)
        peak = std::max(peak, samples[i] * samples[i]);
    return std::sqrt(peak);
}

float qivKesto3d_BlockSumOfSquares(std::int32_t count, const float* samples)
{
    float sum = 0.0f;
    for (std::int32_t i = 0; i < count && samples != nullptr; ++i)
        sum += samples[i] * samples[i];
    return sum;
}
