#include "build/orchestration/KfMakeKestoFile.h"

#include <algorithm>
#include <map>
#include <set>

#include <QObject>
#include <QString>

#include "build/orchestration/KfBuildTexts.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/StringUtility.h"
#include "framework/reflection/TypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfIdUtility.h"
#include "registry/KfBuildMessageTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::FillArguments;
using SprockQt::StringUtility;
using SprockQt::Attributes::LocalizeTextAttribute;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;
namespace MenuError = KfLocalize::KfLocalizeMenu::MenuError;

namespace {

std::string BuildText(KfLocalize::KfLocalizeBuilds::GenerateMessages id, std::vector<std::string> arguments)
{
    return LocalizeTextAttribute::GetTextWithArguments(KfLocalize::KfLocalizeBuilds::GenerateMessagesType,
                                                       static_cast<int>(id), std::move(arguments));
}

std::string MenuText(KfLocalize::KfLocalizeMenu::Error id, std::vector<std::string> arguments)
{
    return LocalizeTextAttribute::GetTextWithArguments(KfLocalize::KfLocalizeMenu::ErrorType, static_cast<int>(id),
                                                       std::move(arguments));
}

bool IsPreviewKind(BuildKind kind)
{
    return kind == TomToBinary::kBinaryPreview || kind == TomToBinary::kBinaryInGamePreview;
}

// Letters, digits, blank, "_", "-", "~" and "@": what an output file name may hold.
bool IsPlainName(const std::string& name)
{
    return StringUtility::IsAlphanumeric(QString::fromStdString(name), true, false);
}

template <class T>
std::vector<T*> Exactly(const Selka::Selka2Object* parent)
{
    return KfCore::FindChildObjects<T>(parent, true, false);
}

// A stream-bank folder is known by its name, or by its path when it lies
// in a language's folder (the languages' folders repeat the same names).
std::string StreamBankKey(KfCore::KfOoWaveformSubFolder* folder)
{
    for (Selka::Selka2Object* node = folder; node != nullptr; node = node->GetParent()) {
        const auto* waveformFolder = dynamic_cast<const KfCore::KfOoWaveformFolder*>(node);
        if (waveformFolder != nullptr && waveformFolder->GetLanguageUseFlag())
            return folder->GetPath();
    }
    return folder->GetName();
}

// What a sheet's checks look for, each in walk order.
struct SheetParts {
    KfCore::KfOoCueSynthSubSynth* limitedSubSynth = nullptr;
    std::vector<KfCore::KfOoCueSynthTrack*> tracks;
    // Also a value that does not compare (not a number).
    std::vector<KfCore::KfOoCueSynthCue*> badDistances;
    std::vector<KfCore::KfOoBlock*> destinationBlocks;
};

// One walk of the sheet for all of them, each object taken by its exact
// class, as Exactly takes it.
void CollectSheetParts(const Selka::Selka2Object* parent, SheetParts& parts)
{
    static const TypeInfo& subSynthType = KfCore::StaticTypeInfoOf<KfCore::KfOoCueSynthSubSynth>();
    static const TypeInfo& trackType = KfCore::StaticTypeInfoOf<KfCore::KfOoCueSynthTrack>();
    static const TypeInfo& cueType = KfCore::StaticTypeInfoOf<KfCore::KfOoCueSynthCue>();
    static const TypeInfo& blockType = KfCore::StaticTypeInfoOf<KfCore::KfOoBlock>();
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // The objects lie far apart: the sibling is fetched while this one's
        // subtree is walked.
        __builtin_prefetch(child->GetNextSibling());
        const TypeInfo& type = child->GetTypeInfo();
        if (type == subSynthType && parts.limitedSubSynth == nullptr) {
            auto* subSynth = dynamic_cast<KfCore::KfOoCueSynthSubSynth*>(child);
            if (subSynth != nullptr && subSynth->GetPlaybackLimitEnableFlag())
                parts.limitedSubSynth = subSynth;
        }
        if (type == trackType)
            if (auto* track = dynamic_cast<KfCore::KfOoCueSynthTrack*>(child))
                parts.tracks.push_back(track);
        if (type == cueType) {
            auto* cue = dynamic_cast<KfCore::KfOoCueSynthCue*>(child);
            if (cue != nullptr && !cue->GetOmit() && !(cue->GetPos3dDistanceMax() >= cue->GetPos3dDistanceMin()))
                parts.badDistances.push_back(cue);
        }
        if (type == blockType) {
            auto* block = dynamic_cast<KfCore::KfOoBlock*>(child);
            if (block != nullptr && block->GetBlockTransitionDestinationType() ==
                                        KfCore::KfOoBlock::BlockTransitionDestinationType::BlockDestination)
                parts.destinationBlocks.push_back(block);
        }
        if (child->HasChildren())
            CollectSheetParts(child, parts);
    }
}

} // namespace

void KfMakeKestoFile::AppendReLinkErrors(const std::vector<std::string>& errorTexts)
{
    MainTexts.insert(MainTexts.end(), errorTexts.begin(), errorTexts.end());
    Errors.insert(Errors.end(), errorTexts.begin(), errorTexts.end());
    DetailLines.insert(DetailLines.end(), errorTexts.begin(), errorTexts.end());
}

bool KfMakeKestoFile::CheckBuildable(std::vector<KfCore::KfOoCueSheet*> cueSheets, BuildKind kind)
{
    if (cueSheets.empty())
        return true;
    Selka::Selka2Object* root = mCoreManager != nullptr ? mCoreManager->GetRootObject() : nullptr;
    const bool release = !IsPreviewKind(kind);

    KfCore::KfOoToolConfig* toolConfig = mCoreManager != nullptr ? mCoreManager->GetToolConfig() : nullptr;
    if (release && toolConfig != nullptr && toolConfig->GetNoUseFullwidthCharactersForOutputFilenameFlag()) {
        const std::string projectName = mProject != nullptr ? mProject->GetName() : std::string();
        if (!IsPlainName(projectName)) {
            ReportError(BuildText(BuildMessage::FullWidthKcfName, {projectName}));
            return false;
        }
        for (KfCore::KfOoCueSheet* cueSheet : cueSheets) {
            if (!IsPlainName(cueSheet->GetName())) {
                ReportError(BuildText(BuildMessage::FullWidthKcbName, {cueSheet->GetToolObjectPath()}));
                return false;
            }
        }
    }

    KfCore::KfProjectReLink relink(mCoreManager);
    if (!relink.ReLinkGlobals()) {
        AppendReLinkErrors(relink.GetErrorTexts());
        return false;
    }
    if (SetProgress(0))
        return true;

    std::set<std::string> categoryNames;
    auto* global = KfCore::FindChildObject<KfCore::KfOoGlobalFolder>(root, false, false);
    auto* categoryFolder = KfCore::FindChildObject<KfCore::KfOoCategoryFolder>(global, false, false);
    for (KfCore::KfOoCategory* category : KfCore::FindChildObjects<KfCore::KfOoCategory>(categoryFolder, false, false)) {
        if (!categoryNames.insert(category->GetName()).second) {
            ReportError(MenuText(MenuError::DuplicateCategoryName, {category->GetName(), category->GetPath()}));
            return false;
        }
    }

    std::vector<KfCore::KfOoWorkUnit*> relinked;
    std::vector<KfCore::KfOoCueSynthTrack*> tracks;
    for (KfCore::KfOoCueSheet* cueSheet : cueSheets) {
        auto* workUnit = KfCore::FindParentObject<KfCore::KfOoWorkUnit>(cueSheet, false, false);
        if (workUnit == nullptr) {
            std::string name;
            const QStringList parts = QString::fromStdString(cueSheet->GetPath()).split('/');
            const qsizetype at = parts.indexOf(QStringLiteral("WorkUnits"));
            if (at >= 0 && at + 1 < parts.size())
                name = parts[at + 1].toStdString();
            // A cue sheet outside every work unit is named even when its
            // path shows no work unit.
            ReportError(!name.empty() ? BuildText(BuildMessage::WorkUnitNotInEditing, {name})
                                      : FillArguments(TranslateBuildText("The cue sheet %1 is in no work unit."),
                                                      {KfCore::Quoted(cueSheet->GetToolObjectPath())}));
            return false;
        }
        const bool firstOfWorkUnit = std::find(relinked.begin(), relinked.end(), workUnit) == relinked.end();
        if (firstOfWorkUnit) {
            // Of the passes that resolve stored paths, those run whose
            // fields hold one now: the rest would find nothing to resolve.
            if (!relink.ReLinkChangedWorkUnit(workUnit)) {
                AppendReLinkErrors(relink.GetErrorTexts());
                return false;
            }
            relinked.push_back(workUnit);
        }
        if (!release)
            relink.RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(false);
        if (SetProgress(0))
            return true;

        // Each stream-bank folder makes a bank named after it: two of one
        // name would write one file. The materials are those of the work
        // unit, checked once for all its sheets.
        if (firstOfWorkUnit) {
            KfCore::KfOoMaterialInfoFile* materials =
                KfCore::KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, root);
            std::map<std::string, KfCore::KfOoWaveformSubFolder*> streamBanks;
            for (KfCore::KfOoWaveformSubFolder* folder : Exactly<KfCore::KfOoWaveformSubFolder>(materials)) {
                if (!folder->GetStreamKwbRoot())
                    continue;
                const std::string key = StreamBankKey(folder);
                const auto [entry, added] = streamBanks.emplace(key, folder);
                if (!added) {
                    ReportError(MenuText(MenuError::OverlappingStreamBankFolders, {entry->second->GetName(), key}));
                    return false;
                }
            }
            if (SetProgress(0))
                return true;
        }

        SheetParts parts;
        CollectSheetParts(cueSheet, parts);
        const std::vector<KfCore::KfOoCueSynthCue*>& distances = parts.badDistances;
        tracks.insert(tracks.end(), parts.tracks.begin(), parts.tracks.end());
        if (distances.size() == 1) {
            ReportError(MenuText(MenuError::DistanceAttenuationInvalid, {distances[0]->GetName(), distances[0]->GetPath()}));
            return false;
        }
        if (distances.size() > 1) {
            ReportError(MenuText(MenuError::DistanceAttenuationInvalid, {}));
            for (KfCore::KfOoCueSynthCue* cue : distances) {
                ReportError(QObject::tr("  - Name : %1, Path : %2")
                                .arg(QString::fromStdString(cue->GetName()),
                                     QString::fromStdString(cue->GetToolObjectPath()))
                                .toStdString());
            }
            return false;
        }
        if (KfCore::KfOoCueSynthSubSynth* subSynth = parts.limitedSubSynth) {
            ReportError(MenuText(MenuError::SubSequenceCueLimit, {subSynth->GetName(), subSynth->GetPath()}));
            return false;
        }
        for (KfCore::KfOoBlock* block : parts.destinationBlocks) {
            const std::vector<KfCore::KfOoBlockDest*> destinations = Exactly<KfCore::KfOoBlockDest>(block);
            const bool unset = std::any_of(destinations.begin(), destinations.end(),
                                           [](const KfCore::KfOoBlockDest* dest) { return dest->GetDestinationBlock() == nullptr; });
            if (destinations.empty() || unset) {
                ReportError(MenuText(MenuError::BlockDestinationNotFound, {block->GetPath()}));
                return false;
            }
        }
        if (SetProgress(0))
            return true;
    }

    if (mProject == nullptr || !mProject->GetBuildOfCuesheetWithMuteObject()) {
        const auto muted = std::find_if(tracks.begin(), tracks.end(),
                                        [](const KfCore::KfOoCueSynthTrack* track) { return track->GetMuteFlag(); });
        if (muted != tracks.end()) {
            auto* owner = KfCore::FindParentObject<KfCore::KfOoCueSheet>(*muted, false, false);
            ReportError(MenuText(MenuError::MutedTrack,
                                 {owner != nullptr ? owner->GetName() : std::string(), (*muted)->GetToolObjectPath(), ""}));
        }
        if (SetProgress(0))
            return true;
        if (muted != tracks.end())
            return false;
    }

    if (!release || mProject == nullptr || mProject->GetCueIdUniqType() != KfCore::KfOoProjectV2::CueIdUniqType::Global)
        return true;
    const auto duplicates =
        KfCore::KfIdUtility::FindDuplicateCueIds(KfCore::KfSearchObjectUtility::GetAllCueSheet(root));
    if (duplicates.empty())
        return true;
    ReportError(MenuText(MenuError::CueIdExistsInProject, {}));
    for (const auto& [id, cues] : duplicates) {
        std::string paths;
        for (const auto* cue : cues)
            paths += (paths.empty() ? "" : ", ") + KfCore::Quoted(cue->GetToolObjectPath());
        ReportError(MenuText(MenuError::OverlappingCueId, {std::to_string(id), paths}));
    }
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
