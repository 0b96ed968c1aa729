#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPool.h"

namespace Qivx::Selka {
namespace {

struct Held {
    unsigned char* block;
    std::size_t size;
    unsigned char mark;
};

void Fill(const Held& held) { std::memset(held.block, held.mark, held.size); }

bool Intact(const Held& held)
{
    return std::all_of(held.block, held.block + held.size, [&](unsigned char c) { return c == held.mark; });
}

// Blocks of several sizes, several slabs each, freed in a shuffled order
// and taken again: every live block keeps its bytes, is aligned, and no two
// overlap.
TEST(Selka2ObjectPool, BlocksStayApartThroughFreeAndReuse)
{
    Selka2ObjectPool pool;
    std::mt19937 random(7);
    const std::size_t sizes[] = {1, 24, 352, 1840, 2041, Selka2ObjectPool::kLargestPooled};
    std::vector<Held> live;
    unsigned char mark = 1;
    auto take = [&](std::size_t size) {
        Held held{static_cast<unsigned char*>(pool.Allocate(size)), size, mark++};
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(held.block) % alignof(std::max_align_t), 0u);
        Fill(held);
        live.push_back(held);
    };
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : sizes)
            for (int i = 0; i < 200; ++i)
                take(size);
        std::shuffle(live.begin(), live.end(), random);
        for (std::size_t i = live.size() / 2; i < live.size(); ++i)
            pool.Free(live[i].block);
        live.resize(live.size() / 2);
        for (const Held& held : live)
            ASSERT_TRUE(Intact(held));
    }
    std::sort(live.begin(), live.end(), [](const Held& a, const Held& b) { return a.block < b.block; });
    for (std::size_t i = 1; i < live.size(); ++i)
        EXPECT_LE(live[i - 1].block + live[i - 1].size, live[i].block);
    for (const Held& held : live)
        pool.Free(held.block);
    pool.Free(nullptr);
}

// A slab emptied and filled again, many times over, from several threads
// at once.
TEST(Selka2ObjectPool, ThreadsShareThePool)
{
    Selka2ObjectPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, t] {
            std::vector<Held> live;
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < 100; ++i) {
                    Held held{static_cast<unsigned char*>(pool.Allocate(1000 + 16 * t)), 1000u + 16u * t,
                              static_cast<unsigned char>(t * 50 + i % 50)};
                    Fill(held);
                    live.push_back(held);
                }
                for (const Held& held : live) {
                    EXPECT_TRUE(Intact(held));
                    pool.Free(held.block);
                }
                live.clear();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

struct Large : Selka2Object {
    unsigned char payload[Selka2ObjectPool::kLargestPooled] = {};
};

// Objects of the tree come from the program's pool and go back to it
// through their most derived class, whatever their size.
TEST(Selka2ObjectPool, TreeObjectsOfEverySize)
{
    Selka2Object* parent = new Selka2Object();
    for (int i = 0; i < 100; ++i)
        AppendChild(parent, i % 2 ? new Large() : new Selka2Object());
    Selka2Object* large = new Large();
    delete large;
    DeleteTree(parent);
}

} // namespace
} // namespace Qivx::Selka
