#include "runtime/codec/QivKestoAmbi.h"

#include "runtime/base/QivErr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Associated Legendre functions P_n^m(x) without the Condon-Shortley phase,
// for 0 <= m <= n <= 7, indexed [n][m].
void Legendre(double x, double p[8][8])
{
    const double s = std::sqrt(std::max(0.0, 1.0 - x * x));
    double pmm = 1.0;
    for (int m = 0; m <= QIVKESTO_AMBI_MAX_ORDER; ++m) {
        if (m > 0)
            pmm *= (2.0 * m - 1.0) * s;
        p[m][m] = pmm;
        if (m < QIVKESTO_AMBI_MAX_ORDER)
            p[m + 1][m] = x * (2.0 * m + 1.0) * pmm;
        for (int n = m + 2; n <= QIVKESTO_AMBI_MAX_ORDER; ++n)
            p[n][m] = ((2.0 * n - 1.0) * x * p[n - 1][m] - (n + m - 1.0) * p[n - 2][m]) / (n - m);
    }
}

double Factorial(int n)
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

void EncodeDouble(int order, double azimuth, double elevation, double* out)
{
    double p[8][8] = {};
    Legendre(std::sin(elevation), p);
    for (int n = 0; n <= order; ++n) {
        for (int m = -n; m <= n; ++m) {
            const int am = m < 0 ? -m : m;
            const double norm =
                std::sqrt((2.0 * n + 1.0) * (am == 0 ? 1.0 : 2.0) * Factorial(n - am) / Factorial(n + am));
            const double trig = m < 0 ? std::sin(am * azimuth) : std::cos(am * azimuth);
            out[n * n + n + m] = norm * p[n][am] * trig;
        }
    }
}

void DirectionToAngles(double x, double y, double z, double* azimuth, double* elevation)
{
    // Ambisonic axes: x front, y left, z up.
    *azimuth = std::atan2(y, x);
    *elevation = std::atan2(z, std::sqrt(x * x + y * y));
}

// The rotation matrices of the quarter turn (x, y, z) -> (-z, y, x) per
// order, found by projecting rotated harmonics onto the unrotated ones with
// a quadrature that is exact for their products.
struct TiltMatrices {
    std::array<std::array<double, 15 * 15>, 8> rows{};

    TiltMatrices()
    {
        constexpr int kNodes = 16;
        constexpr int kAzimuths = 32;
        double nodes[kNodes], weights[kNodes];
        for (int i = 0; i < kNodes; ++i) {
            double t = std::cos(kPi * (i + 0.75) / (kNodes + 0.5));
            double dp = 1.0;
            for (int iter = 0; iter < 100; ++iter) {
                double p0 = 1.0, p1 = t;
                for (int k = 2; k <= kNodes; ++k) {
                    const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = kNodes * (t * p1 - p0) / (t * t - 1.0);
                const double step = p1 / dp;
                t -= step;
                if (std::fabs(step) < 1e-15)
                    break;
            }
            nodes[i] = t;
            weights[i] = 2.0 / ((1.0 - t * t) * dp * dp);
        }
        double y[64], yr[64];
        for (int i = 0; i < kNodes; ++i) {
            const double elevation = std::asin(nodes[i]);
            for (int a = 0; a < kAzimuths; ++a) {
                const double azimuth = 2.0 * kPi * a / kAzimuths;
                EncodeDouble(QIVKESTO_AMBI_MAX_ORDER, azimuth, elevation, y);
                const double x0 = std::cos(azimuth) * std::cos(elevation);
                const double y0 = std::sin(azimuth) * std::cos(elevation);
                const double z0 = std::sin(elevation);
                double ra = 0.0, re = 0.0;
                DirectionToAngles(-z0, y0, x0, &ra, &re);
                EncodeDouble(QIVKESTO_AMBI_MAX_ORDER, ra, re, yr);
                const double w = weights[i] * (2.0 * kPi / kAzimuths) / (4.0 * kPi);
                for (int n = 1; n <= QIVKESTO_AMBI_MAX_ORDER; ++n) {
                    const int size = 2 * n + 1;
                    const int base = n * n;
                    for (int r = 0; r < size; ++r)
                        for (int c = 0; c < size; ++c)
                            rows[n][r * size + c] += w * yr[base + r] * y[base + c];
                }
            }
        }
    }
};

const TiltMatrices& Tilt()
{
    static const TiltMatrices matrices;
    return matrices;
}

struct ConventionEntry {
    std::int32_t acn;
    float gain;
};

constexpr ConventionEntry kFuma[16] = {
    {0, 1.4142136f}, {3, 1.7320508f}, {1, 1.7320508f}, {2, 1.7320508f}, {6, 2.2360680f}, {7, 1.9364917f},
    {5, 1.9364917f}, {8, 1.9364917f}, {4, 1.9364917f}, {12, 2.6457513f}, {13, 2.2310934f}, {11, 2.2310934f},
    {14, 1.9720266f}, {10, 1.9720266f}, {15, 2.0916500f}, {9, 2.0916500f}};
constexpr float kSn3dGain[16] = {1.0f,       1.7320508f, 1.7320508f, 1.7320508f, 2.2360680f, 2.2360680f,
                                 2.2360680f, 2.2360680f, 2.2360680f, 2.6457513f, 2.6457513f, 2.6457513f,
                                 2.6457513f, 2.6457513f, 2.6457513f, 2.6457513f};

constexpr int kVirtualSpeakers = 18;
constexpr int kMaxChannels = 16;

constexpr float kVirtualDirections[kVirtualSpeakers][2] = {
    {0, 90},   {45, 45}, {135, 45},  {225, 45},  {315, 45},  {0, 0},     {45, 0},     {90, 0},     {135, 0},
    {180, 0},  {225, 0}, {270, 0},   {315, 0},   {45, -45},  {135, -45}, {225, -45},  {315, -45},  {0, -90}};

constexpr float kWeights0[16] = {2.6457512f, 1.5874507f, 1.5874507f, 1.5874507f};
constexpr float kWeights1[16] = {2.9814239f, 1.4907119f, 1.4907119f, 1.4907119f, 0.2981424f,
                                 0.2981424f, 0.2981424f, 0.2981424f, 0.2981424f};
constexpr float kWeights2[16] = {3.4641016f, 1.1547005f, 1.1547005f, 1.1547005f};

constexpr float R = 0.70710677f;
constexpr float Q = 0.3535534f;

struct Entry {
    int out, speaker;
    float gain;
};

using Matrix = float[kVirtualSpeakers][kMaxChannels];

void Put(Matrix m, std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries)
        m[e.speaker][e.out] = e.gain;
}

int FillOutput(int format, Matrix m);

// Copies output columns of another format into this one.
void TakeColumns(Matrix m, int format, std::initializer_list<int> outs)
{
    Matrix other = {};
    FillOutput(format, other);
    for (int out : outs)
        for (int v = 0; v < kVirtualSpeakers; ++v)
            m[v][out] = other[v][out];
}

// The output channel count, or 0 for an unknown format.
int FillOutput(int format, Matrix m)
{
    switch (format) {
    case 0:
        Put(m, {{0, 0, 0.5303301f}, {0, 1, R}, {0, 2, Q}, {0, 5, R}, {0, 6, 1}, {0, 7, R}, {0, 8, 0.5f},
                {0, 9, Q}, {0, 13, R}, {0, 14, Q}, {0, 17, 0.5303301f}});
        Put(m, {{1, 0, 0.5303301f}, {1, 3, Q}, {1, 4, R}, {1, 5, R}, {1, 9, Q}, {1, 10, 0.5f}, {1, 11, R},
                {1, 12, 1}, {1, 15, Q}, {1, 16, R}, {1, 17, 0.5303301f}});
        return 2;
    case 1:
        Put(m, {{0, 0, Q}, {0, 1, R}, {0, 6, 1}, {0, 13, R}, {0, 17, Q}});
        Put(m, {{1, 0, Q}, {1, 4, R}, {1, 12, 1}, {1, 16, R}, {1, 17, Q}});
        Put(m, {{2, 5, 1}});
        Put(m, {{4, 0, 0.25f}, {4, 2, 0.5f}, {4, 7, 1}, {4, 8, R}, {4, 9, 0.5f}, {4, 14, 0.5f}, {4, 17, 0.25f}});
        Put(m, {{5, 0, 0.25f}, {5, 3, 0.5f}, {5, 9, 0.5f}, {5, 10, R}, {5, 11, 1}, {5, 15, 0.5f}, {5, 17, 0.25f}});
        return 6;
    case 2:
        TakeColumns(m, 1, {0, 1, 2});
        Put(m, {{4, 7, 1}, {5, 11, 1}});
        Put(m, {{6, 0, Q}, {6, 2, R}, {6, 8, 1}, {6, 9, R}, {6, 14, R}, {6, 17, Q}});
        Put(m, {{7, 0, Q}, {7, 3, R}, {7, 9, R}, {7, 10, 1}, {7, 15, R}, {7, 17, Q}});
        return 8;
    case 3:
        Put(m, {{0, 6, 1}, {0, 13, R}, {0, 17, Q}});
        Put(m, {{1, 12, 1}, {1, 16, R}, {1, 17, Q}});
        Put(m, {{2, 5, 1}});
        Put(m, {{4, 7, 1}, {4, 8, R}, {4, 9, 0.5f}, {4, 14, 0.5f}, {4, 17, 0.25f}});
        Put(m, {{5, 9, 0.5f}, {5, 10, R}, {5, 11, 1}, {5, 15, 0.5f}, {5, 17, 0.25f}});
        Put(m, {{6, 0, R}, {6, 1, R}, {6, 2, R}, {7, 0, R}, {7, 3, R}, {7, 4, R}});
        return 8;
    case 4:
        TakeColumns(m, 3, {0, 1, 2});
        Put(m, {{4, 7, 1}, {5, 11, 1}});
        Put(m, {{6, 8, 1}, {6, 9, R}, {6, 14, R}, {6, 17, Q}});
        Put(m, {{7, 9, R}, {7, 10, 1}, {7, 15, R}, {7, 17, Q}});
        Put(m, {{8, 0, R}, {8, 1, R}, {8, 2, R}, {9, 0, R}, {9, 3, R}, {9, 4, R}});
        return 10;
    case 5:
        TakeColumns(m, 3, {0, 1, 2, 3, 4, 5});
        Put(m, {{6, 0, 0.5f}, {6, 1, 1}, {7, 0, 0.5f}, {7, 4, 1}, {8, 0, 0.5f}, {8, 2, 1}, {9, 0, 0.5f}, {9, 3, 1}});
        return 10;
    case 6:
        TakeColumns(m, 4, {0, 1, 2, 3, 4, 5, 6, 7});
        Put(m, {{8, 0, 0.5f}, {8, 1, 1}, {9, 0, 0.5f}, {9, 4, 1}, {10, 0, 0.5f}, {10, 2, 1}, {11, 0, 0.5f},
                {11, 3, 1}});
        return 12;
    case 7:
        Put(m, {{0, 6, 1}, {1, 12, 1}, {2, 5, 1}, {4, 7, 1}, {5, 11, 1}});
        Put(m, {{6, 8, 1}, {6, 9, R}, {7, 9, R}, {7, 10, 1}});
        TakeColumns(m, 6, {8, 9, 10, 11});
        Put(m, {{12, 13, 1}, {12, 17, 0.5f}, {13, 16, 1}, {13, 17, 0.5f}, {14, 14, 1}, {14, 17, 0.5f},
                {15, 15, 1}, {15, 17, 0.5f}});
        return 16;
    default:
        return 0;
    }
}

} // namespace

struct alignas(16) QivKestoAmbiDecoder {
    float speakers[kVirtualSpeakers][kMaxChannels];
    Matrix matrix;
    const float* weights;
    std::int32_t inputFormat;
    std::int32_t outputFormat;
    std::int32_t inputChannels;
    std::int32_t outputChannels;
};

static_assert(sizeof(QivKestoAmbiDecoder) + 15 <= QIVKESTO_AMBI_DECODER_WORK_SIZE);

void qivKestoAmbi_Encode(std::int32_t order, float azimuth, float elevation, float* coefficients)
{
    if (coefficients == nullptr || order < 1 || order > QIVKESTO_AMBI_MAX_ORDER)
        return;
    double values[QIVKESTO_AMBI_MAX_CHANNELS];
    EncodeDouble(order, azimuth, elevation, values);
    for (int i = 0; i < (order + 1) * (order + 1); ++i)
        coefficients[i] = static_cast<float>(values[i]);
}

float qivKestoAmbi_GetOrderGain(std::int32_t fromOrder, std::int32_t toOrder)
{
    if (fromOrder == toOrder)
        return 1.0f;
    const double to = toOrder, from = fromOrder;
    return static_cast<float>(
        std::sqrt(((to + 1) * (to + 1) / (2 * to + 1)) / ((from + 1) * (from + 1) / (2 * from + 1))));
}

float qivKestoAmbi_GetInPhaseWeight(std::int32_t order, std::int32_t channel)
{
    if (order <= 0 || channel <= 0)
        return 1.0f;
    const int k = static_cast<int>(std::sqrt(static_cast<double>(channel)) + 1e-9);
    if (k == 0)
        return 1.0f;
    if (k > order)
        return 0.0f;
    const int n = order > QIVKESTO_AMBI_MAX_ORDER ? QIVKESTO_AMBI_MAX_ORDER : order;
    return static_cast<float>(Factorial(n) * Factorial(n + 1) / (Factorial(n + k + 1) * Factorial(n - k)));
}

std::int32_t qivKestoAmbi_ConvertChannel(std::int32_t convention, std::int32_t channel, float* gain)
{
    float g = 1.0f;
    std::int32_t acn = channel;
    if (convention != QIVKESTO_AMBI_CONVENTION_N3D && channel >= 0) {
        if (channel < 16) {
            if (convention == QIVKESTO_AMBI_CONVENTION_FUMA) {
                acn = kFuma[channel].acn;
                g = kFuma[channel].gain;
            } else {
                g = kSn3dGain[channel];
            }
        } else {
            const int k = static_cast<int>(std::sqrt(static_cast<double>(channel)) + 1e-9);
            g = convention == QIVKESTO_AMBI_CONVENTION_FUMA ? 0.0f : std::sqrt(2.0f * k + 1.0f);
        }
    }
    if (gain != nullptr)
        *gain = g;
    return acn;
}

std::int32_t qivKestoAmbi_GetOrderFromChannels(std::int32_t channels)
{
    if (channels >= 1) {
        const auto n = static_cast<std::int32_t>(std::sqrt(static_cast<double>(channels)) + 1e-9);
        if (n * n == channels)
            return n - 1;
    }
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                   "E2024080510:Specified number of channels does not correspond to any order. (%d)", channels);
    return -1;
}

void qivKestoAmbi_RotateAboutZ(std::int32_t order, float angle, float* coefficients)
{
    if (coefficients == nullptr)
        return;
    if (order > QIVKESTO_AMBI_MAX_ORDER)
        order = QIVKESTO_AMBI_MAX_ORDER;
    for (int n = 1; n <= order; ++n) {
        const int centre = n * n + n;
        for (int m = 1; m <= n; ++m) {
            const float c = std::cos(m * angle);
            const float s = std::sin(m * angle);
            const float a = coefficients[centre - m];
            const float b = coefficients[centre + m];
            coefficients[centre - m] = a * c + b * s;
            coefficients[centre + m] = b * c - a * s;
        }
    }
}

void qivKestoAmbi_TiltY90(std::int32_t order, float* coefficients)
{
    if (coefficients == nullptr)
        return;
    if (order > QIVKESTO_AMBI_MAX_ORDER)
        order = QIVKESTO_AMBI_MAX_ORDER;
    const TiltMatrices& tilt = Tilt();
    for (int n = 1; n <= order; ++n) {
        const int size = 2 * n + 1;
        const int base = n * n;
        double rotated[15] = {};
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                rotated[r] += tilt.rows[n][r * size + c] * coefficients[base + c];
        for (int r = 0; r < size; ++r)
            coefficients[base + r] = static_cast<float>(rotated[r]);
    }
}

std::int32_t qivKestoAmbiDecoder_CalculateWorkSize()
{
    return QIVKESTO_AMBI_DECODER_WORK_SIZE;
}

QivKestoAmbiDecoder* qivKestoAmbiDecoder_Create(const QivKestoAmbiDecoderConfig* config, void* work,
                                                std::int32_t workSize)
{
    if (work == nullptr || workSize < QIVKESTO_AMBI_DECODER_WORK_SIZE) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022093001", -3);
        return nullptr;
    }
    if (config == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022093002:Invalid input format.");
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* decoder = reinterpret_cast<QivKestoAmbiDecoder*>((address + 15) & ~std::uintptr_t(15));
    std::memset(static_cast<void*>(decoder), 0, sizeof(QivKestoAmbiDecoder));

    std::int32_t order = 0;
    switch (config->inputFormat) {
    case 0: decoder->inputChannels = 4; decoder->weights = kWeights0; order = 1; break;
    case 1: decoder->inputChannels = 9; decoder->weights = kWeights1; order = 2; break;
    case 2: decoder->inputChannels = 16; decoder->weights = kWeights2; order = 3; break;
    default:
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022093002:Invalid input format.");
        return nullptr;
    }
    decoder->inputFormat = config->inputFormat;
    constexpr float kDegToRad = 0.017453292f;
    for (int v = 0; v < kVirtualSpeakers; ++v)
        qivKestoAmbi_Encode(order, kVirtualDirections[v][0] * kDegToRad, kVirtualDirections[v][1] * kDegToRad,
                            decoder->speakers[v]);

    decoder->outputChannels = FillOutput(config->outputFormat, decoder->matrix);
    if (decoder->outputChannels == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022093003:Invalid output format.");
        return nullptr;
    }
    decoder->outputFormat = config->outputFormat;
    return decoder;
}

std::int32_t qivKestoAmbiDecoder_GetInputChannels(const QivKestoAmbiDecoder* decoder)
{
    return decoder != nullptr ? decoder->inputChannels : 0;
}

std::int32_t qivKestoAmbiDecoder_GetOutputChannels(const QivKestoAmbiDecoder* decoder)
{
    return decoder != nullptr ? decoder->outputChannels : 0;
}

void qivKestoAmbiDecoder_Process(QivKestoAmbiDecoder* decoder, const float* const* input, float* const* output,
                                 std::int32_t samples)
{
    if (decoder == nullptr || input == nullptr || output == nullptr)
        return;
    // Speaker weights folded into each virtual speaker once per call.
    float gains[kVirtualSpeakers][kMaxChannels];
    for (int v = 0; v < kVirtualSpeakers; ++v)
        for (int k = 0; k < decoder->inputChannels; ++k)
            gains[v][k] = decoder->speakers[v][k] * decoder->weights[k] / float(kVirtualSpeakers);
    for (std::int32_t i = 0; i < samples; ++i) {
        float feeds[kVirtualSpeakers];
        for (int v = 0; v < kVirtualSpeakers; ++v) {
            float s = 0.0f;
            for (int k = 0; k < decoder->inputChannels; ++k)
                s += gains[v][k] * input[k][i];
            feeds[v] = s;
        }
        for (int j = 0; j < decoder->outputChannels; ++j) {
            float s = 0.0f;
            for (int v = 0; v < kVirtualSpeakers; ++v)
                s += decoder->matrix[v][j] * feeds[v];
            output[j][i] = s;
        }
    }
}
