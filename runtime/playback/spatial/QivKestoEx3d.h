#pragma once

#include <cstdint>

// Positioned objects of playback: listeners (ears) and sources (emitters),
// each with a pending parameter block that setters write and a current one
// that Update publishes under the 3D lock, and the computations that turn a
// listener, a source and a sound's 3D attributes into what a voice needs.

struct QivKestoExVector {
    float x, y, z;
};

struct QivKestoEx3dListenerParameter {
    QivKestoExVector position;
    QivKestoExVector forward;
    QivKestoExVector upward;
    QivKestoExVector velocity;
    float distanceFactor;
    QivKestoExVector focusPoint;
    float distanceFocusLevel;
    float directionFocusLevel;
};

struct QivKestoEx3dSourceObj;
using QivKestoEx3dSourceHn = QivKestoEx3dSourceObj*;
struct QivKestoEx3dListenerObj;
using QivKestoEx3dListenerHn = QivKestoEx3dListenerObj*;

struct QivKestoEx3dSourceParameter {
    QivKestoExVector position;
    QivKestoExVector forward; // cone orientation
    QivKestoExVector upward;  // (0, 0, 0): no full orientation
    QivKestoExVector velocity;
    float maxAngleTavenDelta;
    float attenuationDistanceScale;
    std::int32_t enablePriorityDecay;
    std::int32_t attenuationEnabled;
    QivKestoEx3dSourceHn source;
    const QivKestoExVector* randomPositionList;
    std::int32_t randomPositionListLength;
};

// The merged 3D settings of a sound. The first ten values are the default
// attribute record; the two after them are unused.
struct QivKestoEx3dAttributes {
    float volume;
    float coneInsideAngle;  // radians, half-angle
    float coneOutsideAngle; // radians, half-angle
    float coneOutsideVolume;
    float minAttenuationDistance;
    float maxAttenuationDistance;
    float sourceRadius;
    float interiorDistance;
    float dopplerFactor;
    std::int32_t distanceAttenuationMode; // 2: built-in curve
    std::int32_t reserved[2];
    // Distance, listener-based azimuth and elevation, source-based azimuth
    // and elevation; -1 for none.
    std::int32_t tavenControlIds[5];
};

struct QivKestoEx3dResult {
    float gain;
    float interiorRatio;
    float azimuth;
    float elevation;
    float sourceAzimuth;
    float sourceElevation;
    float relativeRoll;
    float relativePitch;
    float relativeYaw;
    float distance;
    float dopplerRatio;
    float normalizedDistance;
    float reserved;
    float distanceAndConeGain;
};

enum : std::int32_t {
    QIVKESTOEX_3D_RANDOM_RECTANGLE = 0,
    QIVKESTOEX_3D_RANDOM_CUBOID = 1,
    QIVKESTOEX_3D_RANDOM_CIRCLE = 2,
    QIVKESTOEX_3D_RANDOM_CYLINDER = 3,
    QIVKESTOEX_3D_RANDOM_SPHERE = 4,
    QIVKESTOEX_3D_RANDOM_CALLBACK = 5,
    QIVKESTOEX_3D_RANDOM_LIST = 6,
};

struct QivKestoEx3dSourceRandomPositionConfig {
    std::int32_t followsOriginalSource;
    std::int32_t calculationType;
    float calculationParameters[3];
};

struct QivKestoEx3dRandomPositionResult {
    std::int32_t valid;
    std::int32_t followsOriginalSource;
    QivKestoExVector position;
};

// What a source's result callback receives.
struct QivKestoEx3dRandomPositionInfo {
    QivKestoEx3dSourceHn source;
    QivKestoExVector position;
    QivKestoExVector offset;
};

using QivKestoEx3dRandomPositionCalcFunc = void (*)(void* user, QivKestoEx3dSourceHn source,
                                                    QivKestoExVector* offset);
using QivKestoEx3dRandomPositionResultFunc = void (*)(void* user, const QivKestoEx3dRandomPositionInfo* info);

struct QivKestoEx3dListenerConfig {
    std::int32_t reserved;
};

struct QivKestoEx3dSourceConfig {
    std::int32_t enable_voice_priority_decay;
    std::int32_t random_position_list_max_length;
};

struct QivKestoExRngObj;

// --- module (library core) ---

std::int32_t qivKestoEx3d_CalculateWorkSize();
// Counted; the first call sets the module up, with the default source in
// the work (null work: allocated).
void qivKestoEx3d_Initialize(void* work, std::int32_t workSize);
// The library's module: the lock, the lists and the default source live
// from the library's start to its end.
struct QivKestoExModuleHooks;
const QivKestoExModuleHooks* qivKestoEx3d_GetModuleHooks();
void qivKestoEx3d_Finalize();
int qivKestoEx3d_IsInitialized();
void qivKestoEx3d_SetListenerAutoSelection(int flag);
int qivKestoEx3d_HasAnyListener();
QivKestoEx3dSourceHn qivKestoEx3d_GetDefaultSource();
int qivKestoEx3d_IsPositioningActive(QivKestoEx3dSourceHn source, QivKestoEx3dListenerHn listener);
void qivKestoEx3d_ClearChangedFlags();
// Writes the state-dump records of every listener and source; with
// `asText` the text lines instead.
void qivKestoEx3d_DumpState(int asText);
// The core tells the module its coordinate system: 1 right-handed.
void qivKestoEx3d_SetCoordinateSystem(int rightHanded);
int qivKestoEx3d_IsRightHanded();

// --- listeners ---

QivKestoEx3dListenerHn qivKestoEx3dListener_Create(const QivKestoEx3dListenerConfig* config, void* work,
                                                   std::int32_t workSize);
std::int32_t qivKestoEx3dListener_CalculateWorkSize(const QivKestoEx3dListenerConfig* config);
void qivKestoEx3dListener_Destroy(QivKestoEx3dListenerHn listener);
void qivKestoEx3dListener_DestroyCore(QivKestoEx3dListenerHn listener);
void qivKestoEx3dListener_SetPosition(QivKestoEx3dListenerHn listener, const QivKestoExVector* position);
void qivKestoEx3dListener_SetVelocity(QivKestoEx3dListenerHn listener, const QivKestoExVector* velocity);
void qivKestoEx3dListener_SetOrientation(QivKestoEx3dListenerHn listener, const QivKestoExVector* forward,
                                         const QivKestoExVector* upward);
void qivKestoEx3dListener_Update(QivKestoEx3dListenerHn listener);
int qivKestoEx3dListener_IsChanged(QivKestoEx3dListenerHn listener);
// The block Update published. The pointer is for the thread that updates;
// others (the server) take a copy, made under the 3D lock.
const QivKestoEx3dListenerParameter* qivKestoEx3dListener_GetCurrent(QivKestoEx3dListenerHn listener);
bool qivKestoEx3dListener_CopyCurrent(QivKestoEx3dListenerHn listener, QivKestoEx3dListenerParameter* out);
const QivKestoEx3dListenerParameter* qivKestoEx3dListener_GetPending(QivKestoEx3dListenerHn listener);
// Players that hold the listener count themselves in and out.
void qivKestoEx3dListener_AddPlayerReference(QivKestoEx3dListenerHn listener);
void qivKestoEx3dListener_ReleasePlayerReference(QivKestoEx3dListenerHn listener);
std::int32_t qivKestoEx3dListener_GetNumListeners();

// --- sources ---

std::int32_t qivKestoEx3dSource_CalculateWorkSize(const QivKestoEx3dSourceConfig* config);
QivKestoEx3dSourceHn qivKestoEx3dSource_Create(const QivKestoEx3dSourceConfig* config, void* work,
                                               std::int32_t workSize);
QivKestoEx3dSourceHn qivKestoEx3dSource_CreateCore(const QivKestoEx3dSourceConfig* config, void* work,
                                                   std::int32_t workSize);
void qivKestoEx3dSource_Destroy(QivKestoEx3dSourceHn source);
void qivKestoEx3dSource_DestroyCore(QivKestoEx3dSourceHn source);
void qivKestoEx3dSource_SetPosition(QivKestoEx3dSourceHn source, const QivKestoExVector* position);
void qivKestoEx3dSource_SetVelocity(QivKestoEx3dSourceHn source, const QivKestoExVector* velocity);
void qivKestoEx3dSource_SetConeOrientation(QivKestoEx3dSourceHn source, const QivKestoExVector* direction);
void qivKestoEx3dSource_Update(QivKestoEx3dSourceHn source);
int qivKestoEx3dSource_IsChanged(QivKestoEx3dSourceHn source);
// As for listeners; the copy may take the attribute overrides along.
const QivKestoEx3dSourceParameter* qivKestoEx3dSource_GetCurrent(QivKestoEx3dSourceHn source);
struct QivKestoEx3dOverrides;
bool qivKestoEx3dSource_CopyCurrent(QivKestoEx3dSourceHn source, QivKestoEx3dSourceParameter* out,
                                    QivKestoEx3dOverrides* overrides = nullptr);
const QivKestoEx3dSourceParameter* qivKestoEx3dSource_GetPending(QivKestoEx3dSourceHn source);
void qivKestoEx3dSource_AddPlayerReference(QivKestoEx3dSourceHn source);
void qivKestoEx3dSource_ReleasePlayerReference(QivKestoEx3dSourceHn source);
std::int32_t qivKestoEx3dSource_GetNumSources();
// The current attribute overrides: 1 with the value when set.
int qivKestoEx3dSource_GetMinAttenuationDistance(QivKestoEx3dSourceHn source, float* out);
int qivKestoEx3dSource_GetMaxAttenuationDistance(QivKestoEx3dSourceHn source, float* out);
int qivKestoEx3dSource_HasDistanceTavenOverride(QivKestoEx3dSourceHn source);
// Sources of this system never join a source list; removal still checks.
void qivKestoEx3dSourceList_Remove(void* list, QivKestoEx3dSourceHn source);

// --- defaults ---

void qivKestoEx3d_ResetDefaults();
const QivKestoEx3dAttributes* qivKestoEx3d_GetDefaultAttributes();
void qivKestoEx3d_CopyDefaultAttributes(QivKestoEx3dAttributes* out);
void qivKestoEx3d_CopyListDefaultAttributes(QivKestoEx3dAttributes* out);
void qivKestoEx3d_GetDefaultRandomPositionSettings(QivKestoEx3dSourceRandomPositionConfig* out);
void qivKestoEx3d_CopyListenerDefaults(QivKestoEx3dListenerParameter* out);
void qivKestoEx3dSource_InitParameters(QivKestoEx3dSourceParameter* block);
void qivKestoEx3dSource_CopyOrientation(const QivKestoEx3dSourceParameter* source, QivKestoEx3dSourceParameter* out);
int qivKestoEx3dSource_IsOrientationChanged(const QivKestoEx3dSourceParameter* a,
                                            const QivKestoEx3dSourceParameter* b);
void qivKestoEx3dSource_ResetOrientation(QivKestoEx3dSourceParameter* block);
// Adds the offset to the position: turned into the position's frame when
// the settings follow the source and it has an orientation; without
// following, the offset becomes the position.
void qivKestoEx3d_ApplyRandomOffset(const QivKestoEx3dSourceRandomPositionConfig* settings,
                                    const QivKestoExVector* offset, QivKestoEx3dSourceParameter* position);

// --- computations ---

void qivKestoEx3d_Calculate(const QivKestoEx3dListenerParameter* listener, const QivKestoEx3dSourceParameter* source,
                            const QivKestoEx3dAttributes* attributes, QivKestoEx3dResult* result);
void qivKestoEx3dSource_CalculateRandomPosition(const QivKestoEx3dSourceParameter* source,
                                                const QivKestoEx3dSourceRandomPositionConfig* config,
                                                QivKestoExRngObj* random, QivKestoEx3dRandomPositionResult* result);
QivKestoEx3dListenerHn qivKestoEx3d_FindNearestListener(const QivKestoEx3dSourceParameter* source);
float qivKestoEx3dListener_GetDistance(const QivKestoEx3dListenerParameter* listener,
                                       const QivKestoEx3dSourceParameter* source, float factor);
float qivKestoEx3d_GetDistance(const QivKestoExVector* a, const QivKestoExVector* b, float factor);
float qivKestoEx3d_GetPriorityDecayRange();
void qivKestoEx3d_SetRandomPositionHooks(
    void (*calculationHook)(const QivKestoEx3dSourceParameter* source, QivKestoExVector* offset),
    void (*resultHook)(const QivKestoEx3dSourceParameter* source, const QivKestoExVector* position,
                       const QivKestoExVector* offset));
