#include "runtime/voice/QivKestoCore.h"

#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/runtime/mixer/MixerSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// ThreadSanitizer brings its own operator new; the count needs ours.
#if defined(__SANITIZE_THREAD__)
#define QIV_COUNTS_HEAP 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QIV_COUNTS_HEAP 0
#endif
#endif
#ifndef QIV_COUNTS_HEAP
#define QIV_COUNTS_HEAP 1
#endif

// Heap allocations through operator new while counting is on; the whole
// test program uses these.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> heapAllocations{0};
std::atomic<long> runtimeAllocations{0};

[[maybe_unused]] void* Allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}
} // namespace

#if QIV_COUNTS_HEAP
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif

TEST(QivKsrSteadyRender, SixtyFourVoicesRenderWithoutAllocating)
{
    if (!QIV_COUNTS_HEAP)
        GTEST_SKIP() << "heap allocations are not counted under ThreadSanitizer";
    qivKesto_SetUserMallocFunction(
        [](void*, std::uint32_t size) {
            runtimeAllocations.fetch_add(1);
            return std::malloc(size);
        },
        nullptr);
    qivKesto_SetUserFreeFunction([](void*, void* block) { std::free(block); }, nullptr);
    {
        const auto signal = TestSignal(2, 48000);
        KsrRenderHarness harness(2);
        std::vector<std::unique_ptr<FedVoice>> voices;
        for (int v = 0; v < 64; ++v) {
            // Half of them through the resampler.
            voices.push_back(std::make_unique<FedVoice>(v % 2 == 0 ? 1 : 2, v % 4 < 2 ? 48000 : 44100));
            voices.back()->Feed(signal, 0, 48000, 1024);
            voices.back()->Start();
        }
        harness.Step();
        harness.Step();
        const std::size_t before = harness.Rendered().size();
        std::vector<float> taken;
        taken.reserve(48000);
        heapAllocations = 0;
        runtimeAllocations = 0;
        counting = true;
        for (int s = 0; s < 20; ++s) {
            qivKestoOutput_BeginServerCycle();
            qivKestoOutput_EndServerCycle();
            for (auto& voice : voices)
                voice->Execute();
            taken.resize(1600);
            harness.Device().Take(taken.data(), 800);
        }
        counting = false;
        EXPECT_EQ(heapAllocations.load(), 0);
        EXPECT_EQ(runtimeAllocations.load(), 0);
        EXPECT_EQ(harness.Rendered().size(), before);
        EXPECT_NE(taken[100], 0.0F);
    }
    qivKesto_SetUserMallocFunction(nullptr, nullptr);
    qivKesto_SetUserFreeFunction(nullptr, nullptr);
}

// The sample's mixer on rack 0, its reverb and peaking Biquad in use: the
// server steps of the library render without allocating.
TEST(QivKsrSteadyRender, BusesWithEffectsRenderWithoutAllocating)
{
    if (!QIV_COUNTS_HEAP)
        GTEST_SKIP() << "heap allocations are not counted under ThreadSanitizer";
    MixerSession session;
    ASSERT_TRUE(session.Started());
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
    const auto signal = TestSignal(2, 48000 * 2);
    for (int v = 0; v < 64; ++v)
        session.Play(signal, v % 2 == 0 ? 1 : 2);
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Indoor", 100);
    session.Execute(4);
    std::vector<float> taken(std::size_t(48000) * 2);
    const std::int64_t runtimeBefore = session.Harness().AllocatorCalls();
    heapAllocations = 0;
    counting = true;
    for (int s = 0; s < 20; ++s) {
        session.Harness().Execute(1);
        session.Harness().Device().Take(taken.data(), 48000);
    }
    counting = false;
    EXPECT_EQ(heapAllocations.load(), 0);
    EXPECT_EQ(session.Harness().AllocatorCalls(), runtimeBefore);
    EXPECT_NE(taken[100], 0.0F);
}
