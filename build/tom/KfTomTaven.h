#pragma once

#include "build/tom/KfTomBase.h"

// Control curves: a control value mapped through graphs onto a parameter.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

// One point of a graph.
class KfTomPoints : public KfTomBase {
public:
    using List = std::vector<KfTomPoints*>;

    QIV_TOM_FIELD(float, X, 0.0f)
    QIV_TOM_FIELD(float, Y, 0.0f)
    QIV_TOM_FIELD(std::int32_t, CurveType, 0)
    QIV_TOM_FIELD(float, CurveStrength, 1.0f)
    // The project graph the point came from; matches carried points between
    // time ranges and is never written.
    QIV_TOM_FIELD(Guid, Guid, {})
};

class KfTomGraph : public KfTomBase {
public:
    using List = std::vector<KfTomGraph*>;

    QIV_TOM_FIELD(KfTomPoints::List, Points, {})
    // Destination parameter; 16 bits are written.
    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(std::int32_t, Kind, 0)
    // Resolved bus or control of the destination parameters 54 and 55.
    QIV_TOM_FIELD(std::int32_t, TypeValue, 0)
};

class KfTomAutoModulation : public KfTomBase {
    // 1 loop, 0 one shot.
    QIV_TOM_FIELD(std::int32_t, Type, 1)
    // 0 on playback, 1 on a key.
    QIV_TOM_FIELD(std::int32_t, TriggerType, 0)
    // Step time in milliseconds.
    QIV_TOM_FIELD(std::int32_t, Time, 1000)
    QIV_TOM_FIELD(std::int32_t, Key, -1)
};

class KfTomTaven : public KfTomBase {
public:
    using List = std::vector<KfTomTaven*>;
    // The control kind sits in bits 16 to 23.
    static constexpr std::int32_t kControlTypeId = 0x10000;

    // The table writer reads the default control value through these, so
    // that a derived curve can answer for itself.
    virtual std::uint8_t& GetDefaultControlValueFlag() { return mDefaultControlValueFlag; }
    virtual void SetDefaultControlValueFlag(std::uint8_t flag) { mDefaultControlValueFlag = flag; }
    virtual float& GetDefaultControlValue() { return mDefaultControlValue; }
    virtual void SetDefaultControlValue(float value) { mDefaultControlValue = value; }
    const std::uint8_t& GetDefaultControlValueFlag() const { return mDefaultControlValueFlag; }
    const float& GetDefaultControlValue() const { return mDefaultControlValue; }

    QIV_TOM_FIELD(Guid, Guid, {})
    // 1 automation, 2 instrument plug-in automation, 0 otherwise.
    QIV_TOM_FIELD(std::uint8_t, Type, 0)
    QIV_TOM_FIELD(KfTomGraph::List, Graphs, {})
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::int16_t, ControlId, -1)
    QIV_TOM_FIELD(float, RandomRange, 0.0f)
    // 1 a global curve of the configuration, 2 a reference curve, 0 local.
    QIV_TOM_FIELD(std::int32_t, ReferenceType, 0)
    QIV_TOM_FIELD(KfTomAutoModulation*, AutoModulation, nullptr)
    QIV_TOM_FIELD(std::int32_t, ControlType, kControlTypeId)

private:
    std::uint8_t mDefaultControlValueFlag = 0;
    float mDefaultControlValue = 0.0f;
};

// A control that curves listen to.
class KfTomTavenControl : public KfTomBase {
public:
    using List = std::vector<KfTomTavenControl*>;

    QIV_TOM_FIELD(std::string, Name, "-")
    QIV_TOM_FIELD(std::uint16_t, ControlId, 0)
};

// The name of a global curve.
class KfTomTavenName : public KfTomBase {
public:
    using List = std::vector<KfTomTavenName*>;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(KfTomTaven*, Taven, nullptr)
};

// One graph of a mixer curve, acting on one bus or send.
class KfTomMixerTavenGraph : public KfTomBase {
public:
    using List = std::vector<KfTomMixerTavenGraph*>;

    QIV_TOM_FIELD(KfTomPoints::List, Points, {})
    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(std::uint16_t, BusNo, kNoIndex16)
    QIV_TOM_FIELD(std::uint16_t, BusSendNo, kNoIndex16)
};

// A control curve of a DSP setting's mixer.
class KfTomMixerTaven : public KfTomBase {
public:
    using List = std::vector<KfTomMixerTaven*>;
    // Automatic modulation of a category curve.
    static constexpr std::int32_t kControlTypeMixer = 0x50000;

    virtual float& GetDefaultControlValue() { return mDefaultControlValue; }
    virtual void SetDefaultControlValue(float value) { mDefaultControlValue = value; }
    const float& GetDefaultControlValue() const { return mDefaultControlValue; }

    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(KfTomMixerTavenGraph::List, Graphs, {})
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::int16_t, ControlId, -1)
    QIV_TOM_FIELD(std::int32_t, ControlType, kControlTypeMixer)

private:
    float mDefaultControlValue = 0.0f;
};

// An automated parameter of an instrument plug-in track.
class KfTomInstrumentPluginParameter : public KfTomGraph {
public:
    using List = std::vector<KfTomInstrumentPluginParameter*>;

    KfTomInstrumentPluginParameter() { SetKind(1); }

    QIV_TOM_FIELD(std::int32_t, ParameterType, 0)
    QIV_TOM_FIELD(std::int32_t, ParameterIndex, 0)
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
