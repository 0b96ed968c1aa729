// Encoder program: -o output input --bitrate N --bitrate-control cbr|vbr [--disable-prediction]
#include <opus/opusenc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "framework/utilities/HelpOption.h"
#include "runtime/wave/QivWaveStream.h"
#include "platform/signal/FileSizeLimit.h"

namespace {

int Fail(int code, const std::string& text)
{
    // One write: the caller reads the output as it comes.
    std::cerr << "Opus encoder: " + text + "\n" << std::flush;
    return code;
}

// The output, closed once: after a write that failed at the file's end the
// library closes its stream again when it is destroyed.
struct OutputFile {
    std::FILE* file = nullptr;
    int closed = 0;
};

int WriteOutput(void* user, const unsigned char* bytes, opus_int32 length)
{
    auto* out = static_cast<OutputFile*>(user);
    const auto size = static_cast<std::size_t>(length);
    return out->file == nullptr || std::fwrite(bytes, 1, size, out->file) != size;
}

int CloseOutput(void* user)
{
    auto* out = static_cast<OutputFile*>(user);
    if (out->file != nullptr) {
        out->closed = std::fclose(out->file);
        out->file = nullptr;
    }
    return out->closed;
}

} // namespace

int main(int argc, char** argv)
{
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    std::string input;
    std::string output;
    long bitrate = 96000;
    bool constant = false;
    bool noPrediction = false;
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv,
            "usage: OpusEncoder <input.wav> -o <output> [--bitrate <bits per second>] [--bitrate-control cbr|vbr] "
            "[--disable-prediction]\n",
            {{"-o", true}, {"--bitrate", true}, {"--bitrate-control", true}, {"--disable-prediction"}});
        answer >= 0)
        return answer;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "-o" && hasValue) {
            output = argv[++i];
        } else if (option == "--bitrate" && hasValue) {
            char* end = nullptr;
            bitrate = std::strtol(argv[++i], &end, 10);
            if (end == nullptr || *end != '\0' || bitrate < 500 || bitrate > 512000) {
                return Fail(1, "bad bitrate");
            }
        } else if (option == "--bitrate-control" && hasValue) {
            std::string mode = argv[++i];
            if (mode != "cbr" && mode != "vbr") {
                return Fail(1, "bad bitrate control " + mode);
            }
            constant = mode == "cbr";
        } else if (option == "--disable-prediction") {
            noPrediction = true;
        } else if (!option.empty() && option[0] != '-' && input.empty()) {
            input = option;
        } else {
            return Fail(1, "unknown or incomplete option " + option);
        }
    }
    if (input.empty() || output.empty()) {
        return Fail(1, "an input and -o are needed");
    }
    // The samples are read from the file a frame of the codec (20 ms) at a
    // time and handed on as they are read.
    WSTM_Initialize();
    WstmHn wave = WSTM_OpenFileStream(input.c_str());
    if (wave == nullptr) {
        WSTM_Finalize();
        return Fail(2, "not a wave file: " + input);
    }
    const std::int32_t rate = WSTM_GetSamplingRate(wave);
    const std::int32_t channels = WSTM_GetNumChannels(wave);
    struct Closer {
        WstmHn wave;
        ~Closer()
        {
            WSTM_Close(wave);
            WSTM_Finalize();
        }
    } closer{wave};
    if (channels < 1 || channels > 8) {
        return Fail(4, "channel count " + std::to_string(channels) + " is not supported (1 to 8)");
    }

    OutputFile out{std::fopen(output.c_str(), "wb")};
    if (out.file == nullptr) {
        return Fail(3, std::string("cannot create ") + output + ": " + std::strerror(errno));
    }
    const OpusEncCallbacks callbacks{&WriteOutput, &CloseOutput};
    OggOpusComments* comments = ope_comments_create();
    int error = 0;
    OggOpusEnc* encoder =
        ope_encoder_create_callbacks(&callbacks, &out, comments, rate, channels, channels > 2 ? 1 : 0, &error);
    if (encoder == nullptr) {
        ope_comments_destroy(comments);
        CloseOutput(&out);
        return Fail(3, std::string("cannot create ") + output + ": " + ope_strerror(error));
    }
    const std::int64_t frameSize = std::max(1, rate / 50);
    std::vector<std::int32_t> values(std::size_t(frameSize * channels));
    std::vector<float> pcm(values.size());
    const auto writeAll = [&] {
        for (std::int64_t read; (read = WSTM_GetFrames(wave, values.data(), frameSize)) > 0;) {
            for (std::size_t i = 0; i < std::size_t(read * channels); ++i) {
                pcm[i] = float(double(values[i]) * (1.0 / 2147483648.0));
            }
            if (ope_encoder_write_float(encoder, pcm.data(), int(read)) != OPE_OK) {
                return false;
            }
        }
        return WSTM_Tell(wave) == WSTM_GetNumSamples(wave);
    };
    bool ok = ope_encoder_ctl(encoder, OPUS_SET_BITRATE(opus_int32(bitrate))) == OPE_OK &&
        ope_encoder_ctl(encoder, OPUS_SET_VBR(constant ? 0 : 1)) == OPE_OK &&
        ope_encoder_ctl(encoder, OPUS_SET_PREDICTION_DISABLED(noPrediction ? 1 : 0)) == OPE_OK &&
        writeAll() && ope_encoder_drain(encoder) == OPE_OK;
    ope_encoder_destroy(encoder);
    ope_comments_destroy(comments);
    ok = CloseOutput(&out) == 0 && ok;
    if (!ok) {
        return Fail(3, "encoding failed: " + output);
    }
    return 0;
}
