// Decodes a buffer of records written by the runtime's own log writer (player
// starts, playback ids, voice allocations and frees, performance samples, 3D
// source updates, rack bus volumes and player volumes) into command objects,
// and copies the same bytes with memcpy in the same run; prints records per
// second and the ratio of the two times, each the fastest of several runs.
//
//   profiler_bench [records] [runs]     (1000000 and 5 by default)
#include "bench/BenchResult.h"
#include "profiler/objects/CommandFactory.h"
#include "tests/profiler/RuntimeRecordMix.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "framework/utilities/HelpOption.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fastest of the runs; `after` runs outside the time, after each run.
template <typename F, typename G>
double FastestSeconds(int runs, F&& run, G&& after)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        after();
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: profiler_bench [records] [runs]\n");
        answer >= 0)
        return answer;
    using namespace Qivx::Zel2::Profiler::Objects;
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::vector<std::uint8_t> bytes = QivProfilerTest::WriteRuntimeRecordMix(count);
    std::vector<std::uint8_t> copy(bytes.size());

    // The objects of a run are released outside its time.
    std::vector<CommandBaseObjectPtr> objects;
    std::size_t made = 0;
    const double decode = FastestSeconds(
        runs, [&] { objects = CommandFactory::CreateList(bytes); },
        [&] {
            made = objects.size();
            objects = {};
        });
    const double memcopy = FastestSeconds(
        runs,
        [&] {
            std::memcpy(copy.data(), bytes.data(), bytes.size());
            // Keeps the copy from being left out.
            asm volatile("" : : "r"(copy.data()) : "memory");
        },
        [] {});
    if (made != count) {
        std::fprintf(stderr, "profiler_bench: %zu objects from %zu records\n", made, count);
        return 1;
    }
    std::printf("records: %zu (%.1f MB, %.1f bytes each)\n", count, double(bytes.size()) / 1e6,
                double(bytes.size()) / double(count));
    std::printf("decode: %.1f ms, %.2f million records per second\n", decode * 1e3, double(count) / decode / 1e6);
    std::printf("memcpy: %.2f ms\n", memcopy * 1e3);
    std::printf("decode / copy: %.1f\n", decode / memcopy);
    QivBench::PrintResult("profiler.decode", "ratio", decode / memcopy);
    return 0;
}
