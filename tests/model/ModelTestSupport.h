#pragma once

#include "framework/objects/Selka2Manager.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfModelClasses.h"
#include "model/KfOoProject.h"

namespace QivTest {

// Every model class can be created by its serialized type name.
inline void RegisterModelCreators()
{
    for (const Qivx::Zel2::QivKestoForge::KfCore::KfModelClass& row :
         Qivx::Zel2::QivKestoForge::KfCore::GetModelClasses()) {
        if (row.creator)
            Qivx::Selka::RegisterObjectCreator(row.typeName, row.creator);
    }
}

// A project tree under a root that an object manager holds, as in an open
// project.
struct ManagedTree {
    ManagedTree() : root(new Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root())
    {
        root->SetName("Root");
        manager.SetRoot(root);
    }
    ManagedTree(const ManagedTree&) = delete;
    ManagedTree& operator=(const ManagedTree&) = delete;

    Qivx::Selka::Selka2Manager manager;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* root;
};

} // namespace QivTest
