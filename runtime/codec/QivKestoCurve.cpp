#include "runtime/codec/QivKestoCurve.h"

#include "runtime/base/QivErr.h"

namespace {

float Shape(std::int32_t type, float x)
{
    switch (type) {
    case 1: return x * x;
    case 2: return (2.0f - x) * x;
    case 3: return (3.0f - 2.0f * x) * x * x;
    case 4: {
        const float d = x - 0.5f;
        return x < 0.5f ? 0.5f - 2.0f * d * d : 2.0f * d * d + 0.5f;
    }
    default: return x;
    }
}

float Clamp(float value, float low, float high)
{
    if (!(value > low))
        return low;
    return value < high ? value : high;
}

} // namespace

float qivKesto_CalculateCurve(std::int32_t type, float x, float strength)
{
    x = Clamp(x, 0.0f, 1.0f);
    strength = Clamp(strength, 0.0f, 2.0f);
    if (type < 1 || type > 4)
        return x;
    const float once = Shape(type, x);
    if (strength <= 1.0f)
        return x + (once - x) * strength;
    return once + (Shape(type, once) - once) * (strength - 1.0f);
}

float qivKesto_CalculateCurveSimple(std::int32_t type, float x)
{
    if (type < 0 || type > 4) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015122166", -2);
        return x;
    }
    if (x < 0.0f) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015122167", -2);
        x = 0.0f;
    } else if (x > 1.0f) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015122168", -2);
        x = 1.0f;
    }
    return Shape(type, x);
}
