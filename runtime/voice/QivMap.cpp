#include "runtime/voice/QivMap.h"

#include "runtime/base/QivErr.h"

namespace {

std::int64_t Height(const QivMapNode* node) { return node != nullptr ? node->height : 0; }

void UpdateHeight(QivMapNode* node)
{
    const std::int64_t left = Height(node->left);
    const std::int64_t right = Height(node->right);
    node->height = 1 + (left > right ? left : right);
}

void UpdateHeightsUp(QivMapNode* node)
{
    for (; node != nullptr; node = node->parent)
        UpdateHeight(node);
}

// Puts `replacement` (or nothing) where `node` hangs under its parent.
void ReplaceChild(QivMap* map, QivMapNode* node, QivMapNode* replacement)
{
    QivMapNode* parent = node->parent;
    if (replacement != nullptr)
        replacement->parent = parent;
    if (parent == nullptr)
        map->root = replacement;
    else if (parent->left == node)
        parent->left = replacement;
    else
        parent->right = replacement;
}

void RotateLeftOnce(QivMap* map, QivMapNode* node)
{
    QivMapNode* right = node->right;
    ReplaceChild(map, node, right);
    node->right = right->left;
    if (node->right != nullptr)
        node->right->parent = node;
    right->left = node;
    node->parent = right;
    UpdateHeightsUp(node);
}

void RotateRightOnce(QivMap* map, QivMapNode* node)
{
    QivMapNode* left = node->left;
    ReplaceChild(map, node, left);
    node->left = left->right;
    if (node->left != nullptr)
        node->left->parent = node;
    left->right = node;
    node->parent = left;
    UpdateHeightsUp(node);
}

// A child heavy on its inner side is turned first (a double rotation), or
// the single rotation would leave the tree as unbalanced as before.
void RotateLeft(QivMap* map, QivMapNode* node)
{
    if (Height(node->right->left) > Height(node->right->right))
        RotateRightOnce(map, node->right);
    RotateLeftOnce(map, node);
}

void RotateRight(QivMap* map, QivMapNode* node)
{
    if (Height(node->left->right) > Height(node->left->left))
        RotateLeftOnce(map, node->left);
    RotateRightOnce(map, node);
}

void RebalanceUp(QivMap* map, QivMapNode* node)
{
    while (node != nullptr) {
        const std::int64_t difference = Height(node->left) - Height(node->right);
        if (difference > 1) {
            RotateRight(map, node);
            node = node->parent; // the node now in its place
        } else if (difference < -1) {
            RotateLeft(map, node);
            node = node->parent;
        }
        node = node->parent;
    }
}

// Takes `node` out of the tree, its single subtree moving up.
void Unlink(QivMap* map, QivMapNode* node)
{
    QivMapNode* child = node->left != nullptr ? node->left : node->right;
    ReplaceChild(map, node, child);
}

} // namespace

int qivMap_Insert(QivMap* map, QivMapNode* node)
{
    if (map == nullptr || node == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024040511", -2);
        return 0;
    }
    if (map->compare == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2024040512:Invalid map handle.");
        return 0;
    }
    if (node->owner != nullptr || node->parent != nullptr || node->left != nullptr
        || node->right != nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2024040513:Specified node is not cleared or belongs to other Avl.");
        return 0;
    }
    QivMapNode* parent = nullptr;
    std::int64_t order = 0;
    for (QivMapNode* current = map->root; current != nullptr;) {
        order = map->compare(node->key, current->key);
        if (order == 0)
            return 0;
        parent = current;
        current = order < 0 ? current->left : current->right;
    }
    node->parent = parent;
    node->height = 1;
    if (parent == nullptr)
        map->root = node;
    else if (order < 0)
        parent->left = node;
    else
        parent->right = node;
    UpdateHeightsUp(node);
    RebalanceUp(map, node);
    node->owner = map;
    map->count += 1;
    return 1;
}

int qivMap_Remove(QivMap* map, QivMapNode* node)
{
    if (map == nullptr || node == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024040516", -2);
        return 0;
    }
    if (node->owner != map)
        return 0;
    QivMapNode* formerParent = node->parent;
    QivMapNode* rebalanceFrom = nullptr;
    if (node->left == nullptr || node->right == nullptr) {
        rebalanceFrom = node->left != nullptr ? node->left : node->right;
        Unlink(map, node);
        UpdateHeightsUp(formerParent);
    } else {
        // The replacement comes from the higher side, which keeps the
        // removal from unbalancing the node's own place.
        QivMapNode* replacement = nullptr;
        if (Height(node->left) < Height(node->right)) {
            replacement = node->right;
            while (replacement->left != nullptr)
                replacement = replacement->left;
        } else {
            replacement = node->left;
            while (replacement->right != nullptr)
                replacement = replacement->right;
        }
        QivMapNode* replacementParent = replacement->parent;
        Unlink(map, replacement);
        // The lowest node whose subtree changed.
        QivMapNode* changedFrom = replacementParent == node ? replacement : replacementParent;
        ReplaceChild(map, node, replacement);
        replacement->left = node->left;
        replacement->right = node->right;
        if (replacement->left != nullptr)
            replacement->left->parent = replacement;
        if (replacement->right != nullptr)
            replacement->right->parent = replacement;
        UpdateHeightsUp(changedFrom);
        rebalanceFrom = changedFrom;
    }
    RebalanceUp(map, rebalanceFrom != nullptr ? rebalanceFrom : formerParent);
    node->parent = nullptr;
    node->left = nullptr;
    node->right = nullptr;
    node->owner = nullptr;
    node->height = 0;
    map->count -= 1;
    return 1;
}

QivMapNode* qivMap_Find(QivMap* map, std::uint64_t key)
{
    if (map == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024040514", -2);
        return nullptr;
    }
    if (map->compare == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2024040515:Invalid map handle.");
        return nullptr;
    }
    QivMapNode* current = map->root;
    while (current != nullptr) {
        const std::int64_t order = map->compare(key, current->key);
        if (order == 0)
            return current;
        current = order < 0 ? current->left : current->right;
    }
    return nullptr;
}
