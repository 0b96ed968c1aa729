#include "script/commands/ApiLinkCommands.h"

#include "editing/KfCreationShared.h"
#include "editing/KfCueCreation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTimelineCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiValueTexts.h"
#include "script/commands/ApiCreateCommands.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;
using Selka::Selka2Object;

namespace {

KfOoBeatSyncLabel* ResolveLabel(KfApiObjectTable& table, const KfApiJsonObject& arguments)
{
    return dynamic_cast<KfOoBeatSyncLabel*>(GetArgumentObject(table, arguments, "label"));
}

KfOoCueSheet* CueSheetOf(Selka2Object* object) { return Selka::FindAncestorOf<KfOoCueSheet>(object, false, false); }

// The beat-sync tracks directly in the cue whose label is `label` (none
// matching none).
KfOoBeatSync* FindBeatSyncTrack(Selka2Object* cue, const KfOoBeatSyncLabel* label, bool exactClass)
{
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* track = dynamic_cast<KfOoBeatSync*>(child);
        if (track && (!exactClass || IsExactly<KfOoBeatSync>(child)) && track->GetTargetLabel() == label)
            return track;
    }
    return nullptr;
}

} // namespace

void ApiCreateCueLink::Reset()
{
    owner_ = nullptr;
    linkedCue_ = nullptr;
    result_ = nullptr;
}

bool ApiCreateCueLink::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    owner_ = GetCueTrackOrSubSequence(table, arguments, "target", error);
    linkedCue_ =
        owner_ ? GetExactObject<KfOoCueSynthCue>(GetArgumentObject(table, arguments, "cue"), error) : nullptr;
    if (!linkedCue_)
        SetErrorMessage(std::move(error));
    return linkedCue_ != nullptr;
}

bool ApiCreateCueLink::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (CueSheetOf(owner_) != CueSheetOf(linkedCue_)) {
        SetErrorMessage(KfApiMessage::CueLinkAcrossCueSheets());
        return false;
    }
    if (IsExactly<KfOoCueSynthCue>(owner_))
        result_ = KfCore::Utils::CreateCueLink(&manager, owner_, linkedCue_, 0.0, false, sender);
    else if (IsExactly<KfOoCueSynthTrack>(owner_))
        result_ = KfCore::Utils::CreateCueLinkOnTrack(&manager, owner_, linkedCue_, 0.0, false, sender);
    else
        result_ = KfCore::Utils::CreateCueLinkInSubSynth(&manager, owner_, linkedCue_, 0.0, false, sender);
    if (!result_)
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoCueSynthLink>()));
    return result_ != nullptr;
}

void ApiCreateExternalCueLink::Reset()
{
    owner_ = nullptr;
    result_ = nullptr;
    linkCueName_.clear();
    linkCueId_ = 0;
}

bool ApiCreateExternalCueLink::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    owner_ = GetArgumentObject(table, arguments, "target");
    if (!owner_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    linkCueName_ = GetJsonString(arguments, "link_cue_name");
    const std::string id = GetJsonString(arguments, "link_cue_id");
    if (linkCueName_.empty() && id.empty()) {
        SetErrorMessage(KfApiMessage::EitherNeedsToBeSpecified("link_cue_name", "link_cue_id"));
        return false;
    }
    if (!id.empty()) {
        bool ok = false;
        linkCueId_ = TextToUInt(id, ok);
        if (!ok) {
            SetErrorMessage(KfApiMessage::FailedToParse("link_cue_id"));
            return false;
        }
    }
    if (linkCueName_.empty())
        linkCueName_ = "LinkCue";
    return true;
}

bool ApiCreateExternalCueLink::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    const TypeInfo linkType = TypeInfoOf<KfOoCueSynthExternalSynthLink>();
    if (!CanCreateChildType(owner_->GetTypeInfo(), linkType)) {
        SetErrorMessage(KfApiMessage::CannotCreateUnder(linkType, owner_->GetName()));
        return false;
    }
    std::string reason;
    if (!IsValidName(manager, owner_, linkType, linkCueName_, reason)) {
        SetErrorMessage(KfApiMessage::CannotUseAsName(linkCueName_) + reason);
        return false;
    }
    KfOoCueSynthExternalSynthLink* link = KfCore::Utils::CreateObject_KfOoCueSynthExternalSynthLink(linkCueName_,
                                                                                                    linkCueId_);
    if (!link || !KfCore::Utils::AddOrDiscard(&manager, owner_, link, sender)) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    result_ = link;
    return true;
}

void ApiCreateBeatSync::Reset()
{
    parent_ = nullptr;
    startTime_ = 0.0;
    bpm_ = 120.0;
    numerator_ = 4;
    beatPattern_.assign(KfOoBeatSyncParam::kDefaultBeatCount, 1);
    label_ = nullptr;
    result_ = nullptr;
}

bool ApiCreateBeatSync::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    parent_ = GetArgumentObject(table, arguments, "parent");
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    if (!dynamic_cast<KfOoBeatSync*>(parent_) && !dynamic_cast<KfOoCueSynthCue*>(parent_)) {
        SetErrorMessage(KfApiMessage::ParentIsNot("Cue or BeatSyncTrack"));
        return false;
    }
    label_ = ResolveLabel(table, arguments);
    bool ok = false;
    const double time = TextToDouble(GetJsonString(arguments, "time_ms"), ok);
    startTime_ = ok ? time : 0.0;
    const double bpm = TextToDouble(GetJsonString(arguments, "bpm"), ok);
    if (ok && (bpm < kMinBpm || bpm > kMaxBpm)) {
        SetErrorMessage(KfApiMessage::FailedToParse("bpm"));
        return false;
    }
    bpm_ = ok ? bpm : 120.0;
    const unsigned int numerator = TextToUInt(GetJsonString(arguments, "numerator"), ok);
    if (ok && (numerator < kMinNumerator || numerator > kMaxNumerator)) {
        SetErrorMessage(KfApiMessage::FailedToParse("numerator"));
        return false;
    }
    numerator_ = ok ? static_cast<int>(numerator) : 4;
    const std::vector<std::string> pattern = GetJsonStringList(arguments, "beat_pattern");
    for (std::size_t i = 0; i < pattern.size() && i < beatPattern_.size(); ++i)
        beatPattern_[i] = pattern[i] == "0" ? 0 : 1;
    return true;
}

bool ApiCreateBeatSync::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    // A track made for the point and the point are one step.
    manager.BeginUpdate("Create BeatSyncTrack");
    UpdateGroupGuard group(&manager);
    auto* track = dynamic_cast<KfOoBeatSync*>(parent_);
    if (!track) {
        track = FindBeatSyncTrack(parent_, label_, true);
        if (!track)
            track = KfCore::Utils::CreateObject_KfOoBeatSync(&manager, parent_, label_, nullptr, sender);
    }
    if (!track) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    KfOoBeatSyncParam* point = KfCore::Utils::CreateObject_KfOoBeatSyncParam(&manager, track, startTime_, sender);
    if (!point) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    point->SetBeatNumerator(numerator_);
    point->SetBpm(bpm_);
    point->SetBeatList(beatPattern_);
    result_ = point;
    return true;
}

void ApiCreateBeatSyncTrack::Reset()
{
    cue_ = nullptr;
    label_ = nullptr;
    result_ = nullptr;
}

bool ApiCreateBeatSyncTrack::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    KfOoBase* parent = GetArgumentObject(table, arguments, "parent");
    if (!parent) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    cue_ = dynamic_cast<KfOoCueSynthCue*>(parent);
    if (!cue_) {
        SetErrorMessage(KfApiMessage::ParentIsNot(TypeInfoOf<KfOoCueSynthCue>()));
        return false;
    }
    label_ = ResolveLabel(table, arguments);
    return true;
}

bool ApiCreateBeatSyncTrack::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (FindBeatSyncTrack(cue_, label_, false)) {
        SetErrorMessage(KfApiMessage::BeatSyncLabelExists(label_ ? label_->GetName() : std::string("None")));
        return false;
    }
    result_ = KfCore::Utils::CreateObject_KfOoBeatSync(&manager, cue_, label_, nullptr, sender);
    if (!result_)
        SetErrorMessage(KfApiMessage::FailedToCreate("BeatSyncTrack"));
    return result_ != nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
