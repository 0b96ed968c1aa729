#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomConfig.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoDspFxCustomPlugin;
}

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomDspFxCustomPlugin;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

// Records the impulse responses an IR reverb effect uses and gives the
// runtime the block layout it sizes its convolution with.
class KfMakeKcfTomIRReverbItem : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomIRReverbItem(const KfMakeKcfItemBase& parent);

    // True when the block layout was set, or when a preview update leaves the
    // effect alone; false when the plug-in state is empty.
    bool Convert(const KfCore::KfOoDspFxCustomPlugin& effect, KfTomObjects::KfTomDspFxCustomPlugin& fx);
    // Adds one impulse-response file to the configuration's items unless an
    // equal one is listed; a file that cannot be read is left out. Raises
    // `maxBlockSamples` to the file's samples per block.
    void AddIrFile(std::int64_t blockSize, float& maxBlockSamples, const std::string& path);
    // The impulse responses of the project's IR folder, read from the
    // project's "IRReverb" folder; files that cannot be opened are left out.
    // A block size below 1 fails the conversion.
    void ConvertItems(Selka::Selka2Object* projectRoot);
};

// The file paths a plug-in state lists: a 32-bit little-endian count, then
// NUL-terminated paths. Reading stops at the data's end whatever the count
// says; a path without its NUL is not listed.
std::vector<std::string> ReadIrFileList(const std::vector<std::uint8_t>& state);

// The first item with the same file, length, channels and rate; null for none.
KfTomObjects::KfTomIRReverbItem* FindIrItem(const KfTomObjects::KfTomIRReverbItem::List& items,
                                            const KfTomObjects::KfTomIRReverbItem& item);

// What the impulse-response items need of a wave file; false when the file
// cannot be read as a PCM or float wave file.
struct IrWaveInfo {
    std::uint16_t channels = 0;
    std::uint32_t samplingRate = 0;
    std::uint64_t frames = 0;
};
bool ReadIrWaveInfo(const std::string& path, IrWaveInfo& info);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
