#include "registry/KfPropertyCategories.h"

#include <map>

#include "registry/KfDisplayAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

struct CategoryRow {
    int id;
    const char* key;
    const char* displayText;
    // The source text translated for the entry when it differs from the
    // display text.
    const char* translatedSource = nullptr;
};

// In the order the table is built; 60 comes after the filter bands.
constexpr CategoryRow kCategories[] = {
    {0, "Name", "Name"},
    {1, "Comments", "Comments"},
    {2, "General", "General"},
    {3, "InGamePreview", "In-Game Preview"},
    {4, "MaterialOutputPort", "Output Port"},
    {5, "SpatialAudio", "Spatial Audio"},
    {6, "Build", "Build"},
    {7, "ID", "ID"},
    {8, "Cue", "Cue"},
    {9, "Track", "Track"},
    {10, "WaveformRegion", "Waveform Region"},
    {11, "Volume", "Volume"},
    {12, "Pitch", "Pitch"},
    {13, "PanType", "Pan Type"},
    {14, "Pan51", "Pan"},
    {15, "_3DPositioning", "3D Positioning"},
    {16, "Filter", "Filter"},
    {17, "KAVUN", "KAVUN"},
    {18, "TAVEN", "TAVEN"},
    {19, "Priority", "Priority"},
    {20, "BusSend", "Bus Send"},
    {21, "Mix", "Mix"},
    {22, "Block", "Block"},
    {23, "Marker", "Marker"},
    {24, "Action", "Action"},
    {25, "SelectorLabel", "Selector Label"},
    {26, "TrackTransition", "Track Transition"},
    {27, "BeatSync", "Beat Sync"},
    {28, "TimingControl", "Timing Control"},
    {29, "SpecialPlayback", "Special Playback"},
    {30, "GameVariable", "Game Variable"},
    {31, "Material", "Material"},
    {32, "ParameterPallet", "Parameter Pallet"},
    {33, "Duration", "Duration"},
    {34, "ExternalCue", "External Cue"},
    {35, "Encryption", "Encryption"},
    {36, "Encode", "Encode"},
    {37, "AdditionalSettingOfContents", "Additional Setting of Contents"},
    {38, "CharacterCode", "Character Code"},
    {39, "Oscillator", "Oscillator"},
    {40, "Trim", "Trimming"},
    {41, "Fade", "Fade"},
    {42, "Instrument", "Instrument"},
    {43, "MIDI", "MIDI"},
    {44, "SoundProgramBank", "SoundProgramBank"},
    {45, "SoundProgram", "SoundProgram"},
    {46, "SoundProgramKeyGroup", "SoundProgramKeyGroup"},
    {47, "ParameterAction", "ParameterTriggeredAction", "Parameter-triggered Action"},
    {48, "StopAction", "StopAction", "On Stop Action"},
    {49, "VoicePool", "Voice Pool"},
    {50, "EQ_Mode", "EQ Mode"},
    {51, "EQ1", "EQ 1"},
    {52, "EQ2", "EQ 2"},
    {53, "EQ3", "EQ 3"},
    {54, "EQ4", "EQ 4"},
    {55, "Tap0", "Tap 0"},
    {56, "Tap1", "Tap 1"},
    {57, "Tap2", "Tap 2"},
    {58, "Tap3", "Tap 3"},
    {59, "Tap4", "Tap 4"},
    {61, "Filter01", "Filter 01"},
    {62, "Filter02", "Filter 02"},
    {63, "Filter03", "Filter 03"},
    {64, "Filter04", "Filter 04"},
    {65, "Filter05", "Filter 05"},
    {66, "Filter06", "Filter 06"},
    {67, "Filter07", "Filter 07"},
    {68, "Filter08", "Filter 08"},
    {69, "Filter09", "Filter 09"},
    {70, "Filter10", "Filter 10"},
    {71, "Filter11", "Filter 11"},
    {72, "Filter12", "Filter 12"},
    {73, "Filter13", "Filter 13"},
    {74, "Filter14", "Filter 14"},
    {75, "Filter15", "Filter 15"},
    {76, "Filter16", "Filter 16"},
    {77, "Filter17", "Filter 17"},
    {78, "Filter18", "Filter 18"},
    {79, "Filter19", "Filter 19"},
    {80, "Filter20", "Filter 20"},
    {81, "Filter21", "Filter 21"},
    {82, "Filter22", "Filter 22"},
    {83, "Filter23", "Filter 23"},
    {84, "Filter24", "Filter 24"},
    {85, "Filter25", "Filter 25"},
    {86, "Filter26", "Filter 26"},
    {87, "Filter27", "Filter 27"},
    {88, "Filter28", "Filter 28"},
    {89, "Filter29", "Filter 29"},
    {90, "Filter30", "Filter 30"},
    {91, "Filter31", "Filter 31"},
    {92, "Filter32", "Filter 32"},
    {60, "EarlyRefleotionPattern", "Early Reflection Pattern"},
    {93, "EffectParam", "Effect Param"},
    {94, "LipSync", "Lip Sync"},
    {95, "KestoExConfig", "KestoEx Config"},
    {96, "XPAConfig", "XPA Config"},
    {97, "KSRConfig", "KSR Config"},
    {98, "Information", "Information"},
    {99, "Other", "Other"},
};

std::map<int, CategoryInfo>& CategoryTable()
{
    static std::map<int, CategoryInfo> table;
    return table;
}

} // namespace

void InitializeCategoryTable()
{
    auto& table = CategoryTable();
    if (!table.empty())
        return;
    for (const CategoryRow& row : kCategories) {
        const char* source = row.translatedSource ? row.translatedSource : row.displayText;
        table.emplace(row.id, CategoryInfo{row.key, row.displayText, KfCategoryDisplayAttribute::tr(source),
                                           KfCategoryDisplayAttribute::tr("")});
    }
}

const std::string& GetCategoryDisplayInfo(int id)
{
    static const std::string empty;
    const auto& table = CategoryTable();
    auto it = table.find(id);
    return it == table.end() ? empty : it->second.displayText;
}

void ClearCategoryTable()
{
    CategoryTable().clear();
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
