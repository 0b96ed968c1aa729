#pragma once

#include <memory>

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
}

// The sound-configuration binary: one "Header" row of scalars and nested
// tables, its reduced form whose digest identifies the configuration, and the
// preview update of changed configuration objects.
namespace Qivx::Zel2::TomToBinary {

using KcfConfigPtr = std::shared_ptr<QivKestoForge::KfTomObjects::KfTomConfig>;

const UtfTableSchema& KcfHeaderSchema();
const UtfTableSchema& KcfPartHeaderSchema();

// Each gives empty bytes when nothing could be written.
Bytes ConvertKcf(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                 const BinaryVersion& kcbVersion, const KcfConfigPtr& config, std::int32_t binaryType);
// The 16-byte MD5 digest of the reduced header.
Bytes ConvertKcfPart(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                     const BinaryVersion& kcbVersion, const KcfConfigPtr& config);
Bytes UpdateKcf(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                const BinaryVersion& kcbVersion, const KcfConfigPtr& config);

Bytes MakeKcfHeaderTable(Converter& converter, const QivKestoForge::KfTomObjects::KfTomConfig& config);
Bytes MakeKcfPartHeaderTable(Converter& converter, const QivKestoForge::KfTomObjects::KfTomConfig& config);
Bytes MakeKcfUpdateTable(Converter& converter, const QivKestoForge::KfTomObjects::KfTomConfig& config);

} // namespace Qivx::Zel2::TomToBinary
