#pragma once

#include <string>

#include <QVariant>

#include "editing/FieldValueUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfTavenGraphTypeAttribute;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoToolConfig;

// The graph-type attribute of a TAVEN control graph type (a value of
// "ControlDestinationType") or of a mixer TAVEN graph type; null when the
// type has none.
const KfAttributes::KfTavenGraphTypeAttribute* GetTavenGraphTypeInfo(int controlDestinationType);
const KfAttributes::KfTavenGraphTypeAttribute* GetMixerTavenGraphTypeInfo(int mixerTavenGraphType);

namespace Utils {

// Replaces the static limits of the range by those that the object's other
// fields (or its region, graph or parameter type) allow. The tool
// configuration may be absent.
void AdjustEditRange(FieldEditRange& range, const ClassTypeInfo& classRecord, const std::string& fieldKey,
                     Selka::Selka2Object* object, const KfOoToolConfig* toolConfig);

// Whether the value lies in the field's range as adjusted for the object:
// numbers between the limits (rounded to the range's decimals when it has
// any), enum values that name an item. The range comes back adjusted; a
// random-no-repeat count above its cap stores the cap as the maximum.
bool IsValueInRange(Selka::Selka2Object* object, const std::string& fieldKey, const QVariant& value,
                    KfCoreManager* coreManager, const ClassTypeInfo& classRecord, FieldEditRange& range);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
