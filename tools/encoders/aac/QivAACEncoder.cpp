// AAC encoder library: reads a 16-bit PCM WAV file and writes AAC in an MP4
// container. Loaded by the build's AAC bridge, which resolves the two entry
// points below.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using MessageCallback = void (*)(void*, const char*);

constexpr int kInputNotReadable = -273;

// A 16-bit PCM WAV file: its format, and its samples read from the file
// as the encoder takes them.
struct Pcm16 {
    int Channels = 0;
    int Rate = 0;
    std::int64_t Frames = 0;
    std::uint32_t DataBytes = 0; // as the data chunk names them
    std::FILE* File = nullptr;   // at the first sample

    Pcm16() = default;
    Pcm16(const Pcm16&) = delete;
    Pcm16& operator=(const Pcm16&) = delete;
    ~Pcm16()
    {
        if (File != nullptr) {
            std::fclose(File);
        }
    }
    // Up to `frames` frames, interleaved; the count read.
    std::int64_t Read(std::int16_t* samples, std::int64_t frames)
    {
        const std::int64_t count = std::min(frames, Frames - mRead);
        if (count <= 0) {
            return 0;
        }
        const std::size_t values = std::size_t(count * Channels);
        const std::size_t got = std::fread(samples, 2, values, File);
        mRead += std::int64_t(got) / Channels;
        return std::int64_t(got) / Channels;
    }

private:
    std::int64_t mRead = 0;
};

std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// The header, leaving the file at the first sample; the frames that the
// data chunk names and the file holds.
bool OpenWav16(const char* path, Pcm16& pcm)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    pcm.File = file;
    unsigned char riff[12];
    bool ok = std::fread(riff, 1, 12, file) == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
        std::memcmp(riff + 8, "WAVE", 4) == 0;
    bool format = false;
    while (ok) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, file) != 8) {
            ok = false;
            break;
        }
        std::uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            ok = std::fread(fmt, 1, 16, file) == 16 && std::fseek(file, long(size - 16 + (size & 1)), SEEK_CUR) == 0;
            std::uint16_t tag = Le16(fmt);
            pcm.Channels = Le16(fmt + 2);
            pcm.Rate = int(Le32(fmt + 4));
            ok = ok && (tag == 1 || tag == 0xFFFE) && Le16(fmt + 14) == 16 && pcm.Channels > 0 && pcm.Channels <= 8;
            format = ok;
        } else if (std::memcmp(chunk, "data", 4) == 0 && format) {
            // As many whole frames as the chunk names and the file holds.
            const long here = std::ftell(file);
            std::fseek(file, 0, SEEK_END);
            const long end = std::ftell(file);
            std::fseek(file, here, SEEK_SET);
            const std::int64_t held = std::min<std::int64_t>(size / 2, std::max<long>(0, end - here) / 2);
            pcm.Frames = held / pcm.Channels;
            pcm.DataBytes = size;
            break;
        } else if (std::fseek(file, long(size + (size & 1)), SEEK_CUR) != 0) {
            ok = false;
        }
    }
    return ok && format;
}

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

void Report(MessageCallback callback, void* context, const std::string& text)
{
    if (callback != nullptr) {
        callback(context, ("AAC " + text).c_str());
    }
}

int Encode(Pcm16& pcm, const char* output, int quality, MessageCallback callback, void* context)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVFormatContext* format = nullptr;
    if (codec == nullptr || avformat_alloc_output_context2(&format, nullptr, "mp4", output) < 0 || format == nullptr) {
        Report(callback, context, "encoder or container not available");
        return 2;
    }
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
            Report(callback, context,
                   "cannot encode " + std::to_string(pcm.Channels) + " channels at " + std::to_string(pcm.Rate) +
                       " Hz");
            break;
        }
        avcodec_parameters_from_context(stream->codecpar, encoder);
        stream->time_base = encoder->time_base;
        if (avio_open(&format->pb, output, AVIO_FLAG_WRITE) < 0) {
            Report(callback, context, std::string("cannot write ") + output);
            result = 3;
            break;
        }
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
        // One frame of the codec read from the file at a time.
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
    if (format != nullptr && format->pb != nullptr) {
        avio_closep(&format->pb);
    }
    avformat_free_context(format);
    return result;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int qivAACEncoder_CalcBufferSize(const char* input, int, int, int)
{
    Pcm16 pcm;
    if (input == nullptr || !OpenWav16(input, pcm)) {
        return kInputNotReadable;
    }
    return int(std::min<std::size_t>(std::size_t(pcm.DataBytes / 2) * sizeof(float), 0x7FFFFFFF));
}

// The loop points and the key are accepted and not used: the container
// carries neither.
__attribute__((visibility("default"))) int qivAACEncoder_Encode(const char* input, const char* output, int quality, int,
                                                                int, int, int, std::uint64_t, MessageCallback callback,
                                                                void* context)
{
    Pcm16 pcm;
    if (input == nullptr || output == nullptr || !OpenWav16(input, pcm)) {
        return kInputNotReadable;
    }
    return Encode(pcm, output, quality, callback, context);
}
}
