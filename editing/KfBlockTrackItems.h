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

// Moves every item of the block's parent that starts at or after the block's
// end by `difference` ms, as one undo group.
void ShiftTrackItemsAfterBlock(KfCoreManager* coreManager, KfOoBlock* block, double difference,
                               Core::ComponentBase* sender);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
