#pragma once

#include <string>
#include <vector>

#include <QVariant>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoCategory;
class KfOoKavun;

namespace Utils {

// Whether an edit of a KAVUN setting's "SourceCategory" or "DestCategory"
// (the value is the category's path text with one leading character to
// drop) may stand: refused, with a message at level 4, when both categories
// would be the same, when another setting below the same parent already
// joins the pair, or when the settings would form a cycle. Other keys pass.
bool CheckKavunCategories(Selka::Selka2Object* object, const std::string& fieldKey, const QVariant& value,
                          KfCoreManager* coreManager);

// Whether a chain of the settings leads from the category `from` to
// `target`. Each setting is followed once, so settings that already form a
// cycle end the search too.
bool KavunReaches(const std::vector<KfOoKavun*>& settings, const KfOoCategory* target, const KfOoCategory* from);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
