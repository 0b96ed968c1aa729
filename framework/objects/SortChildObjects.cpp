#include "framework/objects/SortChildObjects.h"

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"

namespace Qivx::Selka {

std::vector<Selka2Object*> SortChildObjects(Selka2Manager* manager, Selka2Object* parent,
                                            const ChildComparator& comparator, bool recursive)
{
    std::vector<Selka2Object*> moved;
    if (!manager || !parent || !comparator || !parent->HasChildren())
        return moved;
    const int count = CountChildren(parent, false);

    if (recursive) {
        if (count == 1)
            return SortChildObjects(manager, parent->GetFirstChild(), comparator, true);
        for (int i = 0; i < count; ++i) {
            Selka2Object* child = parent->GetChildAt(i);
            if (child && child->HasChildren()) {
                std::vector<Selka2Object*> lower = SortChildObjects(manager, child, comparator, true);
                moved.insert(moved.end(), lower.begin(), lower.end());
            }
        }
    }

    // Selection passes: a candidate moves only when it is strictly smaller
    // than the current smallest, so equal children keep their order.
    for (int b = 0; b + 1 < count; ++b) {
        Selka2Object* current = parent->GetChildAt(b);
        Selka2Object* candidate = parent->GetChildAt(b + 1);
        for (int i = b + 1; i < count && current && candidate; ++i) {
            Selka2Object* next = candidate->GetNextSibling();
            if (comparator(current, candidate) > 0) {
                // A refused move (a tree this manager may not edit) leaves
                // the order as it is.
                if (!manager->InsertMoveObject(current, candidate))
                    return moved;
                moved.push_back(candidate);
                current = candidate;
            }
            candidate = next;
        }
    }
    return moved;
}

} // namespace Qivx::Selka
