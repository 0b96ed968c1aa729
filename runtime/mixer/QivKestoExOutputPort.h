#pragma once

#include <cstdint>

// Output ports: named objects through which players choose a rack.

struct QivKestoExOutputPortConfig {
    const char* name = nullptr;
    std::int32_t type = 0; // 1: vibration
    std::int32_t max_ignored_categories = 0;
};

inline constexpr std::int32_t QIVKESTO_OUTPUTPORT_TYPE_VIBRATION = 1;
inline constexpr std::int32_t QIVKESTO_OUTPUTPORT_MAX_NAME = 64;
inline constexpr std::int32_t QIVKESTO_OUTPUTPORT_MAX_GLOBAL = 64;

struct QivKestoExOutputPortObj;
using QivKestoExOutputPortHn = QivKestoExOutputPortObj*;

std::int32_t qivKestoExOutputPort_CalculateWorkSize(const QivKestoExOutputPortConfig* config);
QivKestoExOutputPortHn qivKestoExOutputPort_Create(const QivKestoExOutputPortConfig* config, void* work,
                                                   std::int32_t workSize);
void qivKestoExOutputPort_Destroy(QivKestoExOutputPortHn port);
void qivKestoExOutputPort_SetKsrRackId(QivKestoExOutputPortHn port, std::int32_t rackId);
void qivKestoExOutputPort_SetMonauralMix(QivKestoExOutputPortHn port, std::int32_t on);
// The rack id as players use it; -1 for a null port.
std::int32_t qivKestoExOutputPort_GetRackId(QivKestoExOutputPortHn port);
std::int32_t qivKestoExOutputPort_GetType(QivKestoExOutputPortHn port);
std::int32_t qivKestoExOutputPort_GetFlag(QivKestoExOutputPortHn port);
// The two vibration channel levels; null for a null port.
const float* qivKestoExOutputPort_GetValues(QivKestoExOutputPortHn port);
void qivKestoExOutputPort_AddRef(QivKestoExOutputPortHn port);
void qivKestoExOutputPort_Release(QivKestoExOutputPortHn port);
const char* qivKestoExOutputPort_GetName(QivKestoExOutputPortHn port);

// The global ports that a KCF creates, found by exact name.
bool qivKestoExOutputPort_AddGlobal(QivKestoExOutputPortHn port);
void qivKestoExOutputPort_ClearGlobal();
QivKestoExOutputPortHn qivKestoExOutputPort_FindByName(const char* name);
// Every global port of that name, up to `capacity`; the number found.
std::int32_t qivKestoExOutputPort_FindAllByName(const char* name, QivKestoExOutputPortHn* ports, std::int32_t capacity);
