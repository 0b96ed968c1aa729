#include "registry/metadata/MetaKfOoWorkUnit.h"

#include "model/KfOoCueSheet.h"
#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

const char* const kWorkUnitAbsolutePathName = "Absolute WorkUnit Path";
const char* const kWorkUnitAbsolutePathDescription = "WorkUnit absolute path on local";

// The folders list and create work units and sub folders; the sub folder's
// second menu text differs from the folder's by one letter.
template <class C>
void WorkUnitFolderAttributes(KfClassRegistration<C>& meta, const char* name, int displayNumber, int dragDropKind,
                              const char* subFolderMenuText)
{
    meta.ClassAttributes(
        LocalizeText(name),
        ObjectDisplay(displayNumber, 100, name, ""),
        new KfDragDropAttribute(dragDropKind),
        new KfListDisplayAttribute({TypeInfoOf<KfOoWorkUnit>(), TypeInfoOf<KfOoWorkUnitSubFolder>()}),
        KfCreateAttribute::New(TypeInfoOf<KfOoWorkUnit>(), meta.Tr("Create WorkUnit..."), 1, true, true),
        KfCreateAttribute::New(TypeInfoOf<KfOoWorkUnitSubFolder>(), meta.Tr(subFolderMenuText), 1, true, true));
}

} // namespace

void MetaKfOoWorkUnit_Register()
{
    using C = KfOoWorkUnit;
    KfClassRegistration<C> meta(MetaKfOoWorkUnit::kTranslationContext);
    AddFileVersionRows(meta);
    // Written even at its default; empty, it is left out as every empty text.
    meta.Field("WorkUnitPath", &C::GetWorkUnitPath, &C::SetWorkUnitPath, Saved);
    meta.Getter("WorkUnitAbsolutePath", &C::GetWorkUnitAbsolutePath,
                Category(98), Display(10, 200, FieldType::PopOnly, kWorkUnitAbsolutePathName,
                                      kWorkUnitAbsolutePathDescription));
    meta.Field("UsedMaterialFlag", &C::GetUsedMaterialFlag, &C::SetUsedMaterialFlag, Saved,
               Category(98), Display(11, 200, FieldType::OnOff, "Individual Material Folders",
                                     "This flag specifies whether or not to use the individual material folders"));
    meta.Getter("MaterialAbsolutePath", &C::GetMaterialAbsolutePath,
                Category(98), Display(12, 200, FieldType::PopOnly, "Material Root Absolute Path",
                                      "Material Root Absolute Path (please edit the MaterialInfoFile)"));
    meta.Getter("FileManagedByVersionControl", &IKfOoVersionControl::GetFileManagedByVersionControl);
    meta.Field("BusSendConvertFlag", &C::GetBusSendConvertFlag, &C::SetBusSendConvertFlag, NotSaved);
    AddIsEditedRow(meta);

    meta.Bases<KfOoBase, IKfOoVersionControl, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText("WorkUnit"),
                         ObjectDisplay(95, 100, "WorkUnit", ""),
                         new KfDragDropAttribute(54),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSheet>()}),
                         new KfLinkedFieldAttribute(4, TypeInfoOf<KfOoUserSettings>(), false, {"CurrentWorkUnit"}, 3,
                                                    1),
                         new KfCategoryDisplayAttribute(98),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(3),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(0),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoWorkUnitFile_Register()
{
    using C = KfOoWorkUnitFile;
    KfClassRegistration<C> meta(MetaKfOoWorkUnitFile::kTranslationContext);
    meta.Field("WorkUnitPath", &C::GetWorkUnitPath, &C::SetWorkUnitPath, Saved);
    meta.Getter("WorkUnitAbsolutePath", &C::GetWorkUnitAbsolutePath,
                Category(98), Display(10, 200, FieldType::PopOnly, kWorkUnitAbsolutePathName,
                                      kWorkUnitAbsolutePathDescription));
    meta.Getter("FileManagedByVersionControl", &IKfOoVersionControl::GetFileManagedByVersionControl);

    meta.Bases<KfOoBase, IKfOoVersionControl>();
    meta.ClassAttributes(LocalizeText("WorkUnitFile"),
                         ObjectDisplay(96, 100, "WorkUnitFile", ""),
                         new KfDragDropAttribute(55),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoWorkUnit>()}),
                         new KfCategoryDisplayAttribute(98),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(0),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(0),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(3));
    meta.Register();
}

void MetaKfOoWorkUnitFolder_Register()
{
    using C = KfOoWorkUnitFolder;
    KfClassRegistration<C> meta(MetaKfOoWorkUnitFolder::kTranslationContext);
    // Shadows the base object's comment, which is saved: a folder's is not.
    meta.Field("Comment", &KfOoBase::GetComment, &KfOoBase::SetComment, NotSaved,
               Display(2, 600, FieldType::None, KfText::Verbatim(""), KfText::Verbatim(""), true));
    meta.Getter("FileManagedByVersionControl", &IKfOoVersionControl::GetFileManagedByVersionControl);
    meta.Field("TreeSortTypeMulti", &C::GetTreeSortTypeMulti, &C::SetTreeSortTypeMulti, NotSaved);
    meta.Field("TreeSortOrderMulti", &C::GetTreeSortOrderMulti, &C::SetTreeSortOrderMulti, NotSaved);

    meta.Bases<KfOoBaseFolder, KfOoBase, IKfOoFolder, IKfOoVersionControl>();
    WorkUnitFolderAttributes(meta, "WorkUnits", 93, 38, "Create WorkUnitFoler...");
    meta.Register();
}

void MetaKfOoWorkUnitSubFolder_Register()
{
    KfClassRegistration<KfOoWorkUnitSubFolder> meta(MetaKfOoWorkUnitSubFolder::kTranslationContext);
    meta.Bases<KfOoWorkUnitFolder, KfOoBaseFolder, KfOoBase, IKfOoFolder, IKfOoVersionControl>();
    WorkUnitFolderAttributes(meta, "WorkUnitFolder", 94, 39, "Create WorkUnitFolder...");
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
