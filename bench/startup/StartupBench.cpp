// How long `QivKestoForgeC -h` takes from start to exit, beside a trivial
// program of the same toolkit started the same way (the floor), both run
// in turn so that the machine's load falls on both. Prints the medians, the
// fastest runs and the ratio of the medians, and exits with 2 when the
// program's median reaches 30 ms or is more than 3 times the floor's.
//
//   startup_bench [runs]
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kGoalMs = 30.0;
constexpr double kGoalRatio = 3.0;

// Milliseconds from start to exit; negative when the run failed.
double TimeRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    // Settings, logs and usage data go to a home of the run's own; the
    // first runs write the settings a user's later runs find.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + "/data");
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/config");
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + "/cache");
    const QString program = QStringLiteral(QIV_PROGRAM_PATH);
    const QString floor = QStringLiteral(QIV_FLOOR_PATH);
    const QStringList help{QStringLiteral("-h")};

    for (int i = 0; i < 3; ++i) {
        if (TimeRun(program, help, environment) < 0 || TimeRun(floor, {}, environment) < 0) {
            std::fprintf(stderr, "%s -h or %s failed\n", qPrintable(program), qPrintable(floor));
            return 1;
        }
    }
    std::vector<double> programTimes;
    std::vector<double> floorTimes;
    for (int i = 0; i < runs; ++i) {
        const double own = TimeRun(program, help, environment);
        const double trivial = TimeRun(floor, {}, environment);
        if (own < 0 || trivial < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        programTimes.push_back(own);
        floorTimes.push_back(trivial);
    }
    const double median = Median(programTimes);
    const double floorMedian = Median(floorTimes);
    const double ratio = median / floorMedian;
    const bool met = median < kGoalMs && ratio <= kGoalRatio;
    std::printf("%d runs each\n", runs);
    std::printf("QivKestoForgeC -h : median %6.1f ms, fastest %6.1f ms\n", median,
                *std::min_element(programTimes.begin(), programTimes.end()));
    std::printf("trivial Qt program: median %6.1f ms, fastest %6.1f ms\n", floorMedian,
                *std::min_element(floorTimes.begin(), floorTimes.end()));
    std::printf("ratio %.2f x the floor; goal: median under %.0f ms and at most %.1f x the floor: %s\n", ratio,
                kGoalMs, kGoalRatio, met ? "met" : "MISSED");
    return met ? 0 : 2;
}
