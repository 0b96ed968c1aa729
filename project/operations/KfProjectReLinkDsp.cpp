// Relink of DSP bus settings (snapshots, sends, side chains), bus maps and
// default mixers.

#include <algorithm>
#include <string>
#include <unordered_map>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Text.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectDspSettingsUtility.h"
#include "project/KfProjectReLink.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// Keeps the core manager's events back for the length of a pass.
class SuspendedEvents {
public:
    explicit SuspendedEvents(KfCoreManager* core) : core_(core)
    {
        if (core_)
            core_->SuspendNotifyEvent();
    }
    ~SuspendedEvents()
    {
        if (core_)
            core_->ResumeNotifyEvent();
    }
    SuspendedEvents(const SuspendedEvents&) = delete;
    SuspendedEvents& operator=(const SuspendedEvents&) = delete;

private:
    KfCoreManager* core_;
};

// Empties the field and frees the placeholder it held, if any.
template <class Clear>
void ClearReference(Selka2Object* reference, Clear&& clear)
{
    clear();
    if (IsPlaceholder(reference))
        Selka::DeleteTree(reference);
}

// The bus a send names, in the setting or snapshot that holds the send (a
// snapshot without it sends to the setting's bus); a bus about to be
// deleted is never chosen.
KfOoDspBus* FindSendBus(KfOoDspBusLink* link, const std::string& name, const std::vector<KfOoDspBus*>& removed)
{
    KfOoDspBus* bus = KfProjectDspSettingsUtility::FindSendDestination(
        KfDspSettingsUtility::FindOwningDspSettingOrSnapshot(link), name);
    return bus && std::find(removed.begin(), removed.end(), bus) == removed.end() ? bus : nullptr;
}

// Whether the placeholder's stored path names a bus map of the folder, not
// one kept below its holder.
bool StoredInFolder(const KfOoBusMap* placeholder, const KfOoBusMapFolder* folder)
{
    return folder && placeholder->GetName().find(folder->GetName(), 1) != std::string::npos;
}

} // namespace

bool KfProjectReLink::ReLinkDspBusSetting()
{
    SuspendedEvents suspended(coreManager_);
    auto* folder = GlobalChild<KfOoDspSettingFolder>(*this);
    std::vector<KfOoDspBus*> removed;
    bool result = true;
    for (KfOoDspSetting* setting : FindChildObjects<KfOoDspSetting>(folder, false, false)) {
        const std::vector<KfOoDspBus*> buses = FindBelow<KfOoDspBus>(setting, true);
        for (KfOoDspBus* bus : buses) {
            KfOoDspSettingSnapshot* snapshot = bus->GetAppliedSnapshot();
            if (FindParentObject<KfOoDspSettingSnapshot>(bus, true, false)) {
                if (!KfDspSettingsUtility::FindSameNamedInDspSetting(bus)) {
                    removed.push_back(bus);
                    AddLog(KfLogError,
                           FillArguments(Tr("[ReLink] %1 was removed because bus with the same name could not be "
                                            "found directly under %2. "),
                                         {bus->GetName(), setting->GetName()}) +
                               "\"");
                    continue;
                }
                ClearReference(snapshot, [bus] { bus->SetAppliedSnapshot(nullptr); });
                continue;
            }
            if (!IsPlaceholder(snapshot))
                continue;
            if (auto* found = ResolveFromRoot<KfOoDspSettingSnapshot>(*this, snapshot->GetName())) {
                StoreAndFree(snapshot, found, [bus](KfOoDspSettingSnapshot* applied) { bus->SetAppliedSnapshot(applied); });
                continue;
            }
            AddLog(KfLogError, TrQuoted("[ReLink] Not found DspSnapshot ", StoredPathTail(snapshot)));
            ClearReference(snapshot, [bus] { bus->SetAppliedSnapshot(nullptr); });
        }
        KfDspSettingsUtility::SortDSPSettingObjects(coreManager_, setting);
        for (KfOoDspBusLink* link : FindChildObjects<KfOoDspBusLink>(setting, true, false)) {
            KfOoDspBus* reference = link->GetBusSend();
            std::string name = link->GetBusSendName();
            if (name.empty()) {
                const Held held = Classify(reference);
                if (held == Held::Unnamed)
                    result = false;
                if (held != Held::Placeholder)
                    continue;
                name = Selka::GetLastPathComponent(reference->GetName());
            }
            if (KfOoDspBus* bus = FindSendBus(link, name, removed)) {
                link->SetBusSend(bus);
                if (IsPlaceholder(reference))
                    Selka::DeleteTree(reference);
                continue;
            }
            AddLog(KfLogError, TrQuoted("[ReLink] Not found BusSend ", name));
        }
    }
    if (!removed.empty() && coreManager_) {
        Selka::Selka2Manager* objects = coreManager_->GetSelka2Manager();
        const bool undoSuspended = !objects || objects->IsUndoSuspended();
        coreManager_->DeleteObjects(Core::ObjectList(removed.begin(), removed.end()), nullptr);
        // With undo suspended (a load) no undo command took the removed
        // buses over: they are freed here.
        if (undoSuspended)
            for (KfOoDspBus* bus : removed)
                if (!Selka::IsAttached(bus))
                    Selka::DeleteTree(bus);
    }
    return result;
}

bool KfProjectReLink::ReLinkDspBusSettingSideChain()
{
    auto* folder = GlobalChild<KfOoDspSettingFolder>(*this);
    bool result = true;
    for (KfOoDspFxSideChainInput* effect : FindBelow<KfOoDspFxSideChainInput>(folder, true)) {
        KfOoDspBus* reference = effect->GetSideChainInputBus();
        const Held held = Classify(reference);
        if (held == Held::Unnamed)
            result = false;
        if (held != Held::Placeholder)
            continue;
        // The input is a bus of the setting or snapshot that holds the
        // effect's own bus.
        const Selka2Object* bus = effect->GetParent();
        const Selka2Object* holder = bus ? bus->GetParent() : nullptr;
        if (KfOoDspBus* input = KfDspSettingsUtility::FindDspBusByName(
                holder, Selka::GetLastPathComponent(reference->GetName()))) {
            StoreAndFree(reference, input, [effect](KfOoDspBus* found) { effect->SetSideChainInputBus(found); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found SideChainInputBus ", StoredPathTail(reference)));
        result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkDefaultMixer()
{
    auto* folder = GlobalChild<KfOoDspSettingFolder>(*this);
    const std::string folderPath = folder ? folder->GetPath() : std::string();
    std::unordered_map<std::string, KfOoDspSetting*> settings;
    for (KfOoDspSetting* setting : FindChildObjects<KfOoDspSetting>(folder, true, false))
        settings.emplace(DropOneSlash(DropFront(setting->GetPath(), folderPath.size())), setting);

    ResolveDefaultMixerReference(folderPath, settings, *this, globalFolder_);
    auto* targets = GlobalChild<KfOoTargetConfigFolder>(*this);
    for (Selka2Object* child = targets ? targets->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        ResolveDefaultMixerReference(folderPath, settings, *this, dynamic_cast<KfOoTargetConfigBase*>(child));
    auto* ports = GlobalChild<KfOoOutputPortFolder>(*this);
    for (Selka2Object* child = ports ? ports->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        ResolveDefaultMixerReference(folderPath, settings, *this, dynamic_cast<KfOoOutputPort*>(child));
    // A mixer that is gone leaves the default to the runtime; it fails no load.
    return true;
}

bool KfProjectReLink::ReLinkBusMapOfObjects(Object* object)
{
    if (!object)
        return false;
    const auto holders = FindBelow<IKfOoBusMapReferenceObject>(object, true);
    if (holders.empty())
        return true;
    auto* root = GlobalChild<KfOoBusMapRootFolder>(*this);
    auto* folder = FindChildObject<KfOoBusMapFolder>(root, false, true);
    if (!folder) {
        AddLog(KfLogError, Tr("[ReLink] Not found BusMapFolder "));
        return false;
    }
    const std::string folderPath = folder->GetPath();
    // Holders share a few bus maps of the folder: a stored path resolved
    // there is remembered (one kept below its holder is not).
    RecentTargets<KfOoBusMap> recent;
    std::string stored;
    for (IKfOoBusMapReferenceObject* holder : holders) {
        KfOoBusMap* reference = holder->GetBusMap();
        if (!reference)
            continue;
        const bool placeholder = Classify(reference) == Held::Placeholder;
        if (KfOoBusMap* known = placeholder ? recent.Find(reference->GetName()) : nullptr) {
            StoreAndFree(reference, known, [holder](KfOoBusMap* busMap) { holder->SetBusMap(busMap); });
            continue;
        }
        const bool inFolder = placeholder && StoredInFolder(reference, folder);
        if (inFolder)
            stored = reference->GetName();
        if (!ReLinkBusMap(holder, folder, folderPath))
            return false;
        if (KfOoBusMap* found = holder->GetBusMap(); inFolder && Classify(found) == Held::Object)
            recent.Note(stored, found);
    }
    return true;
}

bool KfProjectReLink::ReLinkBusMap(IKfOoBusMapReferenceObject* object, KfOoBusMapFolder* folder, const std::string&)
{
    KfOoBusMap* reference = object ? object->GetBusMap() : nullptr;
    const Held held = Classify(reference);
    if (held != Held::Placeholder)
        return held != Held::Unnamed;
    auto* owner = dynamic_cast<KfOoBase*>(object);
    const std::string stored = StoredPathTail(reference);
    // A custom bus map is a child of the object that uses it.
    Selka2Object* base = StoredInFolder(reference, folder) ? folder : owner;
    if (KfOoBusMap* found = FindBusMapByStoredName(base, stored)) {
        StoreAndFree(reference, found, [object](KfOoBusMap* busMap) { object->SetBusMap(busMap); });
        return true;
    }
    AddLog(KfLogError, TrQuoted("[ReLink] Not found BusMap ", stored) + TrQuoted(" referred from ", LocalPathOf(owner)));
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
