#include "build/encode/KfMakeKwb.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "build/encode/KfAudioFileUtility.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfRegionQueries.h"
#include "build/encode/PrefetchFileMaker.h"
#include "framework/utilities/KeptThreads.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/thread/Processors.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using Qivx::SprockQt::FileUtility;
using Qivx::SprockQt::StringUtility;

namespace {

bool IsUnchanged(const KfOoWaveform* waveform, SourceDigestMemo* digests)
{
    if (!KfAudioFileUtility::IsSupportedChannelCount(waveform->GetChannels()))
        return false;
    const std::string& path = waveform->GetSrcFileAbsolutePath();
    const std::string digest = digests != nullptr ? digests->Get(path) : KfEncodeCacheUtility::GetSourceFileMd5Hash(path);
    return digest == waveform->GetSourceFileMD5CacheString();
}

std::string ObjectPath(const WaveformEncodeSetting& job)
{
    if (job.Region != nullptr) {
        return job.Region->GetToolObjectPath();
    }
    return job.Material != nullptr ? job.Material->GetToolObjectPath() : std::string();
}

} // namespace

KfMakeKwb::KfMakeKwb(Core::ComponentManager* coreManager, KfOoCueSheet* cueSheet, KfOoTargetConfigBase* target,
                     KfBuildMessageList* parent)
    : KfBuildMessageList(parent), CoreManager(coreManager), CueSheet(cueSheet), Target(target)
{
}

KfMakeKwb::~KfMakeKwb()
{
    LanguageResolver.reset();
    RegisteredSettings.clear();
    Languages.clear();
}

void KfMakeKwb::SetLanguage(KfOoLanguageSetting* language, std::vector<KfOoLanguageSetting*> languages)
{
    CurrentLanguage = language;
    Languages = languages;
    LanguageResolver = std::make_unique<KfLanguageMaterialResolver>(language, std::move(languages));
}

std::vector<KfOoWaveform*>::iterator KfMakeKwb::RemoveUnchangedWaveforms(std::vector<KfOoWaveform*>& waveforms,
                                                                         SourceDigestMemo* digests)
{
    // Each test reads a whole source file: the tests run in chunks on several
    // threads, then the kept entries move down in order.
    std::vector<char> unchanged(waveforms.size(), 0);
    std::size_t workers = Platform::UsableProcessorCount();
    // Where the memo knows every file, no test reads one: threads would
    // cost more than the tests.
    const bool known = digests != nullptr && std::all_of(waveforms.begin(), waveforms.end(), [digests](const KfOoWaveform* waveform) {
        return digests->Holds(waveform->GetSrcFileAbsolutePath());
    });
    if (waveforms.size() < 2 || workers < 2 || known) {
        for (std::size_t i = 0; i < waveforms.size(); ++i) {
            unchanged[i] = IsUnchanged(waveforms[i], digests);
        }
    } else {
        workers = std::min(workers, waveforms.size());
        std::size_t chunk = (waveforms.size() + workers - 1) / workers;
        std::vector<KeptTask<void>> tasks;
        for (std::size_t begin = 0; begin < waveforms.size(); begin += chunk) {
            std::size_t end = std::min(begin + chunk, waveforms.size());
            tasks.push_back(RunKept([&, begin, end] {
                for (std::size_t i = begin; i < end; ++i) {
                    unchanged[i] = IsUnchanged(waveforms[i], digests);
                }
            }));
        }
        for (auto& task : tasks) {
            task.get();
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waveforms.size(); ++i) {
        if (!unchanged[i]) {
            waveforms[kept++] = waveforms[i];
        }
    }
    return waveforms.begin() + std::ptrdiff_t(kept);
}

bool EncodeResultCheck::operator()(int type, const WaveformEncodeSetting& job, int code) const
{
    if (type != 0) {
        std::vector<std::string> messages = mEncoder.GetEncoderMessages(job.OutputPath);
        std::string text = GetEncodeResultText({code, type});
        // Where the failure is the build's own (a file it could not create,
        // write or sync), not an encoder's, the line says why.
        const bool own = code == -1 || type == 5 || type == 13 || type == 15 || type == 21;
        if (own && !messages.empty()) {
            text += (text.empty() ? "" : " ") + messages.front();
        }
        mConverter.AddMessage(LogType::Error,
                              "Failed to encode. : " + text + " \"" + mBankPath + "\" \"" + job.OutputPath + "\" (" +
                                  (job.Material != nullptr ? job.Material->GetName() : std::string()) + ")");
        std::vector<std::string> log{"Failed Encoding. (" + text + ")"};
        for (const std::string& message : messages) {
            mConverter.AddDetailLine("Error : " + message);
            log.push_back("\t" + message);
        }
        mEncoder.LogStore.Append(log, job.OutputPath);
        mConverter.SetProgress(mConverter.ProgressMax);
        mConverter.ProgressValue = mConverter.ProgressMax;
        return false;
    }
    if (job.LoopType != 1) {
        return true;
    }
    double played = job.PlaybackLength;
    if (job.Region != nullptr) {
        const KfOoCueSynthWaveformTrimmer* trimmer = KfObjectUtility::FindTrimmer(job.Region);
        if (trimmer != nullptr && KfObjectUtility::CanRegionTrim(job.Region)) {
            played = trimmer->GetTrimmingEndPosition() - trimmer->GetTrimmingStartPosition();
        }
    }
    double rate = job.Material != nullptr ? double(job.Material->GetSamplingRate()) : 0.0;
    double frames = job.LoopEnd >= job.LoopStart ? double(job.LoopEnd - job.LoopStart) : 0.0;
    double loop = frames / (rate / 1000.0);
    if (std::min(played, loop) <= 100.0) {
        mConverter.AddMessage(LogType::Warning,
                              "The playback time of this loop waveform data is very short. Please set the loop range "
                              "to 100ms or more. \"" +
                                  ObjectPath(job) + "\"");
    }
    return true;
}

bool MakePrefetchData(KfMakeKwb& converter, const WaveformEncodeSetting& job)
{
    if (job.StreamingType != 3 || job.PrefetchPath.empty()) {
        return true;
    }
    SourceDigestMemo& records = converter.CacheRecords();
    if (records.IsAttached() ? IsUsableCacheFile(job.PrefetchPath, &records, converter)
                             : FileUtility::Exists(job.PrefetchPath)) {
        return true;
    }
    // Named after what it is cut from and how, the prefetch file made for
    // another cue sheet holds the same bytes.
    if (records.IsAttached() && TakeCacheTwin(job.PrefetchPath, records)) {
        return true;
    }
    int made = Codecs::GetPrefetchFileMaker().MakePrefetchFile(
        StringUtility::ToLocal8Bit(job.OutputPath), StringUtility::ToLocal8Bit(job.PrefetchPath), job.PrefetchTime);
    if (made == 0) {
        records.RecordWritten(job.PrefetchPath);
        return true;
    }
    // Whatever a failed maker left is not a whole prefetch file: a later
    // build would take it for one.
    if (FileUtility::Exists(job.PrefetchPath) && !FileUtility::IsDirectory(job.PrefetchPath)) {
        FileUtility::DeleteFile(job.PrefetchPath, false);
    }
    if (job.Region != nullptr || job.Material != nullptr) {
        converter.AddMessage(LogType::Error,
                             "Failed to make prefetch memory. (trimed stream) \"" + ObjectPath(job) + "\" (\"" +
                                 job.OutputPath + "\")");
    }
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
