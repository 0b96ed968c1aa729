#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchResult.h"
#include "build/utf/QivUtfDefScript.h"
#include "framework/utilities/HelpOption.h"

// Writing a large "@UTF" table (a million cells of mixed types) against a
// plain copy of as many bytes as the table takes. After the runs it prints
// the writer's bytes per second as a share of the copy's, measured in the
// same run, and exits with 2 below the goal of 0.5.
namespace {

using namespace Qivx::Zel2::TomToBinary;

constexpr std::uint32_t kColumns = 12;
constexpr std::uint32_t kRows = 1'000'000 / kColumns;
constexpr std::uint32_t kBlobSize = 16;

const ColumnDescriptorList& Columns()
{
    static const ColumnDescriptorList list = MakeColumnList(
        "Large", {{"U8", kUtfUint8},   {"S8", kUtfSint8},     {"U16", kUtfUint16},   {"S16", kUtfSint16},
                  {"U32", kUtfUint32}, {"S32", kUtfSint32},   {"U64", kUtfUint64},   {"S64", kUtfSint64},
                  {"F32", kUtfFloat32}, {"F64", kUtfFloat64}, {"Name", kUtfString}, {"Data", kUtfData}});
    return list;
}

const std::vector<std::uint8_t>& Blobs()
{
    static const std::vector<std::uint8_t> blobs = [] {
        std::vector<std::uint8_t> bytes(std::size_t{kRows} * kBlobSize);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 31);
        return bytes;
    }();
    return blobs;
}

void Fill(QivUtfDefScript& table)
{
    table.DefineColumns(&Columns());
    const std::uint8_t* blobs = Blobs().data();
    std::string name;
    for (std::uint32_t row = 0; row < kRows; ++row) {
        table.SetValue(row, 0, row);
        table.SetValue(row, 1, -static_cast<int>(row));
        table.SetValue(row, 2, row * 3);
        table.SetValue(row, 3, -static_cast<int>(row % 6000) * 5);
        table.SetValue(row, 4, row * 7919u);
        table.SetValue(row, 5, static_cast<std::int32_t>(row * 104729u));
        table.SetValue(row, 6, std::uint64_t{row} << 33);
        table.SetValue(row, 7, -(std::int64_t{row} << 31));
        table.SetValue(row, 8, static_cast<float>(row) * 0.5f);
        table.SetValue(row, 9, static_cast<float>(row) * 0.25f);
        name = "cue_" + std::to_string(row);
        table.SetValue(row, 10, std::string_view(name));
        table.SetValue(row, 11, UtfDataRef{blobs + std::size_t{row} * kBlobSize, kBlobSize});
    }
}

std::size_t TableBytes()
{
    static const std::size_t size = [] {
        QivUtfDefScript table;
        Fill(table);
        std::vector<std::uint8_t> out;
        std::uint32_t reported = 0;
        table.Serialize(out, reported, "utf-8", false);
        return out.size();
    }();
    return size;
}

void BM_SerializeLargeTable(benchmark::State& state)
{
    QivUtfDefScript table;
    Fill(table);
    std::vector<std::uint8_t> out;
    std::uint32_t reported = 0;
    for (auto _ : state) {
        table.Serialize(out, reported, "utf-8", false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
    state.counters["table_bytes"] = static_cast<double>(out.size());
    state.counters["cells"] = static_cast<double>(kRows) * kColumns;
}
BENCHMARK(BM_SerializeLargeTable)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state)
{
    const std::size_t size = TableBytes();
    std::vector<std::uint8_t> source(size, 0x5A);
    std::vector<std::uint8_t> target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// Setting every cell and writing the table, as a table maker does once.
void BM_FillAndSerializeLargeTable(benchmark::State& state)
{
    std::vector<std::uint8_t> out;
    std::uint32_t reported = 0;
    for (auto _ : state) {
        QivUtfDefScript table;
        Fill(table);
        table.Serialize(out, reported, "utf-8", false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_FillAndSerializeLargeTable)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Keeps the fastest time per iteration of each benchmark as it reports it
// (the median of its repetitions when only aggregates are reported).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [at, added] = fastest.emplace(run.run_name.function_name, seconds);
            if (!added && seconds < at->second)
                at->second = seconds;
        }
    }
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv,
            "usage: build_bench [--benchmark_... options of Google Benchmark, see --benchmark_help]\n",
            {}, "--benchmark_");
        answer >= 0)
        return answer;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto table = reporter.fastest.find("BM_SerializeLargeTable");
    const auto copy = reporter.fastest.find("BM_MemcpySameBytes");
    if (table == reporter.fastest.end() || copy == reporter.fastest.end())
        return 0;
    constexpr double kGoal = 0.5;
    const double ratio = copy->second / table->second;
    const bool met = ratio >= kGoal;
    std::printf("\"@UTF\" table writing at %.2f of a memory copy's bytes per second (goal at least %.2f)%s\n", ratio,
                kGoal, met ? "" : "  MISSED");
    QivBench::PrintResult("utf.write", "ratio", ratio, {">=", kGoal}, met);
    return met ? 0 : 2;
}
