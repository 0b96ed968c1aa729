#pragma once

#include <cstdint>

// The headphone virtual surround kernel: up to 12 loudspeaker channels
// rendered to two ears in frames of 128 samples. Every channel is convolved
// with a left-ear and a right-ear head-related response (overlap-save over
// 256-point transforms), the low frequencies of the whole mix reach both
// ears through a 200 Hz low-pass, and the LFE (and, with the centre flag,
// the centre) bypass the responses. The state lives in a caller's work area.

inline constexpr std::uint32_t QIVKFX_VIRTUAL_SURROUND_FRAME = 128;
inline constexpr std::uint32_t QIVKFX_VIRTUAL_SURROUND_MAX_CHANNELS = 12;

struct QivKfxVirtualSurroundConfig {
    std::uint32_t num_channels; // at most 12
    std::uint32_t sampling_rate;
    std::uint32_t center_flag; // the centre bypasses the responses
    std::uint32_t lfe_flag;    // the LFE reaches the ears
    std::uint32_t height_flag; // 7 or 8 channels carry heights
};

struct QivKfxVirtualSurround;

// num_channels x 512 + 8968 bytes, 16-byte alignment slack included.
std::int32_t qivkfx_virtual_surround_calc_work_size(const QivKfxVirtualSurroundConfig* config);
// Lays the state out in the work area and resets it.
QivKfxVirtualSurround* qivkfx_virtual_surround_init(const QivKfxVirtualSurroundConfig* config, void* work);
void qivkfx_virtual_surround_reset(QivKfxVirtualSurround* state);
// Consumes 128 samples of each input channel and writes 128 samples to the
// two outputs; returns 128.
std::int32_t qivkfx_virtual_surround_process_frame(QivKfxVirtualSurround* state, const float* const* inputs,
                                                   std::uint32_t num_channels, float* const* outputs);
// The mono fold of the bass path over 128 samples of the histories, with
// `source` folded in as the centre.
void qivkfx_virtual_surround_fold_mono(const float* source, std::uint32_t num_channels,
                                       const float* const* histories, float* destination);

// The two response sets: per position and ear, a 256-point spectrum as 256
// real parts (table A) and 256 imaginary parts (table B); entry 2p is the
// left ear of position p, 2p + 1 the right. Set 1 has 12 positions, set 2 8.
struct QivKfxHrtfSet {
    const float* real;
    const float* imag;
    std::uint32_t positions;
};
const QivKfxHrtfSet* qivkfx_hrtf_get_set(std::int32_t set);
