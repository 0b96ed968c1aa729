// AAC encoder library: encodes interleaved 16-bit PCM to AAC in an MP4
// container held in memory. Loaded by the build's AAC bridge, which reads the
// wave file, resolves the two entry points below and writes the bytes they
// return.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The six settings: the first is the quality code, the second the channel
// count and the third the sampling rate; the loop points and the key are
// not used, the container carries neither.
#include "build/encode/AacEncoderInterface.h"

namespace {

using Qivx::Zel2::Codecs::AacEncodeConfig;

// Room for the container's boxes besides the coded frames, in 16-bit units.
constexpr std::int64_t kContainerRoom = 32768;

// The muxer's output: a seekable file in the caller's buffer, written in
// place so that the coded stream is never held twice.
struct MemoryFile {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::int64_t position = 0;
    bool overflowed = false;

    static int Write(void* opaque, std::uint8_t* bytes, int count)
    {
        auto* file = static_cast<MemoryFile*>(opaque);
        const std::size_t end = std::size_t(file->position) + std::size_t(count);
        if (end > file->capacity) {
            file->overflowed = true;
            return AVERROR(ENOSPC);
        }
        std::memcpy(file->data + file->position, bytes, std::size_t(count));
        file->position = std::int64_t(end);
        file->size = std::max(file->size, end);
        return count;
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* file = static_cast<MemoryFile*>(opaque);
        const auto size = std::int64_t(file->size);
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: file->position = offset; break;
        case SEEK_CUR: file->position += offset; break;
        case SEEK_END: file->position = size + offset; break;
        default: return -1;
        }
        file->position = std::max<std::int64_t>(file->position, 0);
        return file->position;
    }
};

// The samples the bridge hands over, read out one codec frame at a time.
struct Pcm16 {
    const std::int16_t* Samples = nullptr;
    int Channels = 0;
    int Rate = 0;
    std::int64_t Frames = 0;

    std::int64_t Read(std::int16_t* samples, std::int64_t frames)
    {
        const std::int64_t count = std::max<std::int64_t>(0, std::min(frames, Frames - mRead));
        std::memcpy(samples, Samples + mRead * Channels, std::size_t(count * Channels) * sizeof(std::int16_t));
        mRead += count;
        return count;
    }

private:
    std::int64_t mRead = 0;
};

// Bit rate per channel for the quality codes 1 to 5.
int BitratePerChannel(int quality)
{
    switch (quality) {
    case 1: return 48000;
    case 2: return 64000;
    case 3: return 80000;
    case 5: return 128000;
    default: return 96000;
    }
}

// 0 with the MP4 file in `file`; 2 when the codec or the muxer refuse.
int Encode(Pcm16& pcm, int quality, MemoryFile& file)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVFormatContext* format = nullptr;
    if (codec == nullptr || avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr) < 0 || format == nullptr) {
        return 2;
    }
    constexpr int kIoBufferSize = 4096;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    AVIOContext* io = ioBuffer != nullptr
        ? avio_alloc_context(ioBuffer, kIoBufferSize, 1, &file, nullptr, &MemoryFile::Write, &MemoryFile::Seek)
        : nullptr;
    if (io == nullptr) {
        av_free(ioBuffer);
        avformat_free_context(format);
        return 2;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int result = 2;
    auto drain = [&](AVFrame* input) {
        if (avcodec_send_frame(encoder, input) < 0) {
            return false;
        }
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
        return true;
    };
    do {
        if (encoder == nullptr || stream == nullptr || frame == nullptr || packet == nullptr) {
            break;
        }
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = pcm.Rate;
        av_channel_layout_default(&encoder->ch_layout, pcm.Channels);
        encoder->bit_rate = std::int64_t(BitratePerChannel(quality)) * pcm.Channels;
        encoder->time_base = AVRational{1, pcm.Rate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(encoder, codec, nullptr) < 0) {
            break;
        }
        avcodec_parameters_from_context(stream->codecpar, encoder);
        stream->time_base = encoder->time_base;
        if (avformat_write_header(format, nullptr) < 0) {
            break;
        }
        const std::int64_t frames = pcm.Frames;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = pcm.Rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        frame->nb_samples = encoder->frame_size;
        if (av_frame_get_buffer(frame, 0) < 0) {
            break;
        }
        bool ok = true;
        // One frame of the codec at a time.
        std::vector<std::int16_t> samples(std::size_t(encoder->frame_size) * std::size_t(pcm.Channels));
        for (std::int64_t at = 0; at < frames && ok; at += encoder->frame_size) {
            ok = av_frame_make_writable(frame) >= 0;
            int count = int(std::min<std::int64_t>(encoder->frame_size, frames - at));
            frame->nb_samples = count;
            const std::int64_t read = pcm.Read(samples.data(), count);
            std::fill(samples.begin() + read * pcm.Channels, samples.begin() + std::int64_t(count) * pcm.Channels, 0);
            for (int c = 0; c < pcm.Channels && ok; ++c) {
                auto* plane = reinterpret_cast<float*>(frame->data[c]);
                for (int i = 0; i < count; ++i) {
                    plane[i] = float(samples[std::size_t(i * pcm.Channels + c)]) / 32768.0f;
                }
            }
            frame->pts = at;
            ok = ok && drain(frame);
        }
        ok = ok && drain(nullptr) && av_write_trailer(format) == 0;
        result = ok ? 0 : 2;
    } while (false);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avio_flush(io);
    av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(format);
    return result;
}

} // namespace

extern "C" {

// The output buffer's size in 16-bit units: as many as the samples take,
// which the coded frames stay well below, and room for the boxes.
__attribute__((visibility("default"))) std::int32_t qivAACEncoder_CalcBufferSize(const AacEncodeConfig* config,
                                                                                 std::int32_t frames)
{
    if (config == nullptr || frames < 0 || config->channels <= 0) {
        return 0;
    }
    const std::int64_t units = std::int64_t(frames) * config->channels + kContainerRoom;
    return std::int32_t(std::min<std::int64_t>(units, std::numeric_limits<std::int32_t>::max()));
}

// 0 with the file's bytes in `output` and their count in `outputBytes`; 1 for
// a format the encoder does not take, 2 when encoding fails, 4 when the
// buffer is too small. A failure gives no bytes: the size stays 0.
__attribute__((visibility("default"))) std::int32_t qivAACEncoder_Encode(const AacEncodeConfig* config,
                                                                        const std::int16_t* samples,
                                                                        std::int32_t frames, std::uint16_t* output,
                                                                        std::int32_t outputUnits,
                                                                        std::int32_t* outputBytes)
{
    if (outputBytes != nullptr) {
        *outputBytes = 0;
    }
    if (config == nullptr || output == nullptr || outputBytes == nullptr || frames < 0 || config->channels <= 0 ||
        config->channels > 8 || config->third <= 0 || (frames > 0 && samples == nullptr)) {
        return 1;
    }
    Pcm16 pcm;
    pcm.Samples = samples;
    pcm.Channels = config->channels;
    pcm.Rate = config->third;
    pcm.Frames = frames;
    MemoryFile file;
    file.data = reinterpret_cast<std::uint8_t*>(output);
    file.capacity = std::size_t(std::max(outputUnits, 0)) * 2;
    const int result = Encode(pcm, config->first, file);
    if (file.overflowed) {
        return 4;
    }
    if (result != 0) {
        return result;
    }
    *outputBytes = std::int32_t(file.size);
    return 0;
}
}
