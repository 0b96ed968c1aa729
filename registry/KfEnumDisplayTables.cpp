#include "registry/KfEnumDisplayTables.h"

#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBase.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoToolConfig.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfEnumTableRows.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

using namespace KfCore;

// Kinds of timeline actions, stored by name only; value 0 is spelled "Non".
void RegisterActions()
{
    RegisterEnumRows<Actions>({
        Row(0, "Non"),
        Row(1, "Start"),
        Row(2, "Stop"),
        Row(3, "Pause"),
        Row(4, "Resume"),
        Row(5, "Mute"),
        Row(6, "PlaybackParam"),
        Row(7, "SetSelectorLabel"),
        Row(8, "AutomationStart"),
        Row(9, "PlayerFader"),
        Row(10, "PlayerPause"),
        Row(11, "PlayerResume"),
        Row(12, "HapticUhlEffect"),
        Row(13, "VibrelEffect"),
        Row(14, "VibrelTsEffect"),
        Row(15, "VibrelStop"),
        Row(16, "MIDIProgramChange"),
        Row(17, "MIDIPitchBend"),
        Row(18, "MIDIControlChange"),
        Row(19, "BlockTransition"),
        Row(20, "SetGlobalReferenceLabel"),
        Row(21, "ApplyDspBusSnapshot"),
    });
}

void RegisterCurveTypes()
{
    RegisterEnumRows<CurveType>({
        Row(0, "Linear", "Linear"),
        Row(1, "SlowStartRapidEnd", "Slow Change"),
        Row(2, "RapidStartSlowEnd", "Fast Change"),
        Row(3, "SCurve", "S Curve"),
        Row(4, "InverseSCurve", "Inverted S Curve"),
        Row(5, "Square").Hidden(),
        Row(6, "SquareReverse").Hidden(),
        Row(7, "FlatAtHalf").Hidden(),
    });
}

// No member has the value 0 or 3.
void RegisterTavenTypes()
{
    RegisterEnumRows<TavenType>({
        Row(1, "Taven"),
        Row(2, "Automation"),
        Row(4, "InstrumentPluginAutomation"),
    });
}

void RegisterSortTypes()
{
    RegisterEnumRows<SortType>({
        Row(0, "SelkaIndex"),
        Row(1, "Name"),
        Row(2, "Create"),
        Row(3, "Edit"),
        Row(4, "CueId"),
    });
}

// One bit each; a combination of bits has no member.
void RegisterLinkObjectTypes()
{
    RegisterEnumRows<LinkObjectTypes>({
        Row(0, "None"),
        Row(1, "Category"),
        Row(2, "VoiceLimitGroup"),
        Row(4, "Taven"),
        Row(8, "GlobalTaven"),
        Row(16, "Block"),
        Row(32, "ParameterPallet"),
    });
}

void RegisterTrackTransitionTypes()
{
    RegisterEnumRows<TrackTransitionType>({
        Row(0, "Legato", "Legato"),
        Row(1, "Dacapo", "Da Capo"),
        Row(2, "None", "None").Hidden(),
    });
}

void RegisterTimeBaseTypes()
{
    RegisterEnumRows<TimeBaseType>({
        Row(0, "Frame30", "30.00 fps"),
        Row(1, "Frame2997", "29.97 fps"),
        Row(2, "Frame5994", "59.94 fps"),
        Row(3, "Frame6000", "60.00 fps"),
        Row(4, "Bars", "Bars/Beat"),
        Row(5, "TimeMS", "Times (ms)"),
    });
}

void RegisterSwitchTypes()
{
    RegisterEnumRows<SwitchTypes>({
        Row(0, "None"),
        Row(1, "SwitchNone"),
        Row(2, "Range"),
        Row(3, "Label"),
        Row(4, "TrackSelector"),
        Row(5, "SingleTrackSelector"),
    });
}

void RegisterListPaneTypes()
{
    RegisterEnumRows<ListPaneTypes>({
        Row(0, "None"),
        Row(1, "Cue"),
        Row(2, "Material"),
        Row(3, "Category"),
    });
}

// One bit each; a combination of bits has no member.
void RegisterObjectFilters()
{
    RegisterEnumRows<ObjectFilters>({
        Row(0, "None"),
        Row(1, "Cue", "Cue"),
        Row(2, "Track", "Track"),
        Row(4, "ActionTrack", "Action Track"),
        Row(8, "PlayerActionTrack", "Player Action Track"),
        Row(16, "VibrelActionTrack", "Vibrel Action Track"),
        Row(32, "WaveformLink", "Waveform Region"),
        Row(64, "SoundGeneratorRegion", "SoundGenerator Region"),
        Row(128, "SubSynth", "Sub Sequence"),
        Row(256, "CueLink", "Cue Link"),
        Row(512, "ExternalSynthLink", "External Cue link"),
        Row(1024, "CueFolder", "Cue Folder"),
        Row(2048, "CueFolderPrivate", "Private Cue Folder"),
        Row(4096, "WorkUnit", "WorkUnit"),
        Row(8192, "WorkUnitFile", "WorkUnit File"),
        Row(16384, "CueSheet", "CueSheet"),
        Row(32768, "ReferenceFolder", "Reference Folder"),
        Row(65536, "CueSheetFolder", "CueSheet Folder"),
        Row(131072, "Category", "Category"),
        Row(262144, "CategoryGroup", "Category Group"),
        Row(524288, "MaterialFolder", "Material Folder"),
        Row(1048576, "Material", "Waveform Material"),
    });
}

void RegisterOscillatorWaveTypes()
{
    RegisterEnumRows<OscillatorWaveType>({
        Row(0, "Sine", "Sine"),
        Row(1, "Square", "Square"),
        Row(2, "Triangle", "Triangle"),
        Row(3, "Sawtooth", "Sawtooth"),
        Row(4, "ReverseSawtooth", "ReverseSawtooth"),
        Row(5, "Pulse").Hidden(),
        Row(6, "Noise").Hidden(),
        Row(7, "None").Hidden(),
    });
}

void RegisterConnectionModes()
{
    RegisterEnumRows<ConnectionMode>({
        Row(0, "connectionMode_Preview", "Preview"),
        Row(1, "connectionMode_InGamePreview", "In-Game Preview"),
        Row(2, "connectionMode_Profiler", "Profiler"),
        Row(3, "connectionMode_LogPlayback", "Log Playback"),
    });
}

void RegisterObjectLocations()
{
    RegisterEnumRows<KfObjectLocation>({
        Row(0, "ProjectRoot"),
        Row(1, "Project"),
        Row(2, "UserSettings"),
        Row(3, "Globals"),
        Row(4, "TargetConfigs"),
        Row(5, "Languages"),
        Row(6, "DspBusSettings"),
        Row(7, "BusMap"),
        Row(8, "Categories"),
        Row(9, "Kavuns"),
        Row(10, "VoiceLimitGroup"),
        Row(11, "TavenControls"),
        Row(12, "GlobalTavens"),
        Row(13, "GameVariables"),
        Row(14, "Selectors"),
        Row(15, "MaterialInfo"),
        Row(16, "WorkUnits"),
        Row(17, "MaterialRootFolder"),
        Row(18, "CueSheetRootFolder"),
    });
}

void RegisterTreeSortTypes()
{
    RegisterEnumRows<KfOoToolConfig::TreeSortType>({
        Row(0, "NoSort"),
        Row(1, "Name"),
    });
}

void RegisterTreeSortOrders()
{
    RegisterEnumRows<KfOoToolConfig::TreeSortOrder>({
        Row(0, "Ascending"),
        Row(1, "Descending"),
    });
}

void RegisterScopeTypes()
{
    RegisterEnumRows<ScopeType>({
        Row(0, "SoundObject", "Sound Object"),
        Row(1, "All", "All"),
    });
}

// These texts finish a sentence ("Playback of" a target), so they share the
// plain QObject context with the sentences around them.
void RegisterActionTypes()
{
    RegisterEnumRows<ActionTypeEnum>(
        {
            Row(0, "Playback", "Playback of"),
            Row(1, "Stop", "Stop of"),
            Row(2, "TrackMute", "Track Mute of").Hidden(),
            Row(3, "ChangeParameter", "Change Parameter in").Hidden(),
            Row(4, "AcceptSelectorLabel", "Accept Selector Label of").Hidden(),
            Row(5, "Pause", "Pause of"),
            Row(6, "Resume", "Resume of"),
            Row(7, "BlockTransition", "Transition Block of").Hidden(),
            Row(8, "ChangeGlobalReferencelabel", "Change GlobalReference Label of").Hidden(),
        },
        &TranslateInQObjectContext);
}

void RegisterConditionTypes()
{
    RegisterEnumRows<ConditionType>(
        {
            Row(0, "Matches", "Matches"),
            Row(1, "StartsWith", "Starts with"),
            Row(2, "EndsWith", "Ends with"),
        },
        &TranslateInQObjectContext);
}

} // namespace

void RegisterEnumMemberLists()
{
    RegisterActions();
    RegisterTavenControlGraphTypes();
    RegisterCurveTypes();
    RegisterTavenTypes();
    RegisterEncryptionKeyTypes();
    RegisterSortTypes();
    RegisterLinkObjectTypes();
    RegisterTrackTransitionTypes();
    RegisterTimeBaseTypes();
    RegisterSideChainInputs();
    RegisterSwitchTypes();
    RegisterListPaneTypes();
    RegisterObjectFilters();
    RegisterOscillatorWaveTypes();
    RegisterStreamTypes();
    RegisterEncodeTypes();
    RegisterXpaQualities();
    RegisterHrtfTypes();
    RegisterInputChannelTypes();
    RegisterLoopInterpretations();
    RegisterChannelConfigurations();
    RegisterConnectionModes();
    RegisterObjectLocations();
    RegisterTreeSortTypes();
    RegisterTreeSortOrders();
    RegisterScopeTypes();
    RegisterSpatializerTypes();
    RegisterActionTypes();
    RegisterConditionTypes();
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
