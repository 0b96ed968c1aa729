#pragma once

#include <vector>

#include <QString>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfTavenGraphTypeAttribute;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoTaven;

// True for an object of exactly the class KfOoTaven with that TAVEN type.
bool IsTavenOfType(const Selka::Selka2Object* object, int tavenType);

namespace Utils {

// The graph type of each direct graph of the TAVEN, in order.
std::vector<int> CollectTavenGraphTypes(const KfOoTaven* taven);
// The graph types a TAVEN's graph menu offers, in enumeration order: those
// the field offers whose attribute a TAVEN may use and that the TAVEN (may
// be null) does not have yet.
std::vector<int> OfferedTavenGraphTypes(const KfOoTaven* taven);
// The type's display text with, for a bus-send type of a TAVEN, the name of
// the bus that its bus map gives, and otherwise the name of the send or
// TAVEN control that the type addresses below the settings root.
QString GetTavenGraphTypeText(int graphType, const KfAttributes::KfTavenGraphTypeAttribute& attribute,
                              const KfOoTaven* taven, const Selka::Selka2Object* settingsRoot);
// "text (detail)", or the text alone without a detail.
QString FormatNameWithDetail(const QString& text, const QString& detail);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
