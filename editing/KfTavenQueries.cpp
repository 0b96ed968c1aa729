#include "editing/KfTavenQueries.h"

#include <algorithm>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditRanges.h"
#include "editing/KfTavenCreation.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "project/KfModelIncludes.h"
#include "registry/KfTavenGraphTypeAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

bool IsTavenOfType(const Selka::Selka2Object* object, int tavenType)
{
    if (!object || object->GetTypeInfo() != TypeInfoOf<KfOoTaven>())
        return false;
    return static_cast<int>(static_cast<const KfOoTaven*>(object)->GetTavenType()) == tavenType;
}

namespace Utils {

std::vector<int> CollectTavenGraphTypes(const KfOoTaven* taven)
{
    std::vector<int> types;
    for (const Selka::Selka2Object* child = taven ? taven->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling())
        if (const auto* graph = dynamic_cast<const KfOoTavenGraph*>(child))
            types.push_back(static_cast<int>(graph->GetControlDestinationType()));
    return types;
}

std::vector<int> OfferedTavenGraphTypes(const KfOoTaven* taven)
{
    // Graph types that a TAVEN in the menu's usage may hold.
    constexpr int kMenuUsage = 1;
    bool found = false;
    const ClassTypeInfo& graphClass = GetClassTypeInfo(TypeInfoOf<KfOoTavenGraph>(), found);
    const EnumTypeInfo* enumInfo = found ? GetFieldEnumTypeInfo(graphClass, "ControlDestinationType") : nullptr;
    if (!enumInfo)
        return {};
    const std::vector<int> used = CollectTavenGraphTypes(taven);
    std::vector<int> offered;
    for (unsigned int value : GetOfferedEnumValues(*enumInfo, graphClass, "ControlDestinationType", nullptr)) {
        const int type = static_cast<int>(value);
        const KfAttributes::KfTavenGraphTypeAttribute* attribute = GetTavenGraphTypeInfo(type);
        if (attribute && attribute->IsUsableFor(kMenuUsage) &&
            std::find(used.begin(), used.end(), type) == used.end())
            offered.push_back(type);
    }
    return offered;
}

QString GetTavenGraphTypeText(int graphType, const KfAttributes::KfTavenGraphTypeAttribute& attribute,
                              const KfOoTaven* taven, const Selka::Selka2Object* settingsRoot)
{
    // A TAVEN's own bus map names its sends; without one the project's
    // folders name what the type addresses.
    const std::string detail =
        taven && IsTavenBusSendGraphType(graphType)
            ? taven->GetBusMapBusName(graphType - 21)
            : GetTavenGraphTargetName(static_cast<TavenControlGraphType>(graphType), settingsRoot);
    return FormatNameWithDetail(QString::fromStdString(attribute.GraphName), QString::fromStdString(detail));
}

QString FormatNameWithDetail(const QString& text, const QString& detail)
{
    return detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, detail);
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
