#pragma once

#include <cstdint>
#include <string>

namespace Qivx::Platform {
struct ProcessResult;
}

namespace Qivx::Zel2::Codecs {

// (context, text): the encoders' messages.
using EncoderMessageCallback = void (*)(void* context, const char* text);

// Passes an encoder's message to the callback, when there is one.
inline void ReportEncoderMessage(EncoderMessageCallback callback, void* context, const std::string& text)
{
    if (callback != nullptr) {
        callback(context, text.c_str());
    }
}

// Tells the callback how a run of the program ended when it did not finish
// by itself (it did not start, crashed, ran out of time or was interrupted):
// a tool killed midway is not taken for one that refused its arguments.
void ReportUnfinishedRun(EncoderMessageCallback callback, void* context, const std::string& program,
                         const Qivx::Platform::ProcessResult& result);

class IQivKestoCodecEncodeParameters {
public:
    virtual ~IQivKestoCodecEncodeParameters() = default;
};

struct ZELEncodeParameters : IQivKestoCodecEncodeParameters {
    std::int32_t LoopStart = 0;
    std::int32_t LoopEnd = 0;
    bool CutAfterLoopEnd = false;
};

struct XPAEncodeParameters : IQivKestoCodecEncodeParameters {
    bool Lite = false;
    std::int32_t QualityCode = 4;
    bool CutOff = false;
    std::int32_t CutOffFrequency = 0;
    bool Loop = false;
    std::int32_t LoopStart = 0;
    std::int32_t LoopLength = 0;
    bool Ambisonic = false;
};

struct AACEncodeParameters : IQivKestoCodecEncodeParameters {
    std::int32_t QualityCode = 4;
    std::int32_t ChannelCount = 0;
    std::int32_t SamplingRate = 0;
    std::int32_t LoopStart = 0;
    std::int32_t LoopEnd = 0;
};

struct QivKestoCodecAtrac9EncodeParameters : IQivKestoCodecEncodeParameters {
    std::int32_t Bitrate = 0; // kbit/s
    std::int32_t SamplingRate = 0;
};

// The three entry points of the HE-VAG library.
struct HeVagEntryPoints {
    int (*Init)(int mode) = nullptr;
    int (*Convert)(const short* samples, unsigned char* block, int flag) = nullptr;
    int (*Finish)(unsigned char* block) = nullptr;
};

struct QivKestoCodecHeVagEncodeParameters : IQivKestoCodecEncodeParameters {
    const HeVagEntryPoints* EntryPoints = nullptr;
    std::uint16_t ConversionMode = 1;
    char Name[16] = {};
};

struct QivKestoCodecOpusEncodeParameters : IQivKestoCodecEncodeParameters {
    std::int32_t Bitrate = 96000; // bit/s
    bool DisablePrediction = false;
};

struct QivKestoCodecWavEncodeParameters : IQivKestoCodecEncodeParameters {
    std::int32_t BitsPerSample = 16; // 32 = 32-bit float
};

// One codec's encoder; an object serves one encode.
class IQivKestoCodec {
public:
    virtual std::string GetToolFileName() const = 0;
    virtual void SetToolFolder(const std::string& folder) = 0;
    virtual bool IsToolPresent() const = 0;
    virtual std::string GetToolVersion() const = 0;
    virtual int Encode(const std::string& input, const std::string& output,
                       const IQivKestoCodecEncodeParameters& parameters, EncoderMessageCallback callback,
                       void* context) = 0;

protected:
    ~IQivKestoCodec() = default;
};

// Folder, "/" unless it already ends in one, file name.
std::string JoinToolPath(const std::string& folder, const std::string& file);
// What follows a "Not Found" of the tool at the path: empty for a missing
// file, else the system's reason the file cannot run, in brackets.
std::string NotFoundReason(const std::string& tool);

class QivKestoCodecToolBase : public IQivKestoCodec {
public:
    void SetToolFolder(const std::string& folder) override { mFolder = folder; }
    bool IsToolPresent() const override;
    std::string ToolPath() const { return JoinToolPath(mFolder, GetToolFileName()); }

protected:
    ~QivKestoCodecToolBase() = default;
    std::string mFolder;
};

// No ATRAC9 tool exists here; the class answers "not found" unless one is
// put in the tool folder.
class QivKestoCodecAtrac9 final : public QivKestoCodecToolBase {
public:
    std::string GetToolFileName() const override { return "at9tool"; }
    std::string GetToolVersion() const override { return "2.1.0.0"; }
    int Encode(const std::string& input, const std::string& output, const IQivKestoCodecEncodeParameters& parameters,
               EncoderMessageCallback callback, void* context) override;
};

class QivKestoCodecOpus final : public QivKestoCodecToolBase {
public:
    std::string GetToolFileName() const override { return "OpusEncoder"; }
    std::string GetToolVersion() const override { return "1.0.0"; }
    int Encode(const std::string& input, const std::string& output, const IQivKestoCodecEncodeParameters& parameters,
               EncoderMessageCallback callback, void* context) override;
};

class QivKestoCodecHeVag final : public QivKestoCodecToolBase {
public:
    std::string GetToolFileName() const override { return "vagconv2"; }
    bool IsToolPresent() const override { return true; }
    std::string GetToolVersion() const override { return "0.0.0.0"; }
    int Encode(const std::string& input, const std::string& output, const IQivKestoCodecEncodeParameters& parameters,
               EncoderMessageCallback callback, void* context) override;
};

class QivKestoCodecWav final : public IQivKestoCodec {
public:
    std::string GetToolFileName() const override { return {}; }
    void SetToolFolder(const std::string&) override {}
    bool IsToolPresent() const override { return true; }
    std::string GetToolVersion() const override { return {}; }
    int Encode(const std::string& input, const std::string& output, const IQivKestoCodecEncodeParameters& parameters,
               EncoderMessageCallback callback, void* context) override;
};

// Tests only: the frames a WAV encode reads and writes at a time; 0 or less
// restores the default.
void SetWavEncodeBlockFramesForTests(std::int64_t frames);

// Time limit of every outside encoder program, in milliseconds; -1 (the
// default, and what 0 or less sets) waits without a limit.
std::int32_t GetEncoderTimeLimitMs();
void SetEncoderTimeLimitMs(std::int32_t milliseconds);

} // namespace Qivx::Zel2::Codecs
