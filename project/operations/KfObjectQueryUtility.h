#pragma once

#include <cstdint>
#include <string>

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

// The object queries that need the core manager, the effect plug-in manager
// or the project's searches; the pure ones are in model/KfObjectQueryUtility.h.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class EffectPluginManager;
class KfCoreManager;
class KfOoDspFxCustomPlugin;
class KfOoTargetConfigBase;

// The target's current preview address (127.0.0.1 when none is set) is a
// loopback address.
bool IsLocalPreviewTarget(KfCoreManager* core, const KfOoTargetConfigBase* target);
// IsConnectInteriorLibrary of the core manager's tree; throws as that does.
bool IsConnectInteriorLibrary(KfCoreManager* core, const KfOoTargetConfigBase* target);

// Whether following links from `target` can reach `owner`, so that linking
// the target below the owner would close a cycle. Links are followed at most
// eight objects deep: a longer cycle is not reported.
bool HasCircularLink(Selka::Selka2Object* owner, Selka::Selka2Object* target);

// The effect's live plug-in instance: its id while the manager holds an
// instance under it, otherwise 0. An id read from a file, or kept past the
// release of the instances, names none and has no parameters.
std::uint64_t LiveInstanceOf(const EffectPluginManager& manager, const KfOoDspFxCustomPlugin* effect);

// Gives the effect's live plug-in instance its stored parameter values, in
// parameter order; nothing without an instance.
void ApplyPluginParameters(EffectPluginManager* manager, const KfOoDspFxCustomPlugin* effect);

// The error callback of the CSV imports: the message, quoted after the
// translated "Error: ", at error level from the bound sender.
void ReportCsvReadError(KfCoreManager* core, Core::ComponentBase* sender, int errorKind, const std::string& message);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
