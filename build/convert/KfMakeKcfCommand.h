#pragma once

#include "build/convert/KfMakeBinaryItemBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

// The command factory of every converter: a new command with its defaults
// under the item's root (the cue sheet first); null without a root. The
// caller appends it where it belongs.
KfTomObjects::KfTomCommand* NewTomCommand(const KfMakeBinaryItemBase& item);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
