#include <QDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <unordered_set>

#include "build/encode/KfAudioFileUtility.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfMakeKwb.h"
#include "framework/utilities/KeptThreads.h"
#include "build/encode/KfTaskQueue.h"
#include "build/messages/KfBuildMessageList.h"
#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectQueries.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/ReplacingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;

namespace {

constexpr const char* kSoundProgramBankFailed = "Waveform conversion in the sound program bank failed.";
constexpr const char* kLoopCorrected =
    "Corrected loop information of Waveform-Material.\nPlease check the contents of the log for details.";

// The objects of class T below `object` (T or derived, with `derived`),
// children in order, each before its own subtree.
template <class T>
std::vector<T*> Below(Selka::Selka2Object* object, bool derived)
{
    std::vector<T*> found;
    if (object == nullptr) {
        return found;
    }
    Selka::NodeList nodes;
    Selka::CollectChildrenByType(object, nodes, TypeInfoOf<T>(), true, derived);
    for (Selka::Selka2Object* node : nodes) {
        found.push_back(static_cast<T*>(node));
    }
    return found;
}

std::string PathOf(Selka::Selka2Object* object) { return object != nullptr ? object->GetPath() : std::string(); }

bool HasOwnOmit(const Selka::Selka2Object* object)
{
    const auto* omitable = dynamic_cast<const IKfOoOmitable*>(object);
    return omitable != nullptr && omitable->GetOmit();
}

// False when an enclosing track lists languages and not this one.
bool IsTrackForLanguage(Selka::Selka2Object* object, const std::string& language)
{
    for (Selka::Selka2Object* node = object; node != nullptr; node = node->GetParent()) {
        if (auto* track = dynamic_cast<KfOoCueSynthTrack*>(node);
            track != nullptr && !track->GetLanguageName().empty() && !KfObjectQueries::HasLanguageName(track, language)) {
            return false;
        }
    }
    return true;
}

// A reference the reader could not resolve stays a free object named by its
// path: it stands for no material.
bool IsUnresolved(const KfOoWaveform* waveform)
{
    return waveform != nullptr && waveform->GetParent() == nullptr && !waveform->GetName().empty() &&
           waveform->GetName().front() == '/';
}

// Jobs of one source file next to each other, by their trim and fade; the
// registration order decides between equal texts, so a bank's order never
// depends on which task finished first.
void SortJobs(std::vector<std::pair<std::size_t, EncodeJobEntry>>& numbered, EncodeJobList& jobs)
{
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto text = [](const EncodeJobEntry& job) {
        const std::string& source = job.Setting.Material != nullptr ? job.Setting.Material->GetSrcFileAbsolutePath()
                                                                    : std::string();
        return source + job.Setting.TrimDescription + job.Setting.FadeDescription;
    };
    std::stable_sort(numbered.begin(), numbered.end(),
                     [&](const auto& a, const auto& b) { return text(a.second) < text(b.second); });
    jobs.clear();
    for (auto& [n, job] : numbered) {
        jobs.push_back(std::move(job));
    }
}

} // namespace

Selka::Selka2Object* KfMakeKwb::ProjectRoot() const
{
    if (CoreManager != nullptr && CoreManager->GetRootObject() != nullptr) {
        return CoreManager->GetRootObject();
    }
    Selka::Selka2Object* node = CueSheet != nullptr ? static_cast<Selka::Selka2Object*>(CueSheet) : Target;
    while (node != nullptr && node->GetParent() != nullptr) {
        node = node->GetParent();
    }
    return node;
}

std::vector<KfOoCueSynthCue*> KfMakeKwb::CollectCues()
{
    std::vector<KfOoCueSynthCue*> cues = Below<KfOoCueSynthCue>(CueSheet, true);
    if (CueSheet == nullptr || !CueSheet->GetEmbedLinkCue()) {
        return cues;
    }
    const std::vector<KfOoCueSynthExternalSynthLink*> links = Below<KfOoCueSynthExternalSynthLink>(CueSheet, true);
    std::map<KfOoCueSheet*, std::vector<KfOoCueSynthCue*>> targets;
    for (KfOoCueSynthExternalSynthLink* link : links) {
        if (KfOoCueSheet* sheet = link->GetLinkCueSheet(); sheet != nullptr && !targets.count(sheet)) {
            targets.emplace(sheet, Below<KfOoCueSynthCue>(sheet, true));
        }
    }
    const KfOoProjectV2* project = FindProjectOfTree(CueSheet);
    const bool byName =
        project != nullptr && project->GetExternalCueSynthLinkType() == KfOoProjectV2::ExternalCueSynthLinkType::Name;
    for (KfOoCueSynthExternalSynthLink* link : links) {
        auto target = targets.find(link->GetLinkCueSheet());
        if (target == targets.end()) {
            continue;
        }
        for (KfOoCueSynthCue* cue : target->second) {
            if (byName ? cue->GetName() == link->GetExternalLinkCueName()
                       : cue->GetCueID() == link->GetExternalLinkCueId()) {
                cues.push_back(cue);
                break;
            }
        }
    }
    return cues;
}

bool KfMakeKwb::CheckCuesAndRegister(const std::vector<KfOoCueSynthCue*>& cues)
{
    if (cues.empty()) {
        AddMessage(LogType::Error, "Not found Cue. \"" + PathOf(CueSheet) + "\"");
        return false;
    }
    if (std::all_of(cues.begin(), cues.end(), [](const KfOoCueSynthCue* cue) { return HasOwnOmit(cue); })) {
        AddMessage(LogType::Error, "All Cue are omitted.\"" + PathOf(CueSheet) + "\"");
        return false;
    }
    std::vector<KfOoCueSynthWaveform*> regions;
    for (KfOoCueSynthCue* cue : cues) {
        if (!IsOmittedInHierarchy(cue)) {
            std::vector<KfOoCueSynthWaveform*> below = Below<KfOoCueSynthWaveform>(cue, false);
            regions.insert(regions.end(), below.begin(), below.end());
        }
    }
    return CheckRegionsAndRegister(regions);
}

bool KfMakeKwb::CheckRegionsAndRegister(const std::vector<KfOoCueSynthWaveform*>& regions)
{
    bool result = true;
    std::multimap<KfOoWaveform*, KfOoCueSynthWaveform*> pairs;
    std::vector<KfOoWaveform*> waveforms;
    std::size_t checked = 0;
    for (KfOoCueSynthWaveform* region : regions) {
        if (IsOmittedInHierarchy(region)) {
            continue;
        }
        if (CurrentLanguage != nullptr && !IsTrackForLanguage(region->GetParent(), CurrentLanguage->GetName())) {
            continue;
        }
        KfOoWaveform* linked = region->GetLinkWaveform();
        std::pair<int, KfOoWaveform*> resolved{0, linked};
        if (IsUnresolved(linked)) {
            resolved.second = nullptr;
        } else if (LanguageResolver != nullptr) {
            resolved = LanguageResolver->ResolveWaveformWithKind(linked);
        }
        if (KfOoWaveform* waveform = resolved.second) {
            waveforms.push_back(waveform);
            pairs.emplace(waveform, region);
            if (resolved.first == KfLanguageMaterialResolver::ReplacementLanguage) {
                AddMessage(LogType::Information,
                           FillMessageArgs("An replace language was used. \"%1\" used material path: \"%2\"",
                                           {PathOf(region), PathOf(waveform)}));
            }
        } else {
            result = false;
            const std::string missing = "There is no reference Material for the waveform region. \"%1\" material "
                                        "path: \"%2\"";
            if (linked == nullptr) {
                AddMessage(LogType::Error,
                           "There is no reference Material for the waveform region. \"" + PathOf(region) + "\"");
            } else if (!IsUnresolved(linked) && CurrentLanguage != nullptr && LanguageResolver != nullptr &&
                       KfObjectQueries::HasFlaggedWaveformFolderAncestor(linked)) {
                std::string text = FillMessageArgs(
                    "There is no reference Material for the localization of the waveform region. "
                    "\"%1\". Original reference material path: \"%2\" Candidate localized material "
                    "path ",
                    {PathOf(region), PathOf(linked)});
                text += FillMessageArgs(
                    "\"%1: %2\"",
                    {CurrentLanguage->GetName(), LanguageResolver->GetLocalizedMaterialPath(linked, CurrentLanguage)});
                if (KfOoLanguageSetting* replacement = CurrentLanguage->GetReplaceLanguage()) {
                    text += FillMessageArgs(
                        ", \"%1: %2\"",
                        {replacement->GetName(), LanguageResolver->GetLocalizedMaterialPath(linked, replacement)});
                }
                AddMessage(LogType::Error, text);
            } else {
                AddMessage(LogType::Error, FillMessageArgs(missing, {PathOf(region), PathOf(linked)}));
            }
        }
        if (++checked % 10 == 0 && SetProgress(ProgressValue)) {
            break;
        }
    }
    ProgressMax = 3 * pairs.size();
    if (!ResultFlags[2] && !AnalyzeWaveform(waveforms)) {
        return false;
    }
    // Each waveform's pairs are registered once, at its first use: a
    // waveform of k regions registered once per region would make k times k
    // settings and shared entries, and the same settings in the end.
    std::unordered_set<KfOoWaveform*> registered;
    registered.reserve(waveforms.size());
    for (KfOoWaveform* waveform : waveforms) {
        if (!registered.insert(waveform).second) {
            continue;
        }
        auto [first, last] = pairs.equal_range(waveform);
        for (auto it = first; it != last; ++it) {
            RegisterEncodeSetting(it->second, waveform);
        }
    }
    return result;
}

bool KfMakeKwb::RegisterWaveforms(const std::vector<KfOoWaveform*>& waveforms)
{
    ProgressMax += waveforms.size() * (ResultFlags[2] ? 2 : 3);
    if (!ResultFlags[2] && !AnalyzeWaveform(waveforms)) {
        return false;
    }
    for (KfOoWaveform* waveform : waveforms) {
        RegisterEncodeSetting(nullptr, waveform);
    }
    return true;
}

void KfMakeKwb::RegisterEncodeSetting(KfOoCueSynthWaveform* region, KfOoWaveform* waveform)
{
    WaveformEncodeSetting setting(waveform, region, region != nullptr ? region->GetEncodeJob() : nullptr, Target);
    std::string key;
    qiv_uuid::ToString(waveform->GetOoUniqId(), key);
    auto [first, last] = RegisteredSettings.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (IsSameEncode(it->second, setting)) {
            if (region != nullptr) {
                it->second.SharedRegions.push_back(region);
            } else {
                it->second.SharedUses.push_back(waveform);
            }
            return;
        }
    }
    setting.RegistrationFlag = true;
    RegisteredSettings.emplace(std::move(key), std::move(setting));
}

std::vector<KfOoWaveform*> KfMakeKwb::CollectProgramWaveforms(KfOoSoundProgram* program)
{
    std::vector<KfOoWaveform*> waveforms;
    for (KfOoSoundProgramKeyGroup* group : Below<KfOoSoundProgramKeyGroup>(program, true)) {
        KfOoWaveform* waveform = group->GetRefWaveform();
        if (waveform == nullptr || std::find(waveforms.begin(), waveforms.end(), waveform) != waveforms.end()) {
            continue;
        }
        waveform->SetTomConverted(false);
        waveforms.push_back(waveform);
    }
    return waveforms;
}

std::vector<KfOoWaveform*> KfMakeKwb::CollectSoundProgramWaveforms(const std::vector<KfOoSoundProgram*>& programs)
{
    std::vector<KfOoWaveform*> waveforms;
    for (KfOoSoundProgram* program : programs) {
        std::vector<KfOoWaveform*> own = CollectProgramWaveforms(program);
        waveforms.insert(waveforms.end(), own.begin(), own.end());
    }
    return waveforms;
}

std::vector<KfOoWaveform*> KfMakeKwb::CollectSoundProgramBankWaveforms()
{
    std::vector<KfOoSoundProgram*> programs;
    auto* instruments = Selka::FindChildOf<KfOoSoundInstrumentFolder>(ProjectRoot());
    for (KfOoSoundProgramBank* bank : Below<KfOoSoundProgramBank>(instruments, true)) {
        std::vector<KfOoSoundProgram*> own = Below<KfOoSoundProgram>(bank, false);
        programs.insert(programs.end(), own.begin(), own.end());
    }
    return CollectSoundProgramWaveforms(programs);
}

void KfMakeKwb::AttachSourceDigests()
{
    if (const KfOoProjectV2* project = Selka::FindChildOf<KfOoProjectV2>(ProjectRoot())) {
        mSourceDigests.Attach(GetCacheFolder(*project) + "/" + kSourceDigestFileName);
        // A memo that cannot be read is as good as none: the sources are read again.
        if (const std::string problem = mSourceDigests.TakeReadProblem(); !problem.empty())
            AddMessage(LogType::Warning, problem);
    }
}

bool KfMakeKwb::AnalyzeWaveform(std::vector<KfOoWaveform*> waveforms)
{
    AttachSourceDigests();
    waveforms.erase(RemoveUnchangedWaveforms(waveforms, &mSourceDigests), waveforms.end());
    const std::size_t remaining = waveforms.size();
    // Each material once, at its first use: the analysis reports and its
    // undo group follow the project's order, never the objects' addresses.
    std::unordered_set<KfOoWaveform*> seen;
    seen.reserve(waveforms.size());
    waveforms.erase(std::remove_if(waveforms.begin(), waveforms.end(),
                                   [&seen](KfOoWaveform* waveform) { return !seen.insert(waveform).second; }),
                    waveforms.end());

    if (CoreManager != nullptr) {
        CoreManager->SuspendNotifyEvent();
    }
    auto [failed, analysed] = KfAudioFileUtility::AnalyzeAudio_RunAll(
        waveforms, CoreManager, [this](std::uint64_t done, std::uint32_t, bool& cancel) { cancel = SetProgress(done); });
    if (CoreManager != nullptr) {
        CoreManager->ResumeNotifyEvent();
    }
    SetProgress(remaining);
    // A build that is being ended stops here, with nothing to report: the
    // waveforms it did not finish are as they were.
    if (!failed.empty() && KfEncodeCacheUtility::IsBuildInterrupted()) {
        KfAudioFileUtility::AnalyzeAudio_TakeErrors();
        KfAudioFileUtility::AnalyzeAudio_TakeMessages();
        return false;
    }

    for (std::string& line : KfAudioFileUtility::AnalyzeAudio_TakeMessages()) {
        AddMessage(LogType::Warning, std::move(line));
    }
    if (!failed.empty()) {
        for (std::string& line : KfAudioFileUtility::AnalyzeAudio_TakeErrors()) {
            AddMessage(LogType::Error, std::move(line));
        }
        return false;
    }
    const auto codes = KfAudioFileUtility::AnalyzeAudio_GetResultCodes();
    if (!mLoopCorrectionShown && std::any_of(codes.begin(), codes.end(), [](const auto& code) {
            return code.first == KfAudioFileUtility::LoopCorrected;
        })) {
        AddMessage(LogType::Warning, kLoopCorrected);
        AddDetailLine(kLoopCorrected);
        mLoopCorrectionShown = true;
    }
    return true;
}

std::pair<bool, EncodeJobList> KfMakeKwb::FetchCacheFileNameAndPath()
{
    const KfOoProjectV2* project = Selka::FindChildOf<KfOoProjectV2>(ProjectRoot());
    if (project == nullptr) {
        AddMessage(LogType::Error, "Not found the project of the encode cache. \"" + PathOf(CueSheet) + "\"");
        return {false, {}};
    }
    const std::string cacheFolder = GetCacheFolder(*project);
    if (!QDir().mkpath(QString::fromStdString(cacheFolder))) {
        AddMessage(LogType::Error, "Can't create the encode cache folder. \"" + cacheFolder + "\"");
        return {false, {}};
    }
    AttachSourceDigests();
    const std::size_t total = RegisteredSettings.size();
    const std::string totalText = "/" + std::to_string(total) + ")";
    AddMessage(LogType::Information, "Preparation before encoding... (0" + totalText);
    using Prepared = std::pair<bool, std::pair<std::size_t, EncodeJobEntry>>;
    KfTaskQueue<Prepared> queue(BoundedTaskCount(32));
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> progress{ProgressValue};
    std::vector<std::pair<std::size_t, EncodeJobEntry>> prepared;
    KfOoCueSheet* cueSheet = CueSheet;

    const auto prepare = [&](std::size_t n, const std::string& key, WaveformEncodeSetting* setting) -> Prepared {
        bool valid = UpdateWaveformEncodeSetting(*setting, project, cueSheet, cacheFolder, true, &mSourceDigests);
        EncodeJobEntry job;
        job.Key = key;
        job.Setting = *setting;
        return {valid, {n, std::move(job)}};
    };
    std::size_t count = 0;
    const auto take = [&](Prepared& result) {
        ++count;
        ++progress;
        if (result.first) {
            prepared.push_back(std::move(result.second));
        }
        AddMessage(LogType::Information, "Preparation before encoding... (" + std::to_string(count) + totalText);
    };
    // Without a file to read, naming is too short to be worth a thread.
    const auto runsHere = [&](const WaveformEncodeSetting& setting) {
        return setting.Material != nullptr && mSourceDigests.Holds(setting.Material->GetSrcFileAbsolutePath());
    };
    bool cancelled = false;
    if (std::all_of(RegisteredSettings.begin(), RegisteredSettings.end(),
                    [&](const auto& entry) { return runsHere(entry.second); })) {
        // Every setting is named on this thread: two threads and a handoff a
        // setting would cost more than the naming.
        std::size_t n = 0;
        for (auto& [key, setting] : RegisteredSettings) {
            if (SetProgress(progress)) {
                cancelled = true;
                break;
            }
            Prepared result = prepare(n++, key, &setting);
            take(result);
        }
    } else {
        // Filled here, before the tasks that read them.
        for (const auto& [key, setting] : RegisteredSettings) {
            PrimeCachedValues(setting);
        }
        // The folders its work renames files into are synced with this
        // thread's; tasks a stop left running end before the producer's batch.
        const auto produce = [&] {
            std::size_t n = 0;
            for (auto& [key, setting] : RegisteredSettings) {
                if (!queue.WaitForRoom([&] { return !stop; }) || stop) {
                    break;
                }
                const auto task = [&, n, key = key, setting = &setting]() -> Prepared { return prepare(n, key, setting); };
                if (runsHere(setting)) {
                    queue.RunHere(task);
                } else {
                    queue.Launch(task);
                }
                ++n;
            }
        };
        const auto consume = [&] {
            while (std::optional<Prepared> result = queue.TakeFinished([&] { return bool(stop); })) {
                take(*result);
            }
        };
        RunStage(queue, Platform::FolderSyncBatch::Current(), produce, consume, [&] {
            if (SetProgress(progress)) {
                cancelled = true;
                stop = true;
            }
            return cancelled;
        });
    }
    // A source read that an interrupt cut short named its setting wrongly.
    cancelled = cancelled || KfEncodeCacheUtility::IsBuildInterrupted();
    // The next build of an unchanged project reads none of the sources that
    // had settled.
    mSourceDigests.Save();
    ProgressValue = progress;
    EncodeJobList jobs;
    SortJobs(prepared, jobs);
    return {!cancelled, std::move(jobs)};
}

std::pair<bool, EncodeJobList> KfMakeKwb::CollectEncodeJobs()
{
    RegisteredSettings.clear();
    ProgressValue = 0;
    const std::vector<KfOoCueSynthCue*> cues = CollectCues();
    const bool playsMidi = std::any_of(cues.begin(), cues.end(), [](const KfOoCueSynthCue* cue) {
        return !IsOmittedInHierarchy(cue) && cue->GetLinkMidi() != nullptr;
    });
    if (!CheckCuesAndRegister(cues)) {
        return {false, {}};
    }
    if (playsMidi && !RegisterWaveforms(CollectSoundProgramBankWaveforms())) {
        AddMessage(LogType::Error, kSoundProgramBankFailed);
        return {false, {}};
    }
    auto [ok, jobs] = FetchCacheFileNameAndPath();
    if (!ok) {
        return {false, {}};
    }
    return {true, std::move(jobs)};
}

std::pair<bool, EncodeJobList> KfMakeKwb::CollectSoundProgramEncodeJobs(std::vector<KfOoSoundProgram*> programs)
{
    RegisteredSettings.clear();
    ProgressValue = 0;
    if (!CheckCuesAndRegister(CollectCues())) {
        return {false, {}};
    }
    if (!RegisterWaveforms(CollectSoundProgramWaveforms(programs))) {
        AddMessage(LogType::Error, kSoundProgramBankFailed);
        return {false, {}};
    }
    auto [ok, jobs] = FetchCacheFileNameAndPath();
    if (!ok) {
        return {false, {}};
    }
    for (EncodeJobEntry& job : jobs) {
        job.Setting.StreamingType = 1;
    }
    return {true, std::move(jobs)};
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
