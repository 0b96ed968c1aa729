#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "build/encode/MaterialEncoder.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "build/messages/KfBuildMessageList.h"
#include "framework/objects/Selka2Object.h"
#include "model/KfObjectTreeSearch.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoLanguageSetting;
class KfOoSoundProgramKeyGroup;
class KfLanguageMaterialResolver;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// A registered encode with the regions and uses that share it.
struct RegisteredEncodeSetting {
    WaveformEncodeSetting Setting;
    std::vector<KfCore::KfOoCueSynthWaveform*> SharingRegions;
    std::vector<KfCore::KfOoWaveform*> SharingUses;
};

// The wave-bank converter of one cue sheet (or of the sound programs): the
// state its encode steps share, reported through its message list.
class KfMakeKwb : public KfBuildMessageList {
public:
    KfMakeKwb(KfCore::KfCoreManager* coreManager, KfCore::KfOoCueSheet* cueSheet,
              KfCore::KfOoTargetConfigBase* target, KfBuildMessageList* parent);
    ~KfMakeKwb();

    // Moves the waveforms that need no new analysis to the tail, keeping the
    // order of the others; answers the new end.
    static std::vector<KfCore::KfOoWaveform*>::iterator RemoveUnchangedWaveforms(
        std::vector<KfCore::KfOoWaveform*>& waveforms);

    KfCore::KfCoreManager* CoreManager = nullptr;
    KfCore::KfOoCueSheet* CueSheet = nullptr;
    KfCore::KfOoTargetConfigBase* Target = nullptr;
    KfCore::KfOoLanguageSetting* CurrentLanguage = nullptr;
    std::vector<KfCore::KfOoLanguageSetting*> Languages;
    bool ResultFlags[3] = {false, false, false};
    std::multimap<std::string, RegisteredEncodeSetting> RegisteredSettings;
    std::unique_ptr<KfCore::KfLanguageMaterialResolver> LanguageResolver;
};

using KfCore::FindChildObjects;

// After each material encode: reports a failure (and answers false) and
// warns about loops too short to play.
class EncodeResultCheck {
public:
    EncodeResultCheck(KfMakeKwb& converter, MaterialEncoder& encoder, std::string bankPath)
        : mConverter(converter), mEncoder(encoder), mBankPath(std::move(bankPath))
    {
    }
    bool operator()(int type, const WaveformEncodeSetting& job, int code) const;

private:
    KfMakeKwb& mConverter;
    MaterialEncoder& mEncoder;
    std::string mBankPath;
};

// Writes the prefetch file of a trimmed stream (streaming type 3) when it is
// not there yet; false when it could not be made.
bool MakePrefetchData(KfMakeKwb& converter, const WaveformEncodeSetting& job);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
