#pragma once

#include <cstdint>

// DSP bus settings on racks: a named mixer set-up of the registered KCF
// (bus volumes, pans, sends and effect chains, snapshots and TAVEN controls)
// attached to one rack. Attaching configures the rack's buses and creates
// their effects; snapshots move the buses to other values over a time; the
// TAVEN controls the application sets drive bus volumes, pans and sends.
// The high-level runtime calls the update once per server cycle.

struct QivKestoKcfDspBusSetting;
struct QivKsrDspBusSettingState;

// What a rack keeps of its setting, one per rack table id: the state in the
// setting's work area, and the caller's work area and the setting's name.
struct QivKsrDspBusSettingSlot {
    QivKsrDspBusSettingState* state;
    void* work;
    std::int32_t workSize;
    void* allocated; // when the renderer took the area from the allocator
    // The whole name, kept in the work area: the setting is found by it again.
    const char* name;
};

// A TAVEN control without a value yet.
inline constexpr float QIVKSR_TAVEN_UNSET = 2147483648.0F;
inline constexpr std::uint16_t QIVKSR_NO_BUS = 0xFFFF;

std::int32_t qivKestoExKsrRack_CalculateWorkSizeForDspBusSetting(std::int32_t rackId, const char* settingName);
// Without a work area and with size 0 the renderer allocates it.
void qivKestoExKsrRack_AttachDspBusSetting(std::int32_t rackId, const char* settingName, void* work,
                                           std::int32_t workSize);
void qivKestoExKsrRack_DetachDspBusSetting(std::int32_t rackId);
void qivKestoExKsrRack_DetachAllDspBusSettings();
// Null (or the empty name) applies the setting's own values.
void qivKestoExKsrRack_ApplyDspBusSnapshot(std::int32_t rackId, const char* snapshotName, std::int32_t timeMs);
// The current snapshot's name, or null.
const char* qivKestoExKsrRack_GetCurrentSnapshotName(std::int32_t rackId);
// The attached setting's name, or null.
const char* qivKestoExKsrRack_GetDspBusSettingName(std::int32_t rackId);
// 1 set, 0 refused.
std::int32_t qivKestoExKsrRack_SetTavenControlById(std::int32_t rackId, std::int32_t controlId, float value);
// By the full control id (control id + 0x10000); 1 found, 0 not.
std::int32_t qivKestoExKsrRack_SetTavenControlValue(std::int32_t rackId, std::int32_t fullId, float value);
std::int32_t qivKestoExKsrRack_GetTavenControlValue(std::int32_t rackId, std::int32_t fullId, float* value);
// Sets the base values of the rack's setting (bus volumes, pans, sends and
// effect parameters) from the registered KCF again, as after a partial
// update of the KCF; nothing without a setting.
void qivKestoExKsrRack_ReapplyDspBusSetting(std::int32_t rackId);

// The bus number of a KCF bus-name index on a rack (its setting, else rack
// 0's); QIVKSR_NO_BUS for none.
std::uint16_t qivKestoExKsrRack_GetBusNumberOfNameIndex(std::int32_t rackId, std::uint16_t nameIndex);
// The bus a sound's send to a KCF bus (by bus-name index) mixes into on a
// rack: the bus of that name in the rack's setting. A name the rack has no
// bus for (no setting attached, or one without that name) gives the rack's
// output, bus 0, with `missing` set: such a sound is heard there instead of
// nowhere. Without a registered KCF the index is the bus number.
std::uint16_t qivKestoExKsrRack_GetSendBusOfNameIndex(std::int32_t rackId, std::uint16_t nameIndex, bool* missing);
// Warns that sounds sent to a missing bus play on the rack's output: once
// per setting attached, or on a rack without one, once per cue sheet.
void qivKestoExKsrRack_WarnMissingBus(std::int32_t rackId, std::uint16_t nameIndex, const char* cueSheetName);
// A cue sheet loaded (again) is warned about once more: each load is another
// peer's or another scene's, who has not read the warning.
void qivKestoExKsrRack_ForgetMissingBusWarningsOf(const char* cueSheetName);
// The name of a bus number for sends by name: rack 0's setting, else the
// fixed names; null for none.
const char* qivKestoExKsr_GetBusNameOfNumber(std::uint16_t busNumber);
// The attached setting's description in the KCF, or null.
const QivKestoKcfDspBusSetting* qivKestoExKsrRack_GetDspBusSetting(std::int32_t rackId);
bool qivKestoExKsrRack_HasDspBusSetting(std::int32_t rackId);
void qivKestoExKsrRack_ForEachDspBusSetting(void (*callback)(void* user, std::int32_t rackId), void* user);
// Transitions and TAVEN controls of every setting, once per server cycle;
// cheap when nothing moves.
void qivKestoExKsr_UpdateDspBusSettings();
