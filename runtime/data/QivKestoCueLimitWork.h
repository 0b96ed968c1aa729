#pragma once

#include <cstdint>

// The groups and node pool a cue sheet carries for its cue limits, laid out
// in the cue sheet's work area when it is loaded; the cue engine's limits
// (runtime/playback/category/QivKestoExCueLimit.h) fill and walk them.

struct QivKestoExPlaybackInfo;

struct QivKestoCueLimitNode {
    QivKestoExPlaybackInfo* playback;
    QivKestoCueLimitNode* next;
};

struct QivKestoCueLimitList {
    QivKestoCueLimitNode* head;
    QivKestoCueLimitNode* tail;
    std::int32_t count;
};

struct QivKestoCueLimitGroup {
    QivKestoCueLimitList registered; // oldest first
    QivKestoCueLimitList free;
};

// The groups and node pool of one cue sheet.
struct QivKestoCueLimitWork {
    QivKestoCueLimitGroup* groups;
    std::int32_t numGroups;
    QivKestoCueLimitNode* pool; // free nodes, singly linked
    std::int32_t poolCount;
};

std::int64_t qivKestoCueLimitWork_CalculateSize(std::int32_t numGroups, std::int32_t numNodes);
// Lays the groups and the node pool out in the work area; null when it does
// not fit.
QivKestoCueLimitWork* qivKestoCueLimitWork_Create(std::int32_t numGroups, std::int32_t numNodes, void* work,
                                                  std::int64_t workSize);
