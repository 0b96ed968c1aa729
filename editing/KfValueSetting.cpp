#include "editing/KfValueSetting.h"

#include <optional>
#include <vector>

#include <QDebug>

#include "build/encode/KfEncodeCacheUtility.h"
#include "editing/FieldValueUtility.h"
#include "editing/KfBlockTrackItems.h"
#include "editing/KfEditValidation.h"
#include "editing/KfEditingUtility.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfObjectQueries.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectDspSettingsUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Core::UpdateObjectData;
using Selka::Selka2Object;
using Selka::Selka2Variant;

namespace {

const TypeInfo& FieldTypeOf(Selka2Object* object, const std::string& key, bool& found)
{
    return GetClassTypeInfo(object->GetTypeInfo()).FindField(key, found).GetTypeInfo();
}

Selka2Variant CurrentValue(Selka2Object* object, const std::string& key)
{
    return FieldValueUtility::GetFieldValue(object, GetClassTypeInfo(object->GetTypeInfo()), key);
}

// A change of the field from what it holds now; null when the class has no
// such field.
std::optional<UpdateObjectData> ChangeOf(Selka2Object* object, const std::string& key, Selka2Variant newValue)
{
    bool found = false;
    const TypeInfo& type = FieldTypeOf(object, key, found);
    if (!found)
        return std::nullopt;
    return UpdateObjectData(object, key, type, std::move(newValue), CurrentValue(object, key));
}

Selka2Variant Converted(Selka2Object* object, const std::string& key, const QVariant& value)
{
    return FieldValueUtility::QVariantToFieldValue(GetClassTypeInfo(object->GetTypeInfo()), key, value);
}

bool ApplyInGroup(KfCoreManager* coreManager, const std::optional<UpdateObjectData>& change,
                  Core::ComponentBase* sender)
{
    return change && SetFieldValueInGroup(*coreManager, *change, sender);
}

// The object a reference value names: its text without the leading marker,
// as a path from the nearest project root above the object.
Selka2Object* ResolveReference(Selka2Object* object, const QVariant& value, bool& hasRoot)
{
    auto* root = FindAncestorOfType<KfOoKestoForgeV2Root>(object, false, false);
    hasRoot = root != nullptr;
    const std::string text = value.toString().toStdString();
    if (!root || text.size() < 2)
        return nullptr;
    return Selka::FindObjectByPath(root, text.substr(1));
}

void RenameLinks(Selka2Object* object, const std::string& key, const QVariant& value, KfCoreManager* coreManager,
                 Core::ComponentBase* sender)
{
    const bool isCue = IsExactly<KfOoCueSynthCue>(object);
    if (!(isCue || IsExactly<KfOoTaven>(object)) || (key != "SelkaName" && key != "DisplayName"))
        return;
    const KfOoToolConfig* config = coreManager->GetToolConfig();
    if (!config || !config->GetSynchronizeCueLinkNameAtTheTimeOfCueNameChange())
        return;
    Selka2Object* root = coreManager->GetRootObject();
    Selka2Object* folder = root ? root->GetFirstChild() : nullptr;
    while (folder && !dynamic_cast<KfOoWorkUnitFolder*>(folder))
        folder = folder->GetNextSibling();
    if (!folder)
        return;
    const Selka2Variant name(value.toString().trimmed().toStdString());
    auto follow = [&](Selka2Object* link) {
        // From the link's own name, so that undo gives each link back its own.
        ApplyInGroup(coreManager, ChangeOf(link, key, name), sender);
    };
    if (isCue) {
        for (auto* link : CollectChildrenOfType<KfOoCueSynthLink>(folder, true, false))
            if (link->GetLinkCueSynth() == object)
                follow(link);
    } else {
        for (auto* link : CollectChildrenOfType<KfOoTavenLink>(folder, true, false))
            if (link->GetLinkTaven() == object)
                follow(link);
    }
}

void FollowMuteFlag(KfOoCueSynth* synth, const QVariant& value, KfCoreManager* coreManager,
                    Core::ComponentBase* sender)
{
    const bool mute = value.toBool();
    Selka2Object* parent = synth->GetParent();
    Selka2Object* owner = dynamic_cast<KfOoCueSynthSubSynth*>(parent) ? parent
                          : dynamic_cast<KfOoCueSynthCue*>(parent)    ? parent
                                                                       : nullptr;
    if (!mute && owner) {
        ApplyInGroup(coreManager, ChangeOf(owner, "MuteFlag", Selka2Variant(false)), sender);
        return;
    }
    for (Selka2Object* child = synth->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* track = dynamic_cast<KfOoCueSynthTrack*>(child);
        if (track && track->GetMuteFlag() != mute)
            ApplyInGroup(coreManager, ChangeOf(track, "MuteFlag", Selka2Variant(mute)), sender);
    }
}

void ResetActionParameters(KfOoActionPlaybackParam* action, const QVariant& value, KfCoreManager* coreManager,
                           Core::ComponentBase* sender)
{
    const int type = value.toInt();
    if (type == static_cast<int>(action->GetParameterType()))
        return;
    float parameter = 1.0f;
    switch (type) {
    case 2: case 3: case 4: case 7: case 11: case 12: case 16: case 19: case 20:
        parameter = 0.0f;
        break;
    case 9:
        parameter = 0.71f;
        break;
    default:
        break;
    }
    coreManager->BeginUpdate("Update Action Parameter type");
    UpdateGroupGuard group(coreManager);
    ApplyInGroup(coreManager, ChangeOf(action, "Parameter", Converted(action, "Parameter", parameter)), sender);
    ApplyInGroup(coreManager, ChangeOf(action, "Ratio", Converted(action, "Ratio", 1.0f)), sender);
}

// A new target cue leaves the start blocks of the old one behind.
void ClearStartBlocks(KfOoCueSynthActionTrack* track, const QVariant& value, KfCoreManager* coreManager,
                      Core::ComponentBase* sender)
{
    KfOoBase* current = track->GetTargetObject();
    if (static_cast<int>(track->GetTargetObjectType()) != 1 || !current)
        return;
    // Reference values carry one marker character before the path.
    if (value.toString().mid(1).toStdString() == current->GetPath())
        return;
    for (Selka2Object* child = track->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* start = dynamic_cast<KfOoActionStart*>(child);
        if (start && start->GetStartBlock())
            ApplyInGroup(coreManager, ChangeOf(start, "StartBlock", Selka2Variant(static_cast<Selka2Object*>(nullptr))),
                         sender);
    }
}

// A new selector makes the tracks' labels of another selector meaningless.
// False when the cue has no project root to resolve the variable from.
bool ClearSelectorLabels(KfOoCueSynth* synth, const QVariant& value, KfCoreManager* coreManager,
                         Core::ComponentBase* sender)
{
    bool hasRoot = false;
    Selka2Object* named = ResolveReference(synth, value, hasRoot);
    if (!hasRoot)
        return false;
    if (!named || !IsExactly<KfOoSelector>(named))
        return true;
    std::vector<KfOoCueSynthTrack*> tracks;
    for (Selka2Object* child = synth->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* track = dynamic_cast<KfOoCueSynthTrack*>(child))
            tracks.push_back(track);
    bool clear = synth->GetSwitchVariable() && IsExactly<KfOoSelector>(synth->GetSwitchVariable());
    for (std::size_t i = 0; !clear && i < tracks.size(); ++i) {
        const KfOoSelectorLabel* label = tracks[i]->GetSelectorLabel();
        const Selka2Object* selector = label ? label->GetParent() : nullptr;
        clear = selector && selector != named;
    }
    if (!clear)
        return true;
    for (KfOoCueSynthTrack* track : tracks)
        ApplyInGroup(coreManager,
                     ChangeOf(track, "SelectorLabel", Selka2Variant(static_cast<Selka2Object*>(nullptr))), sender);
    return true;
}

// A TAVEN takes its control from a TAVEN control or a game variable; the
// object named decides which of the two fields changes.
void SetTavenControlField(KfOoTaven* taven, const QVariant& value, KfCoreManager* coreManager,
                          Core::ComponentBase* sender)
{
    bool hasRoot = false;
    Selka2Object* named = ResolveReference(taven, value, hasRoot);
    const char* key = nullptr;
    if (dynamic_cast<KfOoTavenControl*>(named))
        key = "TavenControl";
    else if (dynamic_cast<KfOoGameVariable*>(named))
        key = "GlobalTavenControl";
    else if (!named && taven->GetControlLinkKind() == 0)
        key = "TavenControl";
    else if (!named && taven->GetControlLinkKind() == 1)
        key = "GlobalTavenControl";
    if (key)
        ApplyInGroup(coreManager, ChangeOf(taven, key, Selka2Variant(named)), sender);
}

// Switching the current mixer or snapshot changes which snapshot each bus
// shows.
void UpdateBusSnapshots(KfOoUserSettings* settings, const QVariant& value, const std::string& key,
                        KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    bool hasRoot = false;
    Selka2Object* named = ResolveReference(settings, value, hasRoot);
    auto* snapshot = dynamic_cast<KfOoDspSettingSnapshot*>(named);
    Core::UpdateObjectList changes;
    auto showNone = [&](const KfOoDspSetting* setting) {
        if (!setting)
            return;
        for (KfOoDspBus* bus : KfDspSettingsUtility::GetDirectBuses(setting))
            if (auto change = ChangeOf(bus, "AppliedSnapshot", Selka2Variant(static_cast<Selka2Object*>(nullptr))))
                changes.push_back(*change);
    };
    if (key != "CurrentDspSetting" && snapshot) {
        // Only IR-reverb effects that register the field follow a snapshot.
        for (KfOoDspBus* bus : KfDspSettingsUtility::GetDirectBuses(snapshot))
            for (Selka2Object* child = bus->GetFirstChild(); child; child = child->GetNextSibling())
                if (dynamic_cast<KfOoDspFxIRReverb*>(child))
                    if (auto change = ChangeOf(child, "AppliedSnapshot", Selka2Variant(snapshot)))
                        changes.push_back(*change);
    } else if (key == "CurrentDspSettingSnapshot") {
        showNone(settings->GetCurrentDspSetting());
    } else if (key == "CurrentDspSetting") {
        showNone(dynamic_cast<KfOoDspSetting*>(named));
    } else {
        const KfOoOutputPort* port = KfObjectQueries::FetchOutputPortFromReservedName(settings, "_pass_through");
        showNone(port ? port->GetDefaultMixer() : nullptr);
    }
    coreManager->BeginUpdate("Update Bus Snapshot");
    UpdateGroupGuard group(coreManager);
    if (!changes.empty())
        coreManager->SetFieldValues(std::move(changes), sender);
}

// A field that a DSP setting shares with its snapshots changes in every
// counterpart first, in its own group.
void FollowSharedDspField(Selka2Object* object, const QVariant& value, const std::string& key,
                          KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    if (!KfProjectDspSettingsUtility::IsDspItemListField(object, key))
        return;
    bool found = false;
    const TypeInfo& type = FieldTypeOf(object, key, found);
    if (!found)
        return;
    Selka2Variant newValue;
    if (type.IsPointer()) {
        bool hasRoot = false;
        newValue = Selka2Variant(ResolveReference(object, value, hasRoot));
    } else {
        newValue = Converted(object, key, value);
    }
    // A value that cannot be converted is refused when the field itself is set.
    if (newValue.GetKind() == Selka2Variant::KindEmpty)
        return;
    coreManager->BeginUpdate(("Update " + key).c_str());
    UpdateGroupGuard group(coreManager);
    KfProjectDspSettingsUtility::SetValueToDspItemList(coreManager, sender, object, key, newValue, Selka2Variant());
}

bool SetField(Selka2Object* object, const QVariant& value, const std::string& key, KfCoreManager* coreManager,
              Core::ComponentBase* sender)
{
    bool found = false;
    const TypeInfo& type = FieldTypeOf(object, key, found);
    if (!found)
        return false;
    if (type.IsPointer()) {
        bool hasRoot = false;
        Selka2Object* target = ResolveReference(object, value, hasRoot);
        if (!hasRoot)
            return false;
        const Selka2Variant current = CurrentValue(object, key);
        if (current == Selka2Variant(target))
            return false;
        return SetFieldValueInGroup(*coreManager, UpdateObjectData(object, key, type, Selka2Variant(target), current),
                                    sender);
    }
    Selka2Variant converted = Converted(object, key, value);
    if (converted.GetKind() == Selka2Variant::KindEmpty) {
        qWarning("[Utils::SetValueInternal] Failed to convert to Selka2Variant");
        return false;
    }
    return SetFieldValueInGroup(*coreManager,
                                UpdateObjectData(object, key, type, std::move(converted), CurrentValue(object, key)),
                                sender);
}

} // namespace

bool SetFieldValueInGroup(Core::ComponentManager& manager, const UpdateObjectData& change, Core::ComponentBase* sender)
{
    manager.BeginUpdate(change.GetFieldName().c_str());
    const bool set = manager.SetFieldValue(change, sender);
    manager.EndUpdate();
    return set;
}

namespace Utils {

bool SetValueInternal(Selka2Object* object, const QVariant& value, const std::string& fieldKey,
                      KfCoreManager* coreManager, Core::ComponentBase* sender, bool checkIds)
{
    if (!object || !coreManager)
        return false;
    // Names are stored as validated: without the blanks around them.
    const bool isName = fieldKey == "SelkaName" || fieldKey == "DisplayName";
    const QVariant shown = isName ? QVariant(value.toString().trimmed()) : value;
    if (!IsValidEdit(object, fieldKey, shown, coreManager, checkIds))
        return false;
    coreManager->BeginUpdate("change Parameter");
    UpdateGroupGuard outer(coreManager);

    if (IsExactly<KfOoWaveformSubFolder>(object) && fieldKey == "LockEditMaterial" && shown.toBool())
        return SetLockEditMaterial(static_cast<KfOoWaveformSubFolder*>(object), shown, fieldKey, coreManager,
                                   sender);
    RenameLinks(object, fieldKey, shown, coreManager, sender);
    if (auto* synth = dynamic_cast<KfOoCueSynth*>(object)) {
        if (fieldKey == "MuteFlag")
            FollowMuteFlag(synth, shown, coreManager, sender);
        if (fieldKey == "SwitchVariable" && !ClearSelectorLabels(synth, shown, coreManager, sender))
            return false;
    }
    if (auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(object); track && fieldKey == "TargetObject")
        ClearStartBlocks(track, shown, coreManager, sender);
    if (auto* block = dynamic_cast<KfOoBlock*>(object)) {
        if (fieldKey == "BlockPlaybackLoopNum" && shown.toInt() == -1)
            ApplyInGroup(coreManager,
                         ChangeOf(block, "BlockTransitionDestinationType",
                                  Converted(block, "BlockTransitionDestinationType", 0)),
                         sender);
        if (fieldKey == "BlockEndPositionMs")
            return SetBlockEndPosition(block, shown, fieldKey, coreManager, sender);
    }
    if (IsExactly<KfOoActionPlaybackParam>(object) && fieldKey == "ParameterType") {
        ResetActionParameters(static_cast<KfOoActionPlaybackParam*>(object), shown, coreManager, sender);
    } else if (auto* taven = dynamic_cast<KfOoTaven*>(object);
               taven && (fieldKey == "TavenControl" || fieldKey == "GlobalTavenControl")) {
        SetTavenControlField(taven, shown, coreManager, sender);
        return true;
    } else if (auto* settings = dynamic_cast<KfOoUserSettings*>(object)) {
        if (fieldKey == "CurrentDspSetting" || fieldKey == "CurrentDspSettingSnapshot" ||
            fieldKey == "CurrentPassThroughSnapshot")
            UpdateBusSnapshots(settings, shown, fieldKey, coreManager, sender);
    }
    if (!dynamic_cast<KfOoUserSettings*>(object))
        FollowSharedDspField(object, shown, fieldKey, coreManager, sender);
    return SetField(object, shown, fieldKey, coreManager, sender);
}

bool SetBlockEndPosition(KfOoBlock* block, const QVariant& value, const std::string& fieldKey,
                         KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    const Selka2Variant converted = Converted(block, fieldKey, value);
    const double oldLength =
        FieldValueUtility::GetFieldQVariant(block, GetClassTypeInfo(block->GetTypeInfo()), fieldKey).toDouble();
    const double newLength = value.toDouble();
    coreManager->BeginUpdate("BlockEndPositionMs");
    UpdateGroupGuard group(coreManager);
    ShiftTrackItemsAfterBlock(coreManager, block, newLength - oldLength, sender);
    auto change = ChangeOf(block, fieldKey, converted);
    return change && coreManager->SetFieldValue(*change, sender);
}

bool SetLockEditMaterial(KfOoWaveformSubFolder* folder, const QVariant& value, const std::string& fieldKey,
                         KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    std::vector<UpdateObjectData> changes;
    if (auto change = ChangeOf(folder, fieldKey, Converted(folder, fieldKey, value)))
        changes.push_back(*change);
    Selka2Object* root = coreManager->GetRootObject();
    auto* settings = root ? FindChildOfType<KfOoUserSettings>(root, false, false) : nullptr;
    const KfOoTargetConfigBase* target = settings ? settings->GetCurrentTargetConfig() : nullptr;
    auto pin = [&](const char* key, int current, int inherited) {
        if (current != 0)
            return;
        if (auto change = ChangeOf(folder, key, Converted(folder, key, inherited)))
            changes.push_back(*change);
    };
    namespace Encode = KfEncodeCacheUtility;
    if (target) {
        pin("StreamType", static_cast<int>(folder->GetStreamType()),
            static_cast<int>(Encode::GetEffectiveStreamType(*folder, *target)));
        pin("EncodeType", static_cast<int>(folder->GetEncodeType()),
            static_cast<int>(Encode::GetEffectiveEncodeType(*folder, *target)));
        pin("XpaQuality", static_cast<int>(folder->GetXpaQuality()),
            static_cast<int>(Encode::GetEffectiveXpaQuality(*folder, *target)));
    }
    pin("LoopInterpretation", static_cast<int>(folder->GetLoopInterpretation()),
        static_cast<int>(Encode::GetEffectiveLoopInterpretation(*folder)));
    coreManager->BeginUpdate("LockEditMaterial");
    UpdateGroupGuard group(coreManager);
    bool set = true;
    for (const UpdateObjectData& change : changes)
        set = coreManager->SetFieldValue(change, sender) && set;
    return set;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
