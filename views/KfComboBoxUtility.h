#pragma once

#include <string>
#include <vector>

class QComboBox;

namespace Qivx::Selka {
class Selka2Object;
}

// Object choice lists: combo boxes whose items carry an object's path in the
// user role and its name as text; an item without data stands for "None".
namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
}

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

// "None" without data first when the list holds a null entry, then one item
// per object (its name, its path as data and, with `withIcons`, its icon),
// then the drop-down widened to fit.
void FillObjectComboBox(QComboBox* comboBox, const std::vector<Selka::Selka2Object*>& objects, bool withIcons);
// "None", then the cue sheets that hold the linked cue as the project
// identifies it, with their icons. The sheets listed, in their order.
std::vector<KfOoCueSheet*> FillLinkCueSheetComboBox(QComboBox* comboBox, Selka::Selka2Object* root, int cueId,
                                                    const std::string& cueName);
// Widens the drop-down to the widest item text plus 60 pixels.
void FitComboBoxPopupWidth(QComboBox* comboBox);
// Selects the first item whose path is exactly the object's; index 0 for no
// object. A path the list does not hold keeps the selection.
void SelectComboBoxItemByPath(QComboBox* comboBox, Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
