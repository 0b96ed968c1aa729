#pragma once

#include <cstdint>

// How many leading bytes of an encoded stream (ZEL, XPA or RIFF/WAVE) cover
// a playing time: the header and the whole blocks that hold the first
// `milliseconds` of audio. -1 when the bytes are not a header this knows, or
// fewer than 44 bytes are given.
std::int32_t CalcStreamBytesForTime(const void* head, std::int32_t length, std::int32_t milliseconds);
