#include "editing/KfBlockTrackItems.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditingUtility.h"
#include "framework/components/UpdateObjectData.h"
#include "model/KfOoBeatSync.h"
#include "project/KfModelIncludes.h"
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
std::int64_t Ticks(double ms)
{
    return static_cast<std::int64_t>(std::llround(ms * 10000.0));
}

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
    if (IsExactly<KfOoCueSynthWaveform>(item) || IsExactly<KfOoCueSynthSubSynth>(item) ||
        IsExactly<KfOoCueSynthLink>(item) || IsExactly<KfOoCueSynthExternalSynthLink>(item) ||
        dynamic_cast<KfOoActionBase*>(item))
        return delayed("DelayTimeMS");
    if (IsExactly<KfOoEventLoop>(item) || IsExactly<KfOoEventOn>(item) || IsExactly<KfOoEventOff>(item) ||
        IsExactly<KfOoEventCallback>(item) || IsExactly<KfOoEventSequenceEndForKavun>(item)) {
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
    if (IsExactly<KfOoBeatSyncParam>(item))
        return delayed("DelayTimeMS");
    return {};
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
