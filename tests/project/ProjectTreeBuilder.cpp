#include "tests/project/ProjectTreeBuilder.h"

#include "project/KfProjectGenerator.h"

namespace QivTest {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

ProjectTreeBuilder::ProjectTreeBuilder() : root_(KfProjectGenerator::CreateRoot())
{
    Core().SetRoot(root_);
    global_ = Add<KfOoGlobalFolder>(root_, KfOoGlobalFolder::GetDefaultName());
    workUnits_ = Add<KfOoWorkUnitFolder>(root_, KfOoWorkUnitFolder::GetDefaultName());
}

KfOoWorkUnit* ProjectTreeBuilder::AddWorkUnit(const std::string& name)
{
    auto* workUnit = Add<KfOoWorkUnit>(workUnits_, name);
    Add<KfOoCueSheetFolder>(workUnit, KfOoCueSheetFolder::GetDefaultName());
    return workUnit;
}

KfOoCueSheetFolder* ProjectTreeBuilder::CueSheetFolderOf(const Object* workUnit)
{
    return Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(const_cast<Object*>(workUnit));
}

} // namespace QivTest
