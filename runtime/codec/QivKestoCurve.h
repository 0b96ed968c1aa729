#pragma once

#include <cstdint>

// Curve shapes shared by envelopes, faders and parameter transitions:
// 0 linear, 1 fast, 2 slow, 3 S-shaped, 4 inverse S.

// The shape at x (clamped to 0..1) bent by the strength (clamped to 0..2):
// linear at 0, the simple curve at 1, the simple curve applied twice at 2.
float qivKesto_CalculateCurve(std::int32_t type, float x, float strength);
// The simple curve: x, x², (2 − x)·x, (3 − 2x)·x², and the inverse S.
// x outside 0..1 reports "E2015122167"/"E2015122168" and counts as the end
// it passed; a type above 4 reports "E2015122166" and gives x.
float qivKesto_CalculateCurveSimple(std::int32_t type, float x);
