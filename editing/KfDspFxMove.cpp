#include "editing/KfDspFxMove.h"

#include <algorithm>
#include <vector>

#include "editing/KfEditingUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr int kMaxBusEffects = 8;

enum class Placement { Delete, Append, Insert, CloneInsert, CloneAppend };

struct PlacementRecord {
    KfOoDspFxBase* effect;
    Placement placement;
    KfOoDspBus* bus;
    KfOoDspFxBase* position;
};

bool IsMatchingEffect(const KfOoDspFxBase* a, const KfOoDspFxBase* b)
{
    return a->GetEffectName() == b->GetEffectName() && a->GetVendorName() == b->GetVendorName();
}

std::vector<KfOoDspFxBase*> MatchingEffects(Selka2Object* bus, const KfOoDspFxBase* model)
{
    std::vector<KfOoDspFxBase*> matching;
    for (KfOoDspFxBase* effect : CollectChildrenOfType<KfOoDspFxBase>(bus, true, true))
        if (IsMatchingEffect(effect, model))
            matching.push_back(effect);
    return matching;
}

// A bus may hold two effects of one kind: the copies of an effect in the
// other snapshots are the ones of the same rank among that kind.
std::size_t RankOfKind(KfOoDspFxBase* effect)
{
    const std::vector<KfOoDspFxBase*> matching =
        MatchingEffects(FindAncestorOfType<KfOoDspBus>(effect, true, false), effect);
    const auto found = std::find(matching.begin(), matching.end(), effect);
    return found != matching.end() ? static_cast<std::size_t>(found - matching.begin()) : 0;
}

KfOoDspFxBase* FindMatching(Selka2Object* bus, const KfOoDspFxBase* model, std::size_t rank)
{
    const std::vector<KfOoDspFxBase*> matching = MatchingEffects(bus, model);
    return rank < matching.size() ? matching[rank] : nullptr;
}

} // namespace

namespace Utils {

int CountOtherBusEffects(const KfOoDspBus* bus, const KfOoDspFxBase* effect)
{
    int count = 0;
    for (Selka2Object* child = bus ? bus->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child != effect && dynamic_cast<KfOoDspFxBase*>(child))
            ++count;
    return count;
}

bool MoveDspFxToBus(KfCoreManager* coreManager, KfOoDspFxBase* effect, KfOoDspBus* destination, Selka2Object* before,
                    Core::ComponentBase* sender, QWidget*)
{
    if (!coreManager || !effect || !destination)
        return false;
    auto* sourceBus = FindAncestorOfType<KfOoDspBus>(effect, true, false);
    if (!sourceBus)
        return false;
    // The chain is kept per setting: a move into another setting would leave
    // the source setting's snapshots out of step.
    if (FindAncestorOfType<KfOoDspSetting>(sourceBus, true, false) !=
        FindAncestorOfType<KfOoDspSetting>(destination, true, false))
        return false;
    if (CountOtherBusEffects(destination, effect) >= kMaxBusEffects)
        return false;
    const std::vector<KfOoDspBus*> sourceFamily = KfDspSettingsUtility::GetSameNamedBuses(sourceBus);
    const std::vector<KfOoDspBus*> destinationFamily = KfDspSettingsUtility::GetSameNamedBuses(destination);
    auto* positionModel = dynamic_cast<KfOoDspFxBase*>(before);
    const std::size_t effectRank = RankOfKind(effect);
    const std::size_t positionRank = positionModel ? RankOfKind(positionModel) : 0;

    std::vector<PlacementRecord> records;
    for (KfOoDspBus* source : sourceFamily) {
        KfOoDspFxBase* moved = FindMatching(source, effect, effectRank);
        if (!moved)
            continue;
        bool placed = false;
        for (KfOoDspBus* target : destinationFamily) {
            const bool sameParent = target->GetParent() == source->GetParent();
            if (!sameParent && std::any_of(sourceFamily.begin(), sourceFamily.end(), [&](const KfOoDspBus* bus) {
                    return bus->GetParent() == target->GetParent();
                }))
                continue;
            // Without the position effect in this bus the effect goes last
            // rather than being lost.
            KfOoDspFxBase* position = positionModel ? FindMatching(target, positionModel, positionRank) : nullptr;
            Placement placement = sameParent ? (position ? Placement::Insert : Placement::Append)
                                             : (position ? Placement::CloneInsert : Placement::CloneAppend);
            records.push_back({moved, placement, target, position});
            placed = true;
        }
        if (!placed)
            records.push_back({moved, Placement::Delete, nullptr, nullptr});
    }

    coreManager->BeginUpdate("Move Dsp Fx");
    UpdateGroupGuard group(coreManager);
    coreManager->SuspendNotifyEvent();
    Core::ObjectList clones;
    Core::ObjectMoveList moves;
    Core::ObjectList deletions;
    for (const PlacementRecord& record : records) {
        Selka2Object* oldParent = record.effect->GetParent();
        switch (record.placement) {
        case Placement::Delete:
            deletions.push_back(record.effect);
            break;
        case Placement::Append:
            if (coreManager->MoveObject(record.bus, record.effect, sender))
                moves.push_back({record.effect, record.bus, oldParent});
            break;
        case Placement::Insert:
            if (record.position != record.effect &&
                coreManager->InsertMoveObject(record.position, record.effect, sender))
                moves.push_back({record.effect, record.bus, oldParent});
            break;
        case Placement::CloneInsert:
        case Placement::CloneAppend: {
            auto* clone = dynamic_cast<KfOoDspFxBase*>(Selka::CloneTree(record.effect, true));
            if (!clone)
                break;
            RenewUniqIds(clone, true);
            const bool added = record.placement == Placement::CloneInsert
                                   ? coreManager->InsertObject(record.position, clone, sender)
                                   : coreManager->AddObject(record.bus, clone, sender);
            if (added)
                clones.push_back(clone);
            else
                Selka::DeleteTree(clone);
            break;
        }
        }
    }
    coreManager->ResumeNotifyEvent();
    coreManager->NotifyCreateObjects(sender, std::move(clones));
    coreManager->NotifyMoveObjects(sender, std::move(moves));
    // Plain deletions: the deletion of the editing side would also take the
    // effect's counterparts in the other snapshots, which were just moved.
    for (Selka2Object* object : deletions)
        coreManager->DeleteObject(object, sender);
    return true;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
