#pragma once

#include <cstdint>
#include <string>

#include "build/encode/WaveOperations.h"

// Edits of whole wave images that the pre-encode chains: each takes an image
// and answers a new one, and raises its own result number on failure.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveEdits {

// Raised with 1 input not readable, 2 output not creatable, 3 invalid argument.
enum class EditError : int {
    InputNotReadable = 1,
    OutputNotCreatable = 2,
    InvalidArgument = 3,
};

// The first channel of every frame.
WaveImage ConvertToMono(const WaveImage& image);

// `channels` channels. With the down-mix on, to one or two channels, the
// standard ITU-R BS.775 down-mix: front left and right as they are, centre
// and surrounds at -3 dB into their side (both sides for centre channels),
// the LFE dropped, mono as -3 dB of the stereo sum. With the down-mix off
// (or to more than two channels) the first channels are kept and missing ones
// are silent. `layoutClass` tells the order of the source channels.
WaveImage ConvertChannels(const WaveImage& image, int channels, int layoutClass, bool downmix, double gain);

struct FadeDescription {
    int FadeInCurveType = 5; // 0 linear, 1 slow start, 2 rapid start, 3 S, 4 inverse S, 5 no fade
    int FadeOutCurveType = 5;
    float FadeInStrength = 1.0f; // 0 to 2
    float FadeOutStrength = 1.0f;
    int Unit = 1; // 0 fraction of the length, 1 milliseconds
    double FadeInLength = 0.0;
    double FadeOutLength = 0.0;
};
WaveImage ApplyFade(const WaveImage& image, const FadeDescription& fade);
// The gain of a fade curve at t in [0, 1] (0 silent, 1 full level).
double FadeCurve(int type, double strength, double t);

// `count` silent frames at `position`, limited to the image's length.
WaveImage InsertSilence(const WaveImage& image, std::int64_t position, std::int64_t count);
// The same samples as integers of `bits` bits.
WaveImage ConvertBitDepth(const WaveImage& image, int bits);
// 0 when `source` was copied into a new WAV file `target` with one loop
// (start, end exclusive) when `loop` is set; 1 source not readable, 2 target
// not creatable, 3 missing argument.
int CopyWaveFileWithLoop(const std::string& source, const std::string& target, bool loop, std::int64_t start,
                         std::int64_t end);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveEdits
