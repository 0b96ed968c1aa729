#include "build/convert/KfIrReverbItems.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "build/convert/IKfEffectPluginHost.h"
#include "build/convert/KfKcfTree.h"
#include "build/convert/KfMakeKcfDspFx.h"
#include "build/encode/WstmWrapper.h"
#include "build/tom/KfTomEffects.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/ReadingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

using namespace KfCore;
using namespace KfTomObjects;

namespace {

constexpr std::int64_t kDefaultBlockSize = 512;

float RoundHalfAwayFromZero(double value) { return static_cast<float>(std::round(value)); }

std::uint32_t ReadLe32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t ReadLe16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The effect's normalized impulse-response index.
float NormalizedIrIndex(const KfOoDspFxCustomPlugin& effect)
{
    if (const auto* reverb = dynamic_cast<const KfOoDspFxIRReverb*>(&effect)) {
        return reverb->GetIrIndex();
    }
    for (const auto& entry : effect.GetParameters()) {
        if (entry.key == "IrIndex") {
            return entry.value;
        }
    }
    return 0.0f;
}

} // namespace

KfMakeKcfTomIRReverbItem::KfMakeKcfTomIRReverbItem(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}

bool KfMakeKcfTomIRReverbItem::Convert(const KfOoDspFxCustomPlugin& effect, KfTomDspFxCustomPlugin& fx)
{
    if (GetProperties() != nullptr && GetProperties()->IsPreviewUpdate != 0) {
        return true;
    }
    IKfEffectPluginHost* host = GetEffectPluginHost();
    const std::vector<std::uint8_t> state =
        host != nullptr ? host->GetPluginState(static_cast<std::uint64_t>(effect.GetFxInstanceID()), true)
                        : std::vector<std::uint8_t>{};
    if (state.empty()) {
        return false;
    }
    float blockSize = static_cast<float>(kDefaultBlockSize);
    float maxBlocks = 0.0f;
    FloatFieldValues parameters = effect.GetParameters();
    switch (effect.GetDspFxPluginType()) {
    case DspFxPluginType::VST: {
        const std::vector<std::string> files = ReadIrFileList(state);
        // A list without files points at no response: index 0.
        const float last = files.empty() ? 0.0f : static_cast<float>(files.size() - 1);
        const float index = RoundHalfAwayFromZero(static_cast<double>(last * NormalizedIrIndex(effect)));
        for (const std::string& path : files) {
            AddIrFile(kDefaultBlockSize, maxBlocks, path);
        }
        for (auto& entry : parameters) {
            if (entry.key == "IrIndex") {
                entry.value = index;
                fx.SetPluginParameters(GetParameterValues(parameters));
                break;
            }
        }
        break;
    }
    case DspFxPluginType::VST3: {
        const KfTomIRReverbItem::List items = GetConfig() != nullptr ? GetConfig()->GetIrReverbItems()
                                                                    : KfTomIRReverbItem::List{};
        for (const KfTomIRReverbItem* item : items) {
            maxBlocks = std::max(maxBlocks, static_cast<float>(item->GetNumBlocks()));
            blockSize = static_cast<float>(item->GetBlockSize());
        }
        for (auto& entry : parameters) {
            if (entry.key != "IrIndex") {
                continue;
            }
            if (items.size() >= 2) {
                double index = static_cast<double>(items.size() - 1) * entry.value;
                if (std::isnan(index)) {
                    ReportWarning("An invalid value was attempted to be set for IR Index. Instead, 0.0 is set.");
                    index = 0.0;
                }
                entry.value = RoundHalfAwayFromZero(index);
            } else {
                entry.value = 0.0f;
            }
            break;
        }
        fx.SetPluginParameters(GetParameterValues(parameters));
        break;
    }
    default:
        break;
    }
    fx.SetPluginConfigParameters({blockSize, maxBlocks});
    return true;
}

void KfMakeKcfTomIRReverbItem::AddIrFile(std::int64_t blockSize, float& maxBlockSamples, const std::string& path)
{
    auto* item = NewBuildObject<KfTomIRReverbItem>();
    if (item == nullptr) {
        return;
    }
    item->SetName(path);
    IrWaveInfo info;
    if (!ReadIrWaveInfo(path, info)) {
        return;
    }
    item->SetNumChannels(info.channels);
    // The runtime keeps lengths in 32 bits.
    const auto samples = static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(info.frames)));
    item->SetNumSamples(samples);
    const float blocks = (static_cast<float>(samples) + static_cast<float>(blockSize) - 1.0f) /
                         static_cast<float>(blockSize);
    const auto numBlocks = blocks > 0.0f ? static_cast<std::uint64_t>(blocks) : 0;
    item->SetNumBlocks(static_cast<std::int64_t>(numBlocks));
    item->SetBlockSize(blockSize);
    item->SetSamplingRate(static_cast<std::int32_t>(info.samplingRate));
    // A file without frames has no blocks and adds nothing to the maximum.
    if (numBlocks != 0 && samples > 0) {
        const std::uint64_t perBlock = (static_cast<std::uint64_t>(samples) + numBlocks - 1) / numBlocks;
        maxBlockSamples = std::max(maxBlockSamples, static_cast<float>(perBlock));
    }
    if (GetConfig() == nullptr) {
        return;
    }
    KfTomIRReverbItem::List items = GetConfig()->GetIrReverbItems();
    if (FindIrItem(items, *item) == nullptr) {
        items.push_back(item);
        GetConfig()->SetIrReverbItems(std::move(items));
    }
}

std::vector<std::string> ReadIrFileList(const std::vector<std::uint8_t>& state)
{
    std::vector<std::string> files;
    if (state.size() < 4) {
        return files;
    }
    const std::uint32_t count = ReadLe32(state.data());
    std::size_t position = 4;
    while (files.size() < count && position < state.size()) {
        std::size_t end = position;
        while (end < state.size() && state[end] != 0) {
            ++end;
        }
        if (end == state.size()) {
            break;
        }
        files.emplace_back(reinterpret_cast<const char*>(state.data() + position), end - position);
        position = end + 1;
    }
    return files;
}

KfTomIRReverbItem* FindIrItem(const KfTomIRReverbItem::List& items, const KfTomIRReverbItem& item)
{
    for (KfTomIRReverbItem* candidate : items) {
        if (candidate->GetName() == item.GetName() && candidate->GetNumSamples() == item.GetNumSamples() &&
            candidate->GetNumChannels() == item.GetNumChannels() &&
            candidate->GetSamplingRate() == item.GetSamplingRate()) {
            return candidate;
        }
    }
    return nullptr;
}

bool ReadIrWaveInfo(const std::string& path, IrWaveInfo& info)
{
    // Only a regular file: a FIFO would block the open.
    if (Platform::KindOfPath(path) != Platform::FileKind::File)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    unsigned char header[12];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::string(reinterpret_cast<char*>(header), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(header) + 8, 4) != "WAVE") {
        return false;
    }
    std::uint16_t blockAlign = 0;
    bool haveFormat = false;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint32_t size = ReadLe32(chunk + 4);
        if (id == "fmt ") {
            unsigned char format[16];
            if (size < sizeof format || !file.read(reinterpret_cast<char*>(format), sizeof format)) {
                return false;
            }
            info.channels = ReadLe16(format + 2);
            info.samplingRate = ReadLe32(format + 4);
            blockAlign = ReadLe16(format + 12);
            haveFormat = true;
            file.seekg(static_cast<std::streamoff>(size - sizeof format + (size & 1u)), std::ios::cur);
        } else if (id == "data") {
            if (!haveFormat || blockAlign == 0 || info.channels == 0) {
                return false;
            }
            // A truncated file holds fewer frames than its header says.
            const std::streamoff start = file.tellg();
            file.seekg(0, std::ios::end);
            const std::streamoff available = std::max<std::streamoff>(file.tellg() - start, 0);
            info.frames = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(available)) / blockAlign;
            return true;
        } else {
            file.seekg(static_cast<std::streamoff>(size) + (size & 1u), std::ios::cur);
        }
    }
    return false;
}

void KfMakeKcfTomIRReverbItem::ConvertItems(Selka::Selka2Object* projectRoot)
{
    using namespace KcfTree;
    auto* folder = FirstExactChild<KfOoIRReverbItemFolder>(projectRoot);
    const auto items = ExactChildren<KfOoIRReverbItem>(folder);
    if (items.empty()) {
        return;
    }
    const std::int64_t blockSize = folder->GetBlockSize();
    if (blockSize <= 0) {
        GetProperties()->Succeeded = 0;
        ReportMessage("ERR#The block size of the impulse responses must be at least 1: " + folder->GetPath());
        return;
    }
    std::string directory;
    if (const auto* project = FirstExactChild<KfOoProjectV2>(projectRoot)) {
        directory = project->GetProjectFilePath();
        std::replace(directory.begin(), directory.end(), '\\', '/');
        const std::size_t slash = directory.rfind('/');
        directory = slash == std::string::npos ? std::string() : directory.substr(0, slash);
    }
    const std::string irDirectory = directory + "/" + "IRReverb";
    KfTomIRReverbItem::List list = GetConfig()->GetIrReverbItems();
    for (KfOoIRReverbItem* item : items) {
        // An item without an impulse file has nothing to read: its path would
        // be the IR folder itself.
        if (item->GetIRWaveName().empty()) {
            continue;
        }
        const std::string path = irDirectory + "/" + item->GetIRWaveName();
        WstmSharedHandle handle = WstmWrapper::GetInstance()->Open(path);
        if (!handle) {
            continue;
        }
        auto* tom = NewBuildObject<KfTomIRReverbItem>();
        tom->SetName(path);
        tom->SetNumChannels(static_cast<std::uint16_t>(WSTM_GetNumChannels(handle.get())));
        // The runtime keeps lengths in 32 bits.
        tom->SetNumSamples(static_cast<std::int32_t>(static_cast<std::uint32_t>(WSTM_GetNumSamples(handle.get()))));
        tom->SetSamplingRate(WSTM_GetSamplingRate(handle.get()));
        tom->SetBitsPerSample(WSTM_GetBitsPerSample(handle.get()));
        tom->SetBlockSize(blockSize);
        tom->SetNumBlocks(static_cast<std::int64_t>((static_cast<std::uint64_t>(tom->GetNumSamples()) +
                                                     static_cast<std::uint64_t>(blockSize) - 1) /
                                                    static_cast<std::uint64_t>(blockSize)));
        if (const auto* trimmer = FirstChildOf<KfOoCueSynthWaveformTrimmer>(item)) {
            tom->SetTrimmingEndPosition(static_cast<std::int64_t>(trimmer->GetTrimmingEndPosition()));
        }
        if (const auto* fade = FirstChildOf<KfOoCueSynthWaveformFade>(item)) {
            tom->SetFadeOutCurveType(static_cast<std::int32_t>(fade->GetFadeOutCurveType()));
            tom->SetFadeOutTime(fade->GetFadeOutTime());
            tom->SetFadeOutCurveStrength(fade->GetFadeOutCurveStrength());
        }
        list.push_back(tom);
    }
    GetConfig()->SetIrReverbItems(std::move(list));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
