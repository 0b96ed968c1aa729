// AAC encoder library: reads a 16-bit PCM WAV file and writes AAC in an MP4
// container. Loaded by the build's AAC bridge, which resolves the two entry
// points below.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using MessageCallback = void (*)(void*, const char*);

constexpr int kInputNotReadable = -273;

struct Pcm16 {
    int Channels = 0;
    int Rate = 0;
    std::vector<std::int16_t> Samples; // interleaved
};

std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Only the header when `withSamples` is false.
bool ReadWav16(const char* path, Pcm16& pcm, bool withSamples)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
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
            if (withSamples) {
                pcm.Samples.resize(size / 2);
                pcm.Samples.resize(std::fread(pcm.Samples.data(), 2, pcm.Samples.size(), file));
                pcm.Samples.resize(pcm.Samples.size() / std::size_t(pcm.Channels) * std::size_t(pcm.Channels));
            } else {
                pcm.Samples.resize(size / 2);
            }
            break;
        } else if (std::fseek(file, long(size + (size & 1)), SEEK_CUR) != 0) {
            ok = false;
        }
    }
    std::fclose(file);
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

int Encode(const Pcm16& pcm, const char* output, int quality, MessageCallback callback, void* context)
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
        const std::int64_t frames = std::int64_t(pcm.Samples.size()) / pcm.Channels;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = pcm.Rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        frame->nb_samples = encoder->frame_size;
        if (av_frame_get_buffer(frame, 0) < 0) {
            break;
        }
        bool ok = true;
        for (std::int64_t at = 0; at < frames && ok; at += encoder->frame_size) {
            ok = av_frame_make_writable(frame) >= 0;
            int count = int(std::min<std::int64_t>(encoder->frame_size, frames - at));
            frame->nb_samples = count;
            for (int c = 0; c < pcm.Channels && ok; ++c) {
                auto* plane = reinterpret_cast<float*>(frame->data[c]);
                for (int i = 0; i < count; ++i) {
                    plane[i] = float(pcm.Samples[std::size_t((at + i) * pcm.Channels + c)]) / 32768.0f;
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
    if (input == nullptr || !ReadWav16(input, pcm, false)) {
        return kInputNotReadable;
    }
    return int(std::min<std::size_t>(pcm.Samples.size() * sizeof(float), 0x7FFFFFFF));
}

// The loop points and the key are accepted and not used: the container
// carries neither.
__attribute__((visibility("default"))) int qivAACEncoder_Encode(const char* input, const char* output, int quality, int,
                                                                int, int, int, std::uint64_t, MessageCallback callback,
                                                                void* context)
{
    Pcm16 pcm;
    if (input == nullptr || output == nullptr || !ReadWav16(input, pcm, true)) {
        return kInputNotReadable;
    }
    return Encode(pcm, output, quality, callback, context);
}
}
