#include "project/KfProjectReLink.h"

#include <functional>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

using FieldVisitor = std::function<void(Selka2Object* object, const Reflection::Field& field, Selka2Object* target)>;

// Calls `visit` for every settable reference field of every object at or
// below `top` that holds an object.
void ForEachReference(Selka2Object* top, const FieldVisitor& visit)
{
    std::vector<Selka2Object*> pending{top};
    while (!pending.empty()) {
        Selka2Object* object = pending.back();
        pending.pop_back();
        if (!object)
            continue;
        bool found = false;
        const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo(), found);
        if (found) {
            for (const Reflection::Field* field : record.GetReferenceFields()) {
                if (Selka2Object* target = Selka::GetReferencedObject(object, *field))
                    visit(object, *field, target);
            }
        }
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
    }
}

bool IsSelfOrDescendant(const Selka2Object* object, const Selka2Object* top)
{
    return object == top || Selka::IsDescendantOf(object, top);
}

// Every reference held at or below `searchTop`, from outside `subtree`, to
// `subtree` or below it becomes a placeholder naming the target's path.
bool ReplaceReferencesInto(Selka2Object* searchTop, Selka2Object* subtree)
{
    bool replaced = false;
    ForEachReference(searchTop, [&](Selka2Object* object, const Reflection::Field& field, Selka2Object* target) {
        if (IsSelfOrDescendant(object, subtree) || !IsSelfOrDescendant(target, subtree))
            return;
        Selka2Object* placeholder = Selka::CreateObjectByTypeName(target->GetTypeName());
        if (!placeholder)
            return;
        placeholder->SetName(Selka::Selka2Converter::GetReferencePathText(target));
        if (Selka::SetReferencedObject(object, field, placeholder))
            replaced = true;
        else
            Selka::DeleteTree(placeholder);
    });
    return replaced;
}

} // namespace

void KfProjectReLink::SetMaterialInfoFilePaths(KfOoMaterialInfoFile* file, const std::string& path)
{
    if (!file)
        return;
    using SprockQt::FileUtility;
    file->SetMaterialInfoPath(FileUtility::GetFileName(path));
    file->SetMaterialInfoPathAbsolutePath(path);
    const std::string root = file->GetMaterialRootPath();
    const std::string directory = FileUtility::GetDirectoryPath(path);
    ReLink_FixMaterialInfoAbsolutePath(
        file, root.empty() ? directory : (FileUtility::IsAbsolutePath(root) ? root : directory + "/" + root));
}

bool KfProjectReLink::UnlinkReferencesInto(Selka2Object* subtree)
{
    Selka2Object* root = KfSearchObjectUtility::GetTopAncestor(subtree);
    if (!subtree || root == subtree)
        return false;
    return ReplaceReferencesInto(root, subtree);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
