#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "build/encode/SourceDigestMemo.h"
#include "build/encode/WaveOperations.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "build/messages/KfBuildMessageList.h"
#include "platform/file/FileLock.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using EncodeResult = WaveformEncodeSetting::EncodeResult;

// The process-wide list of encoder texts that failed encodes report. While a
// thread encodes a material, what it adds goes to that encode's own list,
// which is merged here when the encode has failed.
class EncoderMessageList {
public:
    static void Add(std::string text);
    // The list that Add fills on this thread; none restores the shared one.
    static void SetThreadList(std::vector<std::string>* list);
    static void Clear();
    static std::vector<std::string> Copy();
};

// (code, type) of an encode; type 0 is success.
struct EncodeResultPair {
    int Code = 0;
    int Type = 0;
};

std::string GetEncodeResultText(const EncodeResultPair& result);

// The lines of the encode log, shared by the encodes of one run. Parallel
// encodes finish in any order: each appends its lines under its output
// path, and the log lists them in the order that SetOrder gives, so that an
// unchanged build writes the same log.
class EncodeLogStore {
public:
    // Moves the lines to the end of the store and leaves `lines` empty.
    // Lines without a key come before every keyed block.
    void Append(std::vector<std::string>& lines, const std::string& key = {});
    void Clear();
    // The keys in the order their blocks are written; blocks of one key and
    // of unknown keys keep the order they came in, unknown keys last.
    void SetOrder(const std::vector<std::string>& keys);
    // Put in place by one rename over the old log; an unchanged log is not
    // rewritten. False when it could not be written.
    bool WriteToFile(const std::string& folder, const std::string& name) const;
    std::vector<std::string> Lines() const;

private:
    struct Block {
        std::string Key;
        std::vector<std::string> Lines;
    };
    mutable std::mutex mMutex;
    std::vector<Block> mBlocks;
    std::vector<std::string> mOrder;
};

void AppendLine(std::vector<std::string>& lines, std::string line);

// True when the encode cache holds a file at `path`: an empty file is what an
// interrupted encode may leave and does not count.
bool IsCachedFile(const std::string& path);
// True when the encode cache holds a file at `path` that may be used as it
// is. With records attached to the cache's memo, that is a file that still
// holds what the cache recorded writing there: one that does not gets one
// warning naming it on `messages` (and in `lines`) and is removed, so that
// it is made again; one never recorded is made again without a warning.
// Without records, any whole file.
bool IsUsableCacheFile(const std::string& path, SourceDigestMemo* records, KfBuildMessageList& messages,
                       std::vector<std::string>* lines = nullptr);
// Puts at `path` the intact file of the same name that the cache's records
// know in another of its folders (the same bytes, made for another cue
// sheet), linked or else copied, and records it; false, leaving no file
// there, when there is none or it could not.
bool TakeCacheTwin(const std::string& path, SourceDigestMemo& records);
// Puts at `path` the recorded cache file `twin`, linked or else copied in
// blocks, and records it as the twin's copy; false, leaving no file there,
// when it could not or the twin no longer holds what was recorded.
bool PutCacheTwin(const std::string& twin, const std::string& path, SourceDigestMemo& records);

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
    // Held while the encode runs: another run's cleanup leaves it.
    Platform::FileHold Hold;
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

    // One material: from the cache when its encoded file is there, else
    // pre-encoded and encoded into a temporary file that replaces the cache
    // file only when the encoder succeeded and wrote something.
    EncodeResultPair EncodeMaterial(const WaveformEncodeSetting& setting);
    // The same, leaving the record of the result on the material or region
    // to the caller, so that a parallel encode changes no project object:
    // RecordDue says whether one is due (the cache was used or an encode was
    // tried), with failed = Result.Type != 0.
    struct EncodeOutcome {
        EncodeResultPair Result;
        bool RecordDue = false;
    };
    EncodeOutcome EncodeMaterialUnrecorded(const WaveformEncodeSetting& setting);
    EncodeResultPair EncodeToFile(const WaveformEncodeSetting& setting, std::vector<std::string>& lines);
    void DiscardAfterFailure(std::vector<std::string>& lines, const std::string& preEncodedPath);
    static void OnEncoderMessage(void* context, const char* text);
    // The encoder texts of the failed encode that was to write `outputPath`.
    std::vector<std::string> GetEncoderMessages(const std::string& outputPath) const;

    // Stores and reports the value; true when the user has cancelled.
    bool ReportProgress(std::uint64_t value);
    void SetProgressToMaximum();

    std::atomic<std::int32_t> ProgressStep{0};
    EncodeLogStore LogStore;
    // What the cache recorded of its files: a cache file is used only while
    // it holds what was written, and each new one is recorded. None trusts
    // any whole file. A damaged one is reported to the parent list, which
    // shows its messages as they come.
    SourceDigestMemo* CacheRecords = nullptr;
    // False while every encode of the run found its cache file.
    bool EncodedAny() const { return mEncodedAny; }

private:
    void Advance();

    std::atomic<bool> mEncodedAny{false};
    std::recursive_mutex mProgressMutex;
    mutable std::mutex mFailureMutex;
    std::map<std::string, std::vector<std::string>> mFailureMessages;
};

// The source file as a WAV image: WAV files as far as their header names
// samples, AIFF converted. Raises 0 for a file that is already encoded, 2 for
// another format, 3 for an image over 2 GB and 4 for a file that cannot be
// read or whose header names more than it holds; each failure to read adds
// an encoder message that names the file.
WaveImage ReadMaterialImage(const std::string& path);
WaveImage ConvertFileToWavImage(const std::string& path);

// The temporaries that encodes make in the encode cache, beside the file
// they are for: the encoder's output "<cache file>.part_XXXXXX" until it is
// whole, and the prepared "<material>_XXXXXX_preEncode.wav" (or
// "_preEncodeLp.wav") until the encoder has read it. A build that ends
// before its encodes leaves them behind. Each is held while its encode runs.
std::string EncodedTemporaryTemplate(const std::string& cacheFile);
std::string PreEncodedTemporaryTemplate(const std::string& folder, const std::string& material, bool loop);
bool IsEncodeTemporaryName(const std::string& fileName);
// A new file of its own named after `nameTemplate` (whose XXXXXX are made
// unique), held by `hold`; empty, with `why`, when none could be made.
std::string MakeHeldTemporary(const std::string& nameTemplate, Platform::FileHold& hold, std::string& why);
// Removes every encode temporary below the cache folder that no encode
// holds, for a run that holds the project: a preview's encode holds no
// project, yet its temporaries stay. The paths removed, in no particular
// order.
std::vector<std::string> RemoveEncodeTemporaries(const std::string& cacheFolder);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
