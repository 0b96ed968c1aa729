#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/objects/Selka2ObjectWatcher.h"

namespace Qivx::Core {
class ComponentManager;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// The ids through which scripts name project objects: the text of an
// object's unique id, accepted in a request only after a reply has handed
// it out. An id keeps naming its object while the object exists, whatever
// its unique id becomes.
//
// An entry leaves when its object is destroyed (the table watches every
// destruction), so a later object at a freed address is never taken for it.
// An object that left the tree but still exists (a deleted object held by
// the undo history, an excluded work unit) names nothing; its entry gives
// way when another object with the same id text is handed out.
class KfApiObjectTable : private Selka::Selka2ObjectWatcher {
public:
    explicit KfApiObjectTable(Core::ComponentManager& manager);
    ~KfApiObjectTable();
    KfApiObjectTable(const KfApiObjectTable&) = delete;
    KfApiObjectTable& operator=(const KfApiObjectTable&) = delete;

    // The object handed out under exactly that text while it is in the
    // current tree; null otherwise (an empty text included). Follows the
    // object's parent chain up to the root, so it costs the object's depth.
    KfCore::KfOoBase* FindObject(const std::string& id);
    // The text under which the object is handed out, entering it on first
    // use; empty for no object. Two objects of the tree with one unique id
    // share the text, which keeps naming the one handed out first.
    std::string GetObjectId(KfCore::KfOoBase* object);
    // The first object of the current tree whose unique id has that text,
    // handed out from now on; null when none has. For a peer that knows an
    // object only by its unique id, so never for a text that was handed out
    // before: such an id names its object only as FindObject finds it, and
    // one of an earlier tree names nothing.
    KfCore::KfOoBase* FindObjectByUniqId(const std::string& id);
    void Clear();

private:
    void OnObjectDestroyed(const Selka::Selka2Object* node) override;
    // Main thread only.
    void StartWatching();
    void StopWatching();
    bool IsInCurrentTree(const Selka::Selka2Object* node);
    // With the lock held.
    void Forget(std::uintptr_t node);

    Core::ComponentManager& manager_;
    // Destruction may come from any thread; lookups come from the main one.
    std::mutex lock_;
    // Hashed: a reply of tens of thousands of ids looks each one up.
    std::unordered_map<std::string, KfCore::KfOoBase*> objects_;
    std::unordered_map<std::uintptr_t, std::string> ids_;
    // Every text handed out since the table was made, through clearings
    // and destructions.
    std::unordered_set<std::string> handedOut_;
    bool watching_ = false;
};

// Whether the node hangs below `top` (or is it) through links that stand.
bool IsLinkedUnder(const Selka::Selka2Object* top, const Selka::Selka2Object* node);

// The text form of the object's unique id.
std::string GetUniqIdText(const KfCore::KfOoBase& object);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
