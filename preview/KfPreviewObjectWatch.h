#pragma once

#include <functional>
#include <mutex>
#include <unordered_set>

#include "framework/objects/Selka2ObjectWatcher.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

// The objects that the preview keeps by address (the records of the
// binaries it built, the start times), watched for their destruction: an
// object made later at a freed address must never be taken for one of them.
// A deleted object is held by the undo history and may come back, so only
// its destruction counts.
//
// Each destruction in the program costs one lookup while addresses are
// watched, and nothing at all while none are.
class KfPreviewObjectWatch final : private Selka::Selka2ObjectWatcher {
public:
    using Forget = std::function<void(const Selka::Selka2Object* node)>;

    // `forget` runs on the destroying thread for a watched address, after
    // the address left the watch; it must neither free objects nor watch.
    explicit KfPreviewObjectWatch(Forget forget);
    ~KfPreviewObjectWatch();
    KfPreviewObjectWatch(const KfPreviewObjectWatch&) = delete;
    KfPreviewObjectWatch& operator=(const KfPreviewObjectWatch&) = delete;

    // Watches exactly these addresses from now on. Never from `forget`.
    void Watch(std::unordered_set<const Selka::Selka2Object*> addresses);

private:
    void OnObjectDestroyed(const Selka::Selka2Object* node) override;

    Forget forget_;
    // A destruction takes the watchers' lock first and then this one.
    std::mutex lock_;
    std::unordered_set<const Selka::Selka2Object*> watched_;
    // Changed by Watch alone, outside `lock_`.
    bool registered_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
