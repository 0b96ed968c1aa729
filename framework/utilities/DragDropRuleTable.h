#pragma once

#include <map>

namespace Qivx::SprockQt {

// Drag-and-drop kind of the dragged (or pasted) object -> kind of the target
// -> rule: 1 move only, 2 copy only, 3 copy or move. A pair that is missing
// means no action (0).
using DragDropRules = std::map<int, std::map<int, int>>;

extern const DragDropRules DragDropRuleTable;

// The rule for one pair of kinds; 0 when the table has none.
int LookUpDragDropRule(int draggedKind, int targetKind);

} // namespace Qivx::SprockQt
