#include "tests/runtime/codec/CodecTestDriver.h"

#include <algorithm>
#include <random>

CodecDriveResult DriveCodec(const QivKestoCodecInterface* codec, const std::vector<std::uint8_t>& bytes,
                            const CodecDriveOptions& options)
{
    CodecDriveResult out;
    QivKestoCodecConfig config;
    config.maxChannels = options.maxChannels;
    config.maxSamplingRate = 48000;
    std::int32_t workSize = 0;
    if ((out.result = qivKestoCodecInstance_CalculateWorkSize(codec, &config, &workSize)) != 0)
        return out;
    std::vector<std::uint8_t> work(static_cast<std::size_t>(workSize));
    QivKestoCodecInstance* instance = nullptr;
    if ((out.result = qivKestoCodecInstance_Create(codec, &config, work.data(), workSize, &instance)) != 0)
        return out;
    QivKestoDecrypter decrypter;
    qivKestoDecrypter_Create(options.key, &decrypter);
    qivKestoCodecInstance_SetDecrypter(instance, &decrypter);
    if (options.ignoreLoop)
        qivKestoCodecInstance_IgnoreLoop(instance);

    QivKestoCodecHeaderInfo info{};
    std::int32_t headerLength = 0;
    const bool analysed = codec->AnalyzeHeader(bytes.data(), std::int32_t(bytes.size()), 0, 0, &info,
                                               &headerLength) >= 0;
    std::int64_t startByte = analysed ? info.dataOffset : 0;
    if (analysed && options.startSample > 0) {
        std::int64_t sample = 0;
        qivKestoCodec_ResolveStartPosition(&info, options.startSample, &sample, &startByte);
        qivKestoCodecInstance_SetStartSample(instance, sample);
    }
    const bool loops = analysed && info.loopFlag != 0 && !options.ignoreLoop;
    const std::int64_t end = loops ? std::min<std::int64_t>(info.loopEndByte, std::int64_t(bytes.size()))
                                   : std::int64_t(bytes.size());

    std::mt19937 random(options.cutSeed);
    std::vector<std::vector<float>> room(std::size_t(options.maxChannels),
                                         std::vector<float>(std::size_t(options.maxSamples)));
    std::vector<float*> buffers;
    for (auto& channel : room)
        buffers.push_back(channel.data());
    out.samples.assign(std::size_t(options.maxChannels), {});
    std::int64_t offset = 0;
    std::int64_t consumedTotal = 0;
    std::int64_t produced = 0;
    bool headerDone = !analysed;
    int idle = 0;
    while (produced < options.sampleCap && idle < 64) {
        if (loops && headerDone && offset >= end)
            offset = info.loopStartByte;
        const std::int64_t available = std::max<std::int64_t>(
            0, (headerDone ? end : std::int64_t(bytes.size())) - offset);
        std::int64_t length = available;
        std::int64_t split = available;
        // The header comes whole, as it sits at the start of a player's
        // buffer; the stream after it in pieces of any size.
        if (options.cutSeed != 0 && headerDone && available > 0) {
            // After a call that did nothing, everything there is comes, so a
            // decoder that waits for more is not starved.
            length = idle > 0 ? available : 1 + std::int64_t(random() % std::uint32_t(available));
            split = std::int64_t(random() % std::uint32_t(length + 1));
        }
        const std::uint8_t* p = bytes.data() + offset;
        std::int32_t used = 0;
        std::int32_t made = 0;
        const std::int32_t result = qivKestoCodecInstance_Decode(instance, p, std::int32_t(split), p + split,
                                                                 std::int32_t(length - split), buffers.data(),
                                                                 options.maxSamples, &used, &made);
        if (result != 0 && result != 1) {
            out.result = result;
            break;
        }
        for (std::size_t c = 0; c < room.size(); ++c)
            out.samples[c].insert(out.samples[c].end(), room[c].begin(), room[c].begin() + made);
        produced += made;
        offset += used;
        consumedTotal += used;
        out.consumedBytes += used;
        if (!headerDone && consumedTotal >= info.dataOffset) {
            headerDone = true;
            offset = std::max(offset, startByte);
        }
        if (used == 0 && made == 0) {
            ++idle;
            if (length == available && (split == length || idle > 2))
                break;
        } else {
            idle = 0;
        }
    }
    qivKestoCodecInstance_Destroy(instance);
    return out;
}
