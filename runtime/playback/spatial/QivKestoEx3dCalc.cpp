#include "runtime/playback/spatial/QivKestoEx3d.h"

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivMath.h"
#include "runtime/data/QivKestoRandom.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadToDeg = 57.295776f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kE = 2.7182817f;
constexpr float kCurveScale = 0.065988034f;
constexpr float kConeLimit = 3.1415923f;
constexpr float kSoundSpeed = 340.0f;

using CalcHook = void (*)(const QivKestoEx3dSourceParameter*, QivKestoExVector*);
using ResultHook = void (*)(const QivKestoEx3dSourceParameter*, const QivKestoExVector*, const QivKestoExVector*);

struct Defaults {
    QivKestoEx3dAttributes attributes;
    QivKestoEx3dAttributes listAttributes;
    QivKestoEx3dSourceRandomPositionConfig randomPosition;
    QivKestoEx3dListenerParameter listener;
    int rightHanded = 0;
    CalcHook calcHook = nullptr;
    ResultHook resultHook = nullptr;
};

QivKestoEx3dAttributes MakeDefaultAttributes()
{
    QivKestoEx3dAttributes a{};
    a.volume = 1.0f;
    a.coneInsideAngle = 3.1415927f;
    a.coneOutsideAngle = 3.1415927f;
    a.distanceAttenuationMode = 2;
    for (std::int32_t& id : a.tavenControlIds)
        id = -1;
    return a;
}

QivKestoEx3dListenerParameter MakeDefaultListener()
{
    QivKestoEx3dListenerParameter l{};
    l.forward = {0.0f, 0.0f, 1.0f};
    l.upward = {0.0f, 1.0f, 0.0f};
    l.distanceFactor = 1.0f;
    return l;
}

Defaults MakeDefaults()
{
    Defaults d;
    d.attributes = MakeDefaultAttributes();
    d.listAttributes = MakeDefaultAttributes();
    d.randomPosition = {};
    d.listener = MakeDefaultListener();
    return d;
}

Defaults defaults_ = MakeDefaults();

struct Vec {
    float x, y, z;
};

Vec V(const QivKestoExVector& v)
{
    return {v.x, v.y, v.z};
}
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(Vec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec a)
{
    return std::sqrt(Dot(a, a));
}

Vec DistancePoint(const QivKestoEx3dListenerParameter& l)
{
    return V(l.position) + (V(l.focusPoint) - V(l.position)) * l.distanceFocusLevel;
}

Vec DirectionPoint(const QivKestoEx3dListenerParameter& l)
{
    return V(l.position) + (V(l.focusPoint) - V(l.position)) * l.directionFocusLevel;
}

// Azimuth and elevation (degrees) of r in the frame of forward f and up u.
void Angles(Vec r, Vec f, Vec u, float* azimuth, float* elevation)
{
    if (Dot(r, r) == 0.0f) {
        *azimuth = 0.0f;
        *elevation = 0.0f;
        return;
    }
    const float y = Dot(Cross(u, f), r);
    const float x = Dot(r, f);
    *azimuth = std::atan2(y, x) * kRadToDeg;
    *elevation = std::atan2(Dot(r, u), std::sqrt(x * x + y * y)) * kRadToDeg;
}

struct ListenerFrame {
    float sinYaw, cosYaw, h, fy, ux, uy;
};

// The vector after the listener's yaw, then pitch: (X', Y'', Z'').
Vec YawPitch(const ListenerFrame& fr, Vec v)
{
    const float x1 = fr.cosYaw * v.x - fr.sinYaw * v.z;
    const float z1 = fr.cosYaw * v.z + fr.sinYaw * v.x;
    const float y2 = fr.h * v.y - fr.fy * z1;
    const float z2 = fr.h * z1 + fr.fy * v.y;
    return {x1, y2, z2};
}

// (X''', Y''', Z'') in the listener's frame.
Vec ToListenerFrame(const ListenerFrame& fr, Vec v)
{
    const Vec p = YawPitch(fr, v);
    return {p.x * fr.uy - p.y * fr.ux, p.x * fr.ux + p.y * fr.uy, p.z};
}

void RelativeOrientation(Vec f, Vec u, Vec sf, Vec su, int rightHanded, QivKestoEx3dResult* result)
{
    if (rightHanded != 0) {
        f.z = -f.z;
        u.z = -u.z;
        sf.z = -sf.z;
        su.z = -su.z;
    }
    ListenerFrame fr{};
    fr.h = std::sqrt(f.z * f.z + f.x * f.x);
    fr.sinYaw = fr.h != 0.0f ? f.x / fr.h : 0.0f;
    fr.cosYaw = fr.h != 0.0f ? f.z / fr.h : 1.0f;
    fr.fy = f.y;
    const Vec up = YawPitch(fr, u);
    fr.ux = up.x;
    fr.uy = up.y;

    const Vec a = ToListenerFrame(fr, sf);
    const float x = a.z, c = a.x, g = a.y;
    const float d2 = std::sqrt(x * x + c * c);
    const float hh = d2 != 0.0f ? x / d2 : 1.0f;
    const float ii = d2 != 0.0f ? c / d2 : 0.0f;
    const Vec b = ToListenerFrame(fr, su);
    const float e = b.x, gu = b.y, hz = b.z;
    result->relativeYaw = std::atan2(c, x) * kRadToDeg;
    result->relativePitch = std::asin(std::clamp(g, -1.0f, 1.0f)) * kRadToDeg;
    result->relativeRoll = std::atan2(e * hh - hz * ii, gu * d2 - (hz * hh + e * ii) * g) * kRadToDeg;
}

float Draw(QivKestoExRngObj* random)
{
    return static_cast<float>(qivKestoRandom_GetRange(random, 0, 0x7FFFFFFF));
}

// Centred draw in [-v/2, v/2).
float U(QivKestoExRngObj* random, float v)
{
    if (v == 0.0f)
        return 0.0f;
    return Draw(random) * v * 4.656613e-10f - v * 0.5f;
}

float Vd(QivKestoExRngObj* random, float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return Draw(random) * v * 4.656613e-10f;
}

bool IsZero(const QivKestoExVector& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

QivKestoEx3dSourceObj* SourceOf(const QivKestoEx3dSourceParameter* block)
{
    return block != nullptr ? block->source : nullptr;
}

void CalculationAdapter(const QivKestoEx3dSourceParameter* block, QivKestoExVector* offset)
{
    QivKestoEx3dSourceObj* s = SourceOf(block);
    if (s == nullptr || s->calculationCallback == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021030400:Random position calculation callback is not set.");
        *offset = {0.0f, 0.0f, 0.0f};
        return;
    }
    s->calculationCallback(s->calculationUser, s, offset);
}

void ResultAdapter(const QivKestoEx3dSourceParameter* block, const QivKestoExVector* position,
                   const QivKestoExVector* offset)
{
    QivKestoEx3dSourceObj* s = SourceOf(block);
    if (s == nullptr || s->resultCallback == nullptr)
        return;
    const QivKestoEx3dRandomPositionInfo info{s, *position, *offset};
    s->resultCallback(s->resultUser, &info);
}

} // namespace

// ---------------------------------------------------------------- defaults

void qivKestoEx3d_ResetDefaults()
{
    const int rightHanded = defaults_.rightHanded;
    defaults_ = MakeDefaults();
    defaults_.rightHanded = rightHanded;
}

void qivKestoEx3d_SetCoordinateSystem(int rightHanded)
{
    defaults_.rightHanded = rightHanded != 0 ? 1 : 0;
}

int qivKestoEx3d_IsRightHanded()
{
    return defaults_.rightHanded;
}

const QivKestoEx3dAttributes* qivKestoEx3d_GetDefaultAttributes()
{
    return &defaults_.attributes;
}

void qivKestoEx3d_CopyDefaultAttributes(QivKestoEx3dAttributes* out)
{
    if (out != nullptr)
        *out = defaults_.attributes;
}

void qivKestoEx3d_CopyListDefaultAttributes(QivKestoEx3dAttributes* out)
{
    if (out != nullptr)
        *out = defaults_.listAttributes;
}

void qivKestoEx3d_GetDefaultRandomPositionSettings(QivKestoEx3dSourceRandomPositionConfig* out)
{
    if (out != nullptr)
        *out = defaults_.randomPosition;
}

void qivKestoEx3d_CopyListenerDefaults(QivKestoEx3dListenerParameter* out)
{
    if (out != nullptr)
        *out = defaults_.listener;
}

void qivKestoEx3dSource_InitParameters(QivKestoEx3dSourceParameter* block)
{
    if (block == nullptr)
        return;
    *block = {};
    qivKestoEx3dSource_ResetOrientation(block);
    block->maxAngleTavenDelta = 1.0f;
    block->attenuationDistanceScale = 1.0f;
    block->attenuationEnabled = 1;
}

void qivKestoEx3dSource_CopyOrientation(const QivKestoEx3dSourceParameter* source, QivKestoEx3dSourceParameter* out)
{
    if (source == nullptr || out == nullptr)
        return;
    out->position = source->position;
    out->forward = source->forward;
    out->upward = source->upward;
}

int qivKestoEx3dSource_IsOrientationChanged(const QivKestoEx3dSourceParameter* a,
                                            const QivKestoEx3dSourceParameter* b)
{
    const float av[9] = {a->position.x, a->position.y, a->position.z, a->forward.x, a->forward.y,
                         a->forward.z,  a->upward.x,   a->upward.y,   a->upward.z};
    const float bv[9] = {b->position.x, b->position.y, b->position.z, b->forward.x, b->forward.y,
                         b->forward.z,  b->upward.x,   b->upward.y,   b->upward.z};
    for (int i = 0; i < 9; ++i)
        if (av[i] != bv[i])
            return 1;
    return 0;
}

void qivKestoEx3dSource_ResetOrientation(QivKestoEx3dSourceParameter* block)
{
    if (block == nullptr)
        return;
    block->position = {0.0f, 0.0f, 0.0f};
    block->forward = {0.0f, 0.0f, 1.0f};
    block->upward = {0.0f, 1.0f, 0.0f};
}

void qivKestoEx3d_ApplyRandomOffset(const QivKestoEx3dSourceRandomPositionConfig* settings,
                                    const QivKestoExVector* offset, QivKestoEx3dSourceParameter* position)
{
    if (settings == nullptr || offset == nullptr || position == nullptr)
        return;
    if (settings->followsOriginalSource != 1) {
        position->position = *offset;
        return;
    }
    Vec o = V(*offset);
    if (!IsZero(position->upward)) {
        const Vec fw = V(position->forward);
        const Vec up = V(position->upward);
        const Vec right = defaults_.rightHanded != 0 ? Cross(fw, up) : Cross(up, fw);
        o = right * offset->x + up * offset->y + fw * offset->z;
    }
    position->position = {position->position.x + o.x, position->position.y + o.y, position->position.z + o.z};
}

// ---------------------------------------------------------------- computations

float qivKestoEx3d_GetDistance(const QivKestoExVector* a, const QivKestoExVector* b, float factor)
{
    return Length(V(*a) - V(*b)) * factor;
}

float qivKestoEx3dListener_GetDistance(const QivKestoEx3dListenerParameter* listener,
                                       const QivKestoEx3dSourceParameter* source, float factor)
{
    return Length(V(source->position) - DistancePoint(*listener)) * factor;
}

float qivKestoEx3d_GetPriorityDecayRange()
{
    return -255.0f;
}

void qivKestoEx3d_Calculate(const QivKestoEx3dListenerParameter* listener, const QivKestoEx3dSourceParameter* source,
                            const QivKestoEx3dAttributes* attributes, QivKestoEx3dResult* result)
{
    if (listener == nullptr || source == nullptr || attributes == nullptr || result == nullptr)
        return;
    const QivKestoEx3dListenerParameter& l = *listener;
    const QivKestoEx3dSourceParameter& s = *source;
    const QivKestoEx3dAttributes& a = *attributes;
    const int rightHanded = defaults_.rightHanded;

    const Vec pd = DistancePoint(l);
    const Vec rd = V(s.position) - pd;
    const float dd = Length(rd) * s.attenuationDistanceScale;
    const Vec r = V(s.position) - DirectionPoint(l);
    const Vec sf = V(s.forward);

    float cone = 1.0f;
    if (s.attenuationEnabled == 1 && a.coneInsideAngle < kConeLimit) {
        const float lengths = Dot(sf, sf) * Dot(r, r);
        if (lengths != 0.0f) {
            const float c = -Dot(sf, r) / std::sqrt(lengths);
            if (c <= qivMath_CosPoly(a.coneOutsideAngle)) {
                cone = a.coneOutsideVolume;
            } else if (c < qivMath_CosPoly(a.coneInsideAngle)) {
                const float span = a.coneOutsideAngle - a.coneInsideAngle;
                const float part = span != 0.0f ? (a.coneOutsideAngle - std::acos(std::clamp(c, -1.0f, 1.0f))) / span
                                                : 1.0f;
                cone = (1.0f - a.coneOutsideVolume) * std::min(1.0f, part) + a.coneOutsideVolume;
            }
        }
    }

    const float lo = a.minAttenuationDistance, hi = a.maxAttenuationDistance;
    float n = 0.0f;
    if (dd <= lo)
        n = 0.0f;
    else if (dd >= hi)
        n = 1.0f;
    else
        n = (dd - lo) / (hi - lo);
    float distanceGain = 1.0f;
    if (s.attenuationEnabled == 1 && a.distanceAttenuationMode == 2 && dd > lo)
        distanceGain = dd < hi ? std::exp(kE - 2.0f * kE * n) * kCurveScale : 0.0f;

    Angles(r, V(l.forward), V(l.upward), &result->azimuth, &result->elevation);
    if (rightHanded != 0)
        result->azimuth = -result->azimuth;

    const Vec toListener = r * -1.0f;
    if (!IsZero(s.upward)) {
        Angles(toListener, sf, V(s.upward), &result->sourceAzimuth, &result->sourceElevation);
        if (rightHanded != 0)
            result->sourceAzimuth = -result->sourceAzimuth;
        result->sourceAzimuth = std::fabs(result->sourceAzimuth);
    } else {
        const float lengths = Length(sf) * Length(r);
        result->sourceAzimuth =
            lengths != 0.0f ? std::acos(std::clamp(Dot(sf, toListener) / lengths, -1.0f, 1.0f)) * kRadToDeg : 0.0f;
        result->sourceElevation = 0.0f;
    }

    RelativeOrientation(V(l.forward), V(l.upward), sf, V(s.upward), rightHanded, result);

    if (a.sourceRadius < 0.0f)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019072900:source_radius is set minus value.");
    if (a.interiorDistance < 0.0f)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019072901:interior_distance is set minus value.");
    if (dd <= a.sourceRadius)
        result->interiorRatio = 0.0f;
    else if (dd > a.sourceRadius + a.interiorDistance)
        result->interiorRatio = 1.0f;
    else
        result->interiorRatio = (dd - a.sourceRadius) / a.interiorDistance;

    result->dopplerRatio = 1.0f;
    if (dd != 0.0f && a.dopplerFactor != 0.0f && l.distanceFactor != 0.0f) {
        const float cs = kSoundSpeed * l.distanceFactor;
        const float numerator = Dot(rd, V(l.velocity)) / dd + cs;
        const float denominator = Dot(rd, V(s.velocity)) / dd + cs;
        if (numerator > 0.0f && denominator > 0.0f)
            result->dopplerRatio = std::pow(numerator / denominator, a.dopplerFactor);
    }

    result->distance = dd;
    result->normalizedDistance = n;
    result->gain = distanceGain * cone * a.volume;
    result->distanceAndConeGain = distanceGain * cone;
    result->reserved = 0.0f;
}

QivKestoEx3dListenerHn qivKestoEx3d_FindNearestListener(const QivKestoEx3dSourceParameter* source)
{
    if (source == nullptr)
        return nullptr;
    QivKestoEx3dListenerHn nearest = nullptr;
    float best = 0.0f;
    qivKestoEx3d_Lock();
    for (QivKestoEx3dListenerObj* l = qivKestoEx3d_FirstListener(); l != nullptr; l = l->next) {
        const float d = qivKestoEx3dListener_GetDistance(&l->current, source, 1.0f);
        if (nearest == nullptr || d <= best) {
            nearest = l;
            best = d;
        }
    }
    qivKestoEx3d_Unlock();
    return nearest;
}

void qivKestoEx3d_SetRandomPositionHooks(CalcHook calculationHook, ResultHook resultHook)
{
    defaults_.calcHook = calculationHook;
    defaults_.resultHook = resultHook;
}

void qivKestoEx3d_InstallRandomPositionHooks()
{
    qivKestoEx3d_SetRandomPositionHooks(&CalculationAdapter, &ResultAdapter);
}

void qivKestoEx3dSource_CalculateRandomPosition(const QivKestoEx3dSourceParameter* source,
                                                const QivKestoEx3dSourceRandomPositionConfig* config,
                                                QivKestoExRngObj* random, QivKestoEx3dRandomPositionResult* result)
{
    if (source == nullptr || config == nullptr || result == nullptr)
        return;
    const float p0 = config->calculationParameters[0];
    const float p1 = config->calculationParameters[1];
    const float p2 = config->calculationParameters[2];
    const bool oriented = !IsZero(source->upward);
    const Vec fw = V(source->forward), up = V(source->upward);
    const Vec rt = Cross(up, fw);
    Vec offset{0.0f, 0.0f, 0.0f};
    switch (config->calculationType) {
    case QIVKESTOEX_3D_RANDOM_RECTANGLE: {
        const float a = U(random, p0), b = U(random, p1);
        offset = oriented ? rt * a + fw * b : Vec{a, 0.0f, b};
        break;
    }
    case QIVKESTOEX_3D_RANDOM_CUBOID: {
        const float a = U(random, p0), b = U(random, p1), c = U(random, p2);
        offset = oriented ? rt * a + fw * b + up * c : Vec{a, c, b};
        break;
    }
    case QIVKESTOEX_3D_RANDOM_CIRCLE:
    case QIVKESTOEX_3D_RANDOM_CYLINDER: {
        const float angle = U(random, 1.0f) * kTwoPi;
        const float radius = std::sqrt(Vd(random, 1.0f)) * p0;
        const float cx = qivMath_CosPoly(angle) * radius, sz = qivMath_SinPoly(angle) * radius;
        offset = oriented ? rt * cx + fw * sz : Vec{cx, 0.0f, sz};
        if (config->calculationType == QIVKESTOEX_3D_RANDOM_CYLINDER) {
            if (oriented)
                offset = offset + up * U(random, p2);
            else
                offset.y = U(random, p1);
        }
        break;
    }
    case QIVKESTOEX_3D_RANDOM_SPHERE: {
        const float c = 2.0f * Vd(random, 1.0f) - 1.0f;
        const float sn = std::sqrt(std::max(0.0f, 1.0f - c * c));
        const float angle = U(random, 1.0f) * kTwoPi;
        const float f = std::cbrt(Vd(random, 1.0f)) * p0;
        offset = {qivMath_CosPoly(angle) * sn * f, c * f, qivMath_SinPoly(angle) * sn * f};
        break;
    }
    case QIVKESTOEX_3D_RANDOM_CALLBACK: {
        QivKestoExVector out{0.0f, 0.0f, 0.0f};
        if (defaults_.calcHook != nullptr)
            defaults_.calcHook(source, &out);
        offset = V(out);
        break;
    }
    case QIVKESTOEX_3D_RANDOM_LIST:
        if (source->randomPositionList == nullptr || source->randomPositionListLength <= 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021030300:Random position list is not set.");
        } else {
            const std::int32_t index = qivKestoRandom_GetRange(random, 0, source->randomPositionListLength - 1);
            if (index >= 0 && index < source->randomPositionListLength)
                offset = V(source->randomPositionList[index]);
        }
        break;
    default:
        break;
    }
    const QivKestoExVector off{offset.x, offset.y, offset.z};
    const QivKestoExVector absolute{source->position.x + off.x, source->position.y + off.y,
                                    source->position.z + off.z};
    if (defaults_.resultHook != nullptr)
        defaults_.resultHook(source, &absolute, &off);
    result->position = config->followsOriginalSource == 1 ? off : absolute;
    result->followsOriginalSource = config->followsOriginalSource;
    result->valid = 1;
}
