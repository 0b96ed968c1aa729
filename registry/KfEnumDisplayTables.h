#pragma once

#include "registry/KfTranslationContext.h"

// The enum tables of the project model: internal names, display texts,
// hidden marks and the TAVEN graph descriptions.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// Builds and registers every enum table of the project model. Start-up, once,
// after the value types and the property categories and before the class
// registrations; the translators must be installed, since every display text
// is translated here, once. A second call changes nothing, as the first table
// of an enum stays.
void RegisterEnumMemberLists();

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The translation context of the enum display texts.
class KfOoMakeEnumMemberList {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::KfOoMakeEnumMemberList")
};

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
