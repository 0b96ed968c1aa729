#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/KfOoBase.h"
#include "model/KfOoProject.h"

// Bus maps, DSP settings and snapshots, buses, output ports and speaker settings.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// Names the DSP buses that the eight bus-send indexes of cues, tracks, TAVEN
// objects and actions address.
class KfOoBusMap : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBusMap, "Qivx.QivKestoForge.KfCore.KfOoBusMap")
public:
    static constexpr int kBusNameCount = 8;

    KfOoBusMap();

    // Not while the user settings name this map as the current one.
    bool CanDelete() const override;
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // The field key of a bus-send index: "DspBusName0" to "DspBusName7";
    // empty for any other index.
    static std::string GetDspBusNameKey(int index);
    // The bus name of a key or index; null for a key or index that names no
    // bus-send index, or for no map.
    static const std::string* GetBusNameByKey(const KfOoBusMap* map, const std::string& key);
    static const std::string* GetBusNameByIndex(const KfOoBusMap* map, int index);
    // An index outside 0 to 7 leaves the map unchanged.
    static void SetBusNameByIndex(KfOoBusMap* map, int index, std::string name);

#define QIV_KF_BUS_NAME(N)                                                                        \
    virtual const std::string& GetDspBusName##N() const { return mDspBusNames[N]; }               \
    virtual void SetDspBusName##N(std::string name) { mDspBusNames[N] = std::move(name); }
    QIV_KF_BUS_NAME(0)
    QIV_KF_BUS_NAME(1)
    QIV_KF_BUS_NAME(2)
    QIV_KF_BUS_NAME(3)
    QIV_KF_BUS_NAME(4)
    QIV_KF_BUS_NAME(5)
    QIV_KF_BUS_NAME(6)
    QIV_KF_BUS_NAME(7)
#undef QIV_KF_BUS_NAME

private:
    std::array<std::string, kBusNameCount> mDspBusNames;
};

// The bus map that TAVEN graphs and automation use; fixed by the project.
class KfOoBusMapTavenGraph : public KfOoBusMap {
    QIV_SELKA_OBJECT(KfOoBusMapTavenGraph, "Qivx.QivKestoForge.KfCore.KfOoBusMapTavenGraph")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "BusMapForTavenAndAutomation"; }

    bool CanDelete() const override { return false; }
    bool CanCopy() const override { return false; }
    bool CanRename() const override { return false; }
};

class KfOoBusMapCustom : public KfOoBusMap {
    QIV_SELKA_OBJECT(KfOoBusMapCustom, "Qivx.QivKestoForge.KfCore.KfOoBusMapCustom")
public:
    bool CanDelete() const override { return true; }
};

// The bus map of older projects, whose buses were named "BUS1" to "BUS7".
class KfOoBusMapOld : public KfOoBusMap {
    QIV_SELKA_OBJECT(KfOoBusMapOld, "Qivx.QivKestoForge.KfCore.KfOoBusMapOld")
public:
    KfOoBusMapOld();
};

class KfOoBusMapFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBusMapFolder, "Qivx.QivKestoForge.KfCore.KfOoBusMapFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "BusMapforCue"; }
};

// The root keeps a display name of its own besides the folder's, which is
// kept and copied.
class KfOoBusMapRootFolder : public KfOoBusMapFolder {
    QIV_SELKA_OBJECT(KfOoBusMapRootFolder, "Qivx.QivKestoForge.KfCore.KfOoBusMapRootFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "BusMap"; }
};

// A set of DSP buses (shown as a "Mixer").
class KfOoDspSetting : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspSetting, "Qivx.QivKestoForge.KfCore.KfOoDspSetting")
public:
    static const char* GetDefaultName() { return "Mixer"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

class KfOoDspSettingFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoDspSettingFolder, "Qivx.QivKestoForge.KfCore.KfOoDspSettingFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "MixerFolder"; }
};

// Alternative bus values that actions can apply.
class KfOoDspSettingSnapshot : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoDspSettingSnapshot, "Qivx.QivKestoForge.KfCore.KfOoDspSettingSnapshot")
public:
    KfOoDspSettingSnapshot();

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

// A bus of a DSP setting or of a snapshot, carrying its effects and sends.
class KfOoDspBus : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoDspBus, "Qivx.QivKestoForge.KfCore.KfOoDspBus")
public:
    KfOoDspBus();

    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    // The position among the parent's buses (master bus included); -1
    // without a parent.
    int GetIndexAmongSiblings() const;

    KfOoDspSettingSnapshot* const& GetAppliedSnapshot() const { return mAppliedSnapshot; }
    void SetAppliedSnapshot(KfOoDspSettingSnapshot* snapshot) { mAppliedSnapshot = snapshot; }
    const bool& GetVolumeEnableFlag() const { return mVolumeEnableFlag; }
    void SetVolumeEnableFlag(bool enable) { mVolumeEnableFlag = enable; }
    // 0 to 1.
    const float& GetVolume() const { return mVolume; }
    void SetVolume(float volume) { mVolume = volume; }
    const bool& GetPanEnableFlag() const { return mPanEnableFlag; }
    void SetPanEnableFlag(bool enable) { mPanEnableFlag = enable; }
    // Degrees, -180 to 180.
    const float& GetPanAngle() const { return mPanAngle; }
    void SetPanAngle(float angle) { mPanAngle = angle; }
    // 0 to 1.
    const float& GetPanDistance() const { return mPanDistance; }
    void SetPanDistance(float distance) { mPanDistance = distance; }
    const float& GetPanVolume() const { return mPanVolume; }
    void SetPanVolume(float volume) { mPanVolume = volume; }

private:
    KfOoDspSettingSnapshot* mAppliedSnapshot = nullptr;
    bool mVolumeEnableFlag = true;
    float mVolume = 1.0f;
    bool mPanEnableFlag = true;
    float mPanAngle = 0.0f;
    float mPanDistance = 1.0f;
    float mPanVolume = 1.0f;
};

// The bus that every DSP setting and snapshot has once, named "MasterOut".
class KfOoDspBusMaster : public KfOoDspBus {
    QIV_SELKA_OBJECT(KfOoDspBusMaster, "Qivx.QivKestoForge.KfCore.KfOoDspBusMaster")
public:
    KfOoDspBusMaster();

    // Only a snapshot's master bus may go; a DSP setting keeps its own.
    bool CanDelete() const override;
    bool CanRename() const override { return false; }

private:
    // Kept and copied; nothing reads it.
    std::string mMasterName = "MasterOut";
};

// A send from the bus that holds the link to another bus.
class KfOoDspBusLink : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspBusLink, "Qivx.QivKestoForge.KfCore.KfOoDspBusLink")
public:
    // Where the send is taken.
    enum class enumBusSendType : int {
        PreVolume = 0,
        PostVolume = 1,
        PostPan = 2,
    };

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }

    // The destination bus's name.
    const std::string& GetBusSendName() const { return mBusSendName; }
    void SetBusSendName(std::string name) { mBusSendName = std::move(name); }
    KfOoDspBus* const& GetBusSend() const { return mBusSend; }
    void SetBusSend(KfOoDspBus* bus) { mBusSend = bus; }
    const enumBusSendType& GetBusSendType() const { return mBusSendType; }
    void SetBusSendType(enumBusSendType type) { mBusSendType = type; }
    // 0 to 1.
    const float& GetBusSendLevel() const { return mBusSendLevel; }
    void SetBusSendLevel(float level) { mBusSendLevel = level; }

private:
    std::string mBusSendName;
    KfOoDspBus* mBusSend = nullptr;
    // Kept and copied; nothing reads it.
    std::string mUnnamed;
    enumBusSendType mBusSendType = enumBusSendType::PostPan;
    float mBusSendLevel = 1.0f;
};

// Routes playback to an output. The project's built-in ports are recognised
// by their reserved names, whose kind drives the port's rules.
class KfOoOutputPort : public KfOoBase, public IKfOoDefaultDspSetting {
    QIV_SELKA_OBJECT(KfOoOutputPort, "Qivx.QivKestoForge.KfCore.KfOoOutputPort")
public:
    enum class OutputPortType : int {
        Audio = 0,
        Vibration = 1,
    };
    // What happens when object-based playback is not possible.
    enum class Fallback : int {
        NoPlayback = 0,
        FallbackToMainOutput = 1,
        FallbackToDedicatedOutput = 2,
    };
    // The kind of a reserved port name.
    enum class ReservedNameType : int {
        None = 0,
        Ambisonics = 1,
        _7_1_4 = 2,
        ObjectBasedAudio = 3,
        PassThrough = 4,
        Quellor = 5,
    };

    // A reserved port of a layout stays while the project uses that layout.
    bool CanDelete() const override;
    bool CanDuplicate() const override { return true; }
    // Reserved ports keep their names and are not copied.
    bool CanCopy() const override;
    bool CanRename() const override;
    // No port may take a reserved name; the monaural mix is only for
    // vibration ports.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    bool IsEditable(const std::string& fieldName) const override;
    bool IsFieldVisible(const std::string& fieldName) const override;

    ReservedNameType GetNameKind() const;

    const OutputPortType& GetOutputPortType() const { return mOutputPortType; }
    void SetOutputPortType(OutputPortType type) { mOutputPortType = type; }
    const bool& GetOutputPortEnableMonauralMix() const { return mOutputPortEnableMonauralMix; }
    void SetOutputPortEnableMonauralMix(bool enable) { mOutputPortEnableMonauralMix = enable; }
    // Output from the dedicated mixer.
    const bool& GetUseDedicatedMixer() const { return mUseDedicatedMixer; }
    void SetUseDedicatedMixer(bool use) { mUseDedicatedMixer = use; }
    const bool& GetEnablePrioritizePlatformFeatures() const { return mEnablePrioritizePlatformFeatures; }
    void SetEnablePrioritizePlatformFeatures(bool enable) { mEnablePrioritizePlatformFeatures = enable; }
    const Fallback& GetFallback() const { return mFallback; }
    void SetFallbackt(Fallback fallback) { mFallback = fallback; }
    // Set for the reserved ambisonics and 7.1.4 ports by the conversion of
    // older projects.
    const bool& GetChannelConfigurationPort() const { return mChannelConfigurationPort; }
    void SetChannelConfigurationPort(bool set) { mChannelConfigurationPort = set; }

private:
    // Whether the project holds at least two DSP settings.
    bool ProjectHasSeveralMixers() const;

    OutputPortType mOutputPortType = OutputPortType::Audio;
    bool mOutputPortEnableMonauralMix = false;
    bool mUseDedicatedMixer = false;
    bool mEnablePrioritizePlatformFeatures = false;
    Fallback mFallback = Fallback::FallbackToMainOutput;
    bool mChannelConfigurationPort = false;
};

// The kind of a reserved output-port name (exact comparison); None for any
// other name.
KfOoOutputPort::ReservedNameType OutputPortNameKind(const std::string& name);

// The TAVEN bus map below `owner`: the first TAVEN bus map of its bus-map
// root folder, or of the bus-map root folder of its globals (where a
// project's root keeps it); null when there is none.
KfOoBusMap* FindTavenBusMapBelow(const Selka::Selka2Object* owner);
// Whether the project uses the layout that a reserved ambisonics or 7.1.4
// port serves; false for any other port or without a project.
bool IsReservedOutputPortInUse(const KfOoOutputPort* port);

class KfOoOutputPortFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoOutputPortFolder, "Qivx.QivKestoForge.KfCore.KfOoOutputPortFolder")
    QIV_KF_OWN_DISPLAY_NAME()
};

// A speaker layout with its binaural and spatial-audio options.
class KfOoSpeakerSetting : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSpeakerSetting, "Qivx.QivKestoForge.KfCore.KfOoSpeakerSetting")
public:
    enum class SpeakerMapping : int {
        FiveDotOne = 0,
        SevenDotOne = 1,
        FiveDotOneDotTwo = 2,
        SevenDotOneDotFour = 3,
        _7_1_4_4 = 4,
    };

    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }
    // A speaker-angle text with a piece that is not a number is invalid.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;

    // The output channels of a layout; 8 without a setting.
    static int GetChannelCount(const KfOoSpeakerSetting* setting);

    const SpeakerMapping& GetSpeakerMapping() const { return mSpeakerMapping; }
    void SetSpeakerMapping(SpeakerMapping mapping) { mSpeakerMapping = mapping; }
    // Degrees.
    const std::vector<float>& GetSpeakerAngles() const { return mSpeakerAngles; }
    void SetSpeakerAngles(std::vector<float> angles) { mSpeakerAngles = std::move(angles); }
    // The angles joined by "," (7 significant digits), rebuilt on every read.
    const std::string& GetSpeakerAnglesStr() const;
    // Reads the angles from text split at ","; empty pieces are skipped. A
    // piece that is not a number refuses the whole text: false, and nothing
    // changes.
    bool SetSpeakerAnglesStr(std::string text);
    const int& GetOutputChannels() const { return mOutputChannels; }
    void SetOutputChannels(int channels) { mOutputChannels = channels; }
    const bool& GetIncludeCenterInSurroundPan() const { return mIncludeCenterInSurroundPan; }
    void SetIncludeCenterInSurroundPan(bool include) { mIncludeCenterInSurroundPan = include; }
    const bool& GetHeadphoneMode() const { return mHeadphoneMode; }
    void SetHeadphoneMode(bool headphones) { mHeadphoneMode = headphones; }
    const bool& GetEnableBinauralizer() const { return mEnableBinauralizer; }
    void SetEnableBinauralizer(bool enable) { mEnableBinauralizer = enable; }
    const bool& GetEnableSpatialAudio() const { return mEnableSpatialAudio; }
    void SetEnableSpatialAudio(bool enable) { mEnableSpatialAudio = enable; }
    const SpatializerType& GetSpatializerType() const { return mSpatializerType; }
    void SetSpatializerType(SpatializerType type) { mSpatializerType = type; }

private:
    SpeakerMapping mSpeakerMapping = SpeakerMapping::FiveDotOne;
    std::vector<float> mSpeakerAngles{-30.0f, 30.0f, -120.0f, 120.0f};
    mutable std::string mSpeakerAnglesStr = "30,30,120,120";
    int mOutputChannels = 6;
    bool mIncludeCenterInSurroundPan = false;
    bool mHeadphoneMode = false;
    bool mEnableBinauralizer = false;
    bool mEnableSpatialAudio = true;
    SpatializerType mSpatializerType = SpatializerType::QivBinauralizer;
};

class KfOoSpeakerSettingFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSpeakerSettingFolder, "Qivx.QivKestoForge.KfCore.KfOoSpeakerSettingFolder")
public:
    static const char* GetDefaultName() { return "SpeakerSettings"; }
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
