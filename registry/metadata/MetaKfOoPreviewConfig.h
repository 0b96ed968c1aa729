#pragma once

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The preview configuration's texts are translated in the general context.
inline constexpr const char* kPreviewConfigTranslationContext = "QObject";

// The limits of the runtime the preview runs, each edited within its range.
void MetaKfOoPreviewConfig_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
