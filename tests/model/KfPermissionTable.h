#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "model/KfOoBase.h"
#include "tests/support/TreeBuilder.h"

namespace QivTest {

// One class of a permission table: its creator and the actions it allows,
// written "DUCR" (delete, duplicate, copy, rename) with '-' for a refusal.
struct PermissionRow {
    Qivx::Selka::Selka2Object* (*create)();
    const char* allowed;
};

inline std::string AllowedActions(const Qivx::Zel2::QivKestoForge::KfCore::KfOoBase& object)
{
    return {object.CanDelete() ? 'D' : '-', object.CanDuplicate() ? 'U' : '-', object.CanCopy() ? 'C' : '-',
            object.CanRename() ? 'R' : '-'};
}

inline void ExpectPermissions(std::initializer_list<PermissionRow> rows)
{
    for (const PermissionRow& row : rows) {
        OwnedTree object(row.create());
        const auto* base = dynamic_cast<const Qivx::Zel2::QivKestoForge::KfCore::KfOoBase*>(object.get());
        ASSERT_NE(base, nullptr) << object->GetTypeName();
        EXPECT_EQ(AllowedActions(*base), row.allowed) << object->GetTypeName();
    }
}

} // namespace QivTest
