#pragma once

#include <string>

#include "model/KfOoBase.h"

// Tool configuration, list-pane settings and MIDI settings: settings of the tool itself, nodes of
// their own files rather than project data.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// Kinds of list panes.
enum class ListPaneTypes : int {
    None = 0,
    Cue = 1,
    Material = 2,
    Category = 3,
};

// Object kinds of a list filter, one bit each.
enum class ObjectFilters : int {
    None = 0,
    Cue = 1,
    Track = 2,
    ActionTrack = 4,
    PlayerActionTrack = 8,
    VibrelActionTrack = 16,
    WaveformLink = 32,
    SoundGeneratorRegion = 64,
    SubSynth = 128,
    CueLink = 256,
    ExternalSynthLink = 512,
    CueFolder = 1024,
    CueFolderPrivate = 2048,
    WorkUnit = 4096,
    WorkUnitFile = 8192,
    CueSheet = 16384,
    ReferenceFolder = 32768,
    CueSheetFolder = 65536,
    Category = 131072,
    CategoryGroup = 262144,
    MaterialFolder = 524288,
    Material = 1048576,
};

// Window, list and timeline preferences, recent projects, backups, naming,
// MIDI devices and lip-sync analysis values of the tool.
class KfOoToolConfig : public Selka::Selka2Object, public IKfOoTimebaseParam {
    QIV_SELKA_OBJECT(KfOoToolConfig, "Qivx.QivKestoForge.KfCore.KfOoToolConfig")
public:
    enum class LanguageType : int {
        Auto = 0,
        Japanese = 1,
        English = 2,
        Chinese = 3,
    };
    // How TAVEN controls are chosen in the editor.
    enum class TavenControlSelectorType : int {
        Tab = 0,
        Bar = 1,
    };
    // Line feeds in texts are deleted or replaced by ConvertLineFeedCodeText.
    enum class HandlingLineFeedCodeText : int {
        Delete = 0,
        Replace = 1,
    };
    // Object kinds hidden in the project tree, one bit each.
    enum class DisplayItemFilter : int {
        Non = 0,
        Cue = 1,
        Track = 2,
        ActionTrack = 4,
        WaveformLink = 8,
        SubSynth = 16,
        CueLink = 32,
        ExternalSynthLink = 64,
        CueFolder = 128,
        WorkUnit = 256,
        WorkUnitFile = 512,
        CueSheet = 1024,
        ReferenceFolder = 2048,
        CueSheetFolder = 4096,
    };
    enum class MultipleSelectionDetailViewMode : int {
        Default = 0,
        List = 1,
    };
    enum class TimelineScaleSettingType : int {
        Timeline = 0,
        Cue = 1,
    };
    enum class TreeSortType : int {
        NoSort = 0,
        Name = 1,
    };
    enum class TreeSortOrder : int {
        Ascending = 0,
        Descending = 1,
    };
    enum class DragDropBehaviorForCueTowardCueType : int {
        None = 0,
        Default = 1,
    };

    KfOoToolConfig();

#define QIV_KF_TOOL_SETTING(Type, Name)                               \
    const Type& Get##Name() const { return m##Name; }                 \
    void Set##Name(Type value) { m##Name = std::move(value); }
    QIV_KF_TOOL_SETTING(unsigned char, MorvikAnalyzeLevelAccuracy)
    QIV_KF_TOOL_SETTING(std::string, FormatVersion)
    QIV_KF_TOOL_SETTING(int, ExecCount)
    QIV_KF_TOOL_SETTING(std::string, RecentProjectFiles)
    QIV_KF_TOOL_SETTING(int, FormWindowState)
    QIV_KF_TOOL_SETTING(int, TimelineTrackInfoHeaderWidth)
    QIV_KF_TOOL_SETTING(bool, AutoScroll)
    QIV_KF_TOOL_SETTING(TimeBaseType, DefaultDisplayUnit)
    QIV_KF_TOOL_SETTING(LanguageType, LanguageType)
    QIV_KF_TOOL_SETTING(TavenControlSelectorType, TavenControlSelectorType)
    QIV_KF_TOOL_SETTING(bool, SynchronizeCueLinkNameAtTheTimeOfCueNameChange)
    QIV_KF_TOOL_SETTING(int, ProjectBackupFileNum)
    QIV_KF_TOOL_SETTING(int, NameSuffixStartNumber)
    QIV_KF_TOOL_SETTING(std::string, ConvertLineFeedCodeText)
    QIV_KF_TOOL_SETTING(HandlingLineFeedCodeText, HandlingLineFeedCode)
    QIV_KF_TOOL_SETTING(int, MidiInDeviceId)
    QIV_KF_TOOL_SETTING(std::string, MidiInDeviceName)
    QIV_KF_TOOL_SETTING(int, MidiOutDeviceId)
    QIV_KF_TOOL_SETTING(std::string, MidiOutDeviceName)
    QIV_KF_TOOL_SETTING(bool, PreviewSpecifiedTrack)
    QIV_KF_TOOL_SETTING(bool, TreeToolOpen)
    QIV_KF_TOOL_SETTING(bool, CueListToolOpen)
    QIV_KF_TOOL_SETTING(bool, Editable3dPositionParam)
    QIV_KF_TOOL_SETTING(bool, AutoAssignSelectorLabel)
    QIV_KF_TOOL_SETTING(bool, DisplayCueIDHexNotation)
    QIV_KF_TOOL_SETTING(unsigned int, WaveformDisplayLength)
    QIV_KF_TOOL_SETTING(DisplayItemFilter, ProjectTreeUnDisplayFilter)
    QIV_KF_TOOL_SETTING(bool, ShowUniverse)
    QIV_KF_TOOL_SETTING(bool, VolumeDecibelNotation)
    QIV_KF_TOOL_SETTING(bool, ShowCueIdToWaveformReagion)
    QIV_KF_TOOL_SETTING(bool, DisplayTodaysZEL2Tips)
    QIV_KF_TOOL_SETTING(std::string, PresetSearchFolder)
    QIV_KF_TOOL_SETTING(std::string, PreferencesFolder)
    QIV_KF_TOOL_SETTING(bool, ShowLanguageFiles)
    QIV_KF_TOOL_SETTING(std::string, WaveformEditorPath)
    QIV_KF_TOOL_SETTING(bool, ShowWaveformPreview)
    QIV_KF_TOOL_SETTING(bool, SaveWithCueSheetBuildFlag)
    QIV_KF_TOOL_SETTING(std::string, IgnoreVersionControlPlginFiles)
    QIV_KF_TOOL_SETTING(MultipleSelectionDetailViewMode, MultipleSelectionDetailViewMode)
    QIV_KF_TOOL_SETTING(QivColor, ColorTheme)
    QIV_KF_TOOL_SETTING(bool, HighlightReferenceMaterial)
    QIV_KF_TOOL_SETTING(TimelineScaleSettingType, TimeLineScaleSettingType)
    QIV_KF_TOOL_SETTING(bool, InvisibleFileRegistrationFlag)
    // Whether deleting a material also deletes its source file. Whoever acts
    // on it may delete only that material's own file under the material root.
    QIV_KF_TOOL_SETTING(bool, DeleteOriginalFileWithMaterialDeletion)
    QIV_KF_TOOL_SETTING(TreeSortType, WorkUnitTreeSortType)
    QIV_KF_TOOL_SETTING(TreeSortOrder, WorkUnitTreeSortOrder)
    QIV_KF_TOOL_SETTING(TreeSortType, MaterialTreeSortType)
    QIV_KF_TOOL_SETTING(TreeSortOrder, MaterialTreeSortOrder)
    QIV_KF_TOOL_SETTING(DragDropBehaviorForCueTowardCueType, DragDropBehaviorForCueTowardCueType)
    QIV_KF_TOOL_SETTING(double, LipSyncNoiseThreshold)
    QIV_KF_TOOL_SETTING(double, LipSyncPitchShiftCent)
    QIV_KF_TOOL_SETTING(bool, UseCopyNameSuffix)
    QIV_KF_TOOL_SETTING(std::string, CopyNameSuffix)
    QIV_KF_TOOL_SETTING(unsigned int, CopyNameSuffixDigits)
    QIV_KF_TOOL_SETTING(bool, NoUseFullwidthCharactersForOutputFilenameFlag)
#undef QIV_KF_TOOL_SETTING

private:
    unsigned char mMorvikAnalyzeLevelAccuracy = 6;
    std::string mFormatVersion;
    int mExecCount = 0;
    std::string mRecentProjectFiles;
    int mFormWindowState = 0;
    int mTimelineTrackInfoHeaderWidth = 180;
    bool mAutoScroll = true;
    TimeBaseType mDefaultDisplayUnit = TimeBaseType::TimeMS;
    LanguageType mLanguageType = LanguageType::Auto;
    TavenControlSelectorType mTavenControlSelectorType = TavenControlSelectorType::Tab;
    bool mSynchronizeCueLinkNameAtTheTimeOfCueNameChange = true;
    int mProjectBackupFileNum = 8;
    int mNameSuffixStartNumber = 0;
    std::string mConvertLineFeedCodeText = "\n";
    HandlingLineFeedCodeText mHandlingLineFeedCode = HandlingLineFeedCodeText::Delete;
    int mMidiInDeviceId = -1;
    std::string mMidiInDeviceName;
    int mMidiOutDeviceId = -1;
    std::string mMidiOutDeviceName;
    bool mPreviewSpecifiedTrack = false;
    bool mTreeToolOpen = true;
    bool mCueListToolOpen = true;
    bool mEditable3dPositionParam = false;
    bool mAutoAssignSelectorLabel = true;
    bool mDisplayCueIDHexNotation = false;
    unsigned int mWaveformDisplayLength = 10;
    DisplayItemFilter mProjectTreeUnDisplayFilter = DisplayItemFilter::Non;
    bool mShowUniverse = true;
    bool mVolumeDecibelNotation = false;
    bool mShowCueIdToWaveformReagion = false;
    bool mDisplayTodaysZEL2Tips = true;
    std::string mPresetSearchFolder = ".\\Presets";
    std::string mPreferencesFolder = ".\\Preferences";
    bool mShowLanguageFiles = false;
    std::string mWaveformEditorPath;
    bool mShowWaveformPreview = true;
    bool mSaveWithCueSheetBuildFlag = false;
    std::string mIgnoreVersionControlPlginFiles;
    MultipleSelectionDetailViewMode mMultipleSelectionDetailViewMode = MultipleSelectionDetailViewMode::Default;
    QivColor mColorTheme = QivColor(255, 60, 60, 60);
    bool mHighlightReferenceMaterial = true;
    TimelineScaleSettingType mTimeLineScaleSettingType = TimelineScaleSettingType::Cue;
    bool mInvisibleFileRegistrationFlag = false;
    bool mDeleteOriginalFileWithMaterialDeletion = true;
    TreeSortType mWorkUnitTreeSortType = TreeSortType::NoSort;
    TreeSortOrder mWorkUnitTreeSortOrder = TreeSortOrder::Ascending;
    TreeSortType mMaterialTreeSortType = TreeSortType::NoSort;
    TreeSortOrder mMaterialTreeSortOrder = TreeSortOrder::Ascending;
    DragDropBehaviorForCueTowardCueType mDragDropBehaviorForCueTowardCueType =
        DragDropBehaviorForCueTowardCueType::Default;
    double mLipSyncNoiseThreshold = -48.0;
    double mLipSyncPitchShiftCent = -10000.0;
    bool mUseCopyNameSuffix = false;
    std::string mCopyNameSuffix = "copy";
    unsigned int mCopyNameSuffixDigits = 3;
    bool mNoUseFullwidthCharactersForOutputFilenameFlag = false;
};

class KfOoListPaneSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoListPaneSettings, "Qivx.QivKestoForge.KfCore.KfOoListPaneSettings")
public:
    static const char* GetDefaultName() { return "ListPaneSettings"; }
};

class KfOoListPaneDisplayItemSettingsFolder : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoListPaneDisplayItemSettingsFolder, "Qivx.QivKestoForge.KfCore.KfOoListPaneDisplayItemSettingsFolder")
public:
    static const char* GetDefaultName() { return "ListPaneDisplayItemSettingsFolder"; }
};

// What one list pane shows.
class KfOoListPaneDisplayItemSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoListPaneDisplayItemSettings, "Qivx.QivKestoForge.KfCore.KfOoListPaneDisplayItemSettings")
public:
    const ListPaneTypes& GetListPaneType() const { return mListPaneType; }
    void SetListPaneType(ListPaneTypes type) { mListPaneType = type; }
    const bool& GetHierarchicalEnableFlag() const { return mHierarchicalEnableFlag; }
    void SetHierarchicalEnableFlag(bool enable) { mHierarchicalEnableFlag = enable; }
    const bool& GetFilterEnableFlag() const { return mFilterEnableFlag; }
    void SetFilterEnableFlag(bool enable) { mFilterEnableFlag = enable; }
    const ObjectFilters& GetFilter() const { return mFilter; }
    void SetFilter(ObjectFilters filter) { mFilter = filter; }

private:
    ListPaneTypes mListPaneType = ListPaneTypes::None;
    bool mHierarchicalEnableFlag = false;
    bool mFilterEnableFlag = false;
    ObjectFilters mFilter = ObjectFilters::None;
};

class KfOoMidiSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoMidiSettings, "Qivx.QivKestoForge.KfCore.KfOoMidiSettings")
public:
    static const char* GetDefaultName() { return "MidiSettings"; }
};

// Holds the MIDI assignments as its KfOoMidiObject children.
class KfOoMidiAssignSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoMidiAssignSettings, "Qivx.QivKestoForge.KfCore.KfOoMidiAssignSettings")
};

// One MIDI assignment: a message (or a range from a begin message to an end
// message) and the tool action and object it controls.
class KfOoMidiObject : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoMidiObject, "Qivx.QivKestoForge.KfCore.KfOoMidiObject")
public:
    // Display grouping of the control targets.
    enum class Category : int {
        None = 0,
        TransPort = 1,
        Mixer = 2,
        Cue = 3,
        Track = 4,
        TAVEN = 5,
        Display = 6,
    };
    enum class SubCategory : int {
        None = 0,
        Bus0 = 1,
        Bus1 = 2,
        Bus2 = 3,
        Bus3 = 4,
        Bus4 = 5,
        Bus5 = 6,
        Bus6 = 7,
        Bus7 = 8,
        MasterTrack = 9,
        Track0 = 10,
        Track1 = 11,
        Track2 = 12,
        Track3 = 13,
        Track4 = 14,
        Track5 = 15,
        Track6 = 16,
        Track7 = 17,
        Volume = 18,
        Mute = 19,
        Select = 20,
    };
    // How the target responds to incoming events.
    enum class MidiActionType : int {
        Direct = 0,
        BeginEnd = 1,
        Toggle = 2,
    };
    // The controlled quantity: volumes and TAVEN values are continuous,
    // the others are switches.
    enum class MidiControllerType : int {
        None = 0,
        CurrentCuePlay = 1,
        CueStop = 2,
        DspBus0Volume = 3,
        DspBus1Volume = 4,
        DspBus2Volume = 5,
        DspBus3Volume = 6,
        DspBus4Volume = 7,
        DspBus5Volume = 8,
        DspBus6Volume = 9,
        DspBus7Volume = 10,
        DspBus0Select = 11,
        DspBus1Select = 12,
        DspBus2Select = 13,
        DspBus3Select = 14,
        DspBus4Select = 15,
        DspBus5Select = 16,
        DspBus6Select = 17,
        DspBus7Select = 18,
        Track0Volume = 19,
        Track1Volume = 20,
        Track2Volume = 21,
        Track3Volume = 22,
        Track4Volume = 23,
        Track5Volume = 24,
        Track6Volume = 25,
        Track7Volume = 26,
        Track0Mute = 27,
        Track1Mute = 28,
        Track2Mute = 29,
        Track3Mute = 30,
        Track4Mute = 31,
        Track5Mute = 32,
        Track6Mute = 33,
        Track7Mute = 34,
        Track0Select = 35,
        Track1Select = 36,
        Track2Select = 37,
        Track3Select = 38,
        Track4Select = 39,
        Track5Select = 40,
        Track6Select = 41,
        Track7Select = 42,
        TavenControlValue0 = 43,
        TavenControlValue1 = 44,
        TavenControlValue2 = 45,
        TavenControlValue3 = 46,
        TavenControlValue4 = 47,
        TavenControlValue5 = 48,
        TavenControlValue6 = 49,
        TavenControlValue7 = 50,
    };
    // MIDI status bytes of the message kinds, channel bits zero.
    enum class MidiEventType : int {
        None = 0,
        NoteOff = 128,
        NoteOn = 144,
        Control = 176,
        Program = 192,
        PitchBend = 224,
        System = 240,
    };
    // Range: the message value runs continuously from Minumum to Maximum.
    enum class ValueType : int {
        Fixed = 0,
        Range = 1,
        Toggle = 2,
    };
    // Kinds of project object a target can act on, one bit each.
    enum class ControllableObjectType : int {
        None = 0,
        DspBus = 1,
        DspSetting = 2,
        Cue = 4,
        Track = 8,
        SubSynth = 16,
        TavenControl = 32,
    };

#define QIV_KF_MIDI_SETTING(Type, Name)                      \
    const Type& Get##Name() const { return m##Name; }        \
    void Set##Name(Type value) { m##Name = value; }
    QIV_KF_MIDI_SETTING(bool, CanAssign)
    QIV_KF_MIDI_SETTING(MidiActionType, Action)
    QIV_KF_MIDI_SETTING(MidiControllerType, ControllerType)
    QIV_KF_MIDI_SETTING(bool, TouchSense)
    QIV_KF_MIDI_SETTING(int, BeginChannel)
    QIV_KF_MIDI_SETTING(MidiEventType, BeginEventType)
    QIV_KF_MIDI_SETTING(int, BeginEventNumber)
    QIV_KF_MIDI_SETTING(int, BeginEventValue)
    QIV_KF_MIDI_SETTING(int, Channel)
    QIV_KF_MIDI_SETTING(MidiEventType, EventType)
    QIV_KF_MIDI_SETTING(int, EventNumber)
    QIV_KF_MIDI_SETTING(int, EventValue)
    QIV_KF_MIDI_SETTING(ValueType, ValueType)
    QIV_KF_MIDI_SETTING(int, Maximum)
    QIV_KF_MIDI_SETTING(int, Minumum)
    QIV_KF_MIDI_SETTING(int, EndChannel)
    QIV_KF_MIDI_SETTING(MidiEventType, EndEventType)
    QIV_KF_MIDI_SETTING(int, EndEventNumber)
    QIV_KF_MIDI_SETTING(int, EndEventValue)
    QIV_KF_MIDI_SETTING(ControllableObjectType, ControllableObjectType)
#undef QIV_KF_MIDI_SETTING

    // Outside pitch bends a message value cannot pass 127.
    void ClampMaximumToEventRange();
    // A continuous range that is still empty gets the full range of its end
    // event: 16383 for a pitch bend, else 127.
    void SetDefaultContinuousRange();

    // The DSP bus volumes, track volumes and TAVEN values.
    static bool IsContinuousController(MidiControllerType type);

private:
    bool mCanAssign = true;
    MidiActionType mAction = MidiActionType::Direct;
    MidiControllerType mControllerType = MidiControllerType::Track0Volume;
    bool mTouchSense = false;
    int mBeginChannel = 0;
    MidiEventType mBeginEventType = MidiEventType::Control;
    int mBeginEventNumber = 0;
    int mBeginEventValue = 0;
    int mChannel = 0;
    MidiEventType mEventType = MidiEventType::Control;
    int mEventNumber = 0;
    int mEventValue = 0;
    ValueType mValueType = ValueType::Fixed;
    int mMaximum = 0;
    int mMinumum = 0;
    int mEndChannel = 0;
    MidiEventType mEndEventType = MidiEventType::Control;
    int mEndEventNumber = 0;
    int mEndEventValue = 0;
    ControllableObjectType mControllableObjectType = ControllableObjectType::None;
};

// Brings the assignments of a loaded MIDI settings file into range, in child
// order: every maximum is clamped to its event's range, and a continuous
// control saved with another value type becomes a continuous range.
void FixUpLoadedMidiAssignments(KfOoMidiAssignSettings& settings);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
