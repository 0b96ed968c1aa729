#include "editing/KfDeleteBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/KfEditingUtility.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/RoundedCompare.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfDeleteReferenceResolver.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

// An item of the timeline with the field that holds its start.
struct TimedItem {
    Selka2Object* object = nullptr;
    const char* key = nullptr;
    double time = 0;
    // A loop event keeps its length when it moves.
    bool shiftsEnd = false;
    double end = 0;
};

// Times compare in units of 0.0001 ms, so that rounding noise does not decide.
std::int64_t MsTicks(double ms) { return Sprock::RoundedTenThousandths(ms); }

bool IsActionTrack(const Selka2Object* object)
{
    return IsExactly<KfOoCueSynthActionTrack>(object) || IsExactly<KfOoCueSynthPlayerActionTrack>(object) ||
           IsExactly<KfOoCueSynthSelectorActionTrack>(object) || IsExactly<KfOoCueSynthMixerActionTrack>(object);
}

std::vector<TimedItem> CollectTimedItems(Selka2Object* parent)
{
    std::vector<TimedItem> items;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (IsExactly<KfOoCueSynthTrack>(child)) {
            for (Selka2Object* item = child->GetFirstChild(); item; item = item->GetNextSibling())
                if (auto* synth = dynamic_cast<KfOoCueSynth*>(item))
                    items.push_back({synth, "DelayTimeMS", synth->GetDelayTimeMS()});
        } else if (IsActionTrack(child)) {
            for (Selka2Object* item = child->GetFirstChild(); item; item = item->GetNextSibling())
                if (auto* action = dynamic_cast<KfOoActionBase*>(item))
                    items.push_back({action, "DelayTimeMS", action->GetDelayTimeMS()});
        } else if (auto* event = dynamic_cast<KfOoEventBase*>(child)) {
            const bool loop = static_cast<int>(event->GetEventType()) == 0;
            items.push_back({event, "EventStartTime", event->GetEventStartTime(), loop, event->GetEventEndTime()});
        } else if (IsExactly<KfOoBeatSyncParam>(child)) {
            auto* param = static_cast<KfOoBeatSyncParam*>(child);
            items.push_back({param, "DelayTimeMS", param->GetDelayTimeMS()});
        }
    }
    return items;
}

std::vector<KfOoBlock*> BlocksOf(Selka2Object* parent)
{
    std::vector<KfOoBlock*> blocks;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (IsExactly<KfOoBlock>(child))
            blocks.push_back(static_cast<KfOoBlock*>(child));
    return blocks;
}

// Points the transitions into the block at the block that takes its
// position among the blocks, or at none when it was the only one.
void RetargetTransitions(KfCoreManager* coreManager, KfOoBlock* block, const std::vector<KfOoBlock*>& blocks,
                         Core::ComponentBase* sender)
{
    Selka2Object* parent = block->GetParent();
    Selka2Object* scope = Selka::FindAncestorByType(parent, TypeInfoOf<KfOoWorkUnitFolder>(), true, false);
    if (!scope)
        scope = parent;
    std::vector<KfOoBlock*> remaining;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(remaining),
                 [block](KfOoBlock* other) { return other != block; });
    const auto position = std::find(blocks.begin(), blocks.end(), block) - blocks.begin();
    KfOoBlock* replacement =
        remaining.empty() ? nullptr
                          : remaining[std::min<std::size_t>(static_cast<std::size_t>(position), remaining.size() - 1)];

    Core::UpdateObjectList changes;
    for (auto* action : CollectChildrenOfType<KfOoActionNextDestinationBlock>(scope, true, true))
        if (action->GetTargetBlock() == block)
            changes.emplace_back(action, "TargetBlock", replacement, block);
    if (changes.empty())
        return;
    coreManager->BeginUpdate("Update TargetBlock in BlockTransition");
    UpdateGroupGuard group(coreManager);
    coreManager->SetFieldValues(std::move(changes), sender);
}

// The other blocks' lists of blocks that may not be entered name blocks by
// position: the deleted position goes and the later ones move down.
void RenumberNoTransitionLists(KfCoreManager* coreManager, KfOoBlock* block, const std::vector<KfOoBlock*>& blocks,
                               Core::ComponentBase* sender)
{
    const int position = static_cast<int>(std::find(blocks.begin(), blocks.end(), block) - blocks.begin());
    for (KfOoBlock* other : blocks) {
        if (other == block)
            continue;
        const std::vector<int>& listed = other->GetNoTransitionAllowedBlock();
        std::vector<int> renumbered;
        for (int entry : listed)
            if (entry != position)
                renumbered.push_back(entry > position ? entry - 1 : entry);
        if (renumbered != listed)
            coreManager->SetFieldValue(Core::UpdateObjectData(other, "NoTransitionAllowedBlock",
                                                              Selka::Selka2Variant(renumbered),
                                                              Selka::Selka2Variant(listed)),
                                       sender);
    }
}

} // namespace

namespace Utils {

bool DeleteBlock(KfCoreManager* coreManager, KfOoBlock* block, Core::ComponentBase* sender)
{
    Selka2Object* parent = block ? block->GetParent() : nullptr;
    if (!coreManager || !parent)
        return false;
    const std::vector<KfOoBlock*> blocks = BlocksOf(parent);
    RetargetTransitions(coreManager, block, blocks, sender);
    if (blocks.size() == 1 && blocks.front() == block) {
        coreManager->BeginUpdate("delete block");
        UpdateGroupGuard group(coreManager);
        return coreManager->DeleteObject(block, sender);
    }

    double start = 0;
    for (KfOoBlock* other : blocks) {
        if (other == block)
            break;
        start += other->GetBlockDuration();
    }
    const double length = block->GetBlockDuration();
    const std::int64_t first = MsTicks(start);
    const std::int64_t end = MsTicks(start + length);

    std::vector<TimedItem> shifted;
    std::vector<Selka2Object*> inside;
    for (const TimedItem& item : CollectTimedItems(parent)) {
        const std::int64_t time = MsTicks(item.time);
        if (time >= end)
            shifted.push_back(item);
        else if (time >= first)
            inside.push_back(item.object);
    }

    coreManager->BeginUpdate("delete block");
    UpdateGroupGuard group(coreManager);
    // The items that go are released like every other deletion, so that no
    // reference to one is left once the history is cleared.
    if (!inside.empty() &&
        !ResolveReferencesForDelete(coreManager, coreManager->GetRootObject(), inside, true))
        return false;
    bool result = true;
    for (Selka2Object* item : inside)
        result = coreManager->DeleteObject(item, sender) && result;
    for (const TimedItem& item : shifted) {
        if (item.shiftsEnd)
            coreManager->SetFieldValue(
                Core::UpdateObjectData(item.object, "EventEndTime", item.end - length, item.end), sender);
        coreManager->SetFieldValue(Core::UpdateObjectData(item.object, item.key, item.time - length, item.time),
                                   sender);
    }
    RenumberNoTransitionLists(coreManager, block, blocks, sender);
    return coreManager->DeleteObject(block, sender) && result;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
