#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchResult.h"
#include "bench/WaveHeader.h"
#include "bench/WorkingFolders.h"
#include "framework/utilities/HelpOption.h"

// Generates a project from the sample with a work unit of its own that holds
// N two-second materials, encoded with ZEL as the sample's music is, played
// by the cues of S cue sheets; builds it for PC after -clean and then again
// with nothing changed, and prints both times as the build step's
// "Build Time" lines give them, with their ratio beside the goal of 3 %.
// Exits with 2 when the goal is missed and with 1 when a build fails. With
// a folder, the project is made there and kept, for a profiler to run the
// unchanged build again.
//
//   rebuild_bench [materials] [cueSheets] [folder]
namespace {

namespace fs = std::filesystem;

constexpr double kGoalPercent = 3.0;

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Selka XML File Format -->\n"
                              "<SelkaTrees ObjectTypeExpression=\"Full\" BinaryEncodingType=\"Base64\" "
                              "FileVersion=\"3\" FileRevision=\"0\">\n  <SelkaTree SelkaName=\"(no name)\">\n";
constexpr const char* kTail = "  </SelkaTree>\n</SelkaTrees>\n";
constexpr const char* kTypes = "Qivx.QivKestoForge.KfCore.";

// Two seconds of a tone, mono 16-bit at 44,100 Hz, different for each index.
void WriteMaterial(const fs::path& path, int index)
{
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint32_t kFrames = kRate * 2;
    std::vector<std::int16_t> samples(kFrames);
    const double frequency = 220.0 + 7.0 * index;
    for (std::uint32_t i = 0; i < kFrames; ++i)
        samples[i] = static_cast<std::int16_t>(12000.0 * std::sin(6.283185307179586 * frequency * i / kRate));
    const std::uint32_t dataSize = kFrames * 2;
    std::ofstream out(path, std::ios::binary);
    QivBench::WriteWaveHeader(out, 1, kRate, kFrames);
    out.write(reinterpret_cast<const char*>(samples.data()), dataSize);
}

std::string MaterialName(int index)
{
    std::string name = std::to_string(index);
    name.insert(0, 1, 'm');
    name.append(".wav");
    return name;
}

void GenerateWorkUnit(const fs::path& project, int materials, int cueSheets)
{
    const fs::path unit = project / "WorkUnits/Bench";
    fs::create_directories(unit / "Materials");
    std::ofstream info(unit / "Bench.materialinfo");
    info << kHead << "    <Selka SelkaName=\"Bench_MaterialInfo\" FormatVersion=\"Ver.1.06.00\" "
         << "MaterialRootPath=\"Materials\" VersionInfoV3=\"Ver.3.54.08\" SelkaType=\"" << kTypes
         << "KfOoMaterialInfoFile\">\n      <Selka SelkaName=\"MaterialRootFolder\" SelkaType=\"" << kTypes
         << "KfOoWaveformFolder\">\n";
    for (int i = 0; i < materials; ++i) {
        const std::string name = MaterialName(i);
        WriteMaterial(unit / "Materials" / name, i);
        info << "        <Selka SelkaName=\"" << name << "\" EncodeType=\"ZEL\" SrcFilePath=\"" << name
             << "\" SelkaType=\"" << kTypes << "KfOoWaveform\"/>\n";
    }
    info << "      </Selka>\n    </Selka>\n" << kTail;

    std::ofstream work(unit / "Bench.ksfgunit");
    work << kHead << "    <Selka SelkaName=\"Bench\" FormatVersion=\"Ver.1.09.01\" UsedMaterialFlag=\"True\" "
         << "VersionInfoV3=\"Ver.3.54.08\" SelkaType=\"" << kTypes << "KfOoWorkUnit\">\n"
         << "      <Selka SelkaName=\"CueSheetFolder\" SelkaType=\"" << kTypes << "KfOoCueSheetFolder\">\n";
    for (int s = 0; s < cueSheets; ++s) {
        // A stored identity and bank key, as a saved project has them.
        char identity[64];
        std::snprintf(identity, sizeof identity, "6a1c%04x-2b3d-4e5f-8a9b-%012x", s, 0x1000 + s);
        work << "        <Selka SelkaName=\"Sheet" << s << "\" KwbHash=\"" << 1000 + s << "\" OoUniqId=\"" << identity
             << "\" SelkaType=\"" << kTypes << "KfOoCueSheet\">\n";
        for (int i = s; i < materials; i += cueSheets) {
            const std::string name = MaterialName(i);
            work << "          <Selka SelkaName=\"Cue" << i << "\" CueID=\"" << i + 1 << "\" SelkaType=\"" << kTypes
                 << "KfOoCueSynthCue\">\n            <Selka SelkaName=\"Track\" SelkaType=\"" << kTypes
                 << "KfOoCueSynthTrack\">\n              <Selka SelkaName=\"" << name
                 << "\" LinkWaveform=\"/QivKestoForgeV2Root/WorkUnits/Bench_MaterialInfo/MaterialRootFolder/" << name
                 << "\" SelkaType=\"" << kTypes << "KfOoCueSynthWaveform\"/>\n            </Selka>\n          </Selka>\n";
        }
        work << "        </Selka>\n";
    }
    work << "      </Selka>\n    </Selka>\n" << kTail;
}

// The build step's own time in milliseconds; -1 when the build failed.
long long TimeBuild(const QString& project, const QString& out, bool clean)
{
    QStringList arguments{project, "-workunitall", "-target", "PC", "-outdir", out};
    // The full build saves the project, so that the next load finds the
    // materials' analysis data as a user's saved project has it.
    if (clean)
        arguments << "-clean" << "-saveproject";
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QIV_PROGRAM_PATH), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "The build failed:\n%s\n", process.readAll().constData());
        return -1;
    }
    const QString output = QString::fromUtf8(process.readAll());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Build Time : (\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)")).match(output);
    if (!match.hasMatch())
        return -1;
    return QTime(0, 0).msecsTo(QTime::fromString(match.captured(1), QStringLiteral("hh:mm:ss.zzz")));
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: rebuild_bench [materials] [cueSheets] [folder to keep the project in]\n");
        answer >= 0)
        return answer;
    const int materials = argc > 1 ? std::atoi(argv[1]) : 300;
    const int cueSheets = argc > 2 ? std::atoi(argv[2]) : 6;
    if (materials < 1 || cueSheets < 1) {
        std::fprintf(stderr, "usage: rebuild_bench [materials] [cueSheets]\n");
        return 1;
    }
    QTemporaryDir temporary(QDir::current().absoluteFilePath(QStringLiteral("rebuild_bench-XXXXXX")));
    const QivBench::RemovedOnInterrupt removed(temporary.path().toStdString());
    const QString kept = argc > 3 ? QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[3])) : QString();
    if (!kept.isEmpty() && !QDir().mkpath(kept)) {
        std::fprintf(stderr, "cannot make %s\n", argv[3]);
        return 1;
    }
    const QString folder = kept.isEmpty() ? temporary.path() : kept;
    const fs::path project = fs::path(folder.toStdString()) / "SampleGame";
    if (fs::exists(project)) {
        std::fprintf(stderr, "%s holds a project already\n", project.string().c_str());
        return 1;
    }
    fs::copy(QIV_SAMPLE_FOLDER, project, fs::copy_options::recursive);
    GenerateWorkUnit(project, materials, cueSheets);
    const QString projectFile = QString::fromStdString((project / "SampleGame.ksfgproject").string());
    const QString out = folder + QStringLiteral("/build");

    const long long full = TimeBuild(projectFile, out, true);
    const long long again = full < 0 ? -1 : TimeBuild(projectFile, out, false);
    if (full < 0 || again < 0)
        return 1;
    const double ratio = full > 0 ? 100.0 * static_cast<double>(again) / static_cast<double>(full) : 0.0;
    const bool met = ratio < kGoalPercent;
    std::printf("%d materials in %d cue sheets (and the sample's own)\n", materials, cueSheets);
    std::printf("full build after -clean : %lld ms\n", full);
    std::printf("build with nothing changed: %lld ms (%.1f %% of the full build; goal < %.0f %%)%s\n", again, ratio,
                kGoalPercent, met ? "" : "  MISSED");
    QivBench::PrintResult("rebuild.unchanged", "percent", ratio, {"<", kGoalPercent}, met);
    return met ? 0 : 2;
}
