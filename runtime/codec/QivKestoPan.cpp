#include "runtime/codec/QivKestoPan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace {

constexpr float kEps = 1.1920929e-07f; // 2^-23
constexpr float kMinNormal = 1.17549435e-38f; // 2^-126
constexpr float kMinLength = 0.008726535f;
constexpr float kHalfRoot = 0.70710677f;

constexpr QivKestoPanSpeaker A0{0, -0.5f, 0.0f, 0.866f}, A1{1, 0.5f, 0.0f, 0.866f}, A2{2, 0.0f, 0.0f, 1.0f},
    A4{4, -0.866f, 0.0f, -0.5f}, A5{5, 0.866f, 0.0f, -0.5f}, A6{6, -0.5f, 0.8529f, 0.1504f},
    A7{7, 0.5f, 0.8529f, 0.1504f}, A8{8, 0.0f, 0.0f, -1.0f};

constexpr QivKestoPanTriangle kSetA[] = {
    {{A4, A6, A0}}, {{A6, A0, A2}}, {{A6, A2, A7}}, {{A2, A1, A7}},
    {{A1, A7, A5}}, {{A7, A5, A8}}, {{A7, A8, A6}}, {{A8, A4, A6}},
};

constexpr QivKestoPanSpeaker B0{0, -0.5f, 0.0f, 0.866f}, B1{1, 0.5f, 0.0f, 0.866f}, B2{2, 0.0f, 0.0f, 1.0f},
    B4{4, -0.9397f, 0.0f, -0.342f}, B5{5, 0.9397f, 0.0f, -0.342f}, B6{6, -0.5f, 0.0f, -0.866f},
    B7{7, 0.5f, 0.0f, -0.866f}, B8{8, -0.5f, 0.6124f, 0.6124f}, B9{9, 0.5f, 0.6124f, 0.6124f},
    B10{10, -0.5f, 0.6124f, -0.6124f}, B11{11, 0.5f, 0.6124f, -0.6124f}, B12{12, 0.0f, 0.0f, -1.0f},
    B13{13, 0.0f, 1.0f, 0.0f};

constexpr QivKestoPanTriangle kSetB[] = {
    {{B6, B10, B4}}, {{B10, B4, B8}}, {{B4, B8, B0}},   {{B8, B0, B2}},
    {{B8, B2, B9}},  {{B2, B1, B9}},  {{B1, B9, B5}},   {{B9, B5, B11}},
    {{B5, B11, B7}}, {{B7, B11, B12}}, {{B11, B12, B10}}, {{B12, B10, B6}},
    {{B10, B8, B13}}, {{B8, B9, B13}}, {{B9, B11, B13}}, {{B11, B10, B13}},
};

struct CosineSpeaker {
    float azimuth, elevation, weight;
};

constexpr CosineSpeaker kCos0[] = {{-30, 0, 0.215797f}, {30, 0, 0.215797f}, {-120, 0, 0.275181f},
                                   {120, 0, 0.275181f}};
constexpr CosineSpeaker kCos1[] = {{-30, 0, 0.153846f}, {30, 0, 0.153846f}, {0, 0, 0.148543f},
                                   {-120, 0, 0.241898f}, {120, 0, 0.241898f}};
constexpr CosineSpeaker kCos2[] = {{-30, 0, 0.184925f},  {30, 0, 0.184925f},  {-110, 0, 0.160412f},
                                   {110, 0, 0.160412f},  {-150, 0, 0.15169f}, {150, 0, 0.15169f}};
constexpr CosineSpeaker kCos3[] = {{-30, 0, 0.137483f},  {30, 0, 0.137483f},  {0, 0, 0.136687f},
                                   {-110, 0, 0.145097f}, {110, 0, 0.145097f}, {-150, 0, 0.148669f},
                                   {150, 0, 0.148669f}};
constexpr CosineSpeaker kCos4[] = {{-30, 0, 0.145044f},  {30, 0, 0.145044f},
                                   {-120, 0, 0.182362f}, {120, 0, 0.182362f},
                                   {-73.26f, 58.53f, 0.131405f}, {73.26f, 58.53f, 0.131405f}};
constexpr CosineSpeaker kCos5[] = {{-30, 0, 0.114149f},  {30, 0, 0.114149f},  {0, 0, 0.110707f},
                                   {-120, 0, 0.167124f}, {120, 0, 0.167124f},
                                   {-73.26f, 58.53f, 0.114149f}, {73.26f, 58.53f, 0.114149f}};
constexpr CosineSpeaker kCos6[] = {{-30, 0, 0.106297f},  {30, 0, 0.106297f},  {-110, 0, 0.097714f},
                                   {110, 0, 0.097714f},  {-150, 0, 0.094407f}, {150, 0, 0.094407f},
                                   {-39.23f, 37.76f, 0.090244f},  {39.23f, 37.76f, 0.090244f},
                                   {-140.77f, 37.76f, 0.0839f},   {140.77f, 37.76f, 0.0839f}};
constexpr CosineSpeaker kCos7[] = {{-30, 0, 0.088703f},  {30, 0, 0.088703f},  {0, 0, 0.088371f},
                                   {-110, 0, 0.091811f}, {110, 0, 0.091811f}, {-150, 0, 0.093228f},
                                   {150, 0, 0.093228f},  {-39.23f, 37.76f, 0.078781f},
                                   {39.23f, 37.76f, 0.078781f},   {-140.77f, 37.76f, 0.081258f},
                                   {140.77f, 37.76f, 0.081258f}};
constexpr CosineSpeaker kCos8[] = {{-30, 0, 0.074585f},  {30, 0, 0.074585f},  {-110, 0, 0.070255f},
                                   {110, 0, 0.070255f},  {-150, 0, 0.068529f}, {150, 0, 0.068529f},
                                   {-39.23f, 37.76f, 0.073632f},   {39.23f, 37.76f, 0.073632f},
                                   {-140.77f, 37.76f, 0.069353f},  {140.77f, 37.76f, 0.069353f},
                                   {-39.23f, -37.76f, 0.073632f},  {39.23f, -37.76f, 0.073632f},
                                   {-140.77f, -37.76f, 0.069353f}, {140.77f, -37.76f, 0.069353f}};
constexpr CosineSpeaker kCos9[] = {{-30, 0, 0.065472f},  {30, 0, 0.065472f},  {0, 0, 0.065291f},
                                   {-110, 0, 0.06715f},  {110, 0, 0.06715f},  {-150, 0, 0.067905f},
                                   {150, 0, 0.067905f},  {-39.23f, 37.76f, 0.065818f},
                                   {39.23f, 37.76f, 0.065818f},    {-140.77f, 37.76f, 0.067538f},
                                   {140.77f, 37.76f, 0.067538f},   {-39.23f, -37.76f, 0.065818f},
                                   {39.23f, -37.76f, 0.065818f},   {-140.77f, -37.76f, 0.067538f},
                                   {140.77f, -37.76f, 0.067538f}};

struct CosineLayout {
    const CosineSpeaker* speakers;
    std::int32_t count;
};

template <std::size_t N> constexpr CosineLayout Layout(const CosineSpeaker (&s)[N])
{
    return {s, static_cast<std::int32_t>(N)};
}

constexpr CosineLayout kCosineLayouts[] = {Layout(kCos0), Layout(kCos1), Layout(kCos2), Layout(kCos3),
                                           Layout(kCos4), Layout(kCos5), Layout(kCos6), Layout(kCos7),
                                           Layout(kCos8), Layout(kCos9)};

const CosineLayout* FindCosineLayout(std::int32_t type)
{
    if (type < 0 || type >= static_cast<std::int32_t>(std::size(kCosineLayouts)))
        return nullptr;
    return &kCosineLayouts[type];
}

float Det3(const float a[3], const float b[3], const float c[3])
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Gains g with g0 d0 + g1 d1 + g2 d2 = v (Cramer's rule on the speaker
// vectors as columns). False for a degenerate triangle.
bool SolveTriangle(const QivKestoPanTriangle& t, const float v[3], float g[3])
{
    const float d0[3] = {t.speakers[0].x, t.speakers[0].y, t.speakers[0].z};
    const float d1[3] = {t.speakers[1].x, t.speakers[1].y, t.speakers[1].z};
    const float d2[3] = {t.speakers[2].x, t.speakers[2].y, t.speakers[2].z};
    const float det = Det3(d0, d1, d2);
    if (det == 0.0f)
        return false;
    g[0] = Det3(v, d1, d2) / det;
    g[1] = Det3(d0, v, d2) / det;
    g[2] = Det3(d0, d1, v) / det;
    return true;
}

} // namespace

const QivKestoPanTriangle* qivKestoPan_GetTriangles(std::int32_t layoutType, std::int32_t* count)
{
    const bool setA = layoutType == 0 || layoutType == 1;
    if (count != nullptr)
        *count = setA ? static_cast<std::int32_t>(std::size(kSetA)) : static_cast<std::int32_t>(std::size(kSetB));
    return setA ? kSetA : kSetB;
}

std::int32_t qivKestoPan_FindTriangle(const QivKestoPanTriangle* triangles, std::int32_t count, float x, float y,
                                      float z, QivKestoPanGain out[3])
{
    if (triangles == nullptr || count <= 0 || out == nullptr)
        return 0;
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length >= kMinLength))
        return 0;
    float v[3] = {x, y, z};
    if (length < 1.0f) {
        const float scale = 1.0f / length + kEps;
        for (float& c : v)
            c *= scale;
    }
    float g[3] = {0.0f, 0.0f, 0.0f};
    const QivKestoPanTriangle* chosen = &triangles[count - 1];
    float last[3] = {0.0f, 0.0f, 0.0f};
    bool found = false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!SolveTriangle(triangles[i], v, g))
            continue;
        if (g[0] >= -kEps && g[1] >= -kEps && g[2] >= -kEps) {
            chosen = &triangles[i];
            found = true;
            break;
        }
        if (i == count - 1)
            std::copy(std::begin(g), std::end(g), last);
    }
    if (!found)
        std::copy(std::begin(last), std::end(last), g);
    for (int k = 0; k < 3; ++k)
        out[k] = {chosen->speakers[k].id, g[k]};
    return 1;
}

std::int32_t qivKestoPan_VectorBase(std::int32_t layoutType, float x, float y, float z, QivKestoPanGain out[4])
{
    if (out == nullptr)
        return 0;
    bool mirror = false;
    if (y < 0.0f) {
        if (layoutType == 4 || layoutType == 5) {
            y = -y;
            mirror = true;
        } else {
            y = 0.0f;
        }
    }
    const bool setA = layoutType == 0 || layoutType == 1;
    std::int32_t count = 0;
    const QivKestoPanTriangle* triangles = qivKestoPan_GetTriangles(layoutType, &count);
    out[3] = {3, 0.0f};
    if (qivKestoPan_FindTriangle(triangles, count, x, y, z, out) == 0)
        return 0;

    if (!setA && out[2].id == 13) {
        const float half = out[2].gain * 0.5f;
        out[0].gain += half;
        out[1].gain += half;
        std::uint32_t a = 0, b = 0;
        switch (out[0].id) {
        case 8: a = 11; b = 10; break;
        case 9: a = 10; b = 8; break;
        case 10: a = 9; b = 11; break;
        case 11: a = 8; b = 9; break;
        default: return 0;
        }
        out[2] = {a, half};
        out[3] = {b, half};
    }

    const std::uint32_t rearCentre = setA ? 8 : 12;
    for (int k = 0; k < 3; ++k) {
        if (out[k].id == rearCentre) {
            const float g = out[k].gain * kHalfRoot;
            out[k] = {setA ? 4u : 6u, g};
            out[3] = {setA ? 5u : 7u, g};
        }
    }
    if (layoutType == 0 || layoutType == 2 || layoutType == 4) {
        for (int k = 0; k < 3; ++k) {
            if (out[k].id == 2) {
                const float g = out[k].gain * kHalfRoot;
                out[k] = {0, g};
                out[3] = {1, g};
            }
        }
    }
    if (mirror) {
        for (int k = 0; k < 4; ++k)
            if (out[k].id >= 8 && out[k].id <= 11)
                out[k].id += 4;
    }
    if (out[3].id != 3) {
        for (int later = 1; later < 4; ++later) {
            for (int earlier = 0; earlier < later; ++earlier) {
                if (out[later].id != 3 && out[earlier].id == out[later].id) {
                    out[earlier].gain += out[later].gain;
                    out[later] = {3, 0.0f};
                    break;
                }
            }
        }
    }
    float power = 0.0f;
    for (int k = 0; k < 4; ++k)
        power += out[k].gain * out[k].gain;
    if (!(power > 0.0f))
        return 0;
    const float scale = 1.0f / std::sqrt(power);
    for (int k = 0; k < 4; ++k)
        out[k].gain *= scale;
    return 1;
}

std::int32_t qivKestoPan_GetCosineLawChannels(std::int32_t layoutType)
{
    const CosineLayout* layout = FindCosineLayout(layoutType);
    if (layout == nullptr)
        return 0;
    return layout->count + ((layout->count % 2) != 0 ? 1 : 2);
}

std::int32_t qivKestoPan_CosineLaw(std::int32_t layoutType, float azimuth, float elevation, float* out)
{
    const CosineLayout* layout = FindCosineLayout(layoutType);
    if (layout == nullptr || out == nullptr)
        return 0;
    constexpr float kDegToRad = 0.017453292f;
    const float az = azimuth * kDegToRad;
    const float el = elevation * kDegToRad;
    float e[16] = {};
    float sum = 0.0f;
    for (std::int32_t i = 0; i < layout->count; ++i) {
        const CosineSpeaker& s = layout->speakers[i];
        const float si = s.elevation * kDegToRad;
        const float c = std::sin(si) * std::sin(el) +
                        std::cos(s.azimuth * kDegToRad - az) * std::cos(si) * std::cos(el) + 1.0f;
        if (c >= kMinNormal) {
            const float w = c * s.weight;
            e[i] = w * w;
        }
        sum += e[i];
    }
    if (!(sum >= kMinNormal))
        return 0;
    const std::int32_t channels = qivKestoPan_GetCosineLawChannels(layoutType);
    // Odd layouts have a centre and leave only the LFE slot (3) silent; even
    // ones leave both the centre (2) and LFE (3) slots silent.
    const std::int32_t firstMoved = (layout->count % 2) != 0 ? 3 : 2;
    const std::int32_t shift = channels - layout->count;
    for (std::int32_t ch = 0; ch < channels; ++ch)
        out[ch] = 0.0f;
    for (std::int32_t i = 0; i < layout->count; ++i) {
        const std::int32_t ch = i < firstMoved ? i : i + shift;
        out[ch] = std::sqrt(e[i] / sum);
    }
    return 1;
}
