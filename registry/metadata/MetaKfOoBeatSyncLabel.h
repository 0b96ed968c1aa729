#pragma once

// Beat-sync labels and their folder: class attributes only, no fields.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Tells the searches which fields of other classes refer to a label.
void MetaKfOoBeatSyncLabel_Register();
void MetaKfOoBeatSyncLabelFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
