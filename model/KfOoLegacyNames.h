#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/reflection/Field.h"
#include "framework/reflection/TypeInfo.h"

// What reading older project files needs from the model: the type names of
// removed classes, the field keys that later versions replaced, and the
// conversions that bring old values to their current meaning.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoActionPlaybackParam;
class KfOoActionPlayerFader;
class KfOoBusMap;
class KfOoCueSheet;
class KfOoOutputPort;
class KfOoCueSynthCue;
class KfOoCueSynthWaveformFade;
class KfOoMixerTavenGraph;
class KfOoParameterActionCondition;
class KfOoTaven;
class KfOoTavenGraph;
class KfOoWaveformEncodeParamCommon;

// Per class, old field keys and the keys that replaced them. An entry belongs
// to its exact class: a derived class does not share its base's entry.
class FieldAliasTable {
public:
    using KeyAliases = std::unordered_map<std::string, std::string, Reflection::FieldKeyHash>;
    using ClassAliases = std::unordered_map<TypeInfo, KeyAliases, TypeInfoHash>;
    using KeyPair = std::pair<const char*, const char*>;
    // Classes that share the same old keys and their replacements.
    struct Row {
        std::initializer_list<TypeInfo> classes;
        std::initializer_list<KeyPair> aliases;
    };

    FieldAliasTable() = default;
    FieldAliasTable(std::initializer_list<Row> rows);

    // The key that replaced `key` on exactly that class; an empty text and
    // found false when there is none. Keys compare whole and case-sensitive.
    std::string Find(const TypeInfo& classType, const std::string& key, bool& found) const;

    // The whole table, in the form the file readers take their renames.
    const ClassAliases& GetEntries() const { return mEntries; }

private:
    ClassAliases mEntries;
};

// Serialized type names of removed classes, which a reader may skip without
// reporting an error. No class of the model is registered under them.
const std::vector<std::string>& GetObsoleteTypeNames();

// The tables of the file kinds: the globals file, the work-unit files, the
// material-information files, and the files that replaced no key.
const FieldAliasTable& GetFieldAliasTableDspSetting();
const FieldAliasTable& GetFieldAliasTablePan3d();
const FieldAliasTable& GetFieldAliasTableOutputPort();
const FieldAliasTable& GetEmptyFieldAliasTable();

// The registered key for an old key of the class, from the first table that
// knows it; an empty text and found false when none does.
std::string FindRegisteredFieldKey(const TypeInfo& classType, const std::string& key, bool& found);

// Conversions of objects read from older files. Each answers true when it
// changed the object and false, without a change, for a null object. Fields
// are reached through their registered keys: an object whose class does not
// register a key the conversion needs is left as it is.

// Graph type "Pan3DSpread" (56) becomes "PanWideness" (15), and the graph is
// renamed after it. Only a graph of exactly that class is converted.
bool ConvertTavenGraphPan3DSpread(KfOoTavenGraph* graph);
// Mixer graph type "PanSpread" (5) becomes "PanWideness" (4), and the graph
// is renamed after it.
bool ConvertMixerTavenGraphPanSpread(KfOoMixerTavenGraph* graph);
// ParameterType 56 becomes 15.
bool ConvertPlaybackParamPan3DSpread(KfOoActionPlaybackParam* action);
// ObserveValueType 56 becomes 15.
bool ConvertConditionPan3DSpread(KfOoParameterActionCondition* condition);
// The retired PCM encode types become the current ones: 7 and 9 give 4, 8
// gives 5 and 10 gives 6; in a target configuration also the stream and
// platform-specific encode types.
bool ConvertLegacyPcmEncodeTypes(KfOoWaveformEncodeParamCommon* params);
// TAVEN graphs that drove the bus sends of the project's bus map `busMap`
// get a bus map of their own, "BusMap_Local", holding the names they used.
bool ConvertTavenBusSendGraphsToLocalBusMap(KfOoTaven* taven, const KfOoBusMap* busMap);
// A playback action on bus send n (ParameterType 21 + n) sends to the bus
// that `busMap` names for n, by name ("BusSendArbitrary", 29).
bool ConvertPlaybackParamBusSendToLocalBusMap(KfOoActionPlaybackParam* action, const KfOoBusMap* busMap);
// The size limit and padding of a cue sheet move into the manual in-game
// preview settings. Changes every cue sheet given.
bool ConvertCueSheetSizeSettings(KfOoCueSheet* cueSheet);
// The retired curve shapes "Square" (5), "SquareReverse" (6) and "FlatAtHalf"
// (7) become 1, 2 and 4.
bool ConvertPlayerFaderCurveType(KfOoActionPlayerFader* fader);
bool ConvertCueMusicTransitionCurveType(KfOoCueSynthCue* cue);
bool ConvertWaveformFadeCurveTypes(KfOoCueSynthWaveformFade* fade);
// A port named as a reserved ambisonics or 7.1.4 port is marked as a
// channel-configuration port.
bool ConvertReservedOutputPortFlag(KfOoOutputPort* port);
// The old 3D-positioning control references, where set, are copied into the
// references that replaced them; the old ones keep their values.
bool UpgradeLegacyVirtualFields(KfOoCueSynthCue* cue);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
