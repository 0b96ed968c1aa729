#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "build/encode/WaveOperations.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "build/messages/KfBuildMessageList.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using EncodeResult = WaveformEncodeSetting::EncodeResult;

// The process-wide list of encoder texts that a failed encode reports.
class EncoderMessageList {
public:
    static void Add(std::string text);
    static void Clear();
    static std::vector<std::string> Copy();
};

// "ZEL", "XPA", ... for a codec number.
std::string GetCodecDisplayName(int codecNumber);
// The layout class of a channel-layout code, as the channel conversion takes it.
int GetLayoutClass(std::int32_t channelLayoutCode);

// What the pre-encode answers: the loop in the prepared file's frames and the
// prepared file, a unique temporary WAV file in the encode cache folder that
// the caller removes when the encode has ended.
struct PreEncodeResult {
    std::int64_t LoopEnd = 0;
    std::int64_t LoopStart = 0;
    std::string PreEncodedPath;
};

// The encode context of one run of the encode pipeline, shared by the
// materials it encodes.
class MaterialEncoder : public KfBuildMessageList {
public:
    explicit MaterialEncoder(KfBuildMessageList* parent = nullptr) : KfBuildMessageList(parent) {}

    // Prepares the material's audio for its encoder: channels, trim, loop-end
    // cut, fades, silences, volume, rate and bit depth, then the loop written
    // into the file for the codecs that read it there. Appends what it did to
    // `lines`; raises an EncodeResult on failure, leaving no file behind.
    PreEncodeResult PreEncode(const WaveformEncodeSetting& setting, std::vector<std::string>& lines);

    // Stores and reports the value; true when the user has cancelled.
    bool ReportProgress(std::uint64_t value);

    std::int32_t ProgressStep = 0;

private:
    void Advance();

    std::mutex mProgressMutex;
};

// The source file as a WAV image: WAV files as they are, AIFF converted.
// Raises 0 for a file that is already encoded, 2 for another format, 3 for an
// image over 2 GB and 4 for a file that cannot be read.
WaveImage ReadMaterialImage(const std::string& path);
WaveImage ConvertFileToWavImage(const std::string& path);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
