#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "build/encode/EncoderCalls.h"
#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfMakeKwb.h"
#include "build/encode/WstmWrapper.h"
#include "framework/objects/Selka2Object.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"

// Encodes N distinct ZEL materials of 10 s (48 kHz stereo) through the
// wave-bank encode pipeline, once with "EnableParallelsEncode" off and once
// with it on, each from an empty cache, and prints the times and the
// speed-up beside the goal of 0.8 × min(cores, 32). Exits with 2 when the goal
// is missed.
//
//   encode_bench [materials] [cores]
//
// cores is the number of cores the run may use (the machine's hardware
// threads unless given; give it when the run is bound to fewer, for example
// under taskset); materials defaults to 4 × cores.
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

} // namespace

int main(int argc, char** argv)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned cores = argc > 2 ? unsigned(std::max(1, std::atoi(argv[2]))) : hardware;
    const int materials = argc > 1 ? std::max(1, std::atoi(argv[1])) : int(4 * cores);

    QTemporaryDir dir(QDir::currentPath() + "/encode_bench_XXXXXX");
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
    std::printf("speed-up %8.2f (goal %.2f)\n", speedUp, goal);
    Qivx::Selka::DeleteTree(root);
    return speedUp >= goal ? 0 : 2;
}
