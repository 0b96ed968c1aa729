#pragma once

#include <cstdint>

// A height-balanced search tree of intrusive nodes: the caller embeds a
// node in its own record and the map never allocates.

struct QivMap;

struct QivMapNode {
    QivMap* owner = nullptr;
    QivMapNode* parent = nullptr;
    QivMapNode* left = nullptr;
    QivMapNode* right = nullptr;
    std::uint64_t key = 0;
    void* value = nullptr;
    std::int64_t height = 0;
};

static_assert(sizeof(QivMapNode) == 56, "callers embed nodes of this size");

// 0 when equal, negative when a sorts first, positive after.
using QivMapCompareFunc = std::int64_t (*)(std::uint64_t a, std::uint64_t b);

struct QivMap {
    QivMapCompareFunc compare = nullptr;
    QivMapNode* root = nullptr;
    std::uint64_t count = 0;
};

// 1 inserted; 0 for a key already present (no message) or after reporting
// a bad argument.
int qivMap_Insert(QivMap* map, QivMapNode* node);
// 1 removed; 0 when the node is not in this map.
int qivMap_Remove(QivMap* map, QivMapNode* node);
QivMapNode* qivMap_Find(QivMap* map, std::uint64_t key);
