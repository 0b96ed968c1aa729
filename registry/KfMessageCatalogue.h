#pragma once

// The start-up of the message catalogue. Each initialiser registers the sets
// of one group, in the group's order, each set as soon as its table is
// built; a set already registered keeps its first table. Start-up only, on
// the main thread, before any other thread runs.
namespace Qivx::Zel2::QivKestoForge::KfLocalize {

void RegisterCoreMessages();
void RegisterErrorMessages();
void RegisterMenuMessages();
void RegisterWarningMessages();
void RegisterViewTexts();
void RegisterMenuTexts();

// Builds the whole catalogue: the core messages, the build messages, the
// error messages, the menu messages, the warning messages, the view texts and
// the menu texts, in this order. `main` calls it once, right after
// SetLocalizeLanguage.
void MakeLocalizedTexts();

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize
