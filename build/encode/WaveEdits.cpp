#include "build/encode/WaveEdits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveEdits {

namespace {

constexpr double kMinus3dB = 0.70710678118654752;

struct Source {
    std::shared_ptr<WstmWrapper> Wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle Handle;
    std::int32_t Rate = 0;
    std::int32_t Channels = 0;
    std::int32_t Bits = 0;
    std::int32_t Flags = 0;
    std::int64_t Frames = 0;
    std::int64_t Offset = 0;

    explicit Source(const WaveImage& image)
    {
        Handle = Wrapper->OpenRefMem(image.data(), std::int64_t(image.size()));
        if (!Handle) {
            throw EditError::InputNotReadable;
        }
        Rate = WSTM_GetSamplingRate(Handle.get());
        Channels = WSTM_GetNumChannels(Handle.get());
        Bits = WSTM_GetBitsPerSample(Handle.get());
        Flags = WSTM_GetFormatFlags(Handle.get());
        Frames = WSTM_GetNumSamples(Handle.get());
        Offset = WSTM_GetDataOffset(Handle.get());
    }
    std::vector<std::int32_t> Frame() const { return std::vector<std::int32_t>(static_cast<std::size_t>(Channels)); }
};

struct Target {
    WaveImage Image;
    WstmSharedHandle Handle;

    Target(const Source& source, std::int32_t channels, std::int32_t bitsWithFlags, std::int64_t frames)
        : Image(static_cast<std::size_t>(WaveImageSize(source.Offset, channels, bitsWithFlags, frames)), 0)
    {
        Handle = source.Wrapper->CreateRefMem(Image.data(), std::int64_t(Image.size()), source.Rate, channels,
                                              bitsWithFlags, frames, WSTM_FILETYPE_WAV);
        if (!Handle) {
            throw EditError::OutputNotCreatable;
        }
    }
    WaveImage Finish()
    {
        Handle.reset();
        return std::move(Image);
    }
};

enum Side { Left, Right, Centre, Lfe };

// The side of each source channel, by layout class and channel count.
std::vector<Side> ChannelSides(int layoutClass, int channels)
{
    std::vector<Side> sides;
    switch (layoutClass) {
    case 0: sides = {Left, Right, Centre, Lfe, Left, Right, Left, Right}; break;                 // 5.1.2
    case 1: sides = {Left, Right, Centre, Lfe, Left, Right, Left, Right}; break;                 // 7.1
    case 3: sides = {Left, Right, Centre, Lfe, Left, Right, Left, Right, Left, Right}; break;     // 7.1.2
    case 4: sides = {Left, Right, Centre, Lfe, Left, Right, Left, Right, Left, Right}; break;     // 7.1 (.2) swapped
    case 5:
    case 6: sides = {Left, Right, Centre, Lfe, Left, Right, Left, Right, Left, Right, Left, Right}; break; // 7.1.4
    default:
        switch (channels) {
        case 1: sides = {Centre}; break;
        case 2: sides = {Left, Right}; break;
        case 3: sides = {Left, Right, Centre}; break;
        case 4: sides = {Left, Right, Left, Right}; break;
        case 5: sides = {Left, Right, Centre, Left, Right}; break;
        case 7: sides = {Left, Right, Centre, Lfe, Left, Right, Centre}; break;
        default: sides = {Left, Right, Centre, Lfe, Left, Right, Left, Right}; break;
        }
    }
    // Channels beyond the layout's count as centre.
    sides.resize(static_cast<std::size_t>(std::max(channels, 0)), Centre);
    return sides;
}

} // namespace

WaveImage ConvertToMono(const WaveImage& image) { return ConvertChannels(image, 1, 7, false, 1.0); }

WaveImage ConvertChannels(const WaveImage& image, int channels, int layoutClass, bool downmix, double gain)
{
    Source source(image);
    if (channels < 1 || channels > 0xFFFF) {
        throw EditError::InvalidArgument;
    }
    Target target(source, channels, source.Bits | source.Flags, source.Frames);
    std::vector<Side> sides = ChannelSides(layoutClass, source.Channels);
    bool mix = downmix && channels <= 2 && source.Channels > channels;
    std::vector<std::int32_t> in = source.Frame();
    std::vector<std::int32_t> out(static_cast<std::size_t>(channels));
    for (std::int64_t f = 0; f < source.Frames; ++f) {
        WSTM_GetSamples(source.Handle.get(), in.data(), source.Channels);
        std::fill(out.begin(), out.end(), 0);
        if (mix) {
            double left = 0.0, right = 0.0;
            for (std::size_t c = 0; c < in.size(); ++c) {
                double v = SampleToReal(in[c], source.Bits);
                bool front = c < 2;
                switch (sides[c]) {
                case Left: left += front ? v : kMinus3dB * v; break;
                case Right: right += front ? v : kMinus3dB * v; break;
                case Centre:
                    left += kMinus3dB * v;
                    right += kMinus3dB * v;
                    break;
                case Lfe: break;
                }
            }
            if (channels == 1) {
                out[0] = RealToSample(kMinus3dB * (left + right) * gain, source.Bits);
            } else {
                out[0] = RealToSample(left * gain, source.Bits);
                out[1] = RealToSample(right * gain, source.Bits);
            }
        } else {
            for (std::size_t c = 0; c < out.size() && c < in.size(); ++c) {
                out[c] = gain == 1.0 ? in[c] : RealToSample(SampleToReal(in[c], source.Bits) * gain, source.Bits);
            }
        }
        WSTM_PutSamples(target.Handle.get(), out.data(), channels);
    }
    return target.Finish();
}

double FadeCurve(int type, double strength, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    double p = 1.0 + std::clamp(strength, 0.0, 2.0);
    switch (type) {
    case 0: return t;
    case 1: return std::pow(t, p);
    case 2: return 1.0 - std::pow(1.0 - t, p);
    case 3: return t < 0.5 ? 0.5 * std::pow(2.0 * t, p) : 1.0 - 0.5 * std::pow(2.0 - 2.0 * t, p);
    case 4: return t < 0.5 ? 0.5 - 0.5 * std::pow(1.0 - 2.0 * t, p) : 0.5 + 0.5 * std::pow(2.0 * t - 1.0, p);
    default: return 1.0;
    }
}

WaveImage ApplyFade(const WaveImage& image, const FadeDescription& fade)
{
    Source source(image);
    auto validType = [](int type) { return type >= 0 && type <= 5; };
    if (!validType(fade.FadeInCurveType) || !validType(fade.FadeOutCurveType) || (fade.Unit != 0 && fade.Unit != 1) ||
        !(fade.FadeInLength >= 0.0) || !(fade.FadeOutLength >= 0.0)) {
        throw EditError::InvalidArgument;
    }
    auto frames = [&](double length) {
        double count = fade.Unit == 0 ? length * double(source.Frames) : length * source.Rate / 1000.0;
        return std::min<std::int64_t>(source.Frames, std::llround(count));
    };
    std::int64_t in = fade.FadeInCurveType == 5 ? 0 : frames(fade.FadeInLength);
    std::int64_t out = fade.FadeOutCurveType == 5 ? 0 : frames(fade.FadeOutLength);
    Target target(source, source.Channels, source.Bits | source.Flags, source.Frames);
    std::vector<std::int32_t> frame = source.Frame();
    for (std::int64_t f = 0; f < source.Frames; ++f) {
        WSTM_GetSamples(source.Handle.get(), frame.data(), source.Channels);
        double g = 1.0;
        if (f < in) {
            g *= FadeCurve(fade.FadeInCurveType, fade.FadeInStrength, double(f) / double(in));
        }
        std::int64_t fromEnd = source.Frames - 1 - f;
        if (fromEnd < out) {
            g *= FadeCurve(fade.FadeOutCurveType, fade.FadeOutStrength, double(fromEnd) / double(out));
        }
        if (g != 1.0) {
            for (std::int32_t& v : frame) {
                v = RealToSample(SampleToReal(v, source.Bits) * g, source.Bits);
            }
        }
        WSTM_PutSamples(target.Handle.get(), frame.data(), source.Channels);
    }
    return target.Finish();
}

WaveImage InsertSilence(const WaveImage& image, std::int64_t position, std::int64_t count)
{
    Source source(image);
    if (count < 0) {
        throw EditError::InvalidArgument;
    }
    position = std::clamp<std::int64_t>(position, 0, source.Frames);
    Target target(source, source.Channels, source.Bits | source.Flags, source.Frames + count);
    std::vector<std::int32_t> frame = source.Frame();
    std::vector<std::int32_t> silent = source.Frame();
    for (std::int64_t f = 0; f < source.Frames + count; ++f) {
        if (f >= position && f < position + count) {
            WSTM_PutSamples(target.Handle.get(), silent.data(), source.Channels);
            continue;
        }
        WSTM_GetSamples(source.Handle.get(), frame.data(), source.Channels);
        WSTM_PutSamples(target.Handle.get(), frame.data(), source.Channels);
    }
    return target.Finish();
}

WaveImage ConvertBitDepth(const WaveImage& image, int bits)
{
    Source source(image);
    if (bits < 1 || bits > 32) {
        throw EditError::InvalidArgument;
    }
    Target target(source, source.Channels, bits, source.Frames);
    std::vector<std::int32_t> frame = source.Frame();
    for (std::int64_t f = 0; f < source.Frames; ++f) {
        WSTM_GetSamples(source.Handle.get(), frame.data(), source.Channels);
        for (std::int32_t& v : frame) {
            v = RealToSample(SampleToReal(v, 32), bits);
        }
        WSTM_PutSamples(target.Handle.get(), frame.data(), source.Channels);
    }
    return target.Finish();
}

int CopyWaveFileWithLoop(const std::string& sourcePath, const std::string& targetPath, bool loop, std::int64_t start,
                         std::int64_t end)
{
    if (sourcePath.empty() || targetPath.empty()) {
        return 3;
    }
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle input = wrapper->Open(sourcePath);
    if (!input) {
        return 1;
    }
    std::string extension = targetPath.size() >= 4 ? targetPath.substr(targetPath.size() - 4) : "";
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".wav") {
        return 2;
    }
    std::int32_t channels = WSTM_GetNumChannels(input.get());
    std::int32_t bits = WSTM_GetBitsPerSample(input.get()) | WSTM_GetFormatFlags(input.get());
    std::int64_t frames = WSTM_GetNumSamples(input.get());
    // Room for the header with its loop chunk.
    WaveImage image(static_cast<std::size_t>(WaveImageSize(44 + 8 + 36 + 24, channels, bits, frames)), 0);
    WstmSharedHandle output = wrapper->CreateRefMem(image.data(), std::int64_t(image.size()),
                                                    WSTM_GetSamplingRate(input.get()), channels, bits, frames,
                                                    WSTM_FILETYPE_WAV);
    if (!output) {
        return 2;
    }
    if (loop && (WSTM_SetNumLoops(output.get(), 1) != 0 || WSTM_SetLoop(output.get(), 0, start, end) != 0 ||
                 WSTM_UpdateHeader(output.get()) != 0)) {
        return 2;
    }
    std::int64_t dataEnd = WSTM_GetDataOffset(output.get()) +
                           frames * channels * (((bits & 0xFFFF) + 7) / 8);
    std::vector<std::int32_t> frame(static_cast<std::size_t>(std::max(channels, 1)));
    for (std::int64_t f = 0; f < frames; ++f) {
        WSTM_GetSamples(input.get(), frame.data(), channels);
        WSTM_PutSamples(output.get(), frame.data(), channels);
    }
    output.reset();
    std::ofstream file(targetPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(dataEnd + (dataEnd & 1)));
    file.close();
    return file ? 0 : 2;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveEdits
