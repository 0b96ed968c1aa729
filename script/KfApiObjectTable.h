#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

namespace Qivx::Core {
class ComponentManager;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// The ids through which scripts name project objects: the text of an
// object's unique id, accepted in a request only after a reply has handed
// it out. Entries leave only when the whole table is emptied.
//
// An entry may outlive its object (a script deletes it, and the undo history
// that held it is later released, or a load replaces the tree). The table
// therefore never reads through a recorded address until it has found that
// address in the current tree of the component manager, and then checks
// that the object there still carries the recorded id.
class KfApiObjectTable {
public:
    explicit KfApiObjectTable(Core::ComponentManager& manager) : manager_(manager) {}

    // The object handed out under exactly that text while it is still in the
    // current tree; null otherwise (an empty text included).
    KfCore::KfOoBase* FindObject(const std::string& id);
    // The text under which the object is handed out, entering it on first
    // use; empty for no object. Two objects with one unique id share the
    // text, which keeps naming the one handed out first.
    std::string GetObjectId(KfCore::KfOoBase* object);
    void Clear();

    // While a request runs the tree's addresses are collected once and
    // reused by every lookup; the dispatcher forgets them whenever the tree
    // may have changed. Outside a request every lookup walks the tree.
    void BeginRequest();
    void ForgetTree();
    void EndRequest();

private:
    struct Entry {
        // Compared as addresses only: the object may be gone.
        std::uintptr_t node = 0;
        KfCore::KfOoBase* object = nullptr;
    };

    bool IsInCurrentTree(std::uintptr_t node);

    Core::ComponentManager& manager_;
    std::map<std::string, Entry> objects_;
    std::map<std::uintptr_t, std::string> ids_;
    std::unordered_set<std::uintptr_t> treeNodes_;
    bool inRequest_ = false;
    bool treeKnown_ = false;
};

// The text form of the object's unique id.
std::string GetUniqIdText(const KfCore::KfOoBase& object);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
