#pragma once

#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}
namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoWaveform;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
class WaveformEncodeSetting;
}

namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility {

// The materials whose encode results no longer hold after `key` of `object`
// changed: a key, codec, quality, stream or loop rule of the project, a target
// or a folder reaches every material that inherits it.
std::vector<KfCore::KfOoWaveform*> GetUpdatingMaterialEncodingResultInfoListByParameterChange(
    Selka::Selka2Object* object, const std::string& key);

} // namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// Empty path, size 0 and time 0 for every material of the list.
void ClearEncodeResults(std::vector<KfCore::KfOoWaveform*>& materials);
// Records the encoded file's path, size and modification time, or clears them.
void RecordEncodeFile(KfCore::KfOoWaveform* material, const std::string& path, bool clear);
// After one encode: a region's encode records its size on the region, any
// other on the material; a failure clears the material's record.
void RecordEncodeResult(const WaveformEncodeSetting& setting, bool failed);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
