#include "script/commands/ApiMixerCommands.h"

#include <cmath>
#include <deque>
#include <set>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include "editing/KfDeleteObjects.h"
#include "editing/KfDspFxCreation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCopy.h"
#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfDeleteReferenceResolver.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiValues.h"
#include "script/commands/ApiCreateCommands.h"
#include "script/commands/ApiTavenCommands.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::KfOoBase;
using KfCore::KfOoDspBus;
using KfCore::KfOoDspBusLink;
using KfCore::KfOoDspFxBase;
using KfCore::KfOoDspSetting;
using KfCore::KfOoDspSettingSnapshot;
using Selka::Selka2Object;

namespace {

constexpr int kMaxMixerBusEffects = 8;
constexpr int kMaxMixerBusSends = 8;

std::string MixerText(const char* english)
{
    return QCoreApplication::translate("KfApiMessage", english).toStdString();
}

// Two refusals shown as one message, one per line.
std::string TwoLines(const std::string& first, const std::string& second) { return first + "\n" + second; }

bool IsBus(const Selka2Object* object) { return dynamic_cast<const KfOoDspBus*>(object) != nullptr; }
bool IsExactlyBus(const Selka2Object* object)
{
    return object && object->GetTypeInfo() == TypeInfoOf<KfOoDspBus>();
}

KfOoDspSetting* MixerOf(Selka2Object* object)
{
    return FindAncestorOfType<KfOoDspSetting>(object, false, false);
}

KfOoDspBus* BusOf(Selka2Object* object) { return FindAncestorOfType<KfOoDspBus>(object, true, false); }

// The settings that hold a mixer's buses: its snapshots in child order, then
// the mixer itself.
std::vector<Selka2Object*> SettingsOfMixer(KfOoDspSetting* mixer)
{
    std::vector<Selka2Object*> settings;
    for (Selka2Object* child = mixer->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfOoDspSettingSnapshot>())
            settings.push_back(child);
    settings.push_back(mixer);
    return settings;
}

KfOoDspBus* FirstBusNamed(Selka2Object* setting, const std::string& name)
{
    for (Selka2Object* child = setting->GetFirstChild(); child; child = child->GetNextSibling())
        if (IsBus(child) && child->GetName() == name)
            return static_cast<KfOoDspBus*>(child);
    return nullptr;
}

KfOoDspFxBase* FirstEffectOfClass(Selka2Object* bus, const TypeInfo& type)
{
    return bus ? static_cast<KfOoDspFxBase*>(Selka::FindChildByClassExact(bus, type, false)) : nullptr;
}

// The effect of `bus` that stands for `effect` (in its own bus, the effect
// itself). A bus may hold two effects of one class (two plug-ins): they are
// told apart by their place among the effects of that class.
KfOoDspFxBase* CounterpartIn(Selka2Object* bus, KfOoDspFxBase* effect)
{
    if (!bus || !effect || !effect->GetParent())
        return nullptr;
    const TypeInfo& type = effect->GetTypeInfo();
    int rank = 0;
    for (Selka2Object* child = effect->GetParent()->GetFirstChild(); child && child != effect;
         child = child->GetNextSibling())
        if (child->GetTypeInfo() == type)
            ++rank;
    for (Selka2Object* child = bus->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == type && rank-- == 0)
            return static_cast<KfOoDspFxBase*>(child);
    return nullptr;
}

std::vector<KfOoDspBusLink*> SendsOf(Selka2Object* bus)
{
    std::vector<KfOoDspBusLink*> sends;
    for (Selka2Object* child = bus->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfOoDspBusLink>())
            sends.push_back(static_cast<KfOoDspBusLink*>(child));
    return sends;
}

// One effect type that a bus offers, under the name scripts use for it.
struct OfferedEffect {
    TypeInfo type;
    std::string name;
    bool plugin = false;
};

// The effect types of the bus class in registration order.
std::vector<OfferedEffect> OfferedEffects(const TypeInfo& busType)
{
    std::vector<OfferedEffect> offered;
    for (const KfAttributes::KfCreateAttribute* attribute : KfAttributes::CollectFieldsWithCreateAttribute(busType)) {
        if (!attribute || !attribute->CreateType.IsDerivedFrom(TypeInfoOf<KfOoDspFxBase>()))
            continue;
        const bool plugin = !attribute->ObjectName.empty();
        offered.push_back({attribute->CreateType,
                           plugin ? attribute->ObjectName : GetEffectTypeName(attribute->CreateType), plugin});
    }
    return offered;
}

const OfferedEffect* FindOffered(const std::vector<OfferedEffect>& offered, const std::string& name)
{
    for (const OfferedEffect& each : offered)
        if (each.name == name)
            return &each;
    return nullptr;
}

// A bus argument that any bus, the master included, satisfies.
KfOoDspBus* ResolveAnyBus(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key, std::string& error)
{
    KfOoBase* object = table.FindObject(GetJsonString(arguments, key));
    if (!object) {
        error = KfApiMessage::NotFound(TypeInfoOf<KfOoDspBus>());
        return nullptr;
    }
    if (!IsBus(object)) {
        error = KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoDspBus>());
        return nullptr;
    }
    return static_cast<KfOoDspBus*>(object);
}

// A bus argument of the send and move commands: `notFound` for an unknown
// id; "Failed to parse [key]." above the type refusal for the wrong kind.
KfOoDspBus* ResolveSendBus(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key, bool exactly,
                           const std::string& notFound, std::string& error)
{
    KfOoBase* object = table.FindObject(GetJsonString(arguments, key));
    if (!object) {
        error = notFound;
        return nullptr;
    }
    if (exactly ? !IsExactlyBus(object) : !IsBus(object)) {
        error = TwoLines(KfApiMessage::FailedToParse(key), KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoDspBus>()));
        return nullptr;
    }
    return static_cast<KfOoDspBus*>(object);
}

// The checks that adding and removing a send share.
bool CheckSendPair(KfOoDspBus* from, KfOoDspBus* to, std::string& error)
{
    if (from == to) {
        error = KfApiMessage::SendBusesSame();
        return false;
    }
    if (from->GetParent() != to->GetParent()) {
        error = KfApiMessage::SendMixersDiffer();
        return false;
    }
    return true;
}

// The effect argument of copy_bus_effect's destination.
bool ResolveDestination(KfApiObjectTable& table, const std::string& id, const char* key, bool wantBus,
                        KfOoBase*& object, std::string& error)
{
    object = table.FindObject(id);
    if (!object) {
        error = KfApiMessage::SpecifiedButNotFound(key);
        return false;
    }
    const bool fits = wantBus ? IsBus(object) : dynamic_cast<KfOoDspFxBase*>(object) != nullptr;
    if (!fits) {
        error = TwoLines(KfApiMessage::FailedToParse(key),
                         KfApiMessage::SpecifiedObjectIsNot(wantBus ? TypeInfoOf<KfOoDspBus>()
                                                                    : TypeInfoOf<KfOoDspFxBase>()));
        return false;
    }
    return true;
}

void DiscardClone(Selka2Object* clone) { KfCore::Utils::DiscardObject(clone); }

} // namespace

bool PrepareEffectTransfer(std::vector<EffectTransfer>& transfers, std::string& message, KfOoDspFxBase* effect,
                           KfOoDspBus* destinationBus, KfOoDspFxBase* destinationEffect)
{
    int others = 0;
    for (KfOoDspFxBase* held : CollectChildrenOfType<KfOoDspFxBase>(destinationBus, false, true)) {
        if (held == effect)
            continue;
        if (held->GetTypeInfo() == effect->GetTypeInfo()) {
            message = MixerText("A same effect already exists.");
            return false;
        }
        ++others;
    }
    if (others >= kMaxMixerBusEffects) {
        message = MixerText("Destination DSP Bus has already 8 effects.");
        return false;
    }
    KfOoDspSetting* mixer = MixerOf(effect);
    if (!mixer) {
        message = MixerText("Parent DSP Bus setting is not found.");
        return false;
    }
    const KfOoDspBus* sourceBus = BusOf(effect);
    const std::string sourceBusName = sourceBus ? sourceBus->GetName() : std::string();
    std::vector<EffectTransfer> found;
    for (Selka2Object* setting : SettingsOfMixer(mixer)) {
        EffectTransfer transfer;
        transfer.effect = CounterpartIn(FirstBusNamed(setting, sourceBusName), effect);
        transfer.destinationBus = FirstBusNamed(setting, destinationBus->GetName());
        if (destinationEffect)
            transfer.destinationEffect = CounterpartIn(transfer.destinationBus, destinationEffect);
        if (!setting->GetFirstChild() || !transfer.effect || !transfer.destinationBus ||
            (destinationEffect && !transfer.destinationEffect)) {
            message = MixerText("The effect is not found in the DSP Bus settings (or its snapshots).");
            return false;
        }
        found.push_back(transfer);
    }
    transfers.insert(transfers.end(), found.begin(), found.end());
    return true;
}

// create_mixer

void ApiCreateMixer::Reset()
{
    name_.clear();
    created_ = nullptr;
}

bool ApiCreateMixer::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    name_ = GetJsonString(arguments, "object_name");
    if (!name_.empty())
        return true;
    SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelMixerName()));
    return false;
}

bool ApiCreateMixer::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    auto* root = dynamic_cast<KfOoBase*>(manager.GetRootObject());
    if (!root) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoKestoForgeV2Root>()));
        return false;
    }
    Selka2Object* global = Selka::FindChildByClassExact(root, TypeInfoOf<KfCore::KfOoGlobalFolder>(), false);
    if (!global) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoGlobalFolder>()));
        return false;
    }
    Selka2Object* folder = Selka::FindChildByClassExact(global, TypeInfoOf<KfCore::KfOoDspSettingFolder>(), false);
    if (!folder) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoDspSettingFolder>()));
        return false;
    }
    std::string message;
    if (!CheckNewName(manager, folder, TypeInfoOf<KfOoDspSetting>(), name_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    created_ = dynamic_cast<KfOoBase*>(KfCore::CreateObjectUtility(&manager, folder, TypeInfoOf<KfOoDspSetting>(),
                                                                   QString::fromStdString(name_), -1, 0.0, sender,
                                                                   nullptr, KfCore::KfCreationDialogs::None));
    if (created_)
        return true;
    SetErrorMessage(KfApiMessage::FailedToCreateObject());
    return false;
}

bool ApiCreateMixer::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

// add_bus_effect

void ApiAddBusEffect::Reset()
{
    bus_ = nullptr;
    effectName_.clear();
    created_ = nullptr;
}

bool ApiAddBusEffect::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    bus_ = ResolveAnyBus(table, arguments, "bus", error);
    if (!bus_) {
        SetErrorMessage(error);
        return false;
    }
    effectName_ = GetJsonString(arguments, "name");
    if (!effectName_.empty())
        return true;
    SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelBusEffectName()));
    return false;
}

bool ApiAddBusEffect::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    if (static_cast<int>(CollectChildrenOfType<KfOoDspFxBase>(bus_, false, true).size()) >=
        kMaxMixerBusEffects) {
        SetErrorMessage(KfApiMessage::CannotAddBusEffectMoreThan8());
        return false;
    }
    KfOoDspSetting* mixer = MixerOf(bus_);
    const std::vector<OfferedEffect> offered = OfferedEffects(bus_->GetTypeInfo());
    const OfferedEffect* wanted = FindOffered(offered, effectName_);
    const std::string noEffect = KfApiMessage::NoAvailableEffects() + " " + effectName_;
    if (!wanted) {
        SetErrorMessage(noEffect);
        return false;
    }
    if (Selka::FindChildByClassExact(bus_, wanted->type, false)) {
        SetErrorMessage(KfApiMessage::BusEffectAlreadyAdded());
        return false;
    }
    if (!wanted->plugin) {
        created_ = KfCore::Utils::CreateObject_KfOoDspFxBase(&manager, mixer, bus_->GetName(), wanted->type, sender);
    } else {
        const KfCore::CustomPluginSubInformation* plugin = nullptr;
        if (const KfCore::EffectPluginManager* plugins = manager.GetEffectPluginManager())
            for (const KfCore::CustomPluginSubInformation& entry : plugins->GetPluginList())
                if (entry.vendorName + "/" + entry.effectName == wanted->name) {
                    plugin = &entry;
                    break;
                }
        if (!plugin) {
            SetErrorMessage(noEffect);
            return false;
        }
        created_ = KfCore::Utils::CreateObject_KfOoDspFxCustomPlugin(&manager, mixer, bus_->GetName(), wanted->type,
                                                                     plugin->vendorName, plugin->effectName, sender);
    }
    if (created_)
        return true;
    SetErrorMessage(KfApiMessage::FailedToAdd(TypeInfoOf<KfOoDspFxBase>()));
    return false;
}

bool ApiAddBusEffect::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

// get_bus_effect

void ApiGetBusEffect::Reset()
{
    bus_ = nullptr;
    effectName_.clear();
    found_ = nullptr;
}

bool ApiGetBusEffect::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    bus_ = ResolveAnyBus(table, arguments, "bus", error);
    if (!bus_) {
        SetErrorMessage(error);
        return false;
    }
    effectName_ = GetJsonString(arguments, "bus_effect_name");
    if (!effectName_.empty())
        return true;
    SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelBusEffectName()));
    return false;
}

bool ApiGetBusEffect::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    const std::vector<OfferedEffect> offered = OfferedEffects(bus_->GetTypeInfo());
    const OfferedEffect* wanted = FindOffered(offered, effectName_);
    if (!wanted) {
        SetErrorMessage(KfApiMessage::NoBusEffectOfName());
        return false;
    }
    found_ = FirstEffectOfClass(bus_, wanted->type);
    return true;
}

bool ApiGetBusEffect::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", found_ ? table.GetObjectId(found_) : std::string());
    return true;
}

// copy_bus_effect

void ApiCopyBusEffect::Reset()
{
    effect_ = nullptr;
    destinationBus_ = nullptr;
    destinationEffect_ = nullptr;
}

bool ApiCopyBusEffect::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    KfOoBase* source = table.FindObject(GetJsonString(arguments, "bus_effect"));
    if (!source) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    effect_ = dynamic_cast<KfOoDspFxBase*>(source);
    if (!effect_) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoDspFxBase>()));
        return false;
    }
    const std::string busId = GetJsonString(arguments, "destination_bus");
    const std::string effectId = GetJsonString(arguments, "destination_bus_effect");
    std::string error;
    KfOoBase* object = nullptr;
    if (!busId.empty()) {
        if (!ResolveDestination(table, busId, "destination_bus", true, object, error)) {
            SetErrorMessage(error);
            return false;
        }
        destinationBus_ = static_cast<KfOoDspBus*>(object);
    }
    if (busId.empty() && effectId.empty()) {
        SetErrorMessage(KfApiMessage::EitherNeedsToBeSpecified("destination_bus", "destination_bus_effect"));
        return false;
    }
    if (!effectId.empty()) {
        if (!ResolveDestination(table, effectId, "destination_bus_effect", false, object, error)) {
            SetErrorMessage(error);
            return false;
        }
        destinationEffect_ = static_cast<KfOoDspFxBase*>(object);
        KfOoDspBus* holder = BusOf(destinationEffect_);
        if (!destinationBus_) {
            destinationBus_ = holder;
        } else if (holder != destinationBus_) {
            SetErrorMessage(KfApiMessage::DestinationBusMismatch());
            return false;
        }
    }
    if (!destinationBus_) {
        SetErrorMessage(KfApiMessage::SpecifiedButNotFound("destination_bus"));
        return false;
    }
    if (BusOf(effect_) == destinationBus_) {
        SetErrorMessage(KfApiMessage::CannotCopyToSameBus());
        return false;
    }
    if (MixerOf(effect_) != MixerOf(destinationBus_)) {
        SetErrorMessage(KfApiMessage::CopyBetweenMixers());
        return false;
    }
    return true;
}

bool ApiCopyBusEffect::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    std::vector<EffectTransfer> transfers;
    std::string message;
    if (!PrepareEffectTransfer(transfers, message, effect_, destinationBus_, destinationEffect_)) {
        SetErrorMessage(message);
        return false;
    }
    const EffectTransfer& own = transfers.back();
    Selka2Object* copy = nullptr;
    {
        manager.BeginUpdate("Copy Bus Effect");
        KfCore::UpdateGroupGuard group(&manager);
        copy = KfCore::Utils::CopyObject(&manager, own.effect, own.destinationBus, own.destinationEffect, sender,
                                         nullptr);
    }
    if (copy)
        return true;
    SetErrorMessage(KfApiMessage::FailedToCopyObject());
    return false;
}

bool ApiCopyBusEffect::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

// add_mixer_bus_send

void ApiAddMixerBusSend::Reset()
{
    from_ = nullptr;
    to_ = nullptr;
    level_.clear();
}

bool ApiAddMixerBusSend::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    from_ = ResolveSendBus(table, arguments, "bus_from", true,
                           KfApiMessage::NotFound(KfApiMessage::LabelSendSourceBus()), error);
    if (from_)
        to_ = ResolveSendBus(table, arguments, "bus_to", false,
                             KfApiMessage::NotFound(KfApiMessage::LabelSendDestinationBus()), error);
    if (!from_ || !to_) {
        SetErrorMessage(error);
        return false;
    }
    level_ = GetJsonString(arguments, "send_level");
    bool ok = false;
    const double level = QByteArray::fromStdString(level_).toDouble(&ok);
    // A NaN fails no range check below; "nan" is not a level.
    if (!ok || std::isnan(level)) {
        SetErrorMessage(KfApiMessage::FailedToParse("send_level"));
        return false;
    }
    if (level < 0.0 || level > 1.0) {
        SetErrorMessage(KfApiMessage::OutOfRange(KfApiMessage::LabelSendLevel()));
        return false;
    }
    return true;
}

bool ApiAddMixerBusSend::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    std::string error;
    if (!CheckSendPair(from_, to_, error)) {
        SetErrorMessage(error);
        return false;
    }
    const std::vector<KfOoDspBusLink*> sends = SendsOf(from_);
    if (static_cast<int>(sends.size()) >= kMaxMixerBusSends) {
        SetErrorMessage(KfApiMessage::CannotLinkMoreThan8());
        return false;
    }
    for (const KfOoDspBusLink* send : sends)
        if (send->GetBusSend() == to_) {
            SetErrorMessage(KfApiMessage::BusSendExists());
            return false;
        }
    // A send from the destination that leads back to the source would make
    // a loop.
    std::deque<KfOoDspBus*> queue{to_};
    std::set<KfOoDspBus*> queued{to_};
    while (!queue.empty()) {
        KfOoDspBus* bus = queue.front();
        queue.pop_front();
        for (const KfOoDspBusLink* send : SendsOf(bus)) {
            KfOoDspBus* target = send->GetBusSend();
            if (target == from_) {
                SetErrorMessage(KfApiMessage::DestinationAlreadySendsTo(to_->GetName(), from_->GetName()));
                return false;
            }
            if (target && queued.insert(target).second)
                queue.push_back(target);
        }
    }
    // Every counterpart of the send must reach a bus, or the project would
    // no longer build: refused before anything changes.
    std::vector<Selka2Object*> counterparts;
    KfCore::KfDspSettingsUtility::GetDspItemList(from_, counterparts);
    for (Selka2Object* counterpart : counterparts)
        if (!KfCore::Utils::TwinSendDestination(counterpart, to_)) {
            const Selka2Object* holder = counterpart->GetParent();
            SetErrorMessage(TwoLines(KfApiMessage::FailedToAdd(KfApiMessage::LabelBusSend()),
                                     KfApiMessage::SendCannotBeMirrored(holder ? holder->GetName() : std::string(),
                                                                        to_->GetName())));
            return false;
        }
    bool offered = false;
    for (const KfAttributes::KfCreateAttribute* attribute :
         KfAttributes::CollectFieldsWithCreateAttribute(from_->GetTypeInfo()))
        if (attribute && attribute->CreateType == TypeInfoOf<KfOoDspBusLink>()) {
            offered = true;
            break;
        }
    Selka2Object* send = offered ? KfCore::Utils::CreateDspSettingItem(&manager, from_, TypeInfoOf<KfOoDspBusLink>(),
                                                                       to_, sender, std::string())
                                 : nullptr;
    if (!send || send->GetTypeInfo() != TypeInfoOf<KfOoDspBusLink>()) {
        SetErrorMessage(KfApiMessage::FailedToAdd(KfApiMessage::LabelBusSend()));
        return false;
    }
    if (SetValue(sender, manager, send, "BusSendLevel", level_))
        return true;
    SetErrorMessage(KfApiMessage::FailedToSetValue() + " " + KfApiMessage::LabelSendLevel());
    return false;
}

bool ApiAddMixerBusSend::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

// remove_mixer_bus_send

void ApiRemoveMixerBusSend::Reset()
{
    from_ = nullptr;
    to_ = nullptr;
}

bool ApiRemoveMixerBusSend::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    const std::string busNotFound = KfApiMessage::NotFound(TypeInfoOf<KfOoDspBus>());
    from_ = ResolveSendBus(table, arguments, "bus_from", true,
                           TwoLines(KfApiMessage::FailedToParse("bus_from"), busNotFound), error);
    if (from_)
        to_ = ResolveSendBus(table, arguments, "bus_to", false,
                             TwoLines(KfApiMessage::FailedToParse("bus_to"), busNotFound), error);
    if (from_ && to_)
        return true;
    SetErrorMessage(error);
    return false;
}

bool ApiRemoveMixerBusSend::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    std::string error;
    if (!CheckSendPair(from_, to_, error)) {
        SetErrorMessage(error);
        return false;
    }
    for (KfOoDspBusLink* send : SendsOf(from_))
        if (send->GetBusSend() == to_) {
            if (KfCore::Utils::DeleteObjects(&manager, {send}, false, sender, nullptr))
                return true;
            SetErrorMessage(KfApiMessage::FailedToRemoveBusSend());
            return false;
        }
    return true;
}

bool ApiRemoveMixerBusSend::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

// move_bus

void ApiMoveBus::Reset()
{
    bus_ = nullptr;
    destination_ = nullptr;
}

bool ApiMoveBus::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    bus_ = ResolveSendBus(table, arguments, "bus", true,
                          TwoLines(KfApiMessage::FailedToParse("bus"), KfApiMessage::NotFound(TypeInfoOf<KfOoDspBus>())),
                          error);
    if (!bus_) {
        SetErrorMessage(error);
        return false;
    }
    if (GetJsonString(arguments, "destination_bus").empty())
        return true;
    destination_ = ResolveSendBus(table, arguments, "destination_bus", true,
                                  KfApiMessage::SpecifiedButNotFound("destination_bus"), error);
    if (!destination_) {
        SetErrorMessage(error);
        return false;
    }
    if (MixerOf(bus_) != MixerOf(destination_)) {
        SetErrorMessage(KfApiMessage::MoveMixersDiffer());
        return false;
    }
    return true;
}

bool ApiMoveBus::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    KfOoDspSetting* mixer = MixerOf(bus_);
    if (!mixer) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoDspSetting>()));
        return false;
    }
    const std::string name = bus_->GetName();
    const std::string destinationName = destination_ ? destination_->GetName() : std::string();
    manager.BeginUpdate("Move Bus");
    KfCore::UpdateGroupGuard group(&manager);
    for (Selka2Object* setting : SettingsOfMixer(mixer)) {
        Selka2Object* moved = nullptr;
        Selka2Object* position = nullptr;
        for (Selka2Object* child = setting->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (!IsExactlyBus(child))
                continue;
            if (child->GetName() == name)
                moved = child;
            else if (destination_ && child->GetName() == destinationName)
                position = child;
        }
        if (!moved)
            continue;
        if (position)
            manager.InsertMoveObject(position, moved, sender);
        else
            manager.MoveObject(setting, moved, sender);
    }
    return true;
}

bool ApiMoveBus::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

// sync_snapshot_effect_parameters

void ApiSyncSnapshotEffectParameters::Reset()
{
    effect_ = nullptr;
    snapshot_ = nullptr;
}

bool ApiSyncSnapshotEffectParameters::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    KfOoBase* object = table.FindObject(GetJsonString(arguments, "bus_effect"));
    if (!object) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoDspFxBase>()));
        return false;
    }
    effect_ = dynamic_cast<KfOoDspFxBase*>(object);
    if (!effect_) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoDspFxBase>()));
        return false;
    }
    std::string error;
    snapshot_ = GetExactObject<KfOoDspSettingSnapshot>(table.FindObject(GetJsonString(arguments, "mixer_snapshot")),
                                                       error);
    if (!snapshot_) {
        SetErrorMessage(std::move(error));
        return false;
    }
    if (FindAncestorOfType<KfOoDspSettingSnapshot>(effect_, false, false) == snapshot_) {
        SetErrorMessage(KfApiMessage::SnapshotIsParent());
        return false;
    }
    return true;
}

bool ApiSyncSnapshotEffectParameters::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    KfOoDspBus* bus = BusOf(effect_);
    if (!bus) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoDspBus>()));
        return false;
    }
    KfOoDspBus* snapshotBus = FirstBusNamed(snapshot_, bus->GetName());
    if (!snapshotBus) {
        SetErrorMessage(KfApiMessage::NotFoundInSnapshot(TypeInfoOf<KfOoDspBus>()));
        return false;
    }
    KfOoDspFxBase* old = CounterpartIn(snapshotBus, effect_);
    if (!old) {
        SetErrorMessage(KfApiMessage::NotFoundInSnapshot(TypeInfoOf<KfOoDspFxBase>()));
        return false;
    }
    if (old == effect_)
        return true;

    auto* clone = dynamic_cast<KfOoBase*>(Selka::CloneTree(effect_, true));
    if (!clone) {
        SetErrorMessage(KfApiMessage::FailedToSyncEffectParameters());
        return false;
    }
    KfCore::RenewUniqIds(clone, true);
    if (auto* plugin = dynamic_cast<KfCore::KfOoDspFxCustomPlugin*>(clone))
        KfCore::KfObjectUtility::AssignEffectPluginInstance(manager.GetEffectPluginManager(), plugin);

    // The copy takes the old effect's place before the old effect goes, all
    // in one undo step; a step that is refused takes back what came before
    // it, so a failed sync leaves the snapshot as it was.
    manager.BeginUpdate("");
    KfCore::UpdateGroupGuard group(&manager);
    if (!manager.AddObject(snapshotBus, clone, sender)) {
        DiscardClone(clone);
        SetErrorMessage(KfApiMessage::FailedToSyncEffectParameters());
        return false;
    }
    const bool placed = manager.InsertMoveObject(old, clone, sender);
    // The old effect's referrers are released first, as for any deletion,
    // so nothing points at it once the history is cleared.
    if (!placed || !KfCore::ResolveReferencesForDelete(&manager, manager.GetRootObject(), {old}, true) ||
        !manager.DeleteObject(old, sender)) {
        manager.DeleteObject(clone, sender);
        SetErrorMessage(KfApiMessage::FailedToSyncEffectParameters());
        return false;
    }
    return true;
}

bool ApiSyncSnapshotEffectParameters::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
