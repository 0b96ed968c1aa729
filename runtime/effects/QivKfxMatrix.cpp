#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cstring>

// "QIVTONE/Matrix" and "QIVTONE/Matrix16": a gain from every input channel
// to every output channel (row-major, input i to output j at i x K + j).

namespace QivKfxMatrixImpl {

using namespace QivKfx;

constexpr std::uint32_t kDefaultSize = 8;
constexpr std::uint32_t kMaxSize = 16;

struct MatrixHandle {
    float* params; // R x K, as stored
    float* active; // R x K, as applied
    std::uint32_t rows;
    std::uint32_t columns;
    std::uint32_t inputs;
    std::uint32_t outputs;
};
static_assert(sizeof(MatrixHandle) + 15 <= 56);

struct Shape {
    std::uint32_t rows;
    std::uint32_t columns;
    std::uint32_t inputs;
    std::uint32_t outputs;
};

// The matrix the creation values give, or 8 x 8 over 8 channels; never
// wider than the bus (its channels are all there is to read and write).
bool ShapeOf(const KfxConfig& c, Shape& shape)
{
    if (c.num_config_values > 1 && c.config_values != nullptr) {
        const float r = c.config_values[0];
        const float k = c.config_values[1];
        if (!(r >= 1.0F && r < float(kMaxSize + 1) && k >= 1.0F && k < float(kMaxSize + 1)))
            return false;
        shape = {std::uint32_t(r), std::uint32_t(k), c.num_input_channels, c.num_output_channels};
    } else {
        shape = {kDefaultSize, kDefaultSize, std::min(kDefaultSize, c.num_input_channels),
                 std::min(kDefaultSize, c.num_output_channels)};
    }
    return true;
}

const char* Name() { return "QIVTONE/Matrix"; }
const char* Name16() { return "QIVTONE/Matrix16"; }

std::int32_t WorkSize(const KfxConfig* c)
{
    Shape shape{};
    if (!Usable(c) || !ShapeOf(*c, shape))
        return -1;
    return std::int32_t(8 * shape.rows * shape.columns + 56);
}

MatrixHandle* Of(KfxHn h) { return static_cast<MatrixHandle*>(h); }

std::uint32_t Cells(const MatrixHandle& h) { return h.rows * h.columns; }

void Apply(KfxHn handle)
{
    MatrixHandle& h = *Of(handle);
    std::memcpy(h.active, h.params, sizeof(float) * Cells(h));
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t size)
{
    const std::int32_t needed = WorkSize(config);
    if (work == nullptr || needed < 0 || size < needed)
        return nullptr;
    Shape shape{};
    ShapeOf(*config, shape);
    Carve carve(work);
    MatrixHandle* h = carve.Take<MatrixHandle>();
    h->rows = shape.rows;
    h->columns = shape.columns;
    h->inputs = shape.inputs;
    h->outputs = shape.outputs;
    h->params = carve.Take<float>(Cells(*h), 4);
    h->active = carve.Take<float>(Cells(*h), 4);
    std::fill(h->params, h->params + Cells(*h), 0.0F);
    const std::uint32_t diagonal = std::min({h->rows, h->columns, h->inputs, h->outputs});
    for (std::uint32_t i = 0; i < diagonal; ++i)
        h->params[i * h->columns + i] = 1.0F;
    Apply(h);
    return h;
}

void Nothing(KfxHn) {}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    const MatrixHandle& h = *Of(handle);
    if (silent != 0) {
        *result = 1;
        return;
    }
    ClearChannels(out, 0, h.outputs, n);
    const std::uint32_t rows = std::min(h.rows, h.inputs);
    const std::uint32_t columns = std::min(h.columns, h.outputs);
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = 0; j < columns; ++j) {
            const float g = h.active[i * h.columns + j];
            if (g == 1.0F)
                qivkfx_mixing_add(out[j], in[i], n);
            else if (g != 0.0F)
                qivkfx_mixing_add_scaled(out[j], in[i], n, g);
        }
    *result = 0;
}

// The matrices hold their gains to 0 .. 1 as they store them.
void SetParameter(KfxHn handle, std::uint32_t index, float value)
{
    MatrixHandle& h = *Of(handle);
    if (index < Cells(h))
        h.params[index] = Clamp(value, 0.0F, 1.0F);
}

float GetParameter(KfxHn handle, std::uint32_t index)
{
    const MatrixHandle& h = *Of(handle);
    return index < Cells(h) ? h.params[index] : 0.0F;
}

void GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = static_cast<std::int32_t>(Of(handle)->rows);
    *outputs = static_cast<std::int32_t>(Of(handle)->columns);
}

const KfxInterface kMatrix = {Name, WorkSize, Create, Nothing, Nothing, Process, SetParameter, GetParameter, Apply,
                              GetChannels};
const KfxInterface kMatrix16 = {Name16,  WorkSize,     Create,       Nothing, Nothing,
                                Process, SetParameter, GetParameter, Apply,   GetChannels};

} // namespace QivKfxMatrixImpl

std::uint32_t QivKfx::MatrixParameterCount(const KfxConfig& c)
{
    QivKfxMatrixImpl::Shape shape{};
    return QivKfxMatrixImpl::ShapeOf(c, shape) ? shape.rows * shape.columns : 0;
}

const KfxInterface* qivkfx_GetMatrixInterface() { return &QivKfxMatrixImpl::kMatrix; }
const KfxInterface* qivkfx_GetMatrix16Interface() { return &QivKfxMatrixImpl::kMatrix16; }
