#pragma once

#include <functional>

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBlock;

// How a timeline item's position in milliseconds is read and changed. Both
// are empty for an object that has no position on the timeline.
struct TrackItemPositionAccessor {
    std::function<double()> get;
    std::function<void(double)> set;
};

TrackItemPositionAccessor GetTrackItemPositionAccessor(KfCoreManager* coreManager, Selka::Selka2Object* item,
                                                       Core::ComponentBase* sender);

// Shifts the items of the block's parent for the block's move in front of
// `before` (null: behind the last block), as one undo group: the block's own
// items go with it and those it passes over give way by its length.
void MovePositionTrackItemsInRange(KfCoreManager* coreManager, KfOoBlock* block, KfOoBlock* before,
                                   Core::ComponentBase* sender);

// Reorders the block within its parent (null `before`: last), its items and
// every block's list of blocks it may not go to with it, as one undo step.
// False for another parent.
bool MoveBlock(KfCoreManager* coreManager, KfOoBlock* block, Selka::Selka2Object* newParent, KfOoBlock* before,
               Core::ComponentBase* sender);

// Moves every item of the block's parent that starts at or after the block's
// end by `difference` ms, as one undo group.
void ShiftTrackItemsAfterBlock(KfCoreManager* coreManager, KfOoBlock* block, double difference,
                               Core::ComponentBase* sender);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
