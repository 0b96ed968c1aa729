#pragma once

#include <functional>
#include <vector>

namespace Qivx::Selka {

class Selka2Manager;
class Selka2Object;

// Above 0 when the second object belongs before the first.
using ChildComparator = std::function<int(Selka2Object*, Selka2Object*)>;

// Puts the parent's children into the comparator's order by moves through
// the manager, so that each move is a recorded step, and returns the moved
// objects in the order of the moves (with `recursive`, lower levels first).
// Children that compare equal keep their order.
std::vector<Selka2Object*> SortChildObjects(Selka2Manager* manager, Selka2Object* parent,
                                            const ChildComparator& comparator, bool recursive);

} // namespace Qivx::Selka
