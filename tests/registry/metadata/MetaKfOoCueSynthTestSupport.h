#pragma once

#include <regex>
#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/TextAttribute.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "tests/registry/KfMetaTables.h"

// What the tests of the cue-synth families share: lookups by key as a user
// meets them, and the keys an object writes.
namespace QivTest {

inline const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

// What a user sees of a key on a class: its own record first, then its bases'.
inline std::string DisplayName(const Qivx::TypeInfo& type, const std::string& key)
{
    const auto* display =
        Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute(ClassOf(type), key);
    return display ? display->DisplayName.toStdString() : "(none)";
}

inline std::string CategoryOf(const Qivx::TypeInfo& type, const std::string& key)
{
    const auto* category = static_cast<const Qivx::CategoryAttribute*>(
        ClassOf(type).GetFieldAttribute(key, Qivx::TypeInfoOf<Qivx::CategoryAttribute>()));
    return category ? category->Category() : "(none)";
}

// The base list of a cue-synth class after its own leading base, if any.
// The category of the class's own record of the key, without the bases'.
inline std::string OwnCategoryOf(const Qivx::TypeInfo& type, const std::string& key)
{
    const auto* category = static_cast<const Qivx::CategoryAttribute*>(
        ClassOf(type).GetRecord().fields.at(key).GetAttribute(Qivx::TypeInfoOf<Qivx::CategoryAttribute>()));
    return category ? category->Category() : "(none)";
}

inline std::vector<std::string> SynthBaseNames(const char* leading)
{
    std::vector<std::string> names{"KfOoCueSynth", "KfOoVoiceParam", "KfOoBase", "IKfOoBusMapReferenceObject",
                                   "IKfOoTom", "IKfOoColor", "IKfOoOmitable", "IKfOoLinkObjectState"};
    if (leading)
        names.insert(names.begin(), leading);
    return names;
}

// The keys of the object's own element, in file order; with `ownKeysOnly`,
// only those that the object's class registers itself.
inline std::string WrittenKeyList(Qivx::Selka::Selka2Object* object, bool ownKeysOnly = false)
{
    const auto& own = ClassOf(object->GetTypeInfo()).GetRecord().fields;
    const std::string element = WrittenElement(object);
    static const std::regex attribute(R"( ([A-Za-z0-9_]+)=")");
    std::string keys;
    for (auto it = std::sregex_iterator(element.begin(), element.end(), attribute); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] != "SelkaName" && (*it)[1] != "SelkaType" && (!ownKeysOnly || own.count((*it)[1].str()) != 0))
            keys.append(keys.empty() ? "" : " ").append((*it)[1].str());
    }
    return keys;
}

inline const Qivx::TypeInfo& F()
{
    return Qivx::TypeInfoOfFloat();
}

// The filter of a track or a region: saved and listed, with the switches read-only.
inline std::vector<KeyRow> FilterRows()
{
    return {{"BiquadEnableFlag", Qivx::TypeInfoOfBool(), kGetterOnly},
            {"BiquadType", Qivx::TypeInfoOf<Qivx::Zel2::QivKestoForge::KfCore::KfOoVoiceParam::BiquadType>(), kSavedOmit},
            {"BiquadCof", F(), kSavedOmit, "0.00 .. 1.00"},
            {"BiquadFreq", F(), kGetterOnly, "0.00 .. 0.00 read-only"},
            {"BiquadCofRnd", F(), kSavedOmit, "0.00 .. 1.00"},
            {"BiquadQ", F(), kSavedOmit, "0.10 .. 10.00"},
            {"BiquadQRnd", F(), kSavedOmit, "0.00 .. 10.00"},
            {"BiquadGain", F(), kSavedOmit, "0.00 .. 5.00"},
            {"BandPassEnableFlag", Qivx::TypeInfoOfBool(), kGetterOnly},
            {"BandPassHi", F(), kSavedOmit, "0.00 .. 1.00"},
            {"BandPassLow", F(), kSavedOmit, "0.00 .. 1.00"}};
}

// The envelope of a region, saved, with its switch read-only.
inline std::vector<KeyRow> EnvelopeRows()
{
    const Qivx::TypeInfo& curve = Qivx::TypeInfoOf<Qivx::Zel2::QivKestoForge::KfCore::CurveType>();
    return {{"EgEnableFlag", Qivx::TypeInfoOfBool(), kGetterOnly},
            {"EgAttackTimeMs", F(), kSavedOmit, "0 .. 60000"},
            {"EgHoldTimeMs", F(), kSavedOmit, "0 .. 60000"},
            {"EgDecayTimeMs", F(), kSavedOmit, "0 .. 60000"},
            {"EgSustainLevel", F(), kSavedOmit, "0.00 .. 1.00"},
            {"EgReleaseTimeMs", F(), kSavedOmit, "0 .. 60000"},
            {"EgAttackCurveType", curve, kSavedOmit},
            {"EgAttackCurveStrength", F(), kSavedOmit, "0.00 .. 2.00"},
            {"EgDecayCurveType", curve, kSavedOmit},
            {"EgDecayCurveStrength", F(), kSavedOmit, "0.00 .. 2.00"},
            {"EgReleaseCurveType", curve, kSavedOmit},
            {"EgReleaseCurveStrength", F(), kSavedOmit, "0.00 .. 2.00"}};
}

inline std::vector<KeyRow> Concatenated(std::vector<KeyRow> rows, const std::vector<KeyRow>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// What a region keeps after its cue ID: only the user data is saved.
inline std::vector<KeyRow> RegionUnnamedRows()
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    using Qivx::TypeInfoOf;
    const Qivx::TypeInfo& b = Qivx::TypeInfoOfBool();
    return {{"UserData", Qivx::TypeInfoOfStdString(), kSavedOmit},
            {"PlaybackRatio", Qivx::TypeInfoOfDouble(), kOmitOnly},
            {"MuteFlag", b, kOmitOnly},
            {"CategoryObjects", TypeInfoOf<CategoryList>(), kOmitOnly},
            {"TrackType", TypeInfoOf<KfOoCueSynth::TrackType>(), kOmitOnly},
            {"LanguageName", Qivx::TypeInfoOfStdString(), kOmitOnly},
            {"RandomWeight", F(), kOmitOnly},
            {"SwitchVariable", TypeInfoOf<KfOoSwitchVariable*>(), kOmitOnly},
            {"SwitchRange", F(), kOmitOnly},
            {"DefaultSelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
            {"ComboInterval", F(), kOmitOnly},
            {"ComboLoopBack", Qivx::TypeInfoOfInt(), kOmitOnly},
            {"MultiplePlaybackProhibitionTime", TypeInfoOf<unsigned short>(), kOmitOnly},
            {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
            {"PlaybackMode", TypeInfoOf<KfOoCueSynth::PlaybackMode>(), kOmitOnly},
            {"IgnoreKestoExPlayer", b, kOmitOnly},
            {"ScopeType", TypeInfoOf<ScopeType>(), kOmitOnly}};
}

// The voice limits and the filter that an object takes from its cue or track:
// kept, neither saved nor listed.
inline std::vector<KeyRow> UnlistedVoiceLimitAndFilterRows()
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    using Qivx::TypeInfoOf;
    return {{"VoicePriority", F(), kOmitOnly},
            {"VoicePriorityType", TypeInfoOf<KfOoVoiceParam::VoicePriorityType>(), kOmitOnly},
            {"VoiceLimitGroup", TypeInfoOf<KfOoVoiceLimitGroup*>(), kOmitOnly},
            {"EnableTrackFilterSetting", Qivx::TypeInfoOfBool(), kOmitOnly},
            {"BiquadType", TypeInfoOf<KfOoVoiceParam::BiquadType>(), kOmitOnly},
            {"BiquadCof", F(), kOmitOnly},
            {"BiquadFreq", F(), kGetterOnly},
            {"BiquadCofRnd", F(), kOmitOnly},
            {"BiquadQ", F(), kOmitOnly},
            {"BiquadQRnd", F(), kOmitOnly},
            {"BiquadGain", F(), kOmitOnly},
            {"BandPassHi", F(), kOmitOnly},
            {"BandPassLow", F(), kOmitOnly}};
}

// The class attributes that operations act on (drag and drop, listing,
// linked fields, categories, preview updates), in order, as
// DescribeClassAttributes words them; the texts and create entries are left out.
inline std::vector<std::string> BehaviourAttributes(const Qivx::TypeInfo& type)
{
    std::vector<std::string> kept;
    for (const std::string& text : DescribeClassAttributes(type)) {
        if (text.rfind("LocalizeText", 0) != 0 && text.rfind("ObjectDisplay", 0) != 0 && text.rfind("Create", 0) != 0)
            kept.push_back(text);
    }
    return kept;
}

} // namespace QivTest
