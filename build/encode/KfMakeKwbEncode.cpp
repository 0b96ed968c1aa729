#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "build/encode/KfAudioFileUtility.h"
#include "build/encode/KfEncodeResults.h"
#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfMakeKwb.h"
#include "framework/utilities/KeptThreads.h"
#include "build/encode/KfTaskQueue.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using SprockQt::FileUtility;

namespace {

constexpr int kAacCodec = 13;
// A wave bank holds cache files whose paths have at most this many characters.
constexpr std::size_t kMostBankedPathLength = 259;

// The first cache file of the jobs that no wave bank can take, said with
// the limit and the part of its path that takes the room; empty when all fit.
std::string TooLongCachePath(const EncodeJobList& jobs)
{
    for (const EncodeJobEntry& job : jobs) {
        for (const std::string* path : {&job.Setting.OutputPath, &job.Setting.PrefetchPath}) {
            if (path->size() <= kMostBankedPathLength) {
                continue;
            }
            const std::string folder = FileUtility::GetDirectoryPath(*path);
            return "The path of the cache file \"" + *path + "\" has " + std::to_string(path->size()) +
                " characters; a wave bank takes at most " + std::to_string(kMostBankedPathLength) + ". Its folder \"" +
                folder + "\" takes " + std::to_string(folder.size()) +
                " of them: move the project to a shorter folder, or give the work unit, the cue-sheet folders and "
                "the cue sheet that name the folder's last part shorter names.";
        }
    }
    return {};
}

std::string SourceOf(const WaveformEncodeSetting& setting)
{
    return setting.Material != nullptr ? setting.Material->GetSrcFileAbsolutePath() : std::string();
}

std::vector<std::string> LogHeader(const EncodeJobList& jobs)
{
    std::vector<std::string> lines;
    for (const EncodeJobEntry& job : jobs) {
        const WaveformEncodeSetting& s = job.Setting;
        if (s.Region == nullptr && s.Material == nullptr) {
            continue;
        }
        const std::string name = s.Region != nullptr ? s.Region->GetName() : s.Material->GetName();
        lines.push_back(name + " => " + s.OutputPath);
        if (!s.PrefetchPath.empty()) {
            lines.push_back("\t" + name + " => " + s.PrefetchPath);
        }
    }
    return lines;
}

// True when the log at `path` lists exactly the jobs of `header` (the
// header lines, then the first encode's block or nothing).
bool LogHasHeader(const std::string& path, const std::string& header)
{
    // A FIFO or a device there is no log: it is written again.
    Platform::ReadingFile in;
    if (!in.Open(path, std::numeric_limits<std::uint64_t>::max()))
        return false;
    std::string head(std::min<std::uint64_t>(header.size() + 1, in.Size()), '\0');
    if (!in.ReadAt(0, head.data(), head.size()))
        return false;
    return head.compare(0, header.size(), header) == 0 &&
           (head.size() == header.size() ? !header.empty() : head.size() == header.size() + 1 && head.back() == '=');
}

std::string Counted(const char* text, std::uint64_t done, std::uint64_t total)
{
    return std::string(text) + " (" + std::to_string(done) + "/" + std::to_string(total) + ")";
}

// The parallel phase: a producer starts one encode task per job (never two
// of one source file at once, never an AAC job), a consumer checks the
// results as they finish; the calling thread polls cancellation. Jobs it
// leaves stay not done for the serial pass.
class ParallelEncode {
public:
    ParallelEncode(KfMakeKwb& converter, MaterialEncoder& context, const EncodeResultCheck& check, EncodeJobList& jobs,
                   std::uint64_t count)
        : mConverter(converter), mContext(context), mCheck(check), mJobs(jobs), mCount(count),
          mQueue(BoundedTaskCount(32)), mProgress(converter.ProgressValue)
    {
    }

    // (result flag, cancelled)
    std::pair<bool, bool> Run();

private:
    using Finished = std::pair<std::size_t, MaterialEncoder::EncodeOutcome>;

    void Produce();
    void Consume();
    // The result's check; false once the stage must end.
    bool Take(Finished& finished, std::uint64_t& completed);
    bool Poll();
    // True when the job runs on the thread that starts it: its file is in
    // the cache, or another cue sheet's encode made it.
    bool RunsHere(const WaveformEncodeSetting& setting) const;
    // Jobs without their own encode task.
    static bool Skipped(const WaveformEncodeSetting& setting);
    Finished RunJob(std::size_t i);
    // The stage on the calling thread, when every job would run there:
    // two threads and a handoff a job would cost more than the jobs.
    void RunAllHere();

    KfMakeKwb& mConverter;
    MaterialEncoder& mContext;
    const EncodeResultCheck& mCheck;
    EncodeJobList& mJobs;
    const std::uint64_t mCount;
    KfTaskQueue<Finished> mQueue;
    std::mutex mInFlightLock;
    std::vector<std::string> mInFlight;
    // Serialises the result check with the calling thread's progress polls:
    // both write the converter's progress.
    std::mutex mCheckLock;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mResult{true};
    std::atomic<bool> mConsumerFinished{false};
    std::atomic<std::uint64_t> mProgress;
    // The cache folders the tasks renamed files into, synced once each
    // instead of once a file.
    std::mutex mFoldersLock;
    std::set<std::string> mFolders;
};

bool ParallelEncode::Skipped(const WaveformEncodeSetting& setting)
{
    // AAC encodes on the calling thread; jobs without their own encode
    // are recorded by the serial pass.
    return setting.CodecNumber == kAacCodec || !setting.RegistrationFlag;
}

bool ParallelEncode::RunsHere(const WaveformEncodeSetting& setting) const
{
    // A job whose file is in the cache only records that it uses it: a
    // thread of its own would cost more than the job, unless telling
    // whether the file is still whole means reading it.
    // Nor is one whose file another cue sheet's encode made: it is linked.
    const bool cached = IsCachedFile(setting.OutputPath);
    return (cached && (mContext.CacheRecords == nullptr || mContext.CacheRecords->HoldsWritten(setting.OutputPath))) ||
           (!cached && mContext.CacheRecords != nullptr && !mContext.CacheRecords->IntactTwin(setting.OutputPath).empty());
}

ParallelEncode::Finished ParallelEncode::RunJob(std::size_t i)
{
    const WaveformEncodeSetting& setting = mJobs[i].Setting;
    Platform::FolderSyncBatch folders;
    const auto handOver = [&] {
        std::set<std::string> released = folders.Release();
        std::lock_guard lock(mFoldersLock);
        mFolders.insert(released.begin(), released.end());
    };
    try {
        Finished finished{i, mContext.EncodeMaterialUnrecorded(setting)};
        handOver();
        return finished;
    } catch (const std::exception& failure) {
        handOver();
        mContext.AddSubMessage(LogType::Error, std::string("Encode Error : ") + failure.what());
        return {i, {{-1, static_cast<int>(EncodeResult::CannotOpenInput)}, false}};
    }
}

void ParallelEncode::Produce()
{
    for (std::size_t i = 0; i < mJobs.size(); ++i) {
        if (mStop || !mResult) {
            break;
        }
        const WaveformEncodeSetting& setting = mJobs[i].Setting;
        if (Skipped(setting)) {
            continue;
        }
        const std::string source = SourceOf(setting);
        {
            std::lock_guard lock(mInFlightLock);
            if (std::find(mInFlight.begin(), mInFlight.end(), source) != mInFlight.end()) {
                continue;
            }
        }
        if (!mQueue.WaitForRoom([&] { return !mStop && !mConsumerFinished; })) {
            break;
        }
        {
            std::lock_guard lock(mInFlightLock);
            mInFlight.push_back(source);
        }
        const auto task = [this, i]() -> Finished { return RunJob(i); };
        if (RunsHere(setting))
            mQueue.RunHere(task);
        else
            mQueue.Launch(task);
    }
}

bool ParallelEncode::Take(Finished& finished, std::uint64_t& completed)
{
    auto& [i, outcome] = finished;
    ++completed;
    ++mProgress;
    mConverter.AddMessage(LogType::Information, Counted("Parallels-Encoding...", completed, mCount));
    EncodeJobEntry& job = mJobs[i];
    job.Done = true;
    job.Index = i;
    // Recorded before the source is free again: no task of the same
    // material runs meanwhile.
    if (outcome.RecordDue) {
        RecordEncodeResult(job.Setting, outcome.Result.Type != 0);
    }
    {
        std::lock_guard lock(mInFlightLock);
        const auto source = std::find(mInFlight.begin(), mInFlight.end(), SourceOf(job.Setting));
        if (source != mInFlight.end())
            mInFlight.erase(source);
    }
    std::lock_guard lock(mCheckLock);
    if (!mCheck(outcome.Result.Type, job.Setting, outcome.Result.Code)) {
        mResult = false;
        return false;
    }
    return true;
}

void ParallelEncode::Consume()
{
    std::uint64_t completed = 0;
    while (std::optional<Finished> finished = mQueue.TakeFinished([&] { return mStop || !mResult; })) {
        if (!Take(*finished, completed))
            break;
    }
    mConsumerFinished = true;
}

void ParallelEncode::RunAllHere()
{
    std::uint64_t completed = 0;
    for (std::size_t i = 0; i < mJobs.size(); ++i) {
        if (Poll()) {
            mStop = true;
            break;
        }
        if (Skipped(mJobs[i].Setting)) {
            continue;
        }
        Finished finished = RunJob(i);
        if (!Take(finished, completed))
            break;
    }
}

// True when the user cancelled.
bool ParallelEncode::Poll()
{
    std::lock_guard lock(mCheckLock);
    return mConverter.SetProgress(mProgress);
}

std::pair<bool, bool> ParallelEncode::Run()
{
    mConverter.AddMessage(LogType::Information, Counted("Parallels-Encoding...", 0, mCount));
    bool cancelled = false;
    if (std::all_of(mJobs.begin(), mJobs.end(),
                    [this](const EncodeJobEntry& job) { return Skipped(job.Setting) || RunsHere(job.Setting); })) {
        RunAllHere();
        cancelled = mStop;
    } else {
        // Filled here, before the tasks that read them.
        for (const EncodeJobEntry& job : mJobs) {
            PrimeCachedValues(job.Setting);
        }
        // The folders their encodes rename files into are synced with this
        // thread's; a stopped stage's tasks end before the producer's batch
        // and this stage's members they write into.
        RunStage(
            mQueue, Platform::FolderSyncBatch::Current(), [this] { Produce(); }, [this] { Consume(); },
            [this, &cancelled] {
                if (Poll()) {
                    cancelled = true;
                    mStop = true;
                }
                return cancelled;
            });
    }
    // Synced here, once a folder, not with the build's other folders at its
    // end: what a build does after Ctrl+C or SIGTERM stays as small however
    // many cue sheets it made. A batch open here (a build's step, which
    // syncs its own folders at its end) takes them, so that a folder the
    // step renames more files into is synced once.
    std::string unsynced;
    if (Platform::FolderSyncBatch* step = Platform::FolderSyncBatch::Current()) {
        for (const std::string& folder : mFolders)
            step->Add(folder);
    } else if (!Platform::SyncFoldersNow(mFolders, unsynced)) {
        mConverter.AddMessage(LogType::Error, "The encoded files are not on the disk for good: " + unsynced);
        mResult = false;
    }
    // A failed check has moved the progress to its total.
    if (mResult) {
        mConverter.ProgressValue = mProgress;
    }
    return {mResult, cancelled};
}

} // namespace

bool KfMakeKwb::EncodeAndTrim(EncodeJobList& jobs, const std::string& bankPath)
{
    // Refused before an encode that the bank could not hold is made.
    if (const std::string refusal = TooLongCachePath(jobs); !refusal.empty()) {
        AddMessage(LogType::Error, refusal);
        return false;
    }
    MaterialEncoder context(this);
    AttachSourceDigests();
    context.CacheRecords = &mSourceDigests;
    context.LogStore.Clear();
    std::vector<std::string> header = LogHeader(jobs);
    std::string headerText;
    for (const std::string& line : header) {
        headerText += line + "\n";
    }
    context.LogStore.Append(header);
    std::vector<std::string> order;
    for (const EncodeJobEntry& job : jobs) {
        order.push_back(job.Setting.OutputPath);
    }
    context.LogStore.SetOrder(order);
    const auto count = static_cast<std::uint64_t>(std::count_if(
        jobs.begin(), jobs.end(), [](const EncodeJobEntry& job) { return job.Setting.RegistrationFlag; }));
    const bool parallel = mParallelEncode ? *mParallelEncode : KfApplicationSetting_IsParallelEncodeEnabled();
    const EncodeResultCheck check(*this, context, bankPath);
    bool result = true;
    bool cancelled = false;

    if (parallel) {
        std::tie(result, cancelled) = ParallelEncode(*this, context, check, jobs, count).Run();
    }
    // A cancelled encode stops here: nothing of it is packed.
    if (result && !cancelled) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EncodeJobEntry& job = jobs[i];
            if (!job.Done) {
                job.Index = i;
                job.Done = true;
                if (!job.Setting.RegistrationFlag) {
                    RecordEncodeResult(job.Setting, false);
                    continue;
                }
                const EncodeResultPair encoded = context.EncodeMaterial(job.Setting);
                if (SetProgress(++ProgressValue)) {
                    cancelled = true;
                    break;
                }
                AddMessage(LogType::Information, Counted("Serial-Encoding...", i, jobs.size()));
                result = check(encoded.Type, job.Setting, encoded.Code) && result;
            }
            result = result && MakePrefetchData(*this, job.Setting);
            if (!result) {
                break;
            }
        }
    }
    // What the encodes wrote into the cache, for the next build's check.
    mSourceDigests.Save();
    // The bank's folder may not be made yet: the log goes there all the same.
    const std::string bankFolder = FileUtility::GetDirectoryPath(bankPath);
    FileUtility::CreateDirectories(bankFolder);
    const std::string logName = FileUtility::GetFileName(bankPath) + "encodeLog.txt";
    // The log tells how the bank's cache files were made: a run that made
    // none of them, for the same jobs, has nothing to add and leaves it.
    const std::string logPath = bankFolder + "/" + logName;
    const bool nothingNew = result && !cancelled && !context.EncodedAny() && FileUtility::Exists(logPath) &&
                            !FileUtility::IsDirectory(logPath) &&
                            LogHasHeader(logPath, headerText);
    if (!nothingNew) {
        context.LogStore.WriteToFile(bankFolder, logName);
    }
    return result && !cancelled;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
