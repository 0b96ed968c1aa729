#include "editing/KfCueCreation.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>
#include <QtGlobal>

#include "editing/KfCreationShared.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTimelineCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfIdUtility.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "project/operations/KfSynthLength.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

void DebugWarning(const char* text) { qWarning("%s", text); }

void ReportCircularLink(KfCoreManager* core, Core::ComponentBase* sender)
{
    if (core)
        core->SendLogs(sender, KfLogError,
                       QCoreApplication::translate(
                           "Utils", "The link creation has been canceled because a circular reference occurred.")
                           .toStdString());
}

Selka2Object* CreateByUtility(KfCoreManager* core, Selka2Object* parent, const TypeInfo& type,
                              const std::string& name, Core::ComponentBase* sender)
{
    return CreateObjectUtility(core, parent, type, QString::fromStdString(name), -1, 0.0, sender, nullptr);
}

KfOoCueSheet* CueSheetAtOrAbove(Selka2Object* object)
{
    return object ? Selka::FindAncestorOf<KfOoCueSheet>(object, false, true) : nullptr;
}

double SumOfDirectBlocks(Selka2Object* cue)
{
    double total = 0.0;
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling())
        if (IsExactly<KfOoBlock>(child))
            total += static_cast<KfOoBlock*>(child)->GetBlockDuration();
    return total;
}

bool HasDirectBlock(Selka2Object* cue)
{
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling())
        if (IsExactly<KfOoBlock>(child))
            return true;
    return false;
}

// A cue linking itself is the shortest cycle.
bool IsCircular(Selka2Object* owner, KfOoCueSynthCue* linkedCue)
{
    return owner == linkedCue || HasCircularLink(owner, linkedCue);
}

// A link in the owner through a track made for it, in one undo step. A
// link that cannot be made takes its track with it; a cycle is found
// before the track is made.
KfOoCueSynthLinkBase* CreateLinkWithTrack(KfCoreManager* core, Selka2Object* owner, KfOoCueSynthCue* linkedCue,
                                          double start, bool withCueSheet, Core::ComponentBase* sender)
{
    if (CueSheetAtOrAbove(owner) == CueSheetAtOrAbove(linkedCue) &&
        IsCircular(KfSearchObjectUtility::GetOwnerCueSynthCue(owner), linkedCue)) {
        ReportCircularLink(core, sender);
        return nullptr;
    }
    core->BeginUpdate("Create Cue Link");
    UpdateGroupGuard group(core);
    Selka2Object* track = CreateByUtility(core, owner, TypeInfoOf<KfOoCueSynthTrack>(), linkedCue->GetName(), sender);
    if (!track)
        return nullptr;
    KfOoCueSynthLinkBase* link = Utils::CreateCueLinkOnTrack(core, track, linkedCue, start, withCueSheet, sender);
    if (!link)
        core->DeleteObject(track, sender);
    return link;
}

} // namespace

namespace Utils {

KfOoCueSynthCue* CreateCueWithUniqueId(KfCoreManager* coreManager, const ClassTypeInfo& classRecord,
                                       const std::string& name, int synthType, Selka2Object* parent,
                                       Core::ComponentBase* sender)
{
    Selka2Object* made = Selka::CreateObjectByTypeName(classRecord.GetName());
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(made);
    if (!cue) {
        Selka::DeleteTree(made);
        return nullptr;
    }
    cue->SetPos3dDistanceMax(500.0f);
    cue->SetPos3dDistanceMin(1.0f);
    ApplyDefaultValuePreset(coreManager, cue);
    cue->SetName(name);
    if (synthType >= 0)
        cue->SetSynthType(static_cast<KfOoCueSynth::SynthType>(synthType));
    const unsigned int start = KfIdUtility::GetStartCueId(parent);
    KfOoCueSheet* cueSheet = CueSheetAtOrAbove(parent);
    if (!cueSheet || !coreManager) {
        Selka::DeleteTree(cue);
        return nullptr;
    }
    unsigned int id = KfIdUtility::GetUniqueCueId(cueSheet, start);
    if (id > kHighestCueId) {
        const std::string question = QCoreApplication::translate("Utils", "Cue ID is over %1. Reassign from zero or "
                                                                          "Stop to add a new cue.")
                                         .arg(kHighestCueId)
                                         .toStdString();
        if (!coreManager->GetPrompt().AskYesNo("Invalid Cue ID", question)) {
            Selka::DeleteTree(cue);
            return nullptr;
        }
        id = KfIdUtility::GetUniqueCueId(cueSheet, 0);
    }
    cue->SetCueID(id);
    return AddOrDiscard(coreManager, parent, cue, sender) ? cue : nullptr;
}

KfOoCueSynthWaveform* CreateCueFromWaveform(KfCoreManager* coreManager, Selka2Object* parent, KfOoWaveform* waveform,
                                            const QFileInfo& fileInfo, double start, Core::ComponentBase* sender,
                                            const std::string& name)
{
    if (!coreManager)
        return nullptr;
    const std::string cueName = name.empty() ? fileInfo.completeBaseName().toStdString() : name;
    // The cue with its track and region is undone in one step.
    coreManager->BeginUpdate("waveform link");
    UpdateGroupGuard group(coreManager);
    Selka2Object* cue = CreateByUtility(coreManager, parent, TypeInfoOf<KfOoCueSynthCue>(), cueName, sender);
    return cue ? CreateTrackFromWaveform(coreManager, cue, waveform, fileInfo, start, sender) : nullptr;
}

KfOoCueSynthWaveform* CreateCueSheetFromWaveform(KfCoreManager* coreManager, Selka2Object* parent,
                                                 KfOoWaveform* waveform, const QFileInfo& fileInfo, double start,
                                                 Core::ComponentBase* sender, const std::string& name)
{
    if (!coreManager)
        return nullptr;
    const std::string baseName = fileInfo.completeBaseName().toStdString();
    coreManager->BeginUpdate("waveform link");
    UpdateGroupGuard group(coreManager);
    Selka2Object* cueSheet =
        CreateByUtility(coreManager, parent, TypeInfoOf<KfOoCueSheet>(), name.empty() ? baseName : name, sender);
    return cueSheet ? CreateCueFromWaveform(coreManager, cueSheet, waveform, fileInfo, start, sender, baseName)
                    : nullptr;
}

KfOoCueSynthCue* CreateCueFromWaveformFolder(KfCoreManager* coreManager, Selka2Object* parent,
                                             KfOoWaveformFolder* folder, Core::ComponentBase* sender,
                                             const std::string& name)
{
    if (!folder || !coreManager)
        return nullptr;
    coreManager->BeginUpdate("waveform link");
    UpdateGroupGuard group(coreManager);
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(CreateByUtility(
        coreManager, parent, TypeInfoOf<KfOoCueSynthCue>(), name.empty() ? folder->GetName() : name, sender));
    if (cue)
        CreateTracksFromWaveforms(coreManager, cue, folder, sender);
    return cue;
}

KfOoCueSynthWaveform* CreateTrackFromWaveform(KfCoreManager* coreManager, Selka2Object* cue, KfOoWaveform* waveform,
                                              const QFileInfo& fileInfo, double start, Core::ComponentBase* sender)
{
    if (!coreManager)
        return nullptr;
    coreManager->BeginUpdate("waveform link");
    UpdateGroupGuard group(coreManager);
    Selka2Object* track = CreateByUtility(coreManager, cue, TypeInfoOf<KfOoCueSynthTrack>(),
                                          "Track_" + fileInfo.completeBaseName().toStdString(), sender);
    return track ? CreateWaveformRegionFromFile(coreManager, track, waveform, fileInfo, start, sender) : nullptr;
}

KfOoCueSynthWaveform* CreateWaveformRegionFromFile(KfCoreManager* coreManager, Selka2Object* track,
                                                   KfOoWaveform* waveform, const QFileInfo& fileInfo, double start,
                                                   Core::ComponentBase* sender)
{
    return CreateWaveformRegion(coreManager, track, waveform, fileInfo.fileName().toStdString(), start, nullptr,
                                sender);
}

KfOoCueSynthWaveform* CreateWaveformRegion(KfCoreManager* coreManager, Selka2Object* track, KfOoWaveform* waveform,
                                           const std::string& name, double start, KfOoEncodeJob* encodeJob,
                                           Core::ComponentBase* sender)
{
    if (!coreManager || !track)
        return nullptr;
    const std::string regionName = MakeUniqueChildName(track, name);
    Selka2Object* made = Selka::CreateObjectByTypeName(KfOoCueSynthWaveform::kTypeName);
    auto* region = dynamic_cast<KfOoCueSynthWaveform*>(made);
    if (!region) {
        Selka::DeleteTree(made);
        return nullptr;
    }
    KfProjectGenerator::SetDefaultValues(region);
    ApplyDefaultValuePreset(coreManager, region);
    region->SetName(regionName);
    region->SetLinkWaveform(waveform);
    region->SetEncodeJob(encodeJob);
    Selka2Object* cue = IsExactly<KfOoCueSynthCue>(track->GetParent()) ? track->GetParent() : nullptr;
    if (start < 0)
        start = cue ? SumOfDirectBlocks(cue) : 0.0;
    region->SetDelayTimeMS(start);

    coreManager->BeginUpdate("waveform link");
    UpdateGroupGuard group(coreManager);
    if (!AddOrDiscard(coreManager, track, region, sender))
        return nullptr;
    if (cue && HasDirectBlock(cue)) {
        const double total = SumOfDirectBlocks(cue);
        const double length = GetCueSynthLength(cue, false);
        if (start >= total && length - total > 0 &&
            !CreateObject_KfOoBlock(coreManager, cue, length - total, sender)) {
            coreManager->DeleteObject(region, sender);
            return nullptr;
        }
    }
    Selka2Object* root = coreManager->GetRootObject();
    auto* project = Selka::FindChildOf<KfOoProjectV2>(root);
    auto* tags = project ? Selka::FindChildOf<KfOoWaveMarkerTagSetting>(project) : nullptr;
    if (tags && tags->GetUseEventGenerationFromMarker())
        CreateEventsFromWaveMarkers(coreManager, tags, region, waveform, sender, track);
    if (auto* owner = dynamic_cast<KfOoCueSynthTrack*>(track); owner && !owner->GetOutputPort() && waveform) {
        const int type = static_cast<int>(waveform->GetOutputPortTypeActual());
        if (KfOoOutputPort* port = KfSearchObjectUtility::FetchOutputPortFromOutputPortType(root, type))
            owner->SetOutputPort(port);
    }
    return region;
}

std::vector<KfOoCueSynthWaveform*> CreateTracksFromWaveforms(KfCoreManager* coreManager, Selka2Object* cue,
                                                             KfOoWaveformFolder* folder, Core::ComponentBase* sender)
{
    std::vector<KfOoCueSynthWaveform*> regions;
    std::vector<Selka2Object*> waveforms;
    Selka::CollectChildrenIf(
        folder, waveforms, [](Selka2Object* object) { return IsExactly<KfOoWaveform>(object); }, true);
    for (Selka2Object* object : waveforms) {
        auto* waveform = static_cast<KfOoWaveform*>(object);
        const QFileInfo file(QString::fromStdString(waveform->GetSrcFileAbsolutePath()));
        KfOoCueSynthWaveform* region = CreateTrackFromWaveform(coreManager, cue, waveform, file, 0.0, sender);
        if (!region)
            return {};
        regions.push_back(region);
    }
    return regions;
}

KfOoCueSynthLinkBase* CreateCueLink(KfCoreManager* coreManager, Selka2Object* cue, KfOoCueSynthCue* linkedCue,
                                    double start, bool withCueSheet, Core::ComponentBase* sender)
{
    if (!coreManager || !cue || !linkedCue)
        return nullptr;
    if (!CueSheetAtOrAbove(cue)) {
        DebugWarning("登録先（ドロップ先）キューの親キューシートが見つからない異常なデータ");
        return nullptr;
    }
    if (IsCircular(cue, linkedCue)) {
        ReportCircularLink(coreManager, sender);
        return nullptr;
    }
    return CreateLinkWithTrack(coreManager, cue, linkedCue, start, withCueSheet, sender);
}

KfOoCueSynthLinkBase* CreateCueLinkInSubSynth(KfCoreManager* coreManager, Selka2Object* subSynth,
                                              KfOoCueSynthCue* linkedCue, double start, bool withCueSheet,
                                              Core::ComponentBase* sender)
{
    if (!coreManager || !subSynth || !linkedCue)
        return nullptr;
    if (!CueSheetAtOrAbove(subSynth)) {
        DebugWarning("KfOoCueSynthSubSynthの親キューシートが見つからない異常なデータ");
        return nullptr;
    }
    return CreateLinkWithTrack(coreManager, subSynth, linkedCue, start, withCueSheet, sender);
}

KfOoCueSynthLinkBase* CreateCueLinkOnTrack(KfCoreManager* coreManager, Selka2Object* track,
                                           KfOoCueSynthCue* linkedCue, double start, bool withCueSheet,
                                           Core::ComponentBase* sender)
{
    if (!coreManager || !track || !linkedCue)
        return nullptr;
    KfOoCueSheet* trackSheet = CueSheetAtOrAbove(track);
    KfOoCueSheet* linkedSheet = CueSheetAtOrAbove(linkedCue);
    if (!trackSheet) {
        DebugWarning("KfOoCueSynthTrackの親キューシートが見つからない異常なデータ");
        return nullptr;
    }
    start = std::max(start, 0.0);
    KfOoCueSynthLinkBase* link = nullptr;
    if (trackSheet == linkedSheet) {
        if (IsCircular(KfSearchObjectUtility::GetOwnerCueSynthCue(track), linkedCue)) {
            ReportCircularLink(coreManager, sender);
            return nullptr;
        }
        Selka2Object* made = Selka::CreateObjectByTypeName(KfOoCueSynthLink::kTypeName);
        auto* cueLink = dynamic_cast<KfOoCueSynthLink*>(made);
        if (!cueLink) {
            Selka::DeleteTree(made);
            return nullptr;
        }
        cueLink->SetLinkCueSynth(linkedCue);
        link = cueLink;
    } else {
        KfOoCueSynthExternalSynthLink* external =
            CreateObject_KfOoCueSynthExternalSynthLink(linkedCue->GetName(), linkedCue->GetCueID());
        if (!external)
            return nullptr;
        if (withCueSheet)
            external->SetLinkCueSheet(linkedSheet);
        link = external;
    }
    link->SetName(linkedCue->GetName());
    link->SetDelayTimeMS(start);
    return AddOrDiscard(coreManager, track, link, sender) ? link : nullptr;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
