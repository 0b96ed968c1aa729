#include "editing/KfEditRanges.h"

#include <algorithm>
#include <cmath>

#include "editing/KfEditingUtility.h"
#include "editing/KfFieldReads.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfOoToolConfig.h"
#include "model/KfPlaybackLength.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfTavenGraphTypeAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using KfAttributes::KfTavenGraphTypeAttribute;
using Selka::Selka2Object;
using namespace FieldReads;

template <class Enum>
const KfTavenGraphTypeAttribute* GraphTypeAttribute(int value)
{
    const EnumTypeInfo* enumInfo = EnumTypeInfo::FindEnumTypeInfo(TypeInfoOf<Enum>());
    if (!enumInfo)
        return nullptr;
    return KfAttributes::AttributeAs<KfTavenGraphTypeAttribute>(
        enumInfo->GetValueAttribute(value, TypeInfoOf<KfTavenGraphTypeAttribute>()));
}

void AdjustPlaybackParam(FieldEditRange& range, const std::string& key, const Selka2Object* action)
{
    int type = static_cast<int>(Integer(action, "ParameterType"));
    if (key == "Parameter") {
        if (const KfTavenGraphTypeAttribute* graph = GetTavenGraphTypeInfo(type)) {
            range.minimum = graph->PointMinimum;
            range.maximum = graph->PointMaximum;
        }
        return;
    }
    if (key != "Ratio")
        return;
    switch (type) {
    case 2: range.minimum = 1, range.maximum = 4800; break;
    case 3: range.minimum = 1, range.maximum = 255; break;
    case 4:
    case 19:
    case 20: range.minimum = 1, range.maximum = 10000; break;
    case 11:
    case 12: range.minimum = 1, range.maximum = 360; break;
    default: range.minimum = 0.01, range.maximum = 10; break;
    }
}

void AdjustMaterial(FieldEditRange& range, const std::string& key, const Selka2Object* material)
{
    long long start = Integer(material, "ReloopStart");
    long long end = Integer(material, "ReloopEnd");
    long long frames = Integer(material, "SampleFrames");
    bool keepsLength = Flag(material, "ReloopChanFlag");
    if (key == "ReloopStart") {
        range.maximum = static_cast<int>(keepsLength ? start - end + frames : end);
    } else if (key == "ReloopEnd") {
        range.minimum = keepsLength ? QVariant::fromValue<qlonglong>(end - start) : QVariant(static_cast<int>(start));
        range.maximum = static_cast<int>(frames);
    } else if (key == "XpaCutOffFrequency") {
        range.maximum = static_cast<int>(Integer(material, "ResamplingRate") / 2);
    }
}

void AdjustCue(FieldEditRange& range, const std::string& key, const Selka2Object* cue)
{
    auto single = [cue](const char* other) { return static_cast<float>(Number(cue, other)); };
    if (key == "Pos3dDistanceMin")
        range.maximum = single("Pos3dDistanceMax");
    else if (key == "Pos3dDistanceMax")
        range.minimum = single("Pos3dDistanceMin");
    else if (key == "Pos3dInsideAngle")
        range.maximum = single("Pos3dOutsideAngle");
    else if (key == "Pos3dOutsideAngle")
        range.minimum = single("Pos3dInsideAngle");
}

// Milliseconds cut to whole thousandths.
double CutToMicroseconds(double milliseconds) { return std::floor(milliseconds * 1000.0) / 1000.0; }

// The length of the waveform region that holds a trimmer or a fade; none
// without one, and the range then stays as it is.
bool RegionLength(Selka2Object* parameter, double& length)
{
    auto* region = FindParentObject<KfOoCueSynthWaveform>(parameter, false, false);
    if (!region)
        return false;
    length = GetWaveformRegionLength(region, false);
    return true;
}

void AdjustTrimmer(FieldEditRange& range, const std::string& key, Selka2Object* trimmer)
{
    constexpr double kMinimumGap = 16.0;
    double length = 0.0;
    if ((key != "TrimmingStartPosition" && key != "TrimmingEndPosition") || !RegionLength(trimmer, length))
        return;
    if (key == "TrimmingStartPosition") {
        range.minimum = 0;
        range.maximum = std::min(CutToMicroseconds(Number(trimmer, "TrimmingEndPosition")),
                                 CutToMicroseconds(length)) - kMinimumGap;
    } else {
        range.minimum = std::max(CutToMicroseconds(Number(trimmer, "TrimmingStartPosition")) + kMinimumGap, 0.0);
        range.maximum = length;
    }
}

void AdjustFade(FieldEditRange& range, const std::string& key, Selka2Object* fade)
{
    double length = 0.0;
    if ((key == "FadeInTime" || key == "FadeOutTime") && RegionLength(fade, length)) {
        range.minimum = 0;
        range.maximum = length;
    }
}

void AdjustTavenPoint(FieldEditRange& range, const std::string& key, Selka2Object* point)
{
    Selka2Object* graph = point->GetParent();
    auto* tavenGraph = dynamic_cast<KfOoTavenGraph*>(graph);
    const KfTavenGraphTypeAttribute* attribute = nullptr;
    if (tavenGraph)
        attribute = GetTavenGraphTypeInfo(static_cast<int>(Integer(graph, "ControlDestinationType")));
    else if (dynamic_cast<KfOoMixerTavenGraph*>(graph))
        attribute = GetMixerTavenGraphTypeInfo(static_cast<int>(Integer(graph, "MixerTavenGraphType")));
    if (!attribute)
        return;
    if (key == "ControlValue") {
        auto* taven = tavenGraph ? dynamic_cast<KfOoTaven*>(graph->GetParent()) : nullptr;
        if (taven && Integer(taven, "TavenType") != 1) {
            range.maximum = 40000000;
            range.decimals = 0;
            range.step = 1;
        } else {
            range.minimum = 0.0f;
            range.maximum = 1.0f;
            range.decimals = 3;
            range.step = 0.001f;
        }
    } else if (key == "DestinationValue") {
        if (FindParentObject<KfOoPluginAutomationGraph>(point, true, true))
            return;
        if (attribute->PointDecimals > 0) {
            range.minimum = attribute->PointMinimum;
            range.maximum = attribute->PointMaximum;
            range.step = attribute->PointStep;
            range.decimals = attribute->PointDecimals;
        } else {
            range.minimum = Utils::RoundToInt(attribute->PointMinimum);
            range.maximum = Utils::RoundToInt(attribute->PointMaximum);
            range.step = Utils::RoundToInt(attribute->PointStep);
        }
    }
}

bool IsNumericKind(int kind)
{
    return kind == FieldValueKindInteger || kind == FieldValueKindUInt64 || kind == FieldValueKindFloat ||
           kind == FieldValueKindDouble || kind == FieldValueKindPrefetchTime;
}

// A limit that is not set does not bound the value.
bool Exceeds(double value, const QVariant& limit, int decimals, bool upper)
{
    if (!limit.isValid())
        return false;
    double bound = decimals >= 1 ? Utils::RoundToDecimals(limit.toDouble(), decimals) : limit.toDouble();
    return upper ? value > bound : value < bound;
}

bool IsEnumMember(const ClassTypeInfo& classRecord, const std::string& key, const QVariant& value)
{
    const EnumTypeInfo* enumInfo = GetFieldEnumTypeInfo(classRecord, key);
    if (!enumInfo)
        return false;
    if (value.userType() == QMetaType::Int) {
        std::vector<int> values = enumInfo->GetValues();
        return std::find(values.begin(), values.end(), value.toInt()) != values.end();
    }
    bool found = false;
    GetValueByDisplayText(*enumInfo, value.toString(), found);
    return found;
}

} // namespace

const KfTavenGraphTypeAttribute* GetTavenGraphTypeInfo(int controlDestinationType)
{
    return GraphTypeAttribute<TavenControlGraphType>(controlDestinationType);
}

const KfTavenGraphTypeAttribute* GetMixerTavenGraphTypeInfo(int mixerTavenGraphType)
{
    return GraphTypeAttribute<MixerTavenGraphType>(mixerTavenGraphType);
}

namespace Utils {

void AdjustEditRange(FieldEditRange& range, const ClassTypeInfo&, const std::string& fieldKey, Selka2Object* object,
                     const KfOoToolConfig* toolConfig)
{
    if (!object)
        return;
    if (dynamic_cast<KfOoActionPlaybackParam*>(object)) {
        AdjustPlaybackParam(range, fieldKey, object);
    } else if (IsVolumeField(fieldKey, object)) {
        if (toolConfig && Flag(toolConfig, "VolumeDecibelNotation")) {
            range.minimum = ToDecibel(0.0);
            range.maximum = ToDecibel(5.0);
        }
    } else if (IsExactly<KfOoWaveform>(object)) {
        AdjustMaterial(range, fieldKey, object);
    } else if (IsExactly<KfOoEventLoop>(object)) {
        if (fieldKey == "EventStartTime")
            range.maximum = Number(object, "EventEndTime") - 1.0;
        else if (fieldKey == "EventEndTime")
            range.minimum = Number(object, "EventStartTime") + 1.0;
    } else if (IsExactly<KfOoCueSynthCue>(object)) {
        AdjustCue(range, fieldKey, object);
    } else if (IsExactly<KfOoInstrumentNoteEvent>(object)) {
        if (fieldKey == "DelayTimeMS") {
            range.minimum = 0.0;
            range.maximum = Number(object, "NoteOffTimeMs") + 1.0;
        } else if (fieldKey == "NoteOffTimeMs") {
            range.minimum = Number(object, "DelayTimeMS") + 1.0;
            range.maximum = 360000.0;
        }
    } else if (IsExactly<KfOoCueSynthWaveformTrimmer>(object)) {
        AdjustTrimmer(range, fieldKey, object);
    } else if (IsExactly<KfOoCueSynthWaveformFade>(object)) {
        AdjustFade(range, fieldKey, object);
    } else if (IsExactly<KfOoTavenPoint>(object)) {
        AdjustTavenPoint(range, fieldKey, object);
    }
}

bool IsValueInRange(Selka2Object* object, const std::string& fieldKey, const QVariant& value,
                    KfCoreManager* coreManager, const ClassTypeInfo& classRecord, FieldEditRange& range)
{
    AdjustEditRange(range, classRecord, fieldKey, object, coreManager ? coreManager->GetToolConfig() : nullptr);
    if (range.valueKind == FieldValueKindEnum)
        return IsEnumMember(classRecord, fieldKey, value);
    if (!IsNumericKind(range.valueKind))
        return true;
    bool ok = false;
    double number = value.toDouble(&ok);
    if (!ok || std::isnan(number))
        return false;
    if (Exceeds(number, range.maximum, range.decimals, true) || Exceeds(number, range.minimum, range.decimals, false))
        return false;
    bool isSynth = IsExactly<KfOoCueSynthCue>(object) || IsExactly<KfOoCueSynthSubSynth>(object);
    if (isSynth && fieldKey == "RandomNoRepeatingCount") {
        int tracks = static_cast<int>(FindChildObjects<KfOoCueSynthTrack>(object, false, false).size());
        int cap = std::max(tracks - 1, 1);
        if (value.toLongLong() > cap) {
            range.maximum = cap;
            return false;
        }
    }
    return true;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
