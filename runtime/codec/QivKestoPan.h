#pragma once

#include <cstdint>

// Speaker gains for a direction: a triangle (vector base) panner over two
// fixed 3D speaker sets, and a cosine-law panner over circular layouts.
// Both give unit-power gains. Vectors: x right, y up, z front.

struct QivKestoPanSpeaker {
    std::uint32_t id;
    float x, y, z;
};

struct QivKestoPanTriangle {
    QivKestoPanSpeaker speakers[3];
};

struct QivKestoPanGain {
    std::uint32_t id;
    float gain;
};

// The triangles of set A (layout types 0 and 1) or set B (other types).
const QivKestoPanTriangle* qivKestoPan_GetTriangles(std::int32_t layoutType, std::int32_t* count);

// 1 with four (speaker, gain) entries, 0 when no gains result. An unused
// fourth entry is speaker 3 with gain 0.
std::int32_t qivKestoPan_VectorBase(std::int32_t layoutType, float x, float y, float z, QivKestoPanGain out[4]);
// 1 with the gains of the first triangle that holds the direction, 0 for a
// direction too short to have one.
std::int32_t qivKestoPan_FindTriangle(const QivKestoPanTriangle* triangles, std::int32_t count, float x, float y,
                                      float z, QivKestoPanGain out[3]);

// Number of gains the cosine law writes for a layout type (speakers plus
// the silent channels inserted at 2 and 3), 0 for an unknown type.
std::int32_t qivKestoPan_GetCosineLawChannels(std::int32_t layoutType);
// Angles in degrees. 1 with the gains, 0 when every gain vanishes or the
// type is unknown. `out` holds up to 16 gains.
std::int32_t qivKestoPan_CosineLaw(std::int32_t layoutType, float azimuth, float elevation, float* out);
