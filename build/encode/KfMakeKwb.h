#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build/encode/MaterialEncoder.h"
#include "build/encode/SourceDigestMemo.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "build/messages/KfBuildMessageList.h"
#include "framework/objects/Selka2Object.h"
#include "model/KfObjectTreeSearch.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynthCue;
class KfOoLanguageSetting;
class KfOoSoundProgram;
class KfOoSoundProgramKeyGroup;
class KfLanguageMaterialResolver;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Core {
class ComponentManager;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// One encode of a wave bank: the setting with the regions and region-less
// uses that share its encoded file, the key it was registered under (the
// waveform's unique id as text), and, once the encode pipeline handled it,
// its position in the list.
struct EncodeJobEntry {
    std::uint64_t Index = 0;
    bool Done = false;
    std::string Key;
    WaveformEncodeSetting Setting;
};
using EncodeJobList = std::vector<EncodeJobEntry>;

// The wave-bank converter of one cue sheet (or of the sound programs): the
// state its encode steps share, reported through its message list. Used by
// one build thread at a time.
class KfMakeKwb : public KfBuildMessageList {
public:
    // The core manager gives the project root, the object events, the undo
    // groups of the analysis and its log; it may be none.
    KfMakeKwb(Core::ComponentManager* coreManager, KfCore::KfOoCueSheet* cueSheet,
              KfCore::KfOoTargetConfigBase* target, KfBuildMessageList* parent);
    ~KfMakeKwb();

    // Moves the waveforms that need no new analysis to the tail, keeping the
    // order of the others; answers the new end. The digests read go to
    // `digests` when one is given.
    static std::vector<KfCore::KfOoWaveform*>::iterator RemoveUnchangedWaveforms(
        std::vector<KfCore::KfOoWaveform*>& waveforms, SourceDigestMemo* digests = nullptr);

    // The language of a language build (none for others) among the
    // project's languages.
    void SetLanguage(KfCore::KfOoLanguageSetting* language, std::vector<KfCore::KfOoLanguageSetting*> languages);
    // Set by a build that will not encode: nothing is analysed either.
    void SetSkipAnalysis(bool skip) { ResultFlags[2] = skip; }
    // The "EnableParallelsEncode" setting as the build read it once; without
    // it the encode reads the settings store itself.
    void SetParallelEncode(bool parallel) { mParallelEncode = parallel; }

    // The encode jobs of the cue sheet's wave banks, ordered so that the
    // jobs of one source file are adjacent; (false, none) when a check,
    // the analysis or the registration failed, or on cancellation.
    std::pair<bool, EncodeJobList> CollectEncodeJobs();
    // The same for the waveforms of the programs' key groups, every job
    // held in memory.
    std::pair<bool, EncodeJobList> CollectSoundProgramEncodeJobs(std::vector<KfCore::KfOoSoundProgram*> programs);
    // Encodes the registered jobs (in parallel unless "EnableParallelsEncode"
    // is off), checks each result, makes the prefetch files of trimmed
    // streams and writes the encode log beside the bank. True when every
    // handled job passed; false after a failed check or a cancellation.
    bool EncodeAndTrim(EncodeJobList& jobs, const std::string& bankPath);

    // Steps of the preparation.
    std::vector<KfCore::KfOoCueSynthCue*> CollectCues();
    bool CheckCuesAndRegister(const std::vector<KfCore::KfOoCueSynthCue*>& cues);
    bool CheckRegionsAndRegister(const std::vector<KfCore::KfOoCueSynthWaveform*>& regions);
    bool RegisterWaveforms(const std::vector<KfCore::KfOoWaveform*>& waveforms);
    void RegisterEncodeSetting(KfCore::KfOoCueSynthWaveform* region, KfCore::KfOoWaveform* waveform);
    std::vector<KfCore::KfOoWaveform*> CollectProgramWaveforms(KfCore::KfOoSoundProgram* program);
    std::vector<KfCore::KfOoWaveform*> CollectSoundProgramWaveforms(
        const std::vector<KfCore::KfOoSoundProgram*>& programs);
    std::vector<KfCore::KfOoWaveform*> CollectSoundProgramBankWaveforms();
    // Analyses the changed files among the waveforms; false when one failed.
    bool AnalyzeWaveform(std::vector<KfCore::KfOoWaveform*> waveforms);

    Core::ComponentManager* CoreManager = nullptr;
    KfCore::KfOoCueSheet* CueSheet = nullptr;
    KfCore::KfOoTargetConfigBase* Target = nullptr;
    KfCore::KfOoLanguageSetting* CurrentLanguage = nullptr;
    std::vector<KfCore::KfOoLanguageSetting*> Languages;
    // The last one is the skip-analysis flag.
    bool ResultFlags[3] = {false, false, false};
    // Key: the waveform's unique id as text. A setting's shared lists hold
    // the further regions and uses of its encoded file.
    std::multimap<std::string, WaveformEncodeSetting> RegisteredSettings;
    std::unique_ptr<KfCore::KfLanguageMaterialResolver> LanguageResolver;

    // Also the records of the files the encode cache wrote.
    SourceDigestMemo& CacheRecords() { return mSourceDigests; }

private:
    std::pair<bool, EncodeJobList> FetchCacheFileNameAndPath();
    // Ties the digest memo to the memo file of the project's encode cache.
    void AttachSourceDigests();
    Selka::Selka2Object* ProjectRoot() const;

    bool mLoopCorrectionShown = false;
    std::optional<bool> mParallelEncode;
    // The change test and the cache names read each source once, and not
    // again in a later build while it stays as it was.
    SourceDigestMemo mSourceDigests;
};

using KfCore::FindChildObjects;

// After each material encode: reports a failure (and answers false) and
// warns about loops too short to play.
class EncodeResultCheck {
public:
    EncodeResultCheck(KfMakeKwb& converter, MaterialEncoder& encoder, std::string bankPath)
        : mConverter(converter), mEncoder(encoder), mBankPath(std::move(bankPath))
    {
    }
    bool operator()(int type, const WaveformEncodeSetting& job, int code) const;

private:
    KfMakeKwb& mConverter;
    MaterialEncoder& mEncoder;
    std::string mBankPath;
};

// Writes the prefetch file of a trimmed stream (streaming type 3) when it is
// not there yet; false when it could not be made.
bool MakePrefetchData(KfMakeKwb& converter, const WaveformEncodeSetting& job);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
