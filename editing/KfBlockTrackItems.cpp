#include "editing/KfBlockTrackItems.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditingUtility.h"
#include "framework/components/UpdateObjectData.h"
#include "model/KfObjectKindTests.h"
#include "model/KfOoBeatSync.h"
#include "project/KfModelIncludes.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/RoundedCompare.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

double ReadMs(Selka2Object* object, const std::string& key)
{
    return FieldValueUtility::GetFieldQVariant(object, GetClassTypeInfo(object->GetTypeInfo()), key).toDouble();
}

void WriteMs(KfCoreManager* coreManager, Selka2Object* object, const std::string& key, double value,
             Core::ComponentBase* sender)
{
    if (!coreManager)
        return;
    const ClassTypeInfo& classInfo = GetClassTypeInfo(object->GetTypeInfo());
    bool found = false;
    const auto& field = classInfo.FindField(key, found);
    if (!found)
        return;
    coreManager->SetFieldValue(Core::UpdateObjectData(object, key, field.GetTypeInfo(),
                                                      FieldValueUtility::QVariantToFieldValue(classInfo, key, value),
                                                      FieldValueUtility::GetFieldValue(object, classInfo, key)),
                               sender);
}

// Times compare in units of 0.0001 ms, so that rounding noise does not decide.
std::int64_t Ticks(double ms) { return Sprock::RoundedTenThousandths(ms); }

void CollectItems(KfCoreManager* coreManager, Selka2Object* parent, Core::ComponentBase* sender,
                  std::vector<TrackItemPositionAccessor>& items)
{
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        TrackItemPositionAccessor accessor = GetTrackItemPositionAccessor(coreManager, child, sender);
        if (accessor.get)
            items.push_back(std::move(accessor));
        CollectItems(coreManager, child, sender, items);
    }
}

} // namespace

TrackItemPositionAccessor GetTrackItemPositionAccessor(KfCoreManager* coreManager, Selka2Object* item,
                                                       Core::ComponentBase* sender)
{
    auto delayed = [&](const char* key) {
        return TrackItemPositionAccessor{[item, key] { return ReadMs(item, key); },
                                         [coreManager, item, key, sender](double value) {
                                             WriteMs(coreManager, item, key, value, sender);
                                         }};
    };
    if (!item)
        return {};
    const TypeInfo& type = item->GetTypeInfo();
    if (IsTrackItemSynthType(type) || dynamic_cast<KfOoActionBase*>(item))
        return delayed("DelayTimeMS");
    if (IsMarkerEventType(type)) {
        auto* event = static_cast<KfOoEventBase*>(item);
        return {[item] { return ReadMs(item, "EventStartTime"); },
                [coreManager, item, event, sender](double value) {
                    // A ranged event keeps its length.
                    if (static_cast<int>(event->GetEventType()) == 0)
                        WriteMs(coreManager, item, "EventEndTime",
                                value - ReadMs(item, "EventStartTime") + ReadMs(item, "EventEndTime"), sender);
                    WriteMs(coreManager, item, "EventStartTime", value, sender);
                }};
    }
    if (IsBeatSyncParamType(type))
        return delayed("DelayTimeMS");
    return {};
}

void MovePositionTrackItemsInRange(KfCoreManager* coreManager, KfOoBlock* block, KfOoBlock* before,
                                   Core::ComponentBase* sender)
{
    Selka2Object* parent = block ? block->GetParent() : nullptr;
    if (!parent)
        return;
    double start = 0;
    double destination = 0;
    bool startFound = false;
    bool beforeFound = false;
    for (KfOoBlock* each : CollectChildrenOfType<KfOoBlock>(parent, false, false)) {
        if (each == before)
            beforeFound = true;
        if (each == block)
            startFound = true;
        const double length = ReadMs(each, "BlockEndPositionMs");
        if (!startFound)
            start += length;
        if (!beforeFound)
            destination += length;
    }
    const double length = ReadMs(block, "BlockEndPositionMs");
    const std::int64_t s = Ticks(start);
    const std::int64_t e = Ticks(start + length);
    const std::int64_t d = Ticks(destination);
    std::vector<TrackItemPositionAccessor> items;
    CollectItems(coreManager, parent, sender, items);
    if (coreManager)
        coreManager->BeginUpdate("MovePositionTrackItemsInRange");
    UpdateGroupGuard group(coreManager);
    for (const TrackItemPositionAccessor& item : items) {
        const double position = item.get();
        const std::int64_t g = Ticks(position);
        double moved = position;
        if (e < d) {
            if (s <= g && g < e)
                moved = position + (destination - (start + length));
            else if (e <= g && g < d)
                moved = position - length;
        } else if (d < s) {
            if (s <= g && g < e)
                moved = position - (start - destination);
            else if (d <= g && g < s)
                moved = position + length;
        }
        item.set(moved);
    }
}

bool MoveBlock(KfCoreManager* coreManager, KfOoBlock* block, Selka2Object* newParent, KfOoBlock* before,
               Core::ComponentBase* sender)
{
    if (!coreManager || !block || !newParent || block->GetParent() != newParent)
        return false;
    if (before == block || (before && before == block->GetNextSibling()))
        return true;
    if (before && before->GetParent() != newParent)
        return false;
    const std::vector<KfOoBlock*> blocks = CollectChildrenOfType<KfOoBlock>(newParent, false, false);
    // The lists name blocks by position; they follow the blocks, not the
    // positions. An entry naming no block is dropped.
    std::vector<std::pair<KfOoBlock*, std::vector<KfOoBlock*>>> lists;
    for (KfOoBlock* each : blocks) {
        const std::vector<int>& positions = each->GetNoTransitionAllowedBlock();
        if (positions.empty())
            continue;
        std::vector<KfOoBlock*> named;
        for (int position : positions)
            if (position >= 0 && static_cast<std::size_t>(position) < blocks.size())
                named.push_back(blocks[static_cast<std::size_t>(position)]);
        lists.emplace_back(each, std::move(named));
    }
    coreManager->BeginUpdate("Move Block");
    UpdateGroupGuard group(coreManager);
    MovePositionTrackItemsInRange(coreManager, block, before, sender);
    const bool moved = before ? coreManager->InsertMoveObject(before, block, sender)
                              : coreManager->MoveObject(newParent, block, sender);
    Core::UpdateObjectList changes;
    for (const auto& [owner, named] : lists) {
        std::vector<int> positions;
        for (KfOoBlock* each : named)
            positions.push_back(Selka::GetIndexAmongSameType(each));
        if (positions != owner->GetNoTransitionAllowedBlock())
            changes.emplace_back(owner, "NoTransitionAllowedBlock", Selka::Selka2Variant(positions),
                                 Selka::Selka2Variant(owner->GetNoTransitionAllowedBlock()));
    }
    if (!changes.empty())
        coreManager->SetFieldValues(std::move(changes), sender);
    return moved;
}

void ShiftTrackItemsAfterBlock(KfCoreManager* coreManager, KfOoBlock* block, double difference,
                               Core::ComponentBase* sender)
{
    Selka2Object* parent = block ? block->GetParent() : nullptr;
    if (!parent)
        return;
    double end = 0;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (!IsExactly<KfOoBlock>(child))
            continue;
        end += ReadMs(child, "BlockEndPositionMs");
        if (child == block)
            break;
    }
    std::vector<TrackItemPositionAccessor> items;
    CollectItems(coreManager, parent, sender, items);
    if (coreManager)
        coreManager->BeginUpdate("MovePositionTrackItemsInRange");
    UpdateGroupGuard group(coreManager);
    for (const TrackItemPositionAccessor& item : items) {
        const double position = item.get();
        if (Ticks(end) <= Ticks(position))
            item.set(position + difference);
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
