#include "ZelRuntimeDecode.h"

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/codec/QivKestoCodecZel.h"
#include "tests/runtime/codec/CodecTestDriver.h"

namespace QivTest {

ZelDecoded DecodeZel(const std::vector<std::uint8_t>& bytes, std::uint64_t key)
{
    ZelDecoded d;
    QivKestoZelHeader header;
    if (qivKestoZel_ParseHeader(bytes.data(), std::int32_t(bytes.size()), &header) == 0)
        return d;
    d.Version = header.version;
    d.Channels = header.numChannels;
    d.SamplingRate = header.samplingRate;
    d.TotalSamples = header.totalSamples;
    d.HeaderBytes = header.headerSize;
    d.LoopAlignment = header.loopAlignment;
    d.LoopFlag = header.loopFlag;
    d.LoopStartSample = header.loopStartSample;
    d.LoopStartByte = header.loopStartByte;
    d.LoopEndSample = header.loopEndSample;
    d.LoopEndByte = header.loopEndByte;
    const QivKestoCodecInterface* codec = nullptr;
    qivKestoCodecZel_GetInterface(&codec);
    CodecDriveOptions options;
    options.maxChannels = header.numChannels;
    options.key = key;
    options.ignoreLoop = true;
    const CodecDriveResult decoded = DriveCodec(codec, bytes, options);
    d.Valid = decoded.result == 0;
    d.Samples = decoded.samples;
    d.EndMarkerSeen = d.Valid && decoded.consumedBytes == std::int64_t(bytes.size());
    return d;
}

} // namespace QivTest
