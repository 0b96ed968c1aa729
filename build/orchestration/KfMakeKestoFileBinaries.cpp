#include "build/orchestration/KfMakeKestoFile.h"

#include "build/convert/KfMakeKcb.h"
#include "build/convert/KfMakeKcf.h"
#include "build/encode/SourceDigestMemo.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/tables/KcbHeaderTable.h"
#include "build/tables/KcfHeaderTable.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoProject.h"
#include "project/core/EffectPluginManager.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "model/SdkVersionTable.h"
#include "platform/memory/FreedMemory.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectQueryUtility.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using ConfigItem::FormatVersion;
using KfCore::FillArguments;
using KfCore::LogType;
using KfCore::Quoted;
using KfTomObjects::KfTomConfig;
using KfTomObjects::KfTomCueSheet;

namespace {

std::atomic<std::uint64_t> gConfigurationsMade{0};

std::string NameOf(const Selka::Selka2Object* object)
{
    return object != nullptr ? object->GetName() : std::string();
}

} // namespace

std::shared_ptr<KfTomConfig> KfMakeKestoFile::MakeTomConfig(KfCore::KfOoTargetConfigBase* target, BuildKind kind)
{
    if (target == nullptr)
        return nullptr;
    KfCore::EffectPluginManager* plugins = mCoreManager != nullptr ? mCoreManager->GetEffectPluginManager() : nullptr;
    KfTomObjects::KfMakeKcf converter(plugins != nullptr ? plugins->GetBuildPluginHost() : nullptr);
    converter.GetItemPrototype().SetKcfFormatVersion(FormatVersion::FromPacked(GetPackedKcfVersion()));
    converter.GetItemPrototype().SetKcbFormatVersion(FormatVersion::FromPacked(GetPackedKcbVersion()));
    TomToBinary::BinaryMessageCallbacks callbacks = MakeConverterCallbacks();
    converter.MessageCallback = std::move(callbacks.error);
    converter.WarningCallback = std::move(callbacks.warning);
    converter.DebugCallback = std::move(callbacks.information);
    return converter.MakeTomConfig(mGlobalFolder, target, mProject, kind);
}

void KfMakeKestoFile::RefreshCustomPluginParameters()
{
    KfCore::EffectPluginManager* plugins = mCoreManager != nullptr ? mCoreManager->GetEffectPluginManager() : nullptr;
    if (mUserSettings == nullptr || plugins == nullptr)
        return;
    for (KfCore::KfOoDspFxCustomPlugin* effect : KfCore::KfSearchObjectUtility::CollectCustomPluginEffects(mUserSettings)) {
        // An id whose instance has been released reads as no parameters at
        // all; it must not empty the stored list.
        const std::uint64_t instance = KfCore::LiveInstanceOf(*plugins, effect);
        if (instance == 0)
            continue;
        KfCore::FloatFieldValues live;
        for (auto& [parameter, value] : KfCore::KfObjectUtility::GetPluginParameterList(plugins, instance))
            live.emplace_back(std::move(parameter), value);
        // Straight into the object: the build records no edit and sends no event.
        if (!KfCore::KfObjectUtility::IsSamePluginParameterList(effect->GetParameters(), live))
            effect->SetParameters(std::move(live));
    }
}

std::shared_ptr<KfTomConfig> KfMakeKestoFile::MakeKcf(KfCore::KfOoTargetConfigBase* target,
                                                      const std::string& kcfPath, BuildKind kind, bool write)
{
    const std::string name = NameOf(target);
    if (mReuseConfigs && !write) {
        const auto made = mRunConfigs.find({target, kind});
        if (made != mRunConfigs.end()) {
            ProgressValue += 1;
            return SetProgress(ProgressValue) ? nullptr : made->second;
        }
    }
    AddSubMessage(LogType::Information, TranslateBuildText("Preprocessing to packing KCF (") + name + ")");
    RefreshCustomPluginParameters();
    std::shared_ptr<KfTomConfig> config = MakeTomConfig(target, kind);
    if (config == nullptr)
        return nullptr;
    gConfigurationsMade.fetch_add(1);
    AddSubMessage(LogType::Information, TranslateBuildText("Packing KCF (") + name + ")");
    TomToBinary::Bytes bytes =
        TomToBinary::ConvertKcf(MakeConverterCallbacks(), TomToBinary::UnpackVersionBytes(GetPackedKcfVersion()),
                                TomToBinary::UnpackVersionBytes(GetPackedKcbVersion()), config, kind);
    if (bytes.empty())
        return nullptr;
    if (write) {
        bool written = false;
        if (!WriteKestoFile(std::move(bytes), kcfPath, written)) {
            AddSubMessage(LogType::Error, TranslateBuildText("Failed to make KCF. ") + Quoted(kcfPath));
            return nullptr;
        }
        AddSubMessage(LogType::Information, TranslateBuildText("Completed to make KCF. ") + Quoted(kcfPath));
    }
    if (mReuseConfigs)
        mRunConfigs[{target, kind}] = config;
    ProgressValue += 1;
    if (SetProgress(ProgressValue))
        return nullptr;
    return config;
}

std::uint64_t KfMakeKestoFile::ConfigurationsMadeForTests() { return gConfigurationsMade.load(); }

bool KfMakeKestoFile::MakeKcb(KfCore::KfOoCueSheet* cueSheet, const std::string& kcbPath,
                              std::shared_ptr<KfTomConfig> config, KfCore::KfOoTargetConfigBase* target,
                              KfCore::KfOoLanguageSetting* language, BuildKind kind)
{
    const std::string name = NameOf(cueSheet);
    AddSubMessage(LogType::Information, TranslateBuildText("Preprocessing to packing KCB (") + name + ")");
    std::shared_ptr<KfTomCueSheet> tom;
    TomToBinary::Bytes bytes;
    {
        KcbItem::KfMakeKcb converter(mProject);
        converter.GetProperties().SetKcbFormatVersion(FormatVersion::FromPacked(GetPackedKcbVersion()));
        TomToBinary::BinaryMessageCallbacks callbacks = MakeConverterCallbacks();
        converter.OnError = callbacks.error;
        converter.OnWarning = callbacks.warning;
        converter.OnInfo = callbacks.information;
        const bool preview = kind == TomToBinary::kBinaryPreview;
        AddSubMessage(LogType::Debug, std::string("KCB build type: ") + (preview ? "Preview" : "Release"));
        converter.PreviewBuild = preview;
        converter.TargetConfig = target;
        // A stream bank the build packed was digested as it was written.
        SourceDigestMemo records;
        if (mProject != nullptr && !mProject->GetProjectFilePath().empty())
            records.Attach(KfMakeBinary::GetCacheFolder(*mProject) + "/" + kSourceDigestFileName);
        converter.KnownBankDigest = [this, &records](const std::string& path) {
            return KnownBankDigest(path, records);
        };
        // Every stream bank of the sheet, its folders' banks too; one that
        // waits to take its place with this KCB is read where it was packed,
        // which holds the same bytes.
        std::vector<std::string> streamBanks = GetKwbStreamFilePaths(cueSheet);
        const std::string& mainBank = cueSheet->GetKwbStreamFilePath();
        if (!mainBank.empty() && std::find(streamBanks.begin(), streamBanks.end(), mainBank) == streamBanks.end())
            streamBanks.push_back(mainBank);
        for (const std::string& bank : streamBanks)
            converter.StreamBanks.emplace_back(bank, mBanksOfKcb->SourceOf(bank));
        tom = converter.MakeTomCueSheet(cueSheet, config, mProject, language, mLanguageSettings);
        // A single cue previewed alone gets an identity of its own on every
        // build, so the previewer never takes it for the whole cue sheet.
        const std::optional<qiv_uuid> kept = std::exchange(mKeptKcbGuid, std::nullopt);
        if (tom != nullptr && kept) {
            tom->SetKcbGuid(*kept);
        } else if (tom != nullptr && preview && mUserSettings != nullptr &&
                   mUserSettings->GetSingleCueBuildPreviewFlag()) {
            qiv_uuid fresh;
            if (qiv_uuid::Create(fresh) == 0)
                tom->SetKcbGuid(fresh);
        }
        AddSubMessage(LogType::Information, TranslateBuildText("Packing KCB (") + name + ")");
        bytes = TomToBinary::ConvertKcb(callbacks, TomToBinary::UnpackVersionBytes(GetPackedKcfVersion()),
                                        TomToBinary::UnpackVersionBytes(GetPackedKcbVersion()), tom, config, kind);
    }

    qiv_uuid previous;
    GetExistingKcbGuid(kcbPath, previous);
    bool written = false;
    mWritingKcb = true;
    const bool stored = WriteKestoFile(std::move(bytes), kcbPath, written);
    mWritingKcb = false;
    // Banks that did not go with their KCB never go without it.
    mBanksOfKcb->Drop();
    if (!stored) {
        AddSubMessage(LogType::Error, TranslateBuildText("Failed to make KCB. ") + Quoted(kcbPath));
        return false;
    }

    if (written && !previous.IsNil() && !IsSameIdentity(previous, tom->GetKcbGuid())) {
        KfCore::KfOoCueSheet* owner = nullptr;
        for (KfCore::KfOoCueSheet* other :
             KfCore::KfSearchObjectUtility::GetAllCueSheet(KfCore::KfSearchObjectUtility::GetTopAncestor(cueSheet))) {
            if (other != cueSheet && IsSameIdentity(other->GetOoUniqId(), previous)) {
                owner = other;
                break;
            }
        }
        if (owner != nullptr) {
            ReportWarning(FillArguments(TranslateBuildText("WARN#Overwrote the existing KCB(%1) with different KCB(%2)."),
                                        {owner->GetToolObjectPath(), cueSheet->GetToolObjectPath()}));
        } else if (!IsSoundProgramCueSheetName(name)) {
            ReportWarning(TranslateBuildText("WARN#Overwrote the existing KCB with another WorkUnit's KCB."));
        }
    }

    AddSubMessage(LogType::Information, TranslateBuildText("Completed to make KCB. ") + Quoted(kcbPath));
    tom->SetOutputPath(kcbPath);
    cueSheet->SetKcbOutputDirectory(kcbPath);
    mLastCueSheet = tom;
    ProgressValue += 1;
    return !SetProgress(ProgressValue);
}

void KfMakeKestoFile::ReleaseLastCueSheet()
{
    // Handing the pages back walks the heap: worth it after a large sheet.
    constexpr std::size_t kLargeSheetCues = 1000;
    const bool large = mLastCueSheet != nullptr && mLastCueSheet->GetCues().size() >= kLargeSheetCues;
    mLastCueSheet.reset();
    if (large)
        Platform::ReturnFreedMemory();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
