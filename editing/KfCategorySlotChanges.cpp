#include "editing/KfCategorySlotChanges.h"

#include <string>

#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

std::vector<Core::UpdateObjectData> MakeCategorySlotChanges(Selka::Selka2Object* holder,
                                                            const std::vector<KfOoCategory*>& categories,
                                                            bool dependOnParent)
{
    std::vector<Core::UpdateObjectData> changes;
    auto* categoryHolder = dynamic_cast<KfOoCategoryHolder*>(holder);
    if (!categoryHolder)
        return changes;
    if (categoryHolder->GetEnableDependedParent() && categoryHolder->GetDependingParent() != dependOnParent) {
        changes.emplace_back(holder, "DependingParent", dependOnParent, categoryHolder->GetDependingParent());
        if (dependOnParent)
            return changes;
    }
    // Slot by slot: a list that only holds the current categories in another
    // order still moves them into its order.
    for (int i = 0; i < KfOoCategoryHolder::kCategoryCount; ++i) {
        KfOoCategory* current = categoryHolder->GetCategoryAt(i);
        KfOoCategory* wanted = i < static_cast<int>(categories.size()) ? categories[i] : nullptr;
        if (current != wanted)
            changes.emplace_back(holder, "Category" + std::to_string(i), wanted, current);
    }
    return changes;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
