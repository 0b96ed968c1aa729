#include "build/encode/QivKestoCodecs.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "build/encode/WaveOperations.h"
#include "build/encode/WstmWrapper.h"
#include "framework/utilities/FileUtility.h"
#include "platform/codec/CodecToolUtility.h"
#include "platform/file/ReplacingFile.h"
#include "platform/process/ProcessRunner.h"
#include "platform/signal/Interrupts.h"

namespace Qivx::Zel2::Codecs {

using Qivx::SprockQt::FileUtility;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;

namespace {

// -1: an encode waits for its encoder however long it takes; the user ends
// a long build, and the encoder ends with it. Tests set a limit.
std::atomic<std::int32_t> gTimeLimitMs{-1};

// The arguments as one readable line for messages; paths quoted.
std::string ArgumentText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) {
        bool quote = argument.find(' ') != std::string::npos || argument.find('/') != std::string::npos;
        text += (text.empty() ? "" : " ") + (quote ? "\"" + argument + "\"" : argument);
    }
    return text;
}

// The tool's exit code, or the process runner's code of a run that did not
// end by itself; its standard error goes to the messages.
int RunCodecTool(const std::string& tool, const std::vector<std::string>& arguments, EncoderMessageCallback callback,
                 void* context)
{
    Qivx::Platform::ProcessResult result;
    CommandLineToolEncoderImpl::Options options;
    options.timeLimitMs = GetEncoderTimeLimitMs();
    options.onStandardError = [callback, context](const std::string& text) {
        ReportEncoderMessage(callback, context, text);
    };
    options.result = &result;
    CodecToolUtility::RunTool(tool, arguments, options);
    ReportUnfinishedRun(callback, context, tool, result);
    return result.Code();
}

} // namespace

void ReportUnfinishedRun(EncoderMessageCallback callback, void* context, const std::string& program,
                         const Qivx::Platform::ProcessResult& result)
{
    using Qivx::Platform::ProcessStatus;
    switch (result.Status) {
    case ProcessStatus::NotStarted:
        ReportEncoderMessage(callback, context, "Error: Not Started " + program + ": " + result.NotStartedReason);
        break;
    case ProcessStatus::Crashed:
        ReportEncoderMessage(callback, context,
                             "Error: Crashed " + program +
                                 (result.Signal != 0 ? " (" + Qivx::Platform::SignalText(result.Signal) + ")" : ""));
        break;
    case ProcessStatus::TimedOut: ReportEncoderMessage(callback, context, "Error: Timed Out " + program); break;
    case ProcessStatus::Interrupted: ReportEncoderMessage(callback, context, "Error: Interrupted " + program); break;
    case ProcessStatus::Finished: break;
    }
}

std::string NotFoundReason(const std::string& tool)
{
    // A missing file is what "Not Found" says; anything else there (a
    // folder, a link that leads nowhere, a file that may not run) is told.
    const std::string why = Qivx::Platform::WhyNotExecutable(tool);
    return why.empty() || why == Qivx::Platform::SystemErrorText(ENOENT) ? std::string() : " (" + why + ")";
}

std::int32_t GetEncoderTimeLimitMs() { return gTimeLimitMs.load(); }
void SetEncoderTimeLimitMs(std::int32_t milliseconds) { gTimeLimitMs.store(milliseconds > 0 ? milliseconds : -1); }

std::string JoinToolPath(const std::string& folder, const std::string& file)
{
    std::string path;
    CodecToolUtility::JoinPath(path, folder, file, "/");
    return path;
}

bool QivKestoCodecToolBase::IsToolPresent() const { return Qivx::Platform::IsExecutableFile(ToolPath()); }

int QivKestoCodecAtrac9::Encode(const std::string& input, const std::string& output,
                                const IQivKestoCodecEncodeParameters& parameters, EncoderMessageCallback callback,
                                void* context)
{
    std::string tool = ToolPath();
    if (!IsToolPresent()) {
        ReportEncoderMessage(callback, context,
                             "Not Found ATRAC9 Encoder(" + GetToolFileName() + "). path: " + tool + NotFoundReason(tool));
        return 5;
    }
    QivKestoCodecAtrac9EncodeParameters defaults;
    const auto* record = dynamic_cast<const QivKestoCodecAtrac9EncodeParameters*>(&parameters);
    if (record == nullptr) {
        record = &defaults;
    }
    std::vector<std::string> arguments{"-e",  "-br", std::to_string(record->Bitrate),      "-gradmode",
                                       "4",   "-fs", std::to_string(record->SamplingRate), input,
                                       output};
    if (RunCodecTool(tool, arguments, callback, context) != 0) {
        ReportEncoderMessage(callback, context, "ATRAC9 Encode Error. Arguments: " + ArgumentText(arguments));
        return 2;
    }
    return 0;
}

int QivKestoCodecOpus::Encode(const std::string& input, const std::string& output,
                              const IQivKestoCodecEncodeParameters& parameters, EncoderMessageCallback callback,
                              void* context)
{
    std::string tool = ToolPath();
    if (!IsToolPresent()) {
        ReportEncoderMessage(callback, context, "Not Found Switch Opus Encoder(" + GetToolFileName() + "). path: " +
                                                    tool + NotFoundReason(tool));
        return 5;
    }
    QivKestoCodecOpusEncodeParameters defaults;
    const auto* record = dynamic_cast<const QivKestoCodecOpusEncodeParameters*>(&parameters);
    if (record == nullptr) {
        record = &defaults;
    }
    std::vector<std::string> arguments{
        "-o", output, input, "--bitrate", std::to_string(record->Bitrate), "--bitrate-control", "cbr"};
    if (record->DisablePrediction) {
        arguments.push_back("--disable-prediction");
    }
    if (RunCodecTool(tool, arguments, callback, context) != 0) {
        ReportEncoderMessage(callback, context, "Switch Opus Encode Error. Arguments: " + ArgumentText(arguments));
        return 2;
    }
    return 0;
}

int QivKestoCodecHeVag::Encode(const std::string& input, const std::string& output,
                               const IQivKestoCodecEncodeParameters& parameters, EncoderMessageCallback callback,
                               void* context)
{
    const auto* record = dynamic_cast<const QivKestoCodecHeVagEncodeParameters*>(&parameters);
    const HeVagEntryPoints* entry = record != nullptr ? record->EntryPoints : nullptr;
    if (entry == nullptr || entry->Init == nullptr || entry->Convert == nullptr || entry->Finish == nullptr) {
        ReportEncoderMessage(callback, context, "Not Found HE-VAG Encoder(vagconv2.dll)");
        return 5;
    }
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr) {
        return 1;
    }
    entry->Init(record->ConversionMode);
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle wave = wrapper->Open(input);
    if (!wave) {
        std::fclose(file);
        return 2;
    }
    std::int32_t rate = WSTM_GetSamplingRate(wave.get());
    std::int32_t channels = WSTM_GetNumChannels(wave.get());
    std::int64_t frames = WSTM_GetNumSamples(wave.get());
    bool looped = false;
    std::int64_t loopStart = 0, loopEnd = 0;
    if (WSTM_GetNumLoops(wave.get()) > 0 && WSTM_GetLoop(wave.get(), 0, &loopStart, &loopEnd) >= 0) {
        loopEnd = std::min(loopEnd, frames);
        looped = true;
    }
    // The first failure of a write: a later write that succeeds again does
    // not make the file whole.
    int failure = 0;
    const auto put = [&](const unsigned char* bytes, std::size_t count) {
        errno = 0;
        if (failure == 0 && std::fwrite(bytes, 1, count, file) != count)
            failure = errno != 0 ? errno : EIO;
    };
    auto header = [&](std::uint32_t dataSize) {
        unsigned char bytes[64] = {'V', 'A', 'G', 'p', 0, 2, 0, 1};
        auto put32 = [&](int at, std::uint32_t v) {
            bytes[at] = std::uint8_t(v >> 24);
            bytes[at + 1] = std::uint8_t(v >> 16);
            bytes[at + 2] = std::uint8_t(v >> 8);
            bytes[at + 3] = std::uint8_t(v);
        };
        put32(12, dataSize);
        put32(16, std::uint32_t(rate));
        for (int i = 0; i < 16; ++i) {
            bytes[32 + i] = std::uint8_t(record->Name[i]);
        }
        put(bytes, 64);
    };
    header(0);
    std::vector<std::int32_t> values(std::size_t(std::max(channels, 1)), 0);
    std::int64_t read = 0;
    while (read < frames && failure == 0) {
        short block[28] = {};
        for (int i = 0; i < 28 && read < frames; ++i, ++read) {
            WSTM_GetSamples(wave.get(), values.data(), channels);
            block[i] = short(values[0] >> 16);
        }
        std::int64_t s = read;
        int flag = 0;
        if (!looped) {
            flag = s >= frames - 1 ? 1 : 0;
        } else {
            flag = (s <= loopStart && loopStart < s + 28) ? 2 : (s <= loopEnd - 1 && loopEnd - 1 < s + 28) ? 4 : 3;
        }
        unsigned char out[16] = {};
        entry->Convert(block, out, flag);
        put(out, 16);
    }
    wave.reset();
    unsigned char last[16] = {};
    entry->Finish(last);
    put(last, 16);
    const long length = failure == 0 ? std::ftell(file) : -1;
    if (failure == 0 && (length < 0 || std::fseek(file, 0, SEEK_SET) != 0))
        failure = errno != 0 ? errno : EIO;
    if (failure == 0)
        header(std::uint32_t(length - 48));
    if (failure == 0 && std::fflush(file) != 0)
        failure = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && failure == 0)
        failure = errno != 0 ? errno : EIO;
    if (failure != 0) {
        ReportEncoderMessage(callback, context,
                             "\"" + output + "\" can't be written: " + Qivx::Platform::SystemErrorText(failure));
        return 1;
    }
    return 0;
}

namespace {

// Frames a WAV encode reads and writes at a time: its memory whatever the
// material's length.
std::int64_t gWavBlockFrames = 65536;

void PutLittleEndian32(WaveImage& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + std::size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

void SetWavEncodeBlockFramesForTests(std::int64_t frames) { gWavBlockFrames = frames > 0 ? frames : 65536; }

int QivKestoCodecWav::Encode(const std::string& input, const std::string& output,
                             const IQivKestoCodecEncodeParameters& parameters, EncoderMessageCallback callback,
                             void* context)
{
    // The format and the loops from the chunks alone; the samples from the
    // file a block at a time.
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle in = wrapper->OpenWithoutSamples(input);
    if (!in) {
        return 2;
    }
    const std::unique_ptr<WstmObj, void (*)(WstmObj*)> samples(WSTM_OpenFileStream(input.c_str()), &WSTM_Close);
    if (!samples) {
        return 2;
    }
    const auto* record = dynamic_cast<const QivKestoCodecWavEncodeParameters*>(&parameters);
    std::int32_t bits = record != nullptr ? record->BitsPerSample : 16;
    std::int32_t rate = WSTM_GetSamplingRate(in.get());
    std::int32_t channels = WSTM_GetNumChannels(in.get());
    std::int64_t frames = WSTM_GetNumSamples(in.get());
    std::int64_t loopStart = 0, loopEnd = 0;
    bool loop = WSTM_GetNumLoops(in.get()) > 0 && WSTM_GetLoop(in.get(), 0, &loopStart, &loopEnd) >= 0;
    loopEnd = std::min(loopEnd, frames);
    std::int32_t bitsWithFlags = bits == 32 ? (32 | WSTM_FORMAT_FLOAT) : bits;

    // The header as an image of no frames writes it, then given the frame
    // count: the two sizes are all that the frames change.
    WaveImage header(1024, 0);
    WstmSharedHandle format = wrapper->CreateRefMem(header.data(), std::int64_t(header.size()), rate, channels,
                                                    bitsWithFlags, 0, WSTM_FILETYPE_WAV);
    if (!format) {
        return 1;
    }
    if (loop && loopStart < loopEnd) {
        WSTM_SetNumLoops(format.get(), 1);
        WSTM_SetLoop(format.get(), 0, loopStart, loopEnd);
        WSTM_UpdateHeader(format.get());
    }
    const std::int64_t dataOffset = WSTM_GetDataOffset(format.get());
    const std::int64_t frameBytes = WSTM_GetFrameSize(format.get());
    const std::int64_t dataBytes = frames * frameBytes;
    if (frameBytes <= 0 || dataOffset + dataBytes + 1 > std::int64_t(0xFFFFFFFF)) {
        return 1;
    }
    // The block stays the handle's until it closes.
    WaveImage head(header.begin(), header.begin() + std::ptrdiff_t(dataOffset));
    PutLittleEndian32(head, 4, std::uint32_t(dataOffset + dataBytes + (dataBytes & 1) - 8));
    PutLittleEndian32(head, std::size_t(dataOffset) - 4, std::uint32_t(dataBytes));

    Qivx::Platform::ReplacingFile file(output);
    const auto failed = [&] {
        ReportEncoderMessage(callback, context, "\"" + output + "\" can't be written: " + file.GetError());
        return 1;
    };
    if (!file.Open() || !file.Write(reinterpret_cast<const char*>(head.data()), head.size())) {
        return failed();
    }
    const std::int64_t block = std::max<std::int64_t>(1, gWavBlockFrames);
    std::vector<std::int32_t> values(std::size_t(block) * std::size_t(std::max(channels, 1)));
    std::vector<char> bytes(std::size_t(block * frameBytes));
    for (std::int64_t at = 0; at < frames;) {
        // Ended with the build, as an encoder program is.
        if (Qivx::Platform::PendingInterrupt() != 0) {
            ReportEncoderMessage(callback, context, "Error: Interrupted");
            return Qivx::Platform::kProcessInterruptedCode;
        }
        const std::int64_t count = WSTM_GetFrames(samples.get(), values.data(), std::min(block, frames - at));
        if (count <= 0) {
            return 2;
        }
        WSTM_EncodeFrames(format.get(), values.data(), count, bytes.data());
        if (!file.Write(bytes.data(), std::size_t(count * frameBytes))) {
            return failed();
        }
        at += count;
    }
    // The file takes the length of an image with room for a header of 1,024
    // bytes and 36 more, its tail zero: the bytes that cache files and the
    // banks holding them are known by.
    const std::int64_t length = WaveImageSize(1024, channels, bits, frames);
    std::fill(bytes.begin(), bytes.end(), 0);
    for (std::int64_t at = dataOffset + dataBytes; at < length;) {
        const std::int64_t count = std::min<std::int64_t>(length - at, std::int64_t(bytes.size()));
        if (!file.Write(bytes.data(), std::size_t(count))) {
            return failed();
        }
        at += count;
    }
    return file.Commit() ? 0 : failed();
}

} // namespace Qivx::Zel2::Codecs
