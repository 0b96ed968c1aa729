#pragma once

#include "framework/objects/Selka2Object.h"
#include "model/KfOoProject.h"

namespace QivTest {

// A project tree under a root that an object manager holds, as in an open
// project. Only the presence of the manager matters to the model, so a token
// stands for it; nothing calls into it.
struct ManagedTree {
    ManagedTree() : root(new Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root())
    {
        root->SetName("Root");
        root->SetOwnerManager(reinterpret_cast<Qivx::Selka::Selka2Manager*>(&managerToken));
    }
    ~ManagedTree() { Qivx::Selka::DeleteTree(root); }
    ManagedTree(const ManagedTree&) = delete;
    ManagedTree& operator=(const ManagedTree&) = delete;

    alignas(8) char managerToken[8] = {};
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* root;
};

} // namespace QivTest
