// The codec plug-ins on any bytes: eight control bytes choose the plug-in,
// the channels an instance is made for, the cuts of the input into two
// pieces, the samples wanted per call and the start sample; the rest is the
// stream, also given to every header analysis. Decoding runs as a player
// drives it, looping from the loop end byte to the loop start byte, for a
// bounded number of calls.
#include "fuzz/FuzzSupport.h"
#include "runtime/codec/QivKestoCodec.h"
#include "runtime/codec/QivKestoCodecPcm.h"
#include "runtime/codec/QivKestoCodecZel.h"
#include "tests/runtime/codec/XpaTestWriter.h"
#include "zel/ZelEncoderCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Getter = std::int32_t (*)(const QivKestoCodecInterface**);
const Getter kCodecs[] = {qivKestoCodecZel_GetInterface, qivKestoCodecXpa_GetInterface,
                          qivKestoCodecWave_GetInterface, qivKestoCodecAiff_GetInterface};
constexpr int kControlBytes = 8;
constexpr int kMaxCalls = 500;

std::string Seed(int codec, int channels, const std::vector<std::uint8_t>& stream, std::uint32_t start = 0)
{
    std::string bytes = {char(codec), char(channels), 7, 1, char(start >> 24), char(start >> 16), char(start >> 8),
                         char(start)};
    bytes.append(stream.begin(), stream.end());
    return bytes;
}

void WriteSeeds(const std::string& folder)
{
    using namespace QivEncoders::Zel;
    ZelInput input;
    input.SamplingRate = 22050;
    for (int c = 0; c < 2; ++c) {
        std::vector<float> channel(1500);
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = float(0.5 * std::sin(0.05 * double(i) * (c + 1)));
        input.Channels.push_back(channel);
    }
    QivFuzz::WriteSeed(folder, Seed(0, 2, EncodeZel(input, KeyFromU64(0x1234)).Bytes));
    input.Loop = true;
    input.LoopStart = 300;
    input.LoopEnd = 1200;
    QivFuzz::WriteSeed(folder, Seed(0, 2, EncodeZel(input, {}).Bytes, 1000));

    XpaTestWriter::Stream xpa;
    xpa.channels = 2;
    xpa.inserted = 70;
    xpa.loop = true;
    xpa.loopEndFrame = 1;
    xpa.frames.assign(2, std::vector<XpaTestWriter::Channel>(2));
    for (auto& frame : xpa.frames) {
        for (auto& channel : frame) {
            channel.scale[4] = 40;
            channel.scale[90] = 20;
            for (auto& sub : channel.values) {
                sub[4] = 33;
                sub[90] = -7;
            }
        }
    }
    QivFuzz::WriteSeed(folder, Seed(1, 2, XpaTestWriter::Write(xpa)));

    const std::string source = QivFuzz::SourceFolder();
    for (const char* path : {"/examples/SampleGame/Materials/SE/footstep_grass.wav",
                             "/tests/fixtures/build/encode/stereo_loop.wav"}) {
        const std::string bytes = QivFuzz::ReadBytes(source + path);
        QivFuzz::WriteSeed(folder, Seed(2, 2, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    }
    const std::string aiff = QivFuzz::ReadBytes(source + "/tests/fixtures/build/encode/tone.aiff");
    QivFuzz::WriteSeed(folder, Seed(3, 2, std::vector<std::uint8_t>(aiff.begin(), aiff.end())));
}

void AnalyzeEverywhere(const std::uint8_t* data, std::int32_t size)
{
    QivKestoCodecHeaderInfo info{};
    std::int32_t length = 0;
    qivKesto_ParseHeaderInfo(data, size, &info);
    for (Getter get : {qivKestoCodecZel_GetInterface, qivKestoCodecXpa_GetInterface, qivKestoCodecWave_GetInterface,
                       qivKestoCodecAiff_GetInterface, qivKestoCodecInstrument_GetInterface,
                       qivKestoCodecXpaMx_GetInterface, qivKestoCodecSoundGenerator_GetInterface}) {
        const QivKestoCodecInterface* codec = nullptr;
        get(&codec);
        codec->AnalyzeHeader(data, size, 0, 0, &info, &length);
    }
    QivKestoWaveParseResult wave;
    qivKestoWave_ParseHeader(data, size, &wave);
    QivKestoAiffParseResult aiff;
    qivKestoAiff_ParseHeader(data, size, &aiff);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    if (const std::string folder = QivFuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < std::size_t(kControlBytes) || size > (1u << 20))
        return 0;
    // A copy of exactly the stream's bytes, so reading past it is a finding.
    const std::vector<std::uint8_t> stream(data + kControlBytes, data + size);
    const auto length = std::int64_t(stream.size());
    AnalyzeEverywhere(stream.data(), std::int32_t(length));

    const QivKestoCodecInterface* codec = nullptr;
    kCodecs[data[0] % 4](&codec);
    QivKestoCodecConfig config;
    config.maxChannels = 1 + data[1] % 16;
    std::mt19937 random(std::uint32_t(data[2]) << 8 | data[3]);
    const std::int64_t startSample =
        std::int64_t(std::uint32_t(data[4]) << 24 | std::uint32_t(data[5]) << 16 | std::uint32_t(data[6]) << 8 |
                     data[7]);

    std::int32_t workSize = 0;
    if (qivKestoCodecInstance_CalculateWorkSize(codec, &config, &workSize) != 0)
        return 0;
    std::vector<std::uint8_t> work(static_cast<std::size_t>(workSize));
    QivKestoCodecInstance* instance = nullptr;
    if (qivKestoCodecInstance_Create(codec, &config, work.data(), workSize, &instance) != 0)
        __builtin_trap();
    QivKestoDecrypter decrypter;
    qivKestoDecrypter_Create(std::uint64_t(startSample) * 0x9E3779B97F4A7C15ull, &decrypter);
    qivKestoCodecInstance_SetDecrypter(instance, &decrypter);

    QivKestoCodecHeaderInfo info{};
    std::int32_t headerLength = 0;
    const bool analysed = codec->AnalyzeHeader(stream.data(), std::int32_t(length), 0, 0, &info, &headerLength) >= 0;
    std::int64_t startByte = analysed ? info.dataOffset : 0;
    if (analysed && (data[2] & 1) != 0) {
        std::int64_t sample = 0;
        if (qivKestoCodec_ResolveStartPosition(&info, startSample, &sample, &startByte) == 0)
            qivKestoCodecInstance_SetStartSample(instance, sample);
        else
            startByte = info.dataOffset;
    }
    const bool loops = analysed && info.loopFlag != 0 && info.loopStartByte < info.loopEndByte &&
        info.loopEndByte <= std::uint64_t(length) && (data[3] & 1) == 0;
    if (!loops)
        qivKestoCodecInstance_IgnoreLoop(instance);

    constexpr std::int32_t kRoom = 4096;
    std::vector<std::vector<float>> room(std::size_t(config.maxChannels), std::vector<float>(kRoom));
    std::vector<float*> buffers;
    for (auto& channel : room)
        buffers.push_back(channel.data());
    std::int64_t offset = 0;
    std::int64_t consumed = 0;
    bool headerDone = !analysed;
    for (int call = 0; call < kMaxCalls; ++call) {
        const std::int64_t end = loops && headerDone ? std::int64_t(info.loopEndByte) : length;
        if (loops && headerDone && offset >= end)
            offset = info.loopStartByte;
        const std::int64_t available = std::max<std::int64_t>(0, end - offset);
        const std::int64_t piece = available == 0 ? 0 : 1 + std::int64_t(random() % std::uint64_t(available));
        const std::int64_t split = std::int64_t(random() % std::uint64_t(piece + 1));
        const std::int32_t wanted = std::int32_t(random() % (kRoom + 1));
        // Each piece its own copy, so neither can be read past its end.
        const std::vector<std::uint8_t> first(stream.begin() + offset, stream.begin() + offset + split);
        const std::vector<std::uint8_t> second(stream.begin() + offset + split, stream.begin() + offset + piece);
        std::int32_t used = -1, made = -1;
        const std::int32_t result = qivKestoCodecInstance_Decode(
            instance, first.empty() ? nullptr : first.data(), std::int32_t(first.size()),
            second.empty() ? nullptr : second.data(), std::int32_t(second.size()), buffers.data(), wanted, &used,
            &made);
        if (used < 0 || used > piece || made < 0 || made > std::max(wanted, 0))
            __builtin_trap();
        // Damaged ZEL frames are clamped: nothing beyond full scale (or NaN)
        // reaches a player.
        if (data[0] % 4 == 0)
            for (const auto& channel : room)
                for (std::int32_t i = 0; i < made; ++i)
                    if (!(std::fabs(channel[std::size_t(i)]) <= 1.0f))
                        __builtin_trap();
        if (result != 0 && result != 1)
            break;
        offset += used;
        consumed += used;
        if (!headerDone && analysed && consumed >= info.dataOffset) {
            headerDone = true;
            offset = std::min(std::max(offset, startByte), length);
        }
        if (available == 0 && used == 0 && made == 0)
            break;
    }
    qivKestoCodecInstance_Destroy(instance);
    return 0;
}
