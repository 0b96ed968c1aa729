#include "build/encode/WaveStages.h"

#include <QFile>

#include "framework/utilities/FileUtility.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/QivSamplingRateConverter.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveStages {

namespace {

using EditError = WaveEdits::EditError;
using TrimResult = QivWaveformTrimmer::Result;

constexpr double kMinus3dB = 0.70710678118654752;

// A writer of the layout over a header-sized block: it gives the layout's
// checks (the ones an edit's image creation makes) and its sample coding.
struct LayoutHandle {
    std::array<unsigned char, 128> Block{};
    std::shared_ptr<WstmWrapper> Wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle Handle;

    LayoutHandle(std::int32_t rate, std::int32_t channels, std::int32_t bitsWithFlags)
    {
        Handle = Wrapper->CreateRefMem(Block.data(), std::int64_t(Block.size()), rate, channels, bitsWithFlags, 0,
                                       WSTM_FILETYPE_WAV);
    }
    explicit operator bool() const { return bool(Handle); }
};

// Values as the layout stores them and a reader gets them back: integers
// keep their whole stored bytes, floats their single precision.
class Storage {
public:
    Storage() = default;
    explicit Storage(const Layout& layout)
        : mFloat(layout.Flags != 0), mMask(~std::uint32_t(0) << (32 - 8 * ((layout.Bits + 7) / 8)))
    {
        if (mFloat) {
            mHandle = std::make_unique<LayoutHandle>(layout.Rate, 1, 32 | WSTM_FORMAT_FLOAT);
        }
    }
    void Apply(std::int32_t* values, std::int64_t count)
    {
        if (!mFloat) {
            for (std::int64_t i = 0; i < count; ++i) {
                values[i] = std::int32_t(std::uint32_t(values[i]) & mMask);
            }
            return;
        }
        mBytes.resize(std::size_t(count) * 4);
        WSTM_EncodeFrames(mHandle->Handle.get(), values, count, mBytes.data());
        WSTM_DecodeFrames(mHandle->Handle.get(), mBytes.data(), count, values);
    }

private:
    bool mFloat = false;
    std::uint32_t mMask = ~std::uint32_t(0);
    std::unique_ptr<LayoutHandle> mHandle;
    std::vector<unsigned char> mBytes;
};

// A stage made from an input, with the layout of the image its edit makes:
// the input's rate, the header of a made image, sized with the input's.
class Edit : public Stage {
protected:
    explicit Edit(StagePtr input) : mInput(std::move(input))
    {
        mLayout.Rate = mInput->Format().Rate;
        mLayout.DataOffset = 44;
        mLayout.SizedWith = mInput->Format().DataOffset;
    }
    // The rest of the layout; raises `failure` when no image of it could be
    // made.
    template <class Failure>
    void Shape(std::int32_t channels, std::int32_t bits, std::int32_t flags, std::int64_t frames, Failure failure,
               std::int64_t sizedFrames = -1)
    {
        mLayout.Channels = channels;
        mLayout.Bits = bits;
        mLayout.Flags = flags;
        mLayout.Frames = frames;
        mLayout.SizedFrames = sizedFrames < 0 ? frames : sizedFrames;
        if (!LayoutHandle(mLayout.Rate, channels, bits | flags)) {
            throw failure;
        }
        mStorage = Storage(mLayout);
    }
    // The input's frames, in a buffer of the stage's own.
    const std::int32_t* ReadInput(std::int64_t first, std::int64_t count)
    {
        mBuffer.resize(std::size_t(count * mInput->Format().Channels));
        mInput->Read(first, count, mBuffer.data());
        return mBuffer.data();
    }

    StagePtr mInput;
    // Values as the edit's image stores them.
    Storage mStorage;
    std::vector<std::int32_t> mBuffer;
};

// The layout of an image as a reader finds it.
Layout ReaderLayout(WstmObj* handle)
{
    return {WSTM_GetSamplingRate(handle), WSTM_GetNumChannels(handle), WSTM_GetBitsPerSample(handle),
            WSTM_GetFormatFlags(handle),  WSTM_GetNumSamples(handle),  WSTM_GetDataOffset(handle),
            WSTM_GetDataOffset(handle),   WSTM_GetNumSamples(handle)};
}

class ImageSource : public Stage {
public:
    explicit ImageSource(WaveImage image) : mImage(std::move(image)) { Open(mImage); }
    explicit ImageSource(const WaveImage* image) { Open(*image); }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        WSTM_Seek(mHandle.get(), first, 0);
        WSTM_GetFrames(mHandle.get(), values, count);
    }

private:
    void Open(const WaveImage& image)
    {
        mHandle = WstmWrapper::GetInstance()->OpenRefMem(image.data(), std::int64_t(image.size()));
        mReadable = bool(mHandle);
        if (mReadable) {
            mLayout = ReaderLayout(mHandle.get());
        }
    }

    WaveImage mImage;
    WstmSharedHandle mHandle;
};

class WaveFileSource : public Stage {
public:
    WaveFileSource(const std::string& path, std::vector<unsigned char> header, std::int64_t imageLength)
        : mHeader(std::move(header))
    {
        mHandle = WstmWrapper::GetInstance()->OpenRefMemHeader(mHeader.data(), std::int64_t(mHeader.size()),
                                                              imageLength);
        mReadable = bool(mHandle) && SprockQt::FileUtility::OpenForReading(mFile, path);
        if (mReadable) {
            mLayout = ReaderLayout(mHandle.get());
            mStride = WSTM_GetFrameSize(mHandle.get());
        }
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        const std::int64_t size = count * mStride;
        mBytes.resize(std::size_t(size));
        if (!mFile.seek(mLayout.DataOffset + first * mStride) ||
            mFile.read(reinterpret_cast<char*>(mBytes.data()), size) != size) {
            throw SourceReadError{};
        }
        WSTM_DecodeFrames(mHandle.get(), mBytes.data(), count, values);
    }

private:
    std::vector<unsigned char> mHeader;
    WstmSharedHandle mHandle;
    QFile mFile;
    std::int64_t mStride = 0;
    std::vector<unsigned char> mBytes;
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

class ChannelStage : public Edit {
public:
    ChannelStage(StagePtr input, int channels, int layoutClass, bool downmix, double gain)
        : Edit(std::move(input)), mGain(gain)
    {
        if (!mInput->Readable()) {
            throw EditError::InputNotReadable;
        }
        if (channels < 1 || channels > 0xFFFF) {
            throw EditError::InvalidArgument;
        }
        const Layout& in = mInput->Format();
        Shape(channels, in.Bits, in.Flags, in.Frames, EditError::OutputNotCreatable);
        mSides = ChannelSides(layoutClass, in.Channels);
        mMix = downmix && channels <= 2 && in.Channels > channels;
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        const std::int32_t inChannels = mInput->Format().Channels;
        const std::int32_t outChannels = mLayout.Channels;
        const int bits = mInput->Format().Bits;
        const std::int32_t* in = ReadInput(first, count);
        const std::int32_t kept = std::min(inChannels, outChannels);
        for (std::int64_t f = 0; f < count; ++f, in += inChannels, values += outChannels) {
            std::fill(values, values + outChannels, 0);
            if (mMix) {
                double left = 0.0, right = 0.0;
                for (std::int32_t c = 0; c < inChannels; ++c) {
                    const double v = SampleToReal(in[c], bits);
                    const bool front = c < 2;
                    switch (mSides[std::size_t(c)]) {
                    case Left: left += front ? v : kMinus3dB * v; break;
                    case Right: right += front ? v : kMinus3dB * v; break;
                    case Centre:
                        left += kMinus3dB * v;
                        right += kMinus3dB * v;
                        break;
                    case Lfe: break;
                    }
                }
                if (outChannels == 1) {
                    values[0] = RealToSample(kMinus3dB * (left + right) * mGain, bits);
                } else {
                    values[0] = RealToSample(left * mGain, bits);
                    values[1] = RealToSample(right * mGain, bits);
                }
            } else if (mGain == 1.0) {
                std::copy(in, in + kept, values);
            } else {
                for (std::int32_t c = 0; c < kept; ++c) {
                    values[c] = RealToSample(SampleToReal(in[c], bits) * mGain, bits);
                }
            }
        }
        if (mMix || mGain != 1.0) {
            mStorage.Apply(values - count * outChannels, count * outChannels);
        }
    }

private:
    double mGain;
    std::vector<Side> mSides;
    bool mMix = false;
};

class TrimStage : public Edit {
public:
    TrimStage(StagePtr input, std::int64_t first, std::int64_t last) : Edit(std::move(input)), mFirst(first)
    {
        if (!mInput->Readable()) {
            throw TrimResult::InputNotReadable;
        }
        const Layout& in = mInput->Format();
        last = std::min(in.Frames - 1, last);
        if (first < 0 || first > INT32_MAX || last > INT32_MAX) {
            throw TrimResult::InvalidRegion;
        }
        WaveRegion region{WaveRegion::SampleRange, 0.0f, std::int32_t(first), std::int32_t(last)};
        std::int64_t length = 0;
        if (in.Channels < 1 || in.Channels > kMaxFrameChannels ||
            QivWaveformTrimmer::GetRegionLength(in.Frames, &region, length) != 0) {
            throw TrimResult::InvalidRegion;
        }
        // The trimmed image keeps the depth and drops the float flag.
        Shape(in.Channels, in.Bits, 0, length, TrimResult::OutputNotCreatable);
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        mInput->Read(mFirst + first, count, values);
    }

private:
    std::int64_t mFirst;
};

class LoopEndStage : public Edit {
public:
    LoopEndStage(StagePtr input, std::int64_t loopStart, std::int64_t loopEnd, int mode)
        : Edit(std::move(input)), mLoopStart(loopStart), mLoopEnd(loopEnd)
    {
        std::int64_t target = loopEnd;
        if (mode == 0) {
            target = loopEnd / 32 * 32 + 96;
        } else if (mode == 2 || mode == 4) {
            target = loopEnd / 128 * 128 + 384;
        }
        if (target < loopEnd) {
            throw TrimResult::TargetShorterThanLoopEnd;
        }
        if (loopEnd - loopStart < 1) {
            throw TrimResult::EmptyLoop;
        }
        if (!mInput->Readable()) {
            throw TrimResult::InputNotReadable;
        }
        const Layout& in = mInput->Format();
        if (loopStart < 0 || loopEnd > in.Frames) {
            throw TrimResult::InvalidRegion;
        }
        Shape(in.Channels, in.Bits, 0, target, TrimResult::OutputNotCreatable, loopEnd + target - loopStart);
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        const std::int32_t channels = mLayout.Channels;
        const std::int64_t length = mLoopEnd - mLoopStart;
        while (count > 0) {
            // Up to the loop end as it is, then the loop body again.
            const std::int64_t from = first < mLoopEnd ? first : mLoopStart + (first - mLoopEnd) % length;
            const std::int64_t run = std::min(count, first < mLoopEnd ? mLoopEnd - first : mLoopEnd - from);
            mInput->Read(from, run, values);
            // The edit moves at most 16 channels of a frame.
            if (channels > kMaxFrameChannels) {
                for (std::int64_t f = 0; f < run; ++f) {
                    std::fill(values + f * channels + kMaxFrameChannels, values + (f + 1) * channels, 0);
                }
            }
            values += run * channels;
            first += run;
            count -= run;
        }
    }

private:
    std::int64_t mLoopStart;
    std::int64_t mLoopEnd;
};

class FadeStage : public Edit {
public:
    FadeStage(StagePtr input, const WaveEdits::FadeDescription& fade)
        : Edit(std::move(input)), mFade(fade)
    {
        if (!mInput->Readable()) {
            throw EditError::InputNotReadable;
        }
        auto validType = [](int type) { return type >= 0 && type <= 5; };
        if (!validType(fade.FadeInCurveType) || !validType(fade.FadeOutCurveType) ||
            (fade.Unit != 0 && fade.Unit != 1) || !(fade.FadeInLength >= 0.0) || !(fade.FadeOutLength >= 0.0)) {
            throw EditError::InvalidArgument;
        }
        const Layout& in = mInput->Format();
        auto frames = [&](double length) {
            double count = fade.Unit == 0 ? length * double(in.Frames) : length * in.Rate / 1000.0;
            return std::min<std::int64_t>(in.Frames, std::llround(count));
        };
        mIn = fade.FadeInCurveType == 5 ? 0 : frames(fade.FadeInLength);
        mOut = fade.FadeOutCurveType == 5 ? 0 : frames(fade.FadeOutLength);
        Shape(in.Channels, in.Bits, in.Flags, in.Frames, EditError::OutputNotCreatable);
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        mInput->Read(first, count, values);
        const std::int32_t channels = mLayout.Channels;
        const int bits = mLayout.Bits;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t f = first + i;
            double g = 1.0;
            if (f < mIn) {
                g *= WaveEdits::FadeCurve(mFade.FadeInCurveType, mFade.FadeInStrength, double(f) / double(mIn));
            }
            const std::int64_t fromEnd = mLayout.Frames - 1 - f;
            if (fromEnd < mOut) {
                g *= WaveEdits::FadeCurve(mFade.FadeOutCurveType, mFade.FadeOutStrength,
                                          double(fromEnd) / double(mOut));
            }
            if (g != 1.0) {
                std::int32_t* frame = values + i * channels;
                for (std::int32_t c = 0; c < channels; ++c) {
                    frame[c] = RealToSample(SampleToReal(frame[c], bits) * g, bits);
                }
                mStorage.Apply(frame, channels);
            }
        }
    }

private:
    WaveEdits::FadeDescription mFade;
    std::int64_t mIn = 0;
    std::int64_t mOut = 0;
};

class SilenceStage : public Edit {
public:
    SilenceStage(StagePtr input, std::int64_t position, std::int64_t count) : Edit(std::move(input))
    {
        if (!mInput->Readable()) {
            throw EditError::InputNotReadable;
        }
        if (count < 0) {
            throw EditError::InvalidArgument;
        }
        const Layout& in = mInput->Format();
        mPosition = std::clamp<std::int64_t>(position, 0, in.Frames);
        mCount = count;
        Shape(in.Channels, in.Bits, in.Flags, in.Frames + count, EditError::OutputNotCreatable);
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        const std::int32_t channels = mLayout.Channels;
        while (count > 0) {
            std::int64_t run = 0;
            if (first < mPosition) {
                run = std::min(count, mPosition - first);
                mInput->Read(first, run, values);
            } else if (first < mPosition + mCount) {
                run = std::min(count, mPosition + mCount - first);
                std::fill(values, values + run * channels, 0);
            } else {
                run = count;
                mInput->Read(first - mCount, run, values);
            }
            values += run * channels;
            first += run;
            count -= run;
        }
    }

private:
    std::int64_t mPosition = 0;
    std::int64_t mCount = 0;
};

// The volume at the input's rate.
class GainStage : public Edit {
public:
    GainStage(StagePtr input, double gain) : Edit(std::move(input)), mGain(gain)
    {
        const Layout& in = mInput->Format();
        Shape(in.Channels, in.Bits, in.Flags, in.Frames, WaveOperationError{"Can not create output file."});
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        mInput->Read(first, count, values);
        const std::int64_t n = count * mLayout.Channels;
        const int bits = mLayout.Bits;
        if (mGain == 1.0) {
            // A whole multiple of the depth's step, as the round trip through
            // a real value gives it.
            const std::uint32_t keep = ~std::uint32_t(0) << (32 - Detail::ClampBits(bits));
            for (std::int64_t i = 0; i < n; ++i) {
                values[i] = std::int32_t(std::uint32_t(values[i]) & keep);
            }
        } else {
            for (std::int64_t i = 0; i < n; ++i) {
                values[i] = RealToSample(SampleToReal(values[i], bits) * mGain, bits);
            }
        }
        mStorage.Apply(values, n);
    }

private:
    double mGain;
};

// Keeps a module use count for the length of one resampling.
struct ScopedUse {
    ScopedUse()
    {
        InitializeSamplingRateConverterLibrary();
        WSTM_Initialize();
    }
    ~ScopedUse()
    {
        WSTM_Finalize();
        FinalizeSamplingRateConverterLibrary();
    }
};

// The first 16 channels at another rate, worked out whole when the stage is
// made: the converters' output length is known only at their end.
class ResampleStage : public Edit {
public:
    ResampleStage(StagePtr input, std::int32_t sourceRate, std::int32_t outputRate, double volume)
        : Edit(std::move(input))
    {
        const Layout in = mInput->Format();
        const int n = std::min(in.Channels, kMaxFrameChannels);
        const int bits = in.Bits;
        std::vector<std::unique_ptr<IQivSamplingRateConverter>> converters;
        converters.emplace_back(CreateSamplingRateConverter());
        converters[0]->SetQuality(3);
        converters[0]->SetSamplingRates(sourceRate, outputRate);
        for (int c = 1; c < n; ++c) {
            converters.emplace_back(converters[0]->Clone());
        }
        const auto channelCount = static_cast<std::size_t>(n);
        std::vector<std::vector<double>> buffers(channelCount, std::vector<double>(static_cast<std::size_t>(sourceRate)));
        std::vector<const double*> outputs(channelCount);
        std::vector<std::int32_t> counts(channelCount);
        auto appendOutputs = [&] {
            std::int32_t produced = counts.empty() ? 0 : *std::min_element(counts.begin(), counts.end());
            for (std::int32_t i = 0; i < produced; ++i) {
                for (int c = 0; c < n; ++c) {
                    mFrames.push_back(RealToSample(outputs[std::size_t(c)][i], bits));
                }
            }
        };
        std::vector<std::int32_t> block;
        for (std::int64_t done = 0; done < in.Frames;) {
            auto count = std::int32_t(std::min<std::int64_t>(sourceRate, in.Frames - done));
            block.resize(std::size_t(count) * std::size_t(in.Channels));
            mInput->Read(done, count, block.data());
            for (std::int32_t f = 0; f < count; ++f) {
                for (int c = 0; c < n; ++c) {
                    buffers[std::size_t(c)][std::size_t(f)] =
                        SampleToReal(block[std::size_t(f) * std::size_t(in.Channels) + std::size_t(c)], bits) * volume;
                }
            }
            for (int c = 0; c < n; ++c) {
                counts[std::size_t(c)] = 0;
                converters[std::size_t(c)]->Process(buffers[std::size_t(c)].data(), count,
                                                    &outputs[std::size_t(c)], &counts[std::size_t(c)]);
            }
            appendOutputs();
            done += count;
        }
        for (int c = 0; c < n; ++c) {
            counts[std::size_t(c)] = 0;
            converters[std::size_t(c)]->Flush(&outputs[std::size_t(c)], &counts[std::size_t(c)]);
        }
        appendOutputs();
        mInput.reset();

        mLayout.Rate = outputRate;
        Shape(n, in.Bits, in.Flags, n > 0 ? std::int64_t(mFrames.size()) / n : 0,
              WaveOperationError{"Can not create output file."});
        mStorage.Apply(mFrames.data(), std::int64_t(mFrames.size()));
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        std::copy_n(mFrames.data() + first * mLayout.Channels, count * mLayout.Channels, values);
    }

private:
    std::vector<std::int32_t> mFrames;
};

class BitDepthStage : public Edit {
public:
    BitDepthStage(StagePtr input, int bits) : Edit(std::move(input))
    {
        if (!mInput->Readable()) {
            throw EditError::InputNotReadable;
        }
        if (bits < 1 || bits > 32) {
            throw EditError::InvalidArgument;
        }
        const Layout& in = mInput->Format();
        Shape(in.Channels, bits, 0, in.Frames, EditError::OutputNotCreatable);
    }
    void Read(std::int64_t first, std::int64_t count, std::int32_t* values) override
    {
        mInput->Read(first, count, values);
        const std::int64_t n = count * mLayout.Channels;
        for (std::int64_t i = 0; i < n; ++i) {
            values[i] = RealToSample(SampleToReal(values[i], 32), mLayout.Bits);
        }
        mStorage.Apply(values, n);
    }
};

// Hands every frame of the stage to `put` in blocks.
template <class Put>
void ForEachBlock(Stage& stage, Put&& put)
{
    const Layout& layout = stage.Format();
    const std::int64_t block = std::max<std::int64_t>(1, kBlockFrames * 2 / std::max(layout.Channels, 1));
    std::vector<std::int32_t> values(std::size_t(block * layout.Channels));
    for (std::int64_t first = 0; first < layout.Frames;) {
        const std::int64_t count = std::min(block, layout.Frames - first);
        stage.Read(first, count, values.data());
        if (!put(values.data(), count)) {
            return;
        }
        first += count;
    }
}

} // namespace

StagePtr FromImage(WaveImage image) { return std::make_unique<ImageSource>(std::move(image)); }

StagePtr FromImageView(const WaveImage& image) { return std::make_unique<ImageSource>(&image); }

StagePtr FromWaveFile(const std::string& path, std::vector<unsigned char> header, std::int64_t imageLength)
{
    return std::make_unique<WaveFileSource>(path, std::move(header), imageLength);
}

StagePtr ConvertChannels(StagePtr input, int channels, int layoutClass, bool downmix, double gain)
{
    return std::make_unique<ChannelStage>(std::move(input), channels, layoutClass, downmix, gain);
}

StagePtr Trim(StagePtr input, std::int64_t first, std::int64_t last)
{
    return std::make_unique<TrimStage>(std::move(input), first, last);
}

StagePtr TrimAfterLoopEnd(StagePtr input, std::int64_t loopStart, std::int64_t loopEnd, int mode)
{
    return std::make_unique<LoopEndStage>(std::move(input), loopStart, loopEnd, mode);
}

StagePtr ApplyFade(StagePtr input, const WaveEdits::FadeDescription& fade)
{
    return std::make_unique<FadeStage>(std::move(input), fade);
}

StagePtr InsertSilence(StagePtr input, std::int64_t position, std::int64_t count)
{
    return std::make_unique<SilenceStage>(std::move(input), position, count);
}

StagePtr ApplyVolumeAndResample(StagePtr input, std::int32_t rate, double volume)
{
    ScopedUse use;
    if (!input->Readable()) {
        throw WaveOperationError{"Can not open input file."};
    }
    const std::int32_t sourceRate = input->Format().Rate;
    if (rate == sourceRate) {
        return std::make_unique<GainStage>(std::move(input), volume);
    }
    const std::int32_t outputRate = rate == 0 ? sourceRate : rate;
    if (!IsConvertibleSamplingRate(sourceRate) || !IsConvertibleSamplingRate(outputRate)) {
        throw WaveOperationError{"Can not resample from " + std::to_string(sourceRate) + " Hz to " +
                                 std::to_string(outputRate) + " Hz."};
    }
    return std::make_unique<ResampleStage>(std::move(input), sourceRate, outputRate, volume);
}

StagePtr ConvertBitDepth(StagePtr input, int bits) { return std::make_unique<BitDepthStage>(std::move(input), bits); }

WaveImage ToImage(Stage& stage)
{
    const Layout& layout = stage.Format();
    WaveImage image(std::size_t(layout.ImageSize()), 0);
    WstmSharedHandle output = WstmWrapper::GetInstance()->CreateRefMem(
        image.data(), std::int64_t(image.size()), layout.Rate, layout.Channels, layout.Bits | layout.Flags,
        layout.Frames, WSTM_FILETYPE_WAV);
    if (!output) {
        throw EditError::OutputNotCreatable;
    }
    ForEachBlock(stage, [&](const std::int32_t* values, std::int64_t count) {
        return WSTM_PutFrames(output.get(), values, count) == count;
    });
    return image;
}

namespace {

int WriteFile(Stage& stage, const std::string& path, const std::vector<std::pair<std::int64_t, std::int64_t>>& loops)
{
    const Layout& layout = stage.Format();
    WstmHn output = WSTM_CreateWithType(path.c_str(), layout.Rate, layout.Channels, layout.Bits | layout.Flags,
                                        layout.Frames, WSTM_FILETYPE_WAV);
    if (output == nullptr) {
        return 1;
    }
    bool headed = true;
    if (!loops.empty()) {
        headed = WSTM_SetNumLoops(output, std::int32_t(loops.size())) == 0;
        for (std::size_t i = 0; headed && i < loops.size(); ++i) {
            headed = WSTM_SetLoop(output, std::int32_t(i), loops[i].first, loops[i].second) == 0;
        }
        headed = headed && WSTM_UpdateHeader(output) == 0;
    }
    bool written = headed;
    bool interrupted = false;
    try {
        ForEachBlock(stage, [&](const std::int32_t* values, std::int64_t count) {
            // A build that is being ended writes no more of an hour of audio.
            interrupted = KfEncodeCacheUtility::IsBuildInterrupted();
            written = written && !interrupted && WSTM_PutFrames(output, values, count) == count;
            return written;
        });
    } catch (...) {
        WSTM_Close(output);
        throw;
    }
    // A file given up is not padded out to its frames (an hour of them) on
    // the way out.
    if (interrupted) {
        WSTM_Discard(output);
        return headed ? 3 : 2;
    }
    // The close writes the header and tells whether every byte was written,
    // and why not in errno.
    const bool closed = WSTM_CloseChecked(output) == 0;
    const int cause = closed ? 0 : errno;
    if (!headed) {
        return 2;
    }
    errno = cause;
    return written && closed ? 0 : 1;
}

} // namespace

int WriteWaveFile(Stage& stage, const std::string& path)
{
    if (int answer = WriteFile(stage, path, {}); answer != 0) {
        return answer;
    }
    // The image's allocation beyond its samples, zero.
    QFile file(QString::fromStdString(path));
    const std::int64_t missing = stage.Format().ImageSize() - file.size();
    if (missing > 0) {
        const std::vector<char> zeros(std::size_t(missing), 0);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(zeros.data(), missing) != missing ||
            !file.flush()) {
            return 1;
        }
    }
    return 0;
}

int WriteWaveFileWithLoop(Stage& stage, const std::string& path, bool loop, std::int64_t start, std::int64_t end)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> loops;
    if (loop) {
        loops.emplace_back(start, end);
    }
    return WriteFile(stage, path, loops);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveStages
