#pragma once

#include <cstdint>

// The 3D default attribute records: ten 32-bit values in the order of
// parameter ids 99, 86 to 93 and 100 (volume, cone inside and outside
// half-angles, cone outside volume, minimum and maximum attenuation
// distance, source radius, interior distance, Doppler factor, distance
// attenuation mode), then the two values that follow them.
struct QivKestoEx3dAttributes {
    std::uint32_t values[12];
};

// Writes both default records (sources and the transceiver side).
void qivKestoEx3d_ResetDefaults();
const QivKestoEx3dAttributes* qivKestoEx3d_GetDefaultAttributes();
void qivKestoEx3d_CopyDefaultAttributes(QivKestoEx3dAttributes* out);
void qivKestoEx3d_CopyListDefaultAttributes(QivKestoEx3dAttributes* out);
