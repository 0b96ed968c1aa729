#include "build/encode/KfAudioFileUtility.h"

#include "framework/utilities/KeptThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfTaskQueue.h"
#include "build/encode/WstmWrapper.h"
#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfFieldChanges.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"

namespace Qivx::Zel2::QivKestoForge::KfAudioFileUtility {

using namespace KfCore;
using Core::UpdateObjectData;
using SprockQt::FileUtility;
using SprockQt::StringUtility;
using Updates = std::vector<UpdateObjectData>;
using LoopType = KfOoWaveformEncodeParam::LoopType;
using LoopMarkerTypes = KfOoWaveformEncodeParam::LoopMarkerTypes;

namespace {

// The report lines of a run, or of one task of a parallel run.
struct AnalysisLines {
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    // Warnings for the core manager's log, sent on the calling thread.
    std::vector<std::string> coreLogs;
    std::string pendingError;
};

// The lists of the current run. `lock` guards the lists; `run` keeps runs
// apart.
struct AnalysisState {
    std::mutex lock;
    AnalysisLines lines;
    std::vector<std::pair<std::int32_t, std::string>> resultCodes;
    std::atomic<bool> updated{false};
    std::mutex run;
};

// The lines of the task this thread runs for a parallel run: they join the
// run's in the order of the waveforms, not in the order tasks finish.
thread_local AnalysisLines* tTaskLines = nullptr;

AnalysisState& State()
{
    static AnalysisState state;
    return state;
}

void ClearRun()
{
    AnalysisState& state = State();
    {
        std::lock_guard lock(state.lock);
        state.lines = {};
        state.resultCodes.clear();
    }
    state.updated = false;
}

// Adds to this thread's task lines, or to the run's under the lock.
template <class Add>
void AddLines(Add add)
{
    if (tTaskLines != nullptr) {
        add(*tTaskLines);
        return;
    }
    std::lock_guard lock(State().lock);
    add(State().lines);
}

// A reader notice kept back goes first.
void AddErrorTo(AnalysisLines& lines, std::string line)
{
    if (!lines.pendingError.empty()) {
        lines.errors.push_back(std::move(lines.pendingError));
        lines.pendingError.clear();
    }
    lines.errors.push_back(std::move(line));
}

void AddError(std::string line)
{
    AddLines([&](AnalysisLines& lines) { AddErrorTo(lines, std::move(line)); });
}

// The program-wide analysis messages; only a run with a core manager keeps
// them.
void AppendAnalysisMessage(Core::ComponentManager* coreManager, std::string text)
{
    if (coreManager == nullptr) {
        return;
    }
    AddLines([&](AnalysisLines& lines) { lines.messages.push_back(std::move(text)); });
}

void OnReaderMessage(const char* message, void*) { AnalyzeAudio_OnRuntimeMessage(message != nullptr ? message : ""); }

// The reader's handler for the length of a run.
struct ReaderSession {
    ReaderSession()
    {
        WSTM_Initialize();
        WSTM_SetErrorHandler(&OnReaderMessage, nullptr);
    }
    ~ReaderSession()
    {
        WSTM_SetErrorHandler(nullptr, nullptr);
        WSTM_Finalize();
    }
};

UpdateObjectData IntChange(KfOoWaveform* w, const char* key, int newValue, int oldValue)
{
    return UpdateObjectData(w, key, TypeInfoOfInt(), newValue, oldValue);
}

UpdateObjectData TextChange(KfOoWaveform* w, const char* key, std::string newValue, std::string oldValue)
{
    return UpdateObjectData(w, key, TypeInfoOfStdString(), std::move(newValue), std::move(oldValue));
}

UpdateObjectData TimeChange(KfOoWaveform* w, const char* key, const qiv_time& newValue, const qiv_time& oldValue)
{
    return UpdateObjectData(w, key, TypeInfoOf<qiv_time>(), Selka::Selka2Variant(newValue),
                            Selka::Selka2Variant(oldValue));
}

// One analysis: what the file says against what the waveform holds. Values
// the analysis changes are followed here, so later rules see them updated.
class FileAnalysis {
public:
    FileAnalysis(KfOoWaveform* waveform, Core::ComponentManager* coreManager)
        : w(waveform), core(coreManager), path(waveform->GetSrcFileAbsolutePath())
    {
    }

    AnalyzeResult Run();

private:
    void Message(const char* name, const std::string& oldValue, const std::string& newValue)
    {
        if (core != nullptr) {
            AppendAnalysisMessage(core, AnalyzeAudio_FormatUpdateMessage(name, oldValue, newValue,
                                                                         w->GetToolObjectPath()));
        }
    }
    void UInt(const char* name, const char* key, unsigned int& current, unsigned int value)
    {
        if (current != value) {
            Message(name, std::to_string(current), std::to_string(value));
            updates.push_back(MakeUIntFieldChange(w, key, value, current));
            current = value;
        }
    }
    void UInt64(const char* name, const char* key, long long& current, long long value)
    {
        if (current != value) {
            Message(name, std::to_string(current), std::to_string(value));
            updates.push_back(MakeUInt64FieldChange(w, key, static_cast<unsigned long long>(value),
                                                    static_cast<unsigned long long>(current)));
            current = value;
        }
    }
    void Unopened();
    void Opened(WstmHn file);

    KfOoWaveform* w;
    Core::ComponentManager* core;
    std::string path;
    Updates updates;
    std::int32_t code = Analyzed;
};

void FileAnalysis::Unopened()
{
    unsigned int rate = w->GetSamplingRate();
    long long size = w->GetSourceFileSize();
    UInt("sampling rate", "SamplingRate", rate, 0);
    UInt64("audiofile size", "SourceFileSize", size, 0);
    if (rate != w->GetSamplingRate() || size != w->GetSourceFileSize()) {
        State().updated = true;
    }
    AddError(code == FileNotFound ? "[AnalyzeAudio] Error: file not found. \"" + path + "\""
                                  : "[AnalyzeAudio] Error: Failed to analyze wav file header. \"" + path + "\"");
}

void FileAnalysis::Opened(WstmHn file)
{
    // The one read of the whole file, first: a build that is being ended
    // leaves the waveform as it was.
    const std::string digest = KfEncodeCacheUtility::GetSourceFileMd5Hash(path);
    if (digest.empty() && KfEncodeCacheUtility::IsBuildInterrupted()) {
        code = Interrupted;
        return;
    }
    const auto fileRate = static_cast<unsigned int>(std::max(0, WSTM_GetSamplingRate(file)));
    const long long fileFrames = WSTM_GetNumSamples(file);
    const std::int32_t fileChannels = WSTM_GetNumChannels(file);
    const auto fileBits = static_cast<unsigned int>(std::max(0, WSTM_GetBitsPerSample(file)));
    // The handle holds the file's chunks without its samples: the size is
    // the file's own.
    const long long fileSize = FileUtility::GetFileSize(path);
    Selka::Selka2Object* root = w;
    while (root->GetParent() != nullptr) {
        root = root->GetParent();
    }
    auto* project = Selka::FindChildOf<KfOoProjectV2>(root);
    auto* tags = project != nullptr ? Selka::FindChildOf<KfOoWaveMarkerTagSetting>(project) : nullptr;
    const LoopReading loop = AnalyzeAudio_ReadLoop(file, tags);

    unsigned int rate = w->GetSamplingRate();
    UInt("sampling rate", "SamplingRate", rate, fileRate);
    unsigned int resampling = w->GetResamplingRate();
    if (resampling == 0 || rate == 0 || resampling == rate) {
        UInt("re-sampling rate", "ResamplingRate", resampling, fileRate);
    }
    long long frames = w->GetSampleFrames();
    UInt64("sample frame", "SampleFrames", frames, fileFrames);
    long long reloopEnd = w->GetReloopEnd();
    if (reloopEnd == 0 || reloopEnd == frames) {
        UInt64("re-loop end frame", "ReloopEnd", reloopEnd, frames);
    }
    const int channels = w->GetChannels();
    if (!IsSupportedChannelCount(fileChannels)) {
        code = UnsupportedChannels;
        AddError("[AnalyzeAudio] Error: Unsupported number of channels. channels: " + std::to_string(fileChannels) +
                 ", path: \"" + path + "\"");
    }
    if (channels != fileChannels) {
        Message("channnel", std::to_string(channels), std::to_string(fileChannels));
        updates.push_back(IntChange(w, "Channels", fileChannels, channels));
    }
    unsigned int bits = w->GetBitsPerSamples();
    UInt("sample bit", "BitsPerSamples", bits, fileBits);
    long long size = w->GetSourceFileSize();
    UInt64("audiofile size", "SourceFileSize", size, fileSize);

    // A failure code stays: a corrected loop does not make a refused file
    // pass.
    if (loop.Code == LoopCorrected && core != nullptr && loop.End != w->GetLoopEnd()) {
        std::string text = "[AnalyzeAudio] Loop correction: The loop end position is over the sample end position. "
                           "The loop end position was corrected to the sample end position and read as loop "
                           "waveform material. \"" +
            path + "\"";
        AddLines([&](AnalysisLines& lines) { lines.coreLogs.push_back(text); });
        AppendAnalysisMessage(core, std::move(text));
        if (code == Analyzed) {
            code = LoopCorrected;
        }
    }
    const int markerType = static_cast<int>(w->GetLoopMarkerType());
    if (core != nullptr && markerType != loop.MarkerType) {
        updates.push_back(MakeLoopMarkerTypesFieldChange(w, "LoopMarkerType",
                                                         static_cast<LoopMarkerTypes>(loop.MarkerType),
                                                         w->GetLoopMarkerType()));
    }
    const int loopType = static_cast<int>(w->GetLoopType());
    if (loopType != loop.LoopType) {
        Message("loop type", std::to_string(loopType), std::to_string(loop.LoopType));
        updates.push_back(MakeLoopTypeFieldChange(w, "LoopType", static_cast<LoopType>(loop.LoopType),
                                                  w->GetLoopType()));
    }
    long long start = w->GetLoopStart();
    UInt64("loop start position", "LoopStart", start, loop.Start);
    long long end = w->GetLoopEnd();
    UInt64("loop end position", "LoopEnd", end, loop.End);

    updates.push_back(TextChange(w, "SourceFileMD5CacheString", digest, w->GetSourceFileMD5CacheString()));
    qiv_time now;
    qiv_time::Now(now);
    updates.push_back(TimeChange(w, "LocalFileLastSyncTime", now, w->GetLocalFileLastSyncTime()));
    State().updated = true;
}

AnalyzeResult FileAnalysis::Run()
{
    KfMakeBinary::WstmSharedHandle file;
    if (FileUtility::Exists(path)) {
        file = KfMakeBinary::WstmWrapper::GetInstance()->OpenWithoutSamples(StringUtility::ToLocal8Bit(path));
        code = file ? Analyzed : HeaderUnreadable;
    } else {
        updates.push_back(MakeUInt64FieldChange(w, "SourceFileSize", 0,
                                                static_cast<unsigned long long>(w->GetSourceFileSize())));
        code = FileNotFound;
    }
    if (file) {
        Opened(file.get());
    } else {
        Unopened();
    }
    return MakeAnalyzeResult(std::move(updates), w, code);
}

// Everything a run gathered, filed in the order of its waveforms.
struct RunRecord {
    std::vector<KfOoWaveform*> failed;
    std::vector<KfOoWaveform*> analysed;
    Updates updates;

    void File(AnalyzeResult&& result)
    {
        (result.Code < 0 ? failed : analysed).push_back(result.Waveform);
        if (result.Code > 0) {
            std::lock_guard lock(State().lock);
            State().resultCodes.emplace_back(result.Code, result.Waveform->GetSrcFileAbsolutePath());
        }
        std::move(result.Updates.begin(), result.Updates.end(), std::back_inserter(updates));
    }
};

// One task of a parallel run: its place in the list, its result and the
// lines it added.
struct TaskOutcome {
    std::size_t place = 0;
    AnalyzeResult result;
    AnalysisLines lines;
};

// Adds a task's lines to the run's, as if the task had run alone at its place.
void JoinTaskLines(AnalysisLines& task)
{
    std::lock_guard lock(State().lock);
    AnalysisLines& run = State().lines;
    for (std::string& line : task.errors) {
        AddErrorTo(run, std::move(line));
    }
    std::move(task.messages.begin(), task.messages.end(), std::back_inserter(run.messages));
    std::move(task.coreLogs.begin(), task.coreLogs.end(), std::back_inserter(run.coreLogs));
    if (!task.pendingError.empty()) {
        run.pendingError = std::move(task.pendingError);
    }
}

// While it lives, this thread's lines go to `lines`.
struct TaskLinesScope {
    explicit TaskLinesScope(AnalysisLines& lines) { tTaskLines = &lines; }
    ~TaskLinesScope() { tTaskLines = nullptr; }
    TaskLinesScope(const TaskLinesScope&) = delete;
    TaskLinesScope& operator=(const TaskLinesScope&) = delete;
};

// What the producer, the consumer and the calling thread share.
struct AnalysisContext {
    AnalysisContext(const std::vector<KfOoWaveform*>& list, Core::ComponentManager* manager)
        : waveforms(list), core(manager), queue(KfMakeBinary::BoundedTaskCount(64))
    {
    }

    const std::vector<KfOoWaveform*>& waveforms;
    Core::ComponentManager* core;
    KfMakeBinary::KfTaskQueue<TaskOutcome> queue;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0};
    // The consumer's alone until the stage ends.
    std::vector<TaskOutcome> finished;
    RunRecord record;
};

// Starts one analysis per waveform in order, never more than the queue holds;
// cancellation stops further starts.
void RunAnalysisProducer(AnalysisContext& context)
{
    for (std::size_t place = 0; place < context.waveforms.size(); ++place) {
        if (!context.queue.WaitForRoom([&] { return !context.cancel; }) || context.cancel) {
            break;
        }
        KfOoWaveform* waveform = context.waveforms[place];
        Core::ComponentManager* core = context.core;
        context.queue.Launch([place, waveform, core] {
            TaskOutcome outcome;
            outcome.place = place;
            const TaskLinesScope scope(outcome.lines);
            outcome.result = AnalyzeAudio_AnalyzeFile(waveform, core);
            return outcome;
        });
    }
}

// Takes every result the producer started, finished ones first.
void RunAnalysisConsumer(AnalysisContext& context)
{
    while (std::optional<TaskOutcome> outcome = context.queue.TakeFinished([] { return false; })) {
        context.finished.push_back(std::move(*outcome));
        ++context.done;
    }
}

void RunParallel(AnalysisContext& context, const ProgressCallback& progress)
{
    // Cached values the analyses read are filled here, before any task runs.
    for (KfOoWaveform* waveform : context.waveforms) {
        waveform->GetToolObjectPath();
    }
    const auto total = static_cast<std::uint32_t>(context.waveforms.size());
    KfMakeBinary::RunStage(
        context.queue, nullptr, [&] { RunAnalysisProducer(context); }, [&] { RunAnalysisConsumer(context); },
        [&] {
            bool cancel = false;
            if (progress)
                progress(context.done, total, cancel);
            context.cancel = context.cancel || cancel;
            return cancel;
        });
    // Filed by their places, so that the reports and the updates read the
    // same whichever task finished first.
    std::sort(context.finished.begin(), context.finished.end(),
              [](const TaskOutcome& a, const TaskOutcome& b) { return a.place < b.place; });
    for (TaskOutcome& outcome : context.finished) {
        JoinTaskLines(outcome.lines);
        context.record.File(std::move(outcome.result));
    }
}

void RunSerial(AnalysisContext& context, const ProgressCallback& progress)
{
    const auto total = static_cast<std::uint32_t>(context.waveforms.size());
    std::uint64_t done = 0;
    for (KfOoWaveform* waveform : context.waveforms) {
        AnalyzeResult result = AnalyzeAudio_AnalyzeFile(waveform, context.core);
        ++done;
        if (progress) {
            bool cancel = false;
            progress(done, total, cancel);
            if (cancel) {
                break;
            }
        }
        context.record.File(std::move(result));
    }
}

// The core manager's log hears the run's warnings from the calling thread.
void SendCoreLogs(Core::ComponentManager* coreManager)
{
    std::vector<std::string> lines;
    {
        std::lock_guard lock(State().lock);
        lines.swap(State().lines.coreLogs);
    }
    for (const std::string& line : lines) {
        KfMakeBinary::SendCoreLog(coreManager, 3, line);
    }
}

void SetDirectly(const UpdateObjectData& change)
{
    bool found = false;
    const ClassTypeInfo& type = GetClassTypeInfo(change.GetObject()->GetTypeInfo(), found);
    if (found && type.HasField(change.GetFieldName())) {
        Selka::Selka2Variant::SetFieldValueFromVariant(change.GetObject(), type.GetField(change.GetFieldName()),
                                                       change.GetNewValue());
    }
}

void MarkFileEdited(Selka::Selka2Object* object)
{
    if (auto* file = Selka::FindAncestorOf<KfOoMaterialInfoFile>(object)) {
        file->SetIsEdited(true);
    }
}

} // namespace

AnalyzeResult MakeAnalyzeResult(std::vector<UpdateObjectData>&& updates, KfOoWaveform* waveform, std::int32_t code)
{
    AnalyzeResult result;
    result.Code = code;
    result.Waveform = waveform;
    result.Updates = std::move(updates);
    return result;
}

bool IsSupportedChannelCount(std::int32_t channels)
{
    return (channels >= 0 && channels <= 10) || channels == 12 || channels == 16;
}

std::string AnalyzeAudio_FormatUpdateMessage(const std::string& name, const std::string& oldValue,
                                             const std::string& newValue, const std::string& objectPath)
{
    return "[AnalyzeAudio] Update the " + name + ". [" + oldValue + " -> " + newValue + "] \"" + objectPath + "\"";
}

void AnalyzeAudio_OnRuntimeMessage(const std::string& text)
{
    AddLines([&](AnalysisLines& lines) {
        if (text.find("W2020112601") != std::string::npos) {
            lines.messages.push_back("[AnalyzeAudio] : " + text);
            lines.pendingError.clear();
        } else if (text.find("E2006110862") != std::string::npos || text.find("E2006110767") != std::string::npos) {
            lines.pendingError = text;
        } else {
            AddErrorTo(lines, "[AnalyzeAudio] Error: " + text);
        }
    });
}

LoopReading AnalyzeAudio_ReadLoop(WstmHn file, const KfOoWaveMarkerTagSetting* tags)
{
    LoopReading reading;
    bool found = false;
    std::int64_t start = 0, end = 0;
    if (WSTM_GetNumLoops(file) > 0 && WSTM_GetLoop(file, 0, &start, &end) == 0 && start < end) {
        found = true;
    } else {
        const std::int32_t count = WSTM_GetNumMarkers(file);
        if (count < 2 || WSTM_GetFileFormat(file) != WSTM_FILETYPE_WAV) {
            return reading;
        }
        std::vector<std::string> tagLabels;
        if (tags != nullptr && tags->GetUseEventGenerationFromMarker()) {
            tagLabels = {tags->GetLoopStartMarkerLabel(), tags->GetLoopEndMarkerLabel(),
                         tags->GetSequenceStartLabel(),   tags->GetSequenceEndLabel(),
                         tags->GetCallbackLabel(),        tags->GetEventNameLabel(),
                         tags->GetEventloopsLabel(),      tags->GetEventIdLabel(),
                         tags->GetEventTagLabel()};
        }
        std::vector<std::int64_t> positions;
        for (std::int32_t i = 0; i < count; ++i) {
            std::string label;
            WSTM_GetMarkerLabel(file, i, label);
            label = StringUtility::Trim(label);
            if (!label.empty() && std::find(tagLabels.begin(), tagLabels.end(), label) != tagLabels.end()) {
                continue;
            }
            positions.push_back(WSTM_GetMarkerPosition(file, i));
        }
        if (positions.size() >= 2) {
            std::sort(positions.begin(), positions.end());
            if (positions[0] < positions[1]) {
                found = true;
                start = positions[0];
                end = positions[1];
                reading.MarkerType = 1;
            }
        }
    }
    if (!found) {
        reading.MarkerType = 0;
        return reading;
    }
    const std::int64_t frames = WSTM_GetNumSamples(file);
    const std::int64_t clipped = std::min(end, frames);
    if (start >= clipped || start < 0) {
        reading.Code = 1000;
        return reading;
    }
    reading.LoopType = 1;
    reading.Start = start;
    reading.End = clipped;
    reading.Code = end > frames ? LoopCorrected : Analyzed;
    return reading;
}

AnalyzeResult AnalyzeAudio_AnalyzeFile(KfOoWaveform* waveform, Core::ComponentManager* coreManager)
{
    return FileAnalysis(waveform, coreManager).Run();
}

void AnalyzeAudio_ApplyUpdates(Core::ComponentManager* coreManager, KfOoWaveform* waveform,
                               std::vector<UpdateObjectData>& updates)
{
    if (State().updated) {
        if (coreManager != nullptr) {
            coreManager->BeginUpdate("AnalyzeAudio");
            for (const UpdateObjectData& change : updates) {
                coreManager->SetFieldValue(change, nullptr);
            }
            coreManager->EndUpdate();
        } else {
            // Without a manager only the fields the analysis reports change.
            for (const UpdateObjectData& change : updates) {
                const std::string& key = change.GetFieldName();
                if (key != "SourceFileMD5CacheString" && key != "LocalFileLastSyncTime") {
                    SetDirectly(change);
                }
            }
        }
        // Every changed waveform's file is saved, not only the first one's.
        std::set<Selka::Selka2Object*> changed;
        for (const UpdateObjectData& change : updates) {
            changed.insert(change.GetObject());
        }
        changed.insert(waveform);
        for (Selka::Selka2Object* object : changed) {
            MarkFileEdited(object);
        }
    }
    updates.clear();
}

std::pair<std::vector<KfOoWaveform*>, std::vector<KfOoWaveform*>> AnalyzeAudio_RunAll(
    std::vector<KfOoWaveform*> waveforms, Core::ComponentManager* coreManager, const ProgressCallback& progress)
{
    std::lock_guard run(State().run);
    ClearRun();
    waveforms.erase(std::remove(waveforms.begin(), waveforms.end(), nullptr), waveforms.end());
    if (waveforms.empty()) {
        return {};
    }
    AnalysisContext context(waveforms, coreManager);
    {
        ReaderSession reader;
        if (waveforms.size() > kSerialAnalysisLimit) {
            RunParallel(context, progress);
        } else {
            RunSerial(context, progress);
        }
    }
    SendCoreLogs(coreManager);
    AnalyzeAudio_ApplyUpdates(coreManager, waveforms.front(), context.record.updates);
    return {std::move(context.record.failed), std::move(context.record.analysed)};
}

bool AnalyzeAudio_Run(KfOoWaveform* waveform, Core::ComponentManager* coreManager)
{
    std::lock_guard run(State().run);
    ClearRun();
    if (waveform == nullptr) {
        AddError("[AnalyzeAudio] Error: waveform not found.");
        return false;
    }
    AnalyzeResult result;
    {
        ReaderSession reader;
        result = AnalyzeAudio_AnalyzeFile(waveform, coreManager);
    }
    if (result.Code > 0) {
        std::lock_guard lock(State().lock);
        State().resultCodes.emplace_back(result.Code, waveform->GetSrcFileAbsolutePath());
    }
    SendCoreLogs(coreManager);
    AnalyzeAudio_ApplyUpdates(coreManager, waveform, result.Updates);
    return result.Code >= 0;
}

std::vector<std::string> AnalyzeAudio_TakeErrors()
{
    std::lock_guard lock(State().lock);
    std::vector<std::string> lines;
    lines.swap(State().lines.errors);
    return lines;
}

std::vector<std::string> AnalyzeAudio_TakeMessages()
{
    std::lock_guard lock(State().lock);
    std::vector<std::string> lines;
    lines.swap(State().lines.messages);
    return lines;
}

std::vector<std::pair<std::int32_t, std::string>> AnalyzeAudio_GetResultCodes()
{
    std::lock_guard lock(State().lock);
    return State().resultCodes;
}

std::vector<WaveFileMarker> AnalyzeAudio_ReadMarkers(KfOoWaveform* waveform)
{
    if (waveform == nullptr) {
        return {};
    }
    const std::string& path = waveform->GetSrcFileAbsolutePath();
    if (!FileUtility::Exists(path)) {
        AddError("[AnalyzeAudio] Error: file not found. \"" + path + "\"");
        return {};
    }
    return ReadWaveFileMarkers(path);
}

std::vector<WaveFileMarker> ReadWaveFileMarkers(const std::string& path)
{
    std::vector<WaveFileMarker> markers;
    if (path.empty() || !FileUtility::Exists(path)) {
        return markers;
    }
    KfMakeBinary::WstmSharedHandle file =
        KfMakeBinary::WstmWrapper::GetInstance()->OpenWithoutSamples(StringUtility::ToLocal8Bit(path));
    if (!file) {
        return markers;
    }
    const std::int64_t rate = WSTM_GetSamplingRate(file.get());
    for (std::int32_t i = 0; i < WSTM_GetNumMarkers(file.get()); ++i) {
        WaveFileMarker marker;
        marker.Index = i;
        WSTM_GetMarkerLabel(file.get(), i, marker.Label);
        marker.Milliseconds = rate > 0 ? WSTM_GetMarkerPosition(file.get(), i) * 1000 / rate : 0;
        markers.push_back(std::move(marker));
    }
    return markers;
}

void SleepForMicroseconds(std::int64_t microseconds)
{
    if (microseconds <= 0) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(Clock::time_point::max() - now).count();
    const Clock::time_point until =
        microseconds >= limit ? Clock::time_point::max() : now + std::chrono::microseconds(microseconds);
    std::this_thread::sleep_until(until);
}

} // namespace Qivx::Zel2::QivKestoForge::KfAudioFileUtility
