#include "preview/KfPreviewObjectWatch.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfPreview {

KfPreviewObjectWatch::KfPreviewObjectWatch(Forget forget) : forget_(std::move(forget)) {}

KfPreviewObjectWatch::~KfPreviewObjectWatch()
{
    // Waits for a destruction being told to this watch.
    if (registered_)
        Selka::RemoveObjectWatcher(this);
}

void KfPreviewObjectWatch::Watch(std::unordered_set<const Selka::Selka2Object*> addresses)
{
    const bool any = !addresses.empty();
    if (any && !registered_) {
        Selka::AddObjectWatcher(this);
        registered_ = true;
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        watched_ = std::move(addresses);
    }
    if (!any && registered_) {
        Selka::RemoveObjectWatcher(this);
        registered_ = false;
    }
}

void KfPreviewObjectWatch::OnObjectDestroyed(const Selka::Selka2Object* node)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (watched_.erase(node) == 0)
            return;
    }
    forget_(node);
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
