#pragma once

#include <vector>

#include "framework/components/NotifyEventArgs.h"
#include "project/core/KfCoreComponent.h"

namespace QivTest {

// Keeps the object events a component hears: the objects created, deleted
// and the update records, one entry per event.
class ObjectEventRecorder : public Qivx::Zel2::QivKestoForge::KfCore::KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<ObjectEventRecorder>();
        return type;
    }
    std::string GetName() const override { return "ObjectEventRecorder"; }
    void SetName(const std::string&) override {}

    void OnCreateObjects(Qivx::Core::ComponentBase*, Qivx::Core::CreateObjectsEventArgs* args) override
    {
        created.push_back(args->GetObjects());
    }
    void OnDeleteObjects(Qivx::Core::ComponentBase*, Qivx::Core::DeleteObjectsEventArgs* args) override
    {
        Qivx::Core::ObjectList objects;
        for (const auto& entry : args->GetObjects())
            objects.push_back(entry.first);
        deleted.push_back(objects);
    }
    void OnUpdateObjects(Qivx::Core::ComponentBase*, Qivx::Core::UpdateObjectsEventArgs* args) override
    {
        updated.push_back(args->GetUpdates());
    }

    void Clear()
    {
        created.clear();
        deleted.clear();
        updated.clear();
    }

    std::vector<Qivx::Core::ObjectList> created;
    std::vector<Qivx::Core::ObjectList> deleted;
    std::vector<Qivx::Core::UpdateObjectList> updated;
};

} // namespace QivTest
