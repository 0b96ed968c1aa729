#pragma once

#include <string>

#include "model/KfCachedValue.h"
#include "model/KfOoBase.h"

// Presets, wave-marker tags, the preview configuration and the target preview settings.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoTargetConfigBase;

class KfOoBasePreset : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBasePreset, "Qivx.QivKestoForge.KfCore.KfOoBasePreset")
public:
    enum class PresetTypes : int {
        DefaultValue = 0,
    };

    const PresetTypes& GetPresetType() const { return mPresetType; }
    void SetPresetType(PresetTypes type) { mPresetType = type; }
    const std::string& GetFileName() const { return mFileName; }
    void SetFileName(std::string fileName) { mFileName = std::move(fileName); }

private:
    PresetTypes mPresetType = PresetTypes::DefaultValue;
    std::string mFileName;
};

// A file of default field values kept with the project.
class KfOoDefaultValuePreset : public KfOoBasePreset, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoDefaultValuePreset, "Qivx.QivKestoForge.KfCore.KfOoDefaultValuePreset")
    // Renaming a preset changes what the user sees, never the object's name.
    QIV_KF_OWN_DISPLAY_NAME()
public:
    KfOoDefaultValuePreset();
};

class KfOoBasePresetFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBasePresetFolder, "Qivx.QivKestoForge.KfCore.KfOoBasePresetFolder")
};

// The marker labels recognised in waveform files and how events are made from them.
class KfOoWaveMarkerTagSetting : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoWaveMarkerTagSetting, "Qivx.QivKestoForge.KfCore.KfOoWaveMarkerTagSetting")
public:
    static const char* GetDefaultName() { return "WaveMarkerTagSetting"; }

    const bool& GetUseEventGenerationFromMarker() const { return mUseEventGenerationFromMarker; }
    void SetUseEventGenerationFromMarker(bool use) { mUseEventGenerationFromMarker = use; }
    const std::string& GetLoopStartMarkerLabel() const { return mLoopStartMarkerLabel; }
    void SetLoopStartMarkerLabel(std::string label) { mLoopStartMarkerLabel = std::move(label); }
    const std::string& GetLoopEndMarkerLabel() const { return mLoopEndMarkerLabel; }
    void SetLoopEndMarkerLabel(std::string label) { mLoopEndMarkerLabel = std::move(label); }
    const std::string& GetSequenceStartLabel() const { return mSequenceStartLabel; }
    void SetSequenceStartLabel(std::string label) { mSequenceStartLabel = std::move(label); }
    const std::string& GetSequenceEndLabel() const { return mSequenceEndLabel; }
    void SetSequenceEndLabel(std::string label) { mSequenceEndLabel = std::move(label); }
    const std::string& GetCallbackLabel() const { return mCallbackLabel; }
    void SetCallbackLabel(std::string label) { mCallbackLabel = std::move(label); }
    const std::string& GetEventNameLabel() const { return mEventNameLabel; }
    void SetEventNameLabel(std::string label) { mEventNameLabel = std::move(label); }
    const std::string& GetEventloopsLabel() const { return mEventloopsLabel; }
    void SetEventloopsLabel(std::string label) { mEventloopsLabel = std::move(label); }
    const std::string& GetEventIdLabel() const { return mEventIdLabel; }
    void SetEventIdLabel(std::string label) { mEventIdLabel = std::move(label); }
    const std::string& GetEventTagLabel() const { return mEventTagLabel; }
    void SetEventTagLabel(std::string label) { mEventTagLabel = std::move(label); }
    const bool& GetUseEventLabelForName() const { return mUseEventLabelForName; }
    void SetUseEventLabelForName(bool use) { mUseEventLabelForName = use; }
    const bool& GetUseEventLabelForEventTag() const { return mUseEventLabelForEventTag; }
    void SetUseEventLabelForEventTag(bool use) { mUseEventLabelForEventTag = use; }
    const bool& GetResyncLocalFiles() const { return mResyncLocalFiles; }
    void SetResyncLocalFiles(bool resync) { mResyncLocalFiles = resync; }

private:
    bool mUseEventGenerationFromMarker = false;
    std::string mLoopStartMarkerLabel = "LOOPSTART";
    std::string mLoopEndMarkerLabel = "LOOPEND";
    std::string mSequenceStartLabel = "SEQSTART";
    std::string mSequenceEndLabel = "SEQEND";
    std::string mCallbackLabel = "CALLBACK";
    std::string mEventNameLabel = "NAME";
    std::string mEventloopsLabel = "LOOPS";
    std::string mEventIdLabel = "ID";
    std::string mEventTagLabel = "TAG";
    bool mUseEventLabelForName = true;
    bool mUseEventLabelForEventTag = true;
    bool mResyncLocalFiles = true;
};

// The limits with which the program starts its own sound runtime for preview.
class KfOoPreviewConfig : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoPreviewConfig, "Qivx.QivKestoForge.KfCore.KfOoPreviewConfig")
public:
    enum class KestoSoundRendererType : int {
        Native = 1,
        KSR = 2,
    };

#define QIV_KF_PREVIEW_LIMIT(Type, Name)                 \
    const Type& Get##Name() const { return m##Name; }    \
    void Set##Name(Type value) { m##Name = value; }
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxVirtualVoices)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxParameterBlocks)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxVoiceLimitGroups)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxCategories)
    QIV_KF_PREVIEW_LIMIT(int, KestoExCategoriesPerPlayback)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxSequences)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxTracks)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxTrackItems)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxFaders)
    QIV_KF_PREVIEW_LIMIT(float, KestoExMaxPitch)
    QIV_KF_PREVIEW_LIMIT(int, KestoExMaxNsrVoices)
    QIV_KF_PREVIEW_LIMIT(int, XPAMXMaxVoices)
    QIV_KF_PREVIEW_LIMIT(int, XPAMXMaxInputChannels)
    QIV_KF_PREVIEW_LIMIT(int, XPAMXOutputChannels)
    QIV_KF_PREVIEW_LIMIT(int, XPAMXMaxSamplingRate)
    QIV_KF_PREVIEW_LIMIT(int, XPAMXOutputSamplingRate)
    QIV_KF_PREVIEW_LIMIT(float, KsrServerFrequency)
    QIV_KF_PREVIEW_LIMIT(int, KsrOutputChannels)
    QIV_KF_PREVIEW_LIMIT(int, KsrNumBuses)
    QIV_KF_PREVIEW_LIMIT(int, KsrOutputSamplingRate)
    QIV_KF_PREVIEW_LIMIT(KestoSoundRendererType, KsrSoundRendererType)
    QIV_KF_PREVIEW_LIMIT(int, KsrMaxRacks)
#undef QIV_KF_PREVIEW_LIMIT

private:
    int mKestoExMaxVirtualVoices = 200;
    int mKestoExMaxParameterBlocks = 8192;
    int mKestoExMaxVoiceLimitGroups = 2000;
    int mKestoExMaxCategories = 200;
    int mKestoExCategoriesPerPlayback = 16;
    int mKestoExMaxSequences = 600;
    int mKestoExMaxTracks = 1200;
    int mKestoExMaxTrackItems = 1200;
    int mKestoExMaxFaders = 100;
    float mKestoExMaxPitch = 3600.0f;
    // Copied with the object; no field reads or writes it.
    [[maybe_unused]] int mUnregisteredLimit = 8;
    int mKestoExMaxNsrVoices = 4;
    int mXPAMXMaxVoices = 200;
    int mXPAMXMaxInputChannels = 8;
    int mXPAMXOutputChannels = 8;
    int mXPAMXMaxSamplingRate = 48000;
    int mXPAMXOutputSamplingRate = 48000;
    float mKsrServerFrequency = 60.0f;
    int mKsrOutputChannels = 8;
    int mKsrNumBuses = 64;
    int mKsrOutputSamplingRate = 48000;
    KestoSoundRendererType mKsrSoundRendererType = KestoSoundRendererType::Native;
    int mKsrMaxRacks = 8;
};

// How to reach the machine that previews one target platform's sound.
class KfOoTargetPreviewSettingBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingBase, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingBase")
public:
    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    // The target-configuration class this setting serves.
    virtual const TypeInfo* const& GetTargetConfigType() const { return mTargetConfigType; }
    virtual void SetTargetConfigType(const TypeInfo* type) { mTargetConfigType = type; }
    // One line saying where the preview connects.
    virtual const std::string& GetConnectionText() const { return mConnectionText; }

private:
    const TypeInfo* mTargetConfigType = nullptr;
    std::string mConnectionText;
};

class KfOoTargetPreviewSettingDefault : public KfOoTargetPreviewSettingBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingDefault, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingDefault")
public:
    // "0.0.0.0" counts as not set.
    virtual const std::string& GetIpAddress() const { return mIpAddress; }
    virtual void SetIpAddress(std::string address) { mIpAddress = std::move(address); }
    // "IP Address : " and the address, or "Invalid IP (address)" while the
    // address still begins with the unset one.
    const std::string& GetConnectionText() const override;

protected:
    // The text of an address connection, stored in `cache`.
    const std::string& AddressConnectionText(std::string& cache) const;

private:
    std::string mIpAddress = "0.0.0.0";
    mutable std::string mConnectionTextCache;
};

// PC-like targets may preview through the program's own internal previewer
// instead of an address. The access after it is private.
#define QIV_KF_INTERNAL_PREVIEWER_SETTING(Class)                                                          \
public:                                                                                                  \
    Class() { SetIpAddress("127.0.0.1"); }                                                               \
    const bool& GetIsConnectInteriorLibrary() const { return mIsConnectInteriorLibrary; }                \
    void SetIsConnectInteriorLibrary(bool interior) { mIsConnectInteriorLibrary = interior; }           \
    const std::string& GetConnectionText() const override                                                \
    {                                                                                                    \
        if (!mIsConnectInteriorLibrary)                                                                  \
            return AddressConnectionText(mInteriorTextCache);                                            \
        return StoreCachedValue(mInteriorTextCache, std::string("Use Internal Previewer"));               \
    }                                                                                                    \
                                                                                                         \
private:                                                                                                 \
    bool mIsConnectInteriorLibrary = true;                                                               \
    mutable std::string mInteriorTextCache;

class KfOoTargetPreviewSettingPc : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingPc, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPc")
    QIV_KF_INTERNAL_PREVIEWER_SETTING(KfOoTargetPreviewSettingPc)
};

class KfOoTargetPreviewSettingPublic : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingPublic, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPublic")
    QIV_KF_INTERNAL_PREVIEWER_SETTING(KfOoTargetPreviewSettingPublic)
};

#undef QIV_KF_INTERNAL_PREVIEWER_SETTING

class KfOoTargetPreviewSettingAndroid : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingAndroid, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingAndroid")
};

class KfOoTargetPreviewSettingiPhone : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingiPhone, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingiPhone")
};

class KfOoTargetPreviewSettingXboxOne : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingXboxOne, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingXboxOne")
};

class KfOoTargetPreviewSettingPs4 : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingPs4, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPs4")
};

class KfOoTargetPreviewSettingSwitch : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingSwitch, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingSwitch")
};

class KfOoTargetPreviewSettingWebGl : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingWebGl, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingWebGl")
};

// Links one target configuration to the preview setting used for it, by
// reference and by unique id.
class KfOoTargetPreviewSettingMap : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingMap, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMap")
public:
    KfOoTargetPreviewSettingMap();

    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    // The class of the linked target configuration; null without one.
    // Recomputed on every call.
    const TypeInfo* const& GetTargetConfigType() const;
    KfOoTargetConfigBase* const& GetTargetConfig() const { return mTargetConfig; }
    void SetTargetConfig(KfOoTargetConfigBase* config) { mTargetConfig = config; }
    const qiv_uuid& GetTargetConfigUniqId() const { return mTargetConfigUniqId; }
    void SetTargetConfigUniqId(const qiv_uuid& id) { mTargetConfigUniqId = id; }
    KfOoTargetPreviewSettingBase* const& GetPreviewSettings() const { return mPreviewSettings; }
    void SetPreviewSettings(KfOoTargetPreviewSettingBase* settings) { mPreviewSettings = settings; }
    const qiv_uuid& GetPreviewSettingsUniqId() const { return mPreviewSettingsUniqId; }
    void SetPreviewSettingsUniqId(const qiv_uuid& id) { mPreviewSettingsUniqId = id; }

private:
    mutable const TypeInfo* mTargetConfigType = nullptr;
    KfOoTargetConfigBase* mTargetConfig = nullptr;
    qiv_uuid mTargetConfigUniqId;
    KfOoTargetPreviewSettingBase* mPreviewSettings = nullptr;
    qiv_uuid mPreviewSettingsUniqId;
};

class KfOoTargetPreviewSettingFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingFolder, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingFolder")
};

class KfOoTargetPreviewSettingMapFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingMapFolder, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMapFolder")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
