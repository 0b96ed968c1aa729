#include "runtime/codec/QivKestoCodec.h"

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/codec/QivKestoCodecXpa.h"
#include "runtime/codec/QivKestoXpaMxStream.h"
#include "runtime/codec/QivXpa.h"

#include <cstring>

namespace {

constexpr std::int32_t kInstanceHeader = 16; // interface pointer and handle, padded to 8

std::int32_t RoundUp8(std::int32_t size)
{
    return std::int32_t((std::int64_t(size) + 7) & ~std::int64_t(7));
}

// The recognise-only plug-ins: their data is rendered by the instrument
// voices, the XPA-MX mixer and the Sound Generator voice, not decoded here.

const char kInstrumentVersion[] = "Instrument Codec Plugin Ver.1.00.00";
const char kXpaMxVersion[] = "XPA-MX Codec Plugin Ver.1.02.00";
const char kSoundGeneratorVersion[] = "SoundGenerator Codec Plugin Ver.1.00.00";

std::int32_t StateWorkSize(const QivKestoCodecConfig* config, std::int32_t* workSize)
{
    if (config == nullptr || workSize == nullptr)
        return -2;
    *workSize = 4;
    return 0;
}

// The handle is the work pointer aligned up to 8, with 4 bytes of state.
std::int32_t CreateState(void* work, std::int32_t workSize, QivKestoCodecHn* handle, bool checkSize)
{
    if (handle == nullptr || work == nullptr)
        return -5;
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    const std::uintptr_t gap = ((address + 7) & ~std::uintptr_t(7)) - address;
    if (workSize < 0 || (checkSize && std::uintptr_t(workSize) < gap + 4))
        return -5;
    auto* state = reinterpret_cast<std::uint8_t*>(address + gap);
    std::memset(state, 0, 4);
    *handle = state;
    return 0;
}

std::int32_t Nothing(QivKestoCodecHn)
{
    return 0;
}

std::int32_t NothingWithSample(QivKestoCodecHn, std::int64_t)
{
    return 0;
}

std::int32_t RefuseDecode(const char* id, std::int32_t* bytesConsumed, std::int32_t* samplesProduced)
{
    if (bytesConsumed != nullptr)
        *bytesConsumed = 0;
    if (samplesProduced != nullptr)
        *samplesProduced = 0;
    qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, id, -5);
    return -5;
}

std::int32_t InstrumentVersion(const char** version)
{
    if (version != nullptr)
        *version = kInstrumentVersion;
    return 0;
}

std::int32_t InstrumentAnalyze(const void* header, std::int32_t length, std::int32_t, std::int32_t,
                               QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    if (headerLength != nullptr)
        *headerLength = 0;
    const auto* b = static_cast<const std::uint8_t*>(header);
    // Rate and channel byte sit at 4 to 8: a shorter header is refused
    // rather than read past its end.
    if (b == nullptr || length < 9 || std::memcmp(b, "INST", 4) != 0)
        return -2;
    if (info != nullptr) {
        info->codecType = QIVKESTO_CODEC_TYPE_INSTRUMENT;
        info->samplingRate = std::int32_t(QivKestoCodecBytes::Be32(b + 4));
        info->numChannels = b[8];
        info->unitSamples = 1;
        info->seekGranularity = 1;
        info->headerSize = 0;
    }
    return 0;
}

std::int32_t InstrumentCreate(const QivKestoCodecConfig*, void* work, std::int32_t workSize, QivKestoCodecHn* handle)
{
    return CreateState(work, workSize, handle, true);
}

std::int32_t InstrumentDecode(QivKestoCodecHn, const void*, std::int32_t, const void*, std::int32_t, float**,
                              std::int32_t, std::int32_t* bytesConsumed, std::int32_t* samplesProduced)
{
    return RefuseDecode("E2020010732", bytesConsumed, samplesProduced);
}

std::int32_t XpaMxVersion(const char** version)
{
    if (version != nullptr)
        *version = kXpaMxVersion;
    return 0;
}

std::int32_t XpaMxAnalyze(const void* header, std::int32_t length, std::int32_t, std::int32_t,
                          QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    return qivKestoXpa_AnalyzeHeader(header, length, QIVKESTO_CODEC_TYPE_XPAMX, info, headerLength);
}

// The XPA-MX state is the stream the mixer decodes: the player hands its
// data to it and connects it to a mixer's output voice instead of decoding.
std::int32_t XpaMxWorkSize(const QivKestoCodecConfig* config, std::int32_t* workSize)
{
    if (config == nullptr || workSize == nullptr)
        return -2;
    const std::int32_t size = qivKestoXpaMxStream_CalculateWorkSize(config->maxChannels);
    if (size < 0)
        return -2;
    *workSize = size;
    return 0;
}

std::int32_t XpaMxCreate(const QivKestoCodecConfig* config, void* work, std::int32_t workSize,
                         QivKestoCodecHn* handle)
{
    if (config == nullptr || handle == nullptr)
        return -5;
    QivKestoXpaMxStream* stream = qivKestoXpaMxStream_Create(config->maxChannels, work, workSize);
    if (stream == nullptr)
        return -5;
    *handle = stream;
    return 0;
}

std::int32_t XpaMxDestroy(QivKestoCodecHn handle)
{
    qivKestoXpaMxStream_Destroy(static_cast<QivKestoXpaMxStream*>(handle));
    return 0;
}

std::int32_t XpaMxReset(QivKestoCodecHn handle)
{
    qivKestoXpaMxStream_Clear(static_cast<QivKestoXpaMxStream*>(handle));
    return 0;
}

std::int32_t XpaMxDecode(QivKestoCodecHn, const void*, std::int32_t, const void*, std::int32_t, float**,
                         std::int32_t, std::int32_t* bytesConsumed, std::int32_t* samplesProduced)
{
    return RefuseDecode("E2016020423", bytesConsumed, samplesProduced);
}

std::int32_t SoundGeneratorVersion(const char** version)
{
    if (version != nullptr)
        *version = kSoundGeneratorVersion;
    return 0;
}

std::int32_t SoundGeneratorAnalyze(const void* header, std::int32_t length, std::int32_t, std::int32_t,
                                   QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    if (headerLength != nullptr)
        *headerLength = 0;
    const auto* b = static_cast<const std::uint8_t*>(header);
    if (b == nullptr || length < 4 || std::memcmp(b, "SG  ", 4) != 0)
        return -2;
    if (info != nullptr) {
        info->codecType = QIVKESTO_CODEC_TYPE_SOUND_GENERATOR;
        info->numChannels = 1;
        info->headerSize = 0;
    }
    return 0;
}

std::int32_t SoundGeneratorCreate(const QivKestoCodecConfig*, void* work, std::int32_t workSize,
                                  QivKestoCodecHn* handle)
{
    return CreateState(work, workSize, handle, false);
}

std::int32_t SoundGeneratorDecode(QivKestoCodecHn, const void*, std::int32_t, const void*, std::int32_t, float**,
                                  std::int32_t, std::int32_t* bytesConsumed, std::int32_t* samplesProduced)
{
    return RefuseDecode("E2017090502", bytesConsumed, samplesProduced);
}

const QivKestoCodecInterface kInstrument = {
    InstrumentVersion, InstrumentAnalyze, StateWorkSize, InstrumentCreate, Nothing, InstrumentDecode,
    NothingWithSample, Nothing,           nullptr,       Nothing,          nullptr, nullptr,
    nullptr,
};

const QivKestoCodecInterface kXpaMx = {
    XpaMxVersion,      XpaMxAnalyze, XpaMxWorkSize, XpaMxCreate, XpaMxDestroy, XpaMxDecode,
    NothingWithSample, XpaMxReset,   nullptr,       Nothing,     nullptr,      nullptr,
    nullptr,
};

const QivKestoCodecInterface kSoundGenerator = {
    SoundGeneratorVersion, SoundGeneratorAnalyze, StateWorkSize, SoundGeneratorCreate, Nothing,
    SoundGeneratorDecode,  NothingWithSample,     Nothing,       nullptr,              Nothing,
    nullptr,               nullptr,               nullptr,
};

} // namespace

std::int32_t qivKestoCodecInstrument_GetInterface(const QivKestoCodecInterface** codecInterface)
{
    if (codecInterface != nullptr)
        *codecInterface = &kInstrument;
    return 0;
}

std::int32_t qivKestoCodecXpaMx_GetInterface(const QivKestoCodecInterface** codecInterface)
{
    if (codecInterface != nullptr)
        *codecInterface = &kXpaMx;
    return 0;
}

QivKestoXpaMxStream* qivKestoCodecXpaMx_GetStream(const QivKestoCodecInstance* instance)
{
    if (instance == nullptr || instance->codecInterface != &kXpaMx)
        return nullptr;
    return static_cast<QivKestoXpaMxStream*>(instance->handle);
}

std::int32_t qivKestoCodecSoundGenerator_GetInterface(const QivKestoCodecInterface** codecInterface)
{
    if (codecInterface != nullptr)
        *codecInterface = &kSoundGenerator;
    return 0;
}

std::int32_t qivKestoCodecInstance_CalculateWorkSize(const QivKestoCodecInterface* codecInterface,
                                                     const QivKestoCodecConfig* config, std::int32_t* workSize)
{
    if (codecInterface == nullptr || codecInterface->CalculateWorkSize == nullptr || workSize == nullptr)
        return -2;
    std::int32_t size = 0;
    const std::int32_t result = codecInterface->CalculateWorkSize(config, &size);
    if (result != 0)
        return result;
    *workSize = RoundUp8(size) + 8 + kInstanceHeader;
    return 0;
}

std::int32_t qivKestoCodecInstance_Create(const QivKestoCodecInterface* codecInterface,
                                          const QivKestoCodecConfig* config, void* work, std::int32_t workSize,
                                          QivKestoCodecInstance** instance)
{
    if (instance == nullptr)
        return -2;
    *instance = nullptr;
    if (codecInterface == nullptr || codecInterface->CalculateWorkSize == nullptr || codecInterface->Create == nullptr)
        return -2;
    std::int32_t size = 0;
    const std::int32_t result = codecInterface->CalculateWorkSize(config, &size);
    if (result != 0)
        return result;
    const std::int32_t rounded = RoundUp8(size);
    // The plug-in is handed the rounded size: an area smaller than the
    // instance's work size would let it write past the caller's memory.
    if (work == nullptr || workSize < rounded + 8 + kInstanceHeader)
        return -3;
    std::memset(work, 0, std::size_t(workSize));
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* made = reinterpret_cast<QivKestoCodecInstance*>((address + 7) & ~std::uintptr_t(7));
    const std::int32_t created = codecInterface->Create(config, reinterpret_cast<std::uint8_t*>(made) + kInstanceHeader,
                                                        rounded, &made->handle);
    if (created == 0) {
        made->codecInterface = codecInterface;
        *instance = made;
    }
    return created;
}

std::int32_t qivKestoCodecInstance_Destroy(QivKestoCodecInstance* instance)
{
    if (instance == nullptr || instance->codecInterface == nullptr)
        return -2;
    return instance->codecInterface->Destroy != nullptr ? instance->codecInterface->Destroy(instance->handle) : -1;
}

std::int32_t qivKestoCodecInstance_Decode(QivKestoCodecInstance* instance, const void* piece1, std::int32_t length1,
                                          const void* piece2, std::int32_t length2, float** buffers,
                                          std::int32_t maxSamples, std::int32_t* bytesConsumed,
                                          std::int32_t* samplesProduced)
{
    if (instance == nullptr || instance->codecInterface == nullptr || instance->codecInterface->Decode == nullptr)
        return -2;
    return instance->codecInterface->Decode(instance->handle, piece1, length1, piece2, length2, buffers, maxSamples,
                                            bytesConsumed, samplesProduced);
}

std::int32_t qivKestoCodecInstance_IgnoreLoop(QivKestoCodecInstance* instance)
{
    if (instance == nullptr || instance->codecInterface->IgnoreLoop == nullptr)
        return -1;
    return instance->codecInterface->IgnoreLoop(instance->handle);
}

std::int32_t qivKestoCodecInstance_Reset(QivKestoCodecInstance* instance)
{
    if (instance == nullptr || instance->codecInterface->Reset == nullptr)
        return -1;
    return instance->codecInterface->Reset(instance->handle);
}

std::int32_t qivKestoCodecInstance_SetDecrypter(QivKestoCodecInstance* instance, const QivKestoDecrypter* decrypter)
{
    if (instance == nullptr || instance->codecInterface->SetDecrypter == nullptr)
        return -1;
    return instance->codecInterface->SetDecrypter(instance->handle, decrypter);
}

std::int32_t qivKestoCodecInstance_SetStartSample(QivKestoCodecInstance* instance, std::int64_t sample)
{
    if (instance == nullptr || instance->codecInterface->SetStartSample == nullptr)
        return -1;
    return instance->codecInterface->SetStartSample(instance->handle, sample);
}

std::int32_t qivKestoCodecInstance_SetLoopPlayback(QivKestoCodecInstance* instance, std::int32_t flag)
{
    if (instance == nullptr || instance->codecInterface->SetLoopPlayback == nullptr)
        return 0;
    return instance->codecInterface->SetLoopPlayback(instance->handle, flag);
}

std::int32_t qivKestoCodecInterface_GetVersionString(const QivKestoCodecInterface* codecInterface,
                                                     const char** version)
{
    if (codecInterface == nullptr || codecInterface->GetVersionString == nullptr)
        return -2;
    return codecInterface->GetVersionString(version);
}

std::int32_t qivKestoCodecInterface_AnalyzeHeader(const QivKestoCodecInterface* codecInterface, const void* header,
                                                  std::int32_t length, std::int32_t unused1, std::int32_t unused2,
                                                  QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    if (codecInterface == nullptr || codecInterface->AnalyzeHeader == nullptr)
        return -2;
    return codecInterface->AnalyzeHeader(header, length, unused1, unused2, info, headerLength);
}

std::int32_t qivKestoCodecInterface_SetExternalParameter(const QivKestoCodecInterface* codecInterface,
                                                         QivKestoCodecHn handle, std::int64_t value)
{
    if (codecInterface == nullptr || codecInterface->SetExternalParameter == nullptr)
        return 0;
    return codecInterface->SetExternalParameter(handle, value);
}

std::int32_t qivKestoCodec_ResolveStartPosition(const QivKestoCodecHeaderInfo* info, std::int64_t wanted,
                                                std::int64_t* sample, std::int64_t* byte)
{
    if (info == nullptr || sample == nullptr || byte == nullptr)
        return -1;
    if (info->unitSamples == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010012801:Specified audio format is not seekable.");
        return -1;
    }
    const std::int64_t granularity = info->seekGranularity > 0 ? info->seekGranularity : 1;
    std::int64_t position = wanted > 0 ? wanted - wanted % granularity : 0;
    const std::int64_t loopStart = info->loopStartSample;
    const std::int64_t loopEnd = info->loopEndSample;
    if (info->loopFlag != 0 && loopEnd > loopStart && position >= loopEnd) {
        position = (position - loopStart) % (loopEnd - loopStart) + loopStart;
        position -= position % granularity;
    }
    std::int64_t offset = position / info->unitSamples * info->unitBytes + info->dataOffset;
    if (info->loopFlag != 0 && offset >= std::int64_t(info->loopEndByte))
        offset = info->loopStartByte;
    if (offset >= (std::int64_t(1) << 31)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010011910:Seek offset greater than 32bit is not supported.");
        return -1;
    }
    *sample = position;
    *byte = offset;
    return 0;
}

std::int32_t qivKesto_ParseHeaderInfo(const void* data, std::int32_t size, QivKestoCodecHeaderInfo* info)
{
    if (data == nullptr || size <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010120725", -2);
        return 0;
    }
    if (size < 44 || info == nullptr)
        return 0;
    const auto* b = static_cast<const std::uint8_t*>(data);
    const QivKestoCodecInterface* codec = nullptr;
    if (b[0] == 0x80 && b[1] == 0x00)
        qivKestoCodecZel_GetInterface(&codec);
    else if ((b[0] & 0x7F) == 'X' && (b[1] & 0x7F) == 'P' && (b[2] & 0x7F) == 'A' && (b[3] & 0x7F) == 0)
        qivKestoCodecXpa_GetInterface(&codec);
    else if (std::memcmp(b, "RIFF", 4) == 0)
        qivKestoCodecWave_GetInterface(&codec);
    if (codec == nullptr)
        return 0;
    std::int32_t headerLength = 0;
    return codec->AnalyzeHeader(data, size, 0, 0, info, &headerLength) >= 0 ? 1 : 0;
}

std::int32_t qivKestoDecrypter_Create(std::uint64_t key, QivKestoDecrypter* decrypter)
{
    if (decrypter == nullptr)
        return -2;
    std::memset(decrypter, 0, sizeof(*decrypter));
    if (key == 0)
        return 0;
    decrypter->zelStart = std::int16_t(std::uint16_t((key ^ (key >> 48)) & 0xFFFF));
    decrypter->zelMultiplier = std::int16_t(std::uint16_t((((key >> 16) & 0xFFFF) & 0xFFFC) | 1));
    decrypter->zelAddend = std::int16_t(std::uint16_t(((key >> 32) & 0xFFFF) | 1));
    decrypter->keyPresent = 1;
    return 0;
}

std::int32_t qivKestoDecrypter_Destroy(QivKestoDecrypter* decrypter)
{
    if (decrypter != nullptr)
        std::memset(decrypter, 0, sizeof(*decrypter));
    qivKestoCodecZel_SetDefaultKey(0, 0, 0);
    qivKestoCodecXpa_SetDefaultKey(0, 0);
    return 0;
}
