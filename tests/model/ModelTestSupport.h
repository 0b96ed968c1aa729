#pragma once

#include "framework/objects/Selka2Manager.h"
#include "model/KfOoProject.h"

namespace QivTest {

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
