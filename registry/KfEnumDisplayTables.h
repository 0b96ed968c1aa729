#pragma once

// The enum tables of the project model: internal names, display texts,
// hidden marks and the TAVEN graph descriptions.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// Builds and registers every enum table of the project model. Start-up, once,
// after the value types and the property categories and before the class
// registrations; a second call changes nothing, as the first table of an
// enum stays.
void RegisterEnumMemberLists();

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
