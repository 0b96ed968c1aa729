#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/codec/QivKestoCodec.h"
#include "tests/runtime/codec/CodecTestDriver.h"

// Renders are checked against the material as the runtime itself decodes
// and resamples it.
namespace QivTest {

// The first channel of the encoded bytes as the codec decodes them, taken
// from `rate` to the rack's 48 kHz by the runtime's resampler; the decoded
// samples go to `decodedOut` when one is given.
std::vector<float> DecodeToRackRate(const QivKestoCodecInterface* codec, const std::vector<std::uint8_t>& bytes,
                                    std::int32_t rate, const CodecDriveOptions& options,
                                    std::vector<float>* decodedOut = nullptr);

// Signal to difference in dB of `got` from `offset` against `expected`, over
// `count` samples at most; 400 for no difference.
double SignalToDifference(const std::vector<float>& got, std::size_t offset, const std::vector<float>& expected,
                          std::size_t count);

} // namespace QivTest
