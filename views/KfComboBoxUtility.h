#pragma once

class QComboBox;

namespace Qivx::Selka {
class Selka2Object;
}

// Object choice lists: combo boxes whose items carry an object's path in the
// user role and its name as text; an item without data stands for "None".
namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

// Widens the drop-down to the widest item text plus 60 pixels.
void FitComboBoxPopupWidth(QComboBox* comboBox);
// Selects the first item whose path is exactly the object's; index 0 for no
// object. A path the list does not hold keeps the selection.
void SelectComboBoxItemByPath(QComboBox* comboBox, Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
