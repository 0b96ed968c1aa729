#include <gtest/gtest.h>

#include "runtime/voice/QivMap.h"
#include "tests/runtime/ErrorCapture.h"

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

std::int64_t Compare(std::uint64_t a, std::uint64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The height of the subtree, checking links, order and balance on the way.
std::int64_t CheckedHeight(const QivMap* map, const QivMapNode* node, std::uint64_t* count,
                           bool* ok)
{
    if (node == nullptr)
        return 0;
    *count += 1;
    if (node->owner != map)
        *ok = false;
    if (node->left != nullptr && (node->left->parent != node || node->left->key >= node->key))
        *ok = false;
    if (node->right != nullptr && (node->right->parent != node || node->right->key <= node->key))
        *ok = false;
    const std::int64_t left = CheckedHeight(map, node->left, count, ok);
    const std::int64_t right = CheckedHeight(map, node->right, count, ok);
    if (std::llabs(left - right) > 1)
        *ok = false;
    const std::int64_t height = 1 + (left > right ? left : right);
    if (node->height != height)
        *ok = false;
    return height;
}

bool IsValidTree(const QivMap& map)
{
    bool ok = map.root == nullptr || map.root->parent == nullptr;
    std::uint64_t count = 0;
    CheckedHeight(&map, map.root, &count, &ok);
    return ok && count == map.count;
}

} // namespace

TEST(QivMapTest, ThreeAscendingKeysBalanceAroundTheMiddle)
{
    QivMap map{Compare};
    QivMapNode nodes[3];
    for (int i = 0; i < 3; ++i) {
        nodes[i].key = static_cast<std::uint64_t>(i + 1);
        ASSERT_EQ(qivMap_Insert(&map, &nodes[i]), 1);
    }
    EXPECT_EQ(map.root, &nodes[1]);
    EXPECT_EQ(nodes[1].height, 2);
    EXPECT_EQ(nodes[0].height, 1);
    EXPECT_EQ(nodes[2].height, 1);

    QivMapNode duplicate;
    duplicate.key = 2;
    EXPECT_EQ(qivMap_Insert(&map, &duplicate), 0);
    EXPECT_EQ(map.count, 3u);

    EXPECT_EQ(qivMap_Remove(&map, &nodes[1]), 1);
    EXPECT_TRUE(map.root == &nodes[0] || map.root == &nodes[2]);
    EXPECT_TRUE(IsValidTree(map));
    EXPECT_EQ(nodes[1].owner, nullptr);
    EXPECT_EQ(nodes[1].left, nullptr);
}

TEST(QivMapTest, NodesOfAnotherMapAreRefusedOrIgnored)
{
    ErrorCapture capture;
    QivMap first{Compare};
    QivMap second{Compare};
    QivMapNode node;
    node.key = 7;
    qivMap_Insert(&first, &node);
    EXPECT_EQ(qivMap_Insert(&second, &node), 0);
    EXPECT_EQ(qivMap_Remove(&second, &node), 0);
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(second.count, 0u);
    EXPECT_EQ(qivMap_Find(&first, 7), &node);

    QivMap invalid;
    QivMapNode loose;
    qivMap_Insert(nullptr, &loose);
    qivMap_Insert(&invalid, &loose);
    qivMap_Find(nullptr, 1);
    qivMap_Find(&invalid, 1);
    qivMap_Remove(&first, nullptr);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E2024040513", "E2024040511", "E2024040512",
                                                       "E2024040514", "E2024040515",
                                                       "E2024040516"}));
}

TEST(QivMapTest, StaysBalancedAndAgreesWithASetOverRandomChanges)
{
    constexpr int Keys = 200;
    std::vector<QivMapNode> nodes(Keys);
    for (int i = 0; i < Keys; ++i)
        nodes[i].key = static_cast<std::uint64_t>(i) * 3;
    QivMap map{Compare};
    std::set<std::uint64_t> expected;
    std::mt19937 random(83);
    for (int step = 0; step < 1000; ++step) {
        QivMapNode& node = nodes[random() % Keys];
        if (node.owner == nullptr) {
            ASSERT_EQ(qivMap_Insert(&map, &node), 1);
            expected.insert(node.key);
        } else {
            ASSERT_EQ(qivMap_Remove(&map, &node), 1);
            expected.erase(node.key);
        }
        ASSERT_TRUE(IsValidTree(map)) << "step " << step;
    }
    EXPECT_EQ(map.count, expected.size());
    for (std::uint64_t key = 0; key < Keys * 3; ++key) {
        QivMapNode* found = qivMap_Find(&map, key);
        EXPECT_EQ(found != nullptr, expected.count(key) == 1) << key;
        if (found != nullptr) {
            EXPECT_EQ(found->key, key);
        }
    }
}
