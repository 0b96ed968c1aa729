#include "build/encode/KfEncodeResults.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "build/encode/WaveformEncodeSetting.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/FileStamp.h"

namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility {

using namespace KfCore;

namespace {

enum Kind {
    ProjectKey = 1,
    Stream = 2,
    Encode = 3,
    EncodeStm = 4,
    Quality = 5,
    Loop = 6,
    QualityLimit = 7,
    DownMix = 10,
    ForceRate = 11,
    ForceRateFlag = 12,
    ComfortableFlag = 13,
    TargetUnique1 = 14,
    InputChannel = 22,
    BatchConvertFlag = 23,
    BatchConvertFile = 24,
};

// The own value that stops a change from reaching a descendant.
bool SetsOwnValue(const KfOoWaveformEncodeParamCommon& node, int kind)
{
    switch (kind) {
    case Stream: return node.GetStreamType() != StreamType::Default;
    case Encode: return node.GetEncodeType() != EncodeType::Default;
    case EncodeStm: return node.GetEncodeTypeStm() != EncodeType::Default;
    case Quality: return node.GetXpaQuality() != XpaQuality::Default;
    case Loop: return node.GetLoopInterpretation() != LoopInterpretation::Default;
    case InputChannel: return node.GetInputChannelType() != InputChannelType::Default;
    default: return false;
    }
}

bool KindTestsOwnValue(int kind)
{
    return kind == Stream || kind == Encode || kind == EncodeStm || kind == Quality || kind == Loop ||
           kind == InputChannel;
}

void CollectBelow(Selka::Selka2Object* start, int kind, std::vector<KfOoWaveform*>& found)
{
    for (Selka::Selka2Object* child = start->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        auto* params = dynamic_cast<KfOoWaveformEncodeParamCommon*>(child);
        if (params == nullptr || (KindTestsOwnValue(kind) && SetsOwnValue(*params, kind))) {
            continue;
        }
        if (auto* wave = dynamic_cast<KfOoWaveform*>(child)) {
            found.push_back(wave);
        }
        CollectBelow(child, kind, found);
    }
}

template <class T>
T* FirstChild(Selka::Selka2Object* parent)
{
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
    }
    return nullptr;
}

void CollectWorkUnitFiles(Selka::Selka2Object* node, std::vector<KfOoMaterialInfoFile*>& files)
{
    for (Selka::Selka2Object* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (dynamic_cast<KfOoWorkUnit*>(child) != nullptr) {
            if (auto* file = FirstChild<KfOoMaterialInfoFile>(child)) {
                files.push_back(file);
            }
        } else if (dynamic_cast<KfOoMaterialInfoFolder*>(child) == nullptr) {
            CollectWorkUnitFiles(child, files);
        }
    }
}

// The project's material-information file, then that of each work unit.
std::vector<KfOoMaterialInfoFile*> AllMaterialInfoFiles(Selka::Selka2Object* root)
{
    std::vector<KfOoMaterialInfoFile*> files;
    if (auto* folder = FirstChild<KfOoMaterialInfoFolder>(root)) {
        if (auto* file = FirstChild<KfOoMaterialInfoFile>(folder)) {
            files.push_back(file);
        }
    }
    CollectWorkUnitFiles(root, files);
    return files;
}

std::vector<KfOoWaveform*> CollectProject(Selka::Selka2Object* object, int kind)
{
    Selka::Selka2Object* root = object;
    while (root->GetParent() != nullptr) {
        root = root->GetParent();
    }
    std::vector<KfOoWaveform*> found;
    for (KfOoMaterialInfoFile* file : AllMaterialInfoFiles(root)) {
        CollectBelow(file, kind, found);
    }
    return found;
}

int TargetKind(const std::string& key)
{
    static const std::array<std::pair<const char*, int>, 8> kKinds{{
        {"StreamType", Stream},
        {"EncodeType", Encode},
        {"EncodeTypeStm", EncodeStm},
        {"XpaQuality", Quality},
        {"XpaQualityLimit", QualityLimit},
        {"DownMixMode", DownMix},
        {"ForceResamplingRate", ForceRate},
        {"ForceResamplingRateEnableFlag", ForceRateFlag},
    }};
    for (const auto& [name, kind] : kKinds) {
        if (key == name) {
            return kind;
        }
    }
    if (key == "ForeceResamplingRateTargetComfortableEnableFlag") {
        return ComfortableFlag;
    }
    for (int n = 1; n <= 8; ++n) {
        if (key == "TargetUniqueEncodeType" + std::to_string(n)) {
            return TargetUnique1 + n - 1;
        }
    }
    return 0;
}

int FolderKind(const std::string& key)
{
    static const std::array<std::pair<const char*, int>, 7> kKinds{{
        {"StreamType", Stream},
        {"EncodeType", Encode},
        {"XpaQuality", Quality},
        {"InputChannelType", InputChannel},
        {"LoopInterpretation", Loop},
        {"BatchConvertEnableFlag", BatchConvertFlag},
        {"BatchConvertFile", BatchConvertFile},
    }};
    for (const auto& [name, kind] : kKinds) {
        if (key == name) {
            return kind;
        }
    }
    return 0;
}

bool IsMaterialKey(const std::string& key)
{
    static const char* const kKeys[] = {"StreamType",       "EncodeType",         "XpaQuality",
                                        "XpaCutOffFrequencyFlag", "XpaCutOffFrequency", "ResamplingRate",
                                        "ReloopEnableFlag", "ReloopType",         "ReloopStart",
                                        "ReloopEnd",        "InputChannelType",   "LoopInterpretation",
                                        "BatchConvertEnableFlag", "BatchConvertFile"};
    for (const char* name : kKeys) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<KfOoWaveform*> GetUpdatingMaterialEncodingResultInfoListByParameterChange(Selka::Selka2Object* object,
                                                                                      const std::string& key)
{
    if (object == nullptr) {
        return {};
    }
    if (dynamic_cast<KfOoProjectV2*>(object) != nullptr) {
        if (key == "LoopInterpretation") {
            return CollectProject(object, Loop);
        }
        if (key == "EncryptionKeyType" || key == "KeyCode") {
            return CollectProject(object, ProjectKey);
        }
        return {};
    }
    if (dynamic_cast<KfOoTargetConfigBase*>(object) != nullptr) {
        int kind = TargetKind(key);
        return kind != 0 ? CollectProject(object, kind) : std::vector<KfOoWaveform*>{};
    }
    if (dynamic_cast<KfOoWaveformFolder*>(object) != nullptr) {
        int kind = FolderKind(key);
        std::vector<KfOoWaveform*> found;
        if (kind != 0) {
            CollectBelow(object, kind, found);
        }
        return found;
    }
    if (auto* wave = dynamic_cast<KfOoWaveform*>(object); wave != nullptr && IsMaterialKey(key)) {
        return {wave};
    }
    return {};
}

} // namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::KfOoWaveform;

void ClearEncodeResults(std::vector<KfOoWaveform*>& materials)
{
    for (KfOoWaveform* material : materials) {
        RecordEncodeFile(material, {}, true);
    }
    materials.clear();
}

void RecordEncodeFile(KfOoWaveform* material, const std::string& path, bool clear)
{
    if (material == nullptr) {
        return;
    }
    if (clear) {
        material->SetEncodeFilePath({});
        material->SetEncodeFileSize(0);
        material->SetLastEncodeTime(qiv_time());
        return;
    }
    // One look at the file for its size and time: a material encoded once is
    // recorded in each cue sheet's cache that links it.
    Platform::FileStamp stamp;
    const long long size = Platform::ReadFileStamp(path, stamp) ? stamp.Size : 0;
    material->SetEncodeFilePath(path);
    material->SetEncodeFileSize(static_cast<unsigned int>(size));
    qiv_time modified;
    if (size > 0) {
        modified = qiv_time(stamp.ModifiedSeconds());
    }
    material->SetLastEncodeTime(modified);
}

void RecordEncodeResult(const WaveformEncodeSetting& setting, bool failed)
{
    if (failed) {
        RecordEncodeFile(setting.Material, {}, true);
    } else if (setting.Region != nullptr) {
        Platform::FileStamp stamp;
        const long long size = Platform::ReadFileStamp(setting.OutputPath, stamp) ? stamp.Size : 0;
        setting.Region->SetRegisterdEncodedFileSize(static_cast<unsigned int>(size));
    } else {
        RecordEncodeFile(setting.Material, setting.OutputPath, false);
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
