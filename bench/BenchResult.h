#pragma once
// The lines that bench/table.py reads to make the README's benchmark table:
//   result: <key> <figure>=<value> [goal=<comparison><bound> met=<yes|no>]
// The other lines a benchmark prints are for a reader and may change; these
// keep their keys and shape.
#include <cstdio>

namespace QivBench {

// A goal as the benchmark checks it: the figure `comparison` ("<=", "<",
// ">=" or ">") the bound.
struct Goal {
    const char* comparison;
    double bound;
};

inline void PrintResult(const char* key, const char* figure, double value)
{
    std::printf("result: %s %s=%.6g\n", key, figure, value);
}

// `met` is the benchmark's own verdict, the one its exit code follows.
inline void PrintResult(const char* key, const char* figure, double value, Goal goal, bool met)
{
    std::printf("result: %s %s=%.6g goal=%s%.6g met=%s\n", key, figure, value, goal.comparison, goal.bound,
                met ? "yes" : "no");
}

} // namespace QivBench
