#pragma once

#include "runtime/playback/spatial/QivKestoEx3d.h"

#include <atomic>
#include <cstdint>

// Records of the 3D objects, shared by the module's files only.

struct QivKestoEx3dRegionObj;

inline constexpr std::int32_t QIVKESTOEX_3D_NUM_OVERRIDES = 14;
inline constexpr std::uint32_t QIVKESTOEX_3D_UNSET = 0x7FFFFFFF;
// Slots of the attribute overrides.
enum : std::int32_t {
    QIVKESTOEX_3D_OVERRIDE_VOLUME = 0,
    QIVKESTOEX_3D_OVERRIDE_MIN_DISTANCE = 4,
    QIVKESTOEX_3D_OVERRIDE_MAX_DISTANCE = 5,
    QIVKESTOEX_3D_OVERRIDE_DISTANCE_TAVEN = 9,
};

struct QivKestoEx3dOverrides {
    std::uint32_t values[QIVKESTOEX_3D_NUM_OVERRIDES];
    std::uint8_t marks[QIVKESTOEX_3D_NUM_OVERRIDES];
};

struct QivKestoEx3dListenerObj {
    QivKestoEx3dListenerParameter current;
    QivKestoEx3dListenerParameter pending;
    QivKestoEx3dRegionObj* currentRegion;
    QivKestoEx3dRegionObj* pendingRegion;
    std::int32_t changed;
    std::atomic<std::int32_t> playerReferences;
    QivKestoEx3dListenerObj* next;
    void* allocation;
    std::uint64_t timeStamp;
    std::uint64_t threadId;
    std::int32_t reserved;
    const void* config;
    const void* work;
    std::int32_t workSize;
};

struct QivKestoEx3dSourceObj {
    QivKestoEx3dSourceParameter current;
    QivKestoEx3dSourceParameter pending;
    QivKestoEx3dRegionObj* currentRegion;
    QivKestoEx3dRegionObj* pendingRegion;
    QivKestoEx3dSourceObj* next;
    QivKestoEx3dSourceObj* previous;
    void* allocation;
    std::int32_t changed;
    QivKestoEx3dOverrides currentOverrides;
    QivKestoEx3dOverrides pendingOverrides;
    std::uint8_t dirty;
    // Source-list links: a source is its own neighbour while in no list.
    QivKestoEx3dSourceObj* listPrevious;
    QivKestoEx3dSourceObj* listNext;
    void* owningList;
    std::int32_t isList;
    std::atomic<std::int32_t> playerReferences;
    QivKestoExVector* currentPositions;
    QivKestoExVector* pendingPositions;
    std::int32_t pendingCount;
    std::int32_t capacity;
    QivKestoEx3dRandomPositionCalcFunc calculationCallback;
    void* calculationUser;
    QivKestoEx3dRandomPositionResultFunc resultCallback;
    void* resultUser;
    std::uint64_t timeStamp;
    std::uint64_t threadId;
    QivKestoEx3dSourceConfig configCopy;
    const void* config;
    const void* work;
    std::int32_t workSize;
};

// Module state the object files share.
void qivKestoEx3d_Lock();
void qivKestoEx3d_Unlock();
QivKestoEx3dListenerObj* qivKestoEx3d_FirstListener();
void qivKestoEx3d_InstallRandomPositionHooks();
