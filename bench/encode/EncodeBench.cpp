#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchResult.h"
#include "bench/WorkingFolders.h"
#include "build/encode/EncoderCalls.h"
#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfMakeKwb.h"
#include "build/encode/MaterialEncoder.h"
#include "build/encode/WstmWrapper.h"
#include "framework/objects/Selka2Object.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/HelpOption.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "platform/process/ProcessRunner.h"
#include "platform/thread/Processors.h"

// Two measures of the wave-bank encode.
//
//   encode_bench [materials] [cores]
//
// encodes N distinct ZEL materials of 10 s (48 kHz stereo) through the
// wave-bank encode pipeline, once with "EnableParallelsEncode" off and once
// with it on, each from an empty cache, and prints the times and the
// speed-up beside the goal of 0.8 × min(cores, 32). cores is the number of
// cores the run may use (the machine's hardware threads unless given; give it
// when the run is bound to fewer, for example under taskset); materials
// defaults to 4 × cores.
//
//   encode_bench --material [runs]
//
// times one material of 60 s (48 kHz, 16-bit stereo) through the material
// encode entry beside the outside programs that do the same work, in the same
// run: the pre-encode alone against "sox in.wav out.wav", the Opus encode
// against "opusenc --bitrate 96 --hard-cbr", the AAC encode against "ffmpeg
// -c:a aac -b:a 192k" (each outside program only when it is installed), and
// the ZEL encode as a multiple of real time. Each time is the fastest of
// `runs` (5 unless given). Goals: the pre-encode at most 1.0× sox, Opus at
// most 1.1× opusenc, AAC at most 1.0× ffmpeg, ZEL at least 60× real time.
//
// Either exits with 2 when a goal is missed.
namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using Clock = std::chrono::steady_clock;

bool gParallel = true;
bool ParallelSetting() { return gParallel; }

template <class T>
T* Add(Qivx::Selka::Selka2Object* parent, const std::string& name)
{
    auto* node = new T();
    node->SetName(name);
    if (parent != nullptr) {
        Qivx::Selka::AppendChild(parent, node);
    }
    return node;
}

// 10 s of two tones and a little noise, different for every material.
std::vector<unsigned char> Material(int index)
{
    constexpr std::int32_t kRate = 48000;
    constexpr std::int64_t kFrames = 10 * kRate;
    std::vector<unsigned char> image(std::size_t(WaveImageSize(44, 2, 16, kFrames)), 0);
    auto out = WstmWrapper::GetInstance()->CreateRefMem(image.data(), std::int64_t(image.size()), kRate, 2, 16,
                                                        kFrames, WSTM_FILETYPE_WAV);
    std::uint32_t noise = 12345u + std::uint32_t(index);
    const double a = 220.0 + 7.0 * index, b = 330.0 + 11.0 * index;
    for (std::int64_t f = 0; f < kFrames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(f) / kRate;
        const double v = 0.3 * std::sin(2 * M_PI * a * t) + 0.2 * std::sin(2 * M_PI * b * t) +
                         0.02 * (double(noise >> 8) / double(1u << 24) - 0.5);
        const std::int32_t left = std::int32_t(std::lround(v * 30000.0)) << 16;
        const std::int32_t right = std::int32_t(std::lround(-v * 28000.0)) << 16;
        const std::int32_t frame[2] = {left, right};
        WSTM_PutSamples(out.get(), frame, 2);
    }
    return image;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// `frames` frames of two tones and a little noise.
std::vector<unsigned char> Tones(std::int64_t frames, std::uint32_t seed)
{
    constexpr std::int32_t kRate = 48000;
    std::vector<unsigned char> image(std::size_t(WaveImageSize(44, 2, 16, frames)), 0);
    auto out = WstmWrapper::GetInstance()->CreateRefMem(image.data(), std::int64_t(image.size()), kRate, 2, 16,
                                                        frames, WSTM_FILETYPE_WAV);
    std::uint32_t noise = seed;
    std::vector<std::int32_t> block;
    block.reserve(2 * 4096);
    for (std::int64_t f = 0; f < frames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(f) / kRate;
        const double v = 0.3 * std::sin(2 * M_PI * 220.0 * t) + 0.2 * std::sin(2 * M_PI * 330.0 * t) +
                         0.02 * (double(noise >> 8) / double(1u << 24) - 0.5);
        block.push_back(std::int32_t(std::lround(v * 30000.0)) << 16);
        block.push_back(std::int32_t(std::lround(-v * 28000.0)) << 16);
        if (block.size() == block.capacity() || f + 1 == frames) {
            WSTM_PutFrames(out.get(), block.data(), std::int64_t(block.size() / 2));
            block.clear();
        }
    }
    return image;
}

// The fastest of `runs` calls.
template <class Run>
double Fastest(int runs, Run&& run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

// The installed program's path, or empty.
std::string Installed(const char* name)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(folder) + name;
        if (Qivx::Platform::IsExecutableFile(path)) {
            return path;
        }
    }
    return {};
}

double RunOutside(int runs, const std::string& program, const std::vector<std::string>& arguments)
{
    return Fastest(runs, [&] {
        Qivx::Platform::ProcessResult result = Qivx::Platform::RunProcess({program, arguments, "", 600000, {}});
        if (!result.Succeeded()) {
            std::fprintf(stderr, "%s failed: %s\n", program.c_str(), result.StandardOutput.c_str());
            std::exit(1);
        }
    });
}

// One material of 60 s through the material encode entry, beside the
// outside programs.
int MaterialMeasures(int runs)
{
    QTemporaryDir dir(QDir::currentPath() + "/encode_bench_XXXXXX");
    const QivBench::RemovedOnInterrupt removed(dir.path().toStdString());
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder in %s\n", QDir::currentPath().toStdString().c_str());
        return 1;
    }
    const std::string folder = dir.path().toStdString();
    const std::string input = folder + "/minute.wav";
    constexpr std::int64_t kFrames = 60 * 48000;
    Qivx::SprockQt::FileUtility::WriteAllBytes(input, Tones(kFrames, 12345u));
    Qivx::Zel2::Codecs::LoadEncoderLibraries();

    auto* root = Add<KfOoKestoForgeV2Root>(nullptr, "QivKestoForgeV2Root");
    auto* project = Add<KfOoProjectV2>(root, "Bench");
    project->SetProjectFilePath(folder + "/Bench.ksfgproject");
    auto* waveforms = Add<KfOoWaveformFolder>(root, "Materials");
    auto* waveform = Add<KfOoWaveform>(waveforms, "minute.wav");
    waveform->SetSrcFileAbsolutePath(input);
    waveform->SetSamplingRate(48000);
    waveform->SetChannels(2);
    waveform->SetBitsPerSamples(16);
    waveform->SetSampleFrames(kFrames);
    KfOoTargetConfigPc target;
    target.SetStreamType(StreamType::Memory);
    target.SetForceResamplingRateEnableFlag(false);
    target.SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
    // Opus at 96 kbit/s and AAC at 192 kbit/s for two channels, as the
    // outside programs are asked for.
    target.SetXpaQuality(XpaQuality::MidiumHiQuality);
    const std::string cache = GetCacheFolder(*project);
    auto setting = [&](EncodeType type) {
        target.SetEncodeType(type);
        WaveformEncodeSetting s(waveform, nullptr, nullptr, &target);
        UpdateWaveformEncodeSetting(s, project, nullptr, cache, false);
        return s;
    };
    auto encode = [&](EncodeType type) {
        const WaveformEncodeSetting s = setting(type);
        return Fastest(runs, [&] {
            QFile::remove(QString::fromStdString(s.OutputPath));
            MaterialEncoder encoder;
            const EncodeResultPair result = encoder.EncodeMaterial(s);
            if (result.Type != 0) {
                std::fprintf(stderr, "encode failed: %s\n", GetEncodeResultText(result).c_str());
                std::exit(1);
            }
        });
    };

    bool missed = false;
    auto report = [&](const char* what, const char* key, double ours, const char* floorName, double floor,
                      double goal) {
        const double ratio = ours / floor;
        const bool met = ratio <= goal;
        missed = missed || !met;
        std::printf("%-10s %8.3f s   %-8s %8.3f s   ratio %5.2f (goal at most %.2f)%s\n", what, ours, floorName,
                    floor, ratio, goal, met ? "" : "  MISSED");
        QivBench::PrintResult(key, "ratio", ratio, {"<=", goal}, met);
    };
    std::printf("one material of 60 s, 48 kHz 16-bit stereo; fastest of %d runs\n", runs);

    const std::string sox = Installed("sox");
    {
        const WaveformEncodeSetting s = setting(EncodeType::ZEL);
        const double ours = Fastest(runs, [&] {
            MaterialEncoder encoder;
            std::vector<std::string> lines;
            const PreEncodeResult prepared = encoder.PreEncode(s, lines);
            QFile::remove(QString::fromStdString(prepared.PreEncodedPath));
        });
        if (!sox.empty()) {
            report("pre-encode", "encode.preencode", ours, "sox", RunOutside(runs, sox, {input, folder + "/sox.wav"}),
                   1.0);
        } else {
            std::printf("pre-encode %8.3f s   (sox is not installed: no ratio)\n", ours);
        }
    }
    const std::string opusenc = Installed("opusenc");
    if (!opusenc.empty()) {
        report("Opus", "encode.opus", encode(EncodeType::SwitchOpus), "opusenc",
               RunOutside(runs, opusenc, {"--quiet", "--bitrate", "96", "--hard-cbr", input, folder + "/out.opus"}),
               1.1);
    } else {
        std::printf("Opus       (opusenc is not installed: not measured)\n");
    }
    const std::string ffmpeg = Installed("ffmpeg");
    if (!ffmpeg.empty()) {
        report("AAC", "encode.aac", encode(EncodeType::AAC_M4A), "ffmpeg",
               RunOutside(runs, ffmpeg,
                          {"-v", "error", "-y", "-i", input, "-c:a", "aac", "-b:a", "192k", folder + "/out.m4a"}),
               1.0);
    } else {
        std::printf("AAC        (ffmpeg is not installed: not measured)\n");
    }
    const double zel = encode(EncodeType::ZEL);
    const double realTime = 60.0 / zel;
    constexpr double kZelGoal = 60.0; // times real time
    const bool zelMet = realTime >= kZelGoal;
    missed = missed || !zelMet;
    std::printf("ZEL        %8.3f s   %.1f x real time (goal at least %.0f)%s\n", zel, realTime, kZelGoal,
                zelMet ? "" : "  MISSED");
    QivBench::PrintResult("encode.zel", "times_real_time", realTime, {">=", kZelGoal}, zelMet);
    Qivx::Selka::DeleteTree(root);
    return missed ? 2 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: encode_bench [materials] [processors] | --material [runs]\n", {{"--material"}});
        answer >= 0)
        return answer;
    if (argc > 1 && std::string(argv[1]) == "--material") {
        return MaterialMeasures(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    }
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // The processors the run may use, as the encoder pool counts them.
    const unsigned cores = argc > 2 ? unsigned(std::max(1, std::atoi(argv[2]))) : Qivx::Platform::UsableProcessorCount();
    const int materials = argc > 1 ? std::max(1, std::atoi(argv[1])) : int(4 * cores);

    QTemporaryDir dir(QDir::currentPath() + "/encode_bench_XXXXXX");
    const QivBench::RemovedOnInterrupt removed(dir.path().toStdString());
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder in %s\n", QDir::currentPath().toStdString().c_str());
        return 1;
    }
    const std::string folder = dir.path().toStdString();
    auto* root = Add<KfOoKestoForgeV2Root>(nullptr, "QivKestoForgeV2Root");
    auto* project = Add<KfOoProjectV2>(root, "Bench");
    project->SetProjectFilePath(folder + "/Bench.ksfgproject");
    auto* waveforms = Add<KfOoWaveformFolder>(root, "Materials");
    KfOoTargetConfigPc target;
    target.SetEncodeType(EncodeType::ZEL);
    target.SetStreamType(StreamType::Memory);
    target.SetForceResamplingRateEnableFlag(false);
    target.SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
    const std::string cache = GetCacheFolder(*project);

    EncodeJobList jobs;
    for (int i = 0; i < materials; ++i) {
        const std::string path = folder + "/m" + std::to_string(i) + ".wav";
        Qivx::SprockQt::FileUtility::WriteAllBytes(path, Material(i));
        auto* waveform = Add<KfOoWaveform>(waveforms, std::string("m").append(std::to_string(i)).append(".wav"));
        waveform->SetSrcFileAbsolutePath(path);
        waveform->SetSamplingRate(48000);
        waveform->SetChannels(2);
        waveform->SetSampleFrames(480000);
        EncodeJobEntry job;
        job.Key = waveform->GetName();
        job.Setting = WaveformEncodeSetting(waveform, nullptr, nullptr, &target);
        job.Setting.RegistrationFlag = true;
        UpdateWaveformEncodeSetting(job.Setting, project, nullptr, cache, false);
        jobs.push_back(std::move(job));
    }

    RegisterParallelEncodeSetting(&ParallelSetting);
    auto run = [&](bool parallel) {
        gParallel = parallel;
        QDir(QString::fromStdString(cache)).removeRecursively();
        QDir().mkpath(QString::fromStdString(cache));
        KfMakeKwb converter(nullptr, nullptr, &target, nullptr);
        EncodeJobList list = jobs;
        const Clock::time_point start = Clock::now();
        const bool ok = converter.EncodeAndTrim(list, folder + "/Bench.kwb");
        const double seconds = Seconds(Clock::now() - start);
        if (!ok) {
            for (const std::string& error : converter.Errors) {
                std::fprintf(stderr, "%s\n", error.c_str());
            }
            std::exit(1);
        }
        return seconds;
    };
    std::printf("%d ZEL materials of 10 s, %u cores (%u hardware threads), at most %u encodes at once\n", materials,
                cores, hardware, BoundedTaskCount(32));
    const double serial = run(false);
    std::printf("serial   %8.2f s\n", serial);
    const double parallel = run(true);
    std::printf("parallel %8.2f s\n", parallel);
    const double speedUp = serial / parallel;
    const double goal = 0.8 * std::min(cores, 32u);
    const bool met = speedUp >= goal;
    std::printf("speed-up %8.2f (goal %.2f)\n", speedUp, goal);
    QivBench::PrintResult("encode.parallel", "speedup", speedUp, {">=", goal}, met);
    Qivx::Selka::DeleteTree(root);
    return met ? 0 : 2;
}
