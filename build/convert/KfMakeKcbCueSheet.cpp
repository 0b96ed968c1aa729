#include "build/convert/KfMakeKcbCueSheet.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <system_error>

#include "build/convert/KfMakeKcbAction.h"
#include "build/convert/KfMakeKcbCue.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "framework/utilities/KeptThreads.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/thread/Processors.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// Runs the work on a kept thread when one can be had, else when its result
// is asked for; also where the process may use one processor only, on which
// the thread would only take turns with this one.
template <class Work>
auto StartTask(Work&& work) -> KeptTask<decltype(work())>
{
    std::function<decltype(work())()> task(std::forward<Work>(work));
    if (Platform::UsableProcessorCount() < 2)
        return KeptTask<decltype(work())>::Deferred(std::move(task));
    return KeptTask<decltype(work())>(std::move(task));
}

// The 16 digest bytes from their hexadecimal text; empty for a bad text.
ByteVector DigestBytes(const std::string& hex)
{
    ByteVector bytes;
    if (hex.size() != 32) {
        return bytes;
    }
    for (std::size_t position = 0; position < hex.size(); position += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(position, 2), nullptr, 16)));
    }
    return bytes;
}

bool NameBefore(const std::string& left, const std::string& right) { return left < right; }

template <class T>
void SortList(std::vector<T*>& list, bool (*before)(const T&, const T&))
{
    std::sort(list.begin(), list.end(), [before](const T* left, const T* right) { return before(*left, *right); });
}

std::string Decimal(std::size_t value) { return std::to_string(value); }

} // namespace

std::vector<KfCore::KfOoCueSynthCue*> KfMakeKcbTomCueSheet::CollectCues(const KfCore::KfOoCueSheet* cueSheet)
{
    return TreeWalk::DescendantsOf<KfCore::KfOoCueSynthCue>(cueSheet);
}

void KfMakeKcbTomCueSheet::ResetConvertedMarks(const KfCore::KfOoCueSheet* cueSheet) const
{
    for (KfCore::KfOoCueSynth* object : TreeWalk::DescendantsOf<KfCore::KfOoCueSynth>(cueSheet)) {
        if (auto* region = dynamic_cast<KfCore::KfOoCueSynthWaveform*>(object)) {
            if (KfCore::KfOoWaveform* waveform = ResolveWaveform(region->GetLinkWaveform())) {
                waveform->SetTomConverted(false);
            }
            continue;
        }
        object->SetTomConverted(false);
    }
}

KfTomStreamKwb::List KfMakeKcbTomCueSheet::PrepareStreamKwbs(const KfCore::KfOoCueSheet* cueSheet) const
{
    KfTomStreamKwb::List banks;
    std::vector<std::pair<std::string, std::string>> sources = GetProperties()->StreamBanks;
    if (sources.empty() && !cueSheet->GetKwbStreamFilePath().empty()) {
        sources.emplace_back(cueSheet->GetKwbStreamFilePath(), std::string());
    }
    for (const auto& [finalPath, waiting] : sources) {
        // A bank is named by the path it takes, and read where it is now.
        const std::string& path = waiting.empty() ? finalPath : waiting;
        // The digest is taken while the file is read in pieces: banks can be
        // far larger than memory should hold at once. A build that is being
        // ended stops reading (an hour's bank takes a second) and writes no
        // binary.
        const auto& known = GetProperties()->KnownBankDigest;
        std::string hex = known ? known(path) : std::string();
        if (hex.empty())
            hex = KfEncodeCacheUtility::GetSourceFileMd5Hash(path);
        ByteVector digest = DigestBytes(hex);
        if (digest.empty() && KfEncodeCacheUtility::IsBuildInterrupted()) {
            continue;
        }
        if (digest.empty()) {
            // A binary without its bank would play silence: fail instead.
            Fail(BuildMessage::StreamKwbUnreadable, {cueSheet->GetName(), path});
            continue;
        }
        auto* bank = NewBuildObject<KfTomStreamKwb>();
        if (bank == nullptr) {
            continue;
        }
        bank->SetPath(path);
        bank->SetName(std::filesystem::path(finalPath).stem().string());
        bank->SetHash(std::move(digest));
        banks.push_back(bank);
    }
    return banks;
}

void KfMakeKcbTomCueSheet::Convert(const KfCore::KfOoCueSheet* cueSheet)
{
    if (cueSheet == nullptr || !GetCueSheet()) {
        return;
    }
    KfTomCueSheet& tom = *GetCueSheet();
    auto resetMarks = StartTask([this, cueSheet] { ResetConvertedMarks(cueSheet); });
    tom.SetSourceCueSheet(&tom);
    tom.SetName(cueSheet->GetName());
    tom.SetKcbGuid(cueSheet->GetOoUniqId());
    tom.SetMemoryKwbPath(cueSheet->GetKwbOutputPath());
    auto streamBanks = StartTask([this, cueSheet] { return PrepareStreamKwbs(cueSheet); });
    tom.SetReserveMaxSize(static_cast<std::int32_t>(cueSheet->GetMaxSize4ManualSetting()));
    tom.SetKcbVolume(cueSheet->GetVolume());
    tom.SetRoundUpDivisor(static_cast<std::int32_t>(cueSheet->GetDivisor4RoundUpSetting()));
    tom.SetReserveType(static_cast<std::int32_t>(cueSheet->GetInGamePreviewMaxSizeReservationType()));
    tom.SetUsesKcfData(0);
    tom.SetOutputPath({});
    // Both tasks are joined before either failure goes on, so neither still
    // runs while the conversion unwinds.
    std::exception_ptr failure;
    try {
        resetMarks.get();
    } catch (...) {
        failure = std::current_exception();
    }
    KfTomStreamKwb::List banks = streamBanks.get();
    if (failure) {
        std::rethrow_exception(failure);
    }
    tom.SetStreamKwbs(std::move(banks));
    ConvertItems(cueSheet);
}

void KfMakeKcbTomCueSheet::ApplyPlaybackLimit(const KfCore::KfOoCueSheet* cueSheet) const
{
    if (!cueSheet->GetPlaybackLimitEnableFlag() || !GetCueSheet()) {
        return;
    }
    KfTomCueSheet& tom = *GetCueSheet();
    const auto limits = static_cast<std::uint16_t>(cueSheet->GetPlaybackLimits());
    tom.SetNumCueLimitListWorks(static_cast<std::uint16_t>(tom.GetNumCueLimitListWorks() + 1));
    tom.SetNumCueLimitNodeWorks(limits);
    tom.SetNumCueLimit(limits);
    tom.SetCuePriorityType(static_cast<std::uint8_t>(cueSheet->GetCuePriorityType()));
}

void KfMakeKcbTomCueSheet::ConvertItems(const KfCore::KfOoCueSheet* cueSheet)
{
    std::vector<KfCore::KfOoCueSynthCue*> cues = CollectCues(cueSheet);
    if (cues.empty()) {
        DropCueSheet();
        return;
    }
    std::sort(cues.begin(), cues.end(),
              [](const KfCore::KfOoCueSynthCue* left, const KfCore::KfOoCueSynthCue* right) {
                  return left->GetCueID() < right->GetCueID();
              });
    for (std::size_t position = 1; position < cues.size(); ++position) {
        if (cues[position - 1]->GetCueID() == cues[position]->GetCueID()) {
            Fail(BuildMessage::CueIdDuplicated, {cueSheet->GetName()});
            DropCueSheet();
            return;
        }
    }
    // The brackets are the double-byte pair of the receivers' code page.
    ReportDebug("DEBUG#\x81\x79TomGen - Start MakeTomCue\x81\x7A  cueListSize : " + Decimal(cues.size()));
    ApplyPlaybackLimit(cueSheet);

    KfMakeKcbParameterAction(*this).Convert(cueSheet);
    KfMakeKcbStopAction(*this).Convert(cueSheet);
    if (!Succeeded() || !KfMakeKcbTomCue(*this).ConvertCues(cues)) {
        DropCueSheet();
        return;
    }

    const KfMakeKcbStages& stages = KfMakeKcbStages::Installed();
    const std::string& name = cueSheet->GetName();
    const bool programSheet = name.find("__pcs_sp_") != std::string::npos ||
                              name.find("__pcs_spb_") != std::string::npos ||
                              name.find("__bcs_spb_") != std::string::npos;
    bool goOn = true;
    if (programSheet && stages.ConvertProgramCueSheet) {
        goOn = stages.ConvertProgramCueSheet(*this, cueSheet);
    } else if (!programSheet && stages.ConvertMidiCueBanks) {
        goOn = stages.ConvertMidiCueBanks(*this, std::move(cues));
    }
    if (!goOn) {
        DropCueSheet();
        return;
    }

    SortItems();
    KfTomCueSheet& tom = *GetCueSheet();
    tom.SetStreamWaveformCount(GetProperties()->StreamWaveformCount);
    tom.SetIncludesCueNames(cueSheet->GetIncludesCueNameToKcb() ? 1 : 0);
    CheckListSizes();
    if (!Succeeded()) {
        DropCueSheet();
        return;
    }
    const std::vector<KfTomSequence*>& sequences = tom.GetSequences();
    for (KfTomCue* cue : tom.GetCues()) {
        auto* sequence = dynamic_cast<KfTomSequence*>(cue->GetTarget());
        if (sequence == nullptr) {
            continue;
        }
        const auto found = std::find(sequences.begin(), sequences.end(), sequence);
        cue->SetSequenceIndex(found == sequences.end() ? kNoIndex16
                                                       : static_cast<std::uint16_t>(found - sequences.begin()));
    }
}

void KfMakeKcbTomCueSheet::UpdateTomCue(const KfCore::KfOoCueSheet* cueSheet, const KfCore::KfOoCueSynthCue* cue)
{
    if (cueSheet == nullptr || cue == nullptr || !GetCueSheet()) {
        return;
    }
    ApplyPlaybackLimit(cueSheet);
    if (!KfMakeKcbTomCue(*this).ConvertCues({const_cast<KfCore::KfOoCueSynthCue*>(cue)})) {
        DropCueSheet();
        return;
    }
    KfTomCue::List cues = GetCueSheet()->GetCues();
    SortList<KfTomCue>(cues, [](const KfTomCue& left, const KfTomCue& right) {
        return static_cast<std::uint32_t>(left.GetCueId()) < static_cast<std::uint32_t>(right.GetCueId());
    });
    GetCueSheet()->SetCues(std::move(cues));
}

void KfMakeKcbTomCueSheet::SortItems()
{
    KfTomCueSheet& tom = *GetCueSheet();
    KfTomCueName::List names = tom.GetCueNames();
    SortList<KfTomCueName>(names, [](const KfTomCueName& left, const KfTomCueName& right) {
        return NameBefore(left.GetCueName(), right.GetCueName());
    });
    tom.SetCueNames(std::move(names));
    KfTomCue::List cues = tom.GetCues();
    SortList<KfTomCue>(cues, [](const KfTomCue& left, const KfTomCue& right) {
        return static_cast<std::uint32_t>(left.GetCueId()) < static_cast<std::uint32_t>(right.GetCueId());
    });
    tom.SetCues(std::move(cues));
    KfTomTavenControl::List byName = tom.GetTavenControls();
    SortList<KfTomTavenControl>(byName, [](const KfTomTavenControl& left, const KfTomTavenControl& right) {
        return NameBefore(left.GetName(), right.GetName());
    });
    tom.SetTavenControls(std::move(byName));
    KfTomTavenControl::List byId = tom.GetTavenControls2();
    SortList<KfTomTavenControl>(byId, [](const KfTomTavenControl& left, const KfTomTavenControl& right) {
        return left.GetControlId() < right.GetControlId();
    });
    tom.SetTavenControls2(std::move(byId));
    KfTomStreamKwb::List banks = tom.GetStreamKwbs();
    SortList<KfTomStreamKwb>(banks, [](const KfTomStreamKwb& left, const KfTomStreamKwb& right) {
        return NameBefore(left.GetName(), right.GetName());
    });
    tom.SetStreamKwbs(std::move(banks));
}

void KfMakeKcbTomCueSheet::CheckListSizes()
{
    const KfTomCueSheet& tom = *GetCueSheet();
    const std::pair<std::size_t, ConfigItem::BuildMessageId> limits[] = {
        {tom.GetCues().size(), BuildMessage::CueSheetCuesOverLimit},
        {tom.GetTavens().size(), BuildMessage::CueSheetTavensOverLimit},
        {tom.GetBeatSyncInfos().size(), BuildMessage::CueSheetBeatSyncInfosOverLimit},
        {tom.GetSequences().size(), BuildMessage::CueSheetSequencesOverLimit},
        {tom.GetOutsideLinks().size(), BuildMessage::CueSheetCueLinksOverLimit},
        {tom.GetSynths().size(), BuildMessage::CueSheetSynthsOverLimit},
        {tom.GetWaveforms().size(), BuildMessage::CueSheetWaveformsOverLimit},
    };
    for (const auto& [size, message] : limits) {
        if (size > kMaxCueSheetListSize) {
            Fail(message, {tom.GetName(), Decimal(size)});
        }
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
