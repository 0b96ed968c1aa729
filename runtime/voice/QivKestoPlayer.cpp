#include "runtime/voice/QivKestoPlayer.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/codec/QivKestoCodecPcm.h"
#include "runtime/codec/QivXpa.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExApiLock.h"
#include "runtime/voice/QivKestoFileSource.h"
#include "runtime/voice/QivKestoKwbFile.h"
#include "runtime/voice/QivKestoXpaMx.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

namespace {

enum class SourceKind : std::uint8_t { None, Memory, File, Render };

constexpr std::int32_t kMaxSends = 8;
constexpr std::int32_t kBytesPerSample = 4;

} // namespace

// Frames of one packet handed to the voice, and the packets of a player.
// Packets are taken lowest first and decoded only as far ahead of the voice
// as a step needs, so a playing voice keeps reusing the same few.
constexpr std::int32_t QIVKESTO_PLAYER_PACKET_FRAMES = 256;
constexpr std::int32_t QIVKESTO_PLAYER_NUM_PACKETS = 16;
// Channels a voice may take decoded straight into its buffers.
constexpr std::int32_t kMaxDirectChannels = 8;
// Frames a voice mixing straight from the data is handed at once: about 16
// blocks, so that it reads the player once in that many.
constexpr std::int32_t kRunFrames = 4096;

namespace {

} // namespace

struct alignas(64) QivKestoPlayerObj {
    // What a server step reads comes first, in two cache lines, then what
    // the voice's direct mix reads besides: with thousands of players none
    // of them stays in the cache from one step to the next.
    QivKestoPlayerObj* next;
    QivKestoVoice* voice; // voiceRecord
    QivKestoVoice voiceRecord;
    std::atomic<std::int32_t> status; // read by application threads while the server steps
    bool stopRequested;
    bool voiceStarted;
    bool dataEnd;
    bool endOfDataSent;
    bool headerKnown;
    bool headerConsumed;
    bool loops;
    // The memory data is the head of a streamed entry: once it is decoded
    // the rest comes from the file source, which reads it from the start.
    bool tail;
    // A streamed XPA-MX stream fills its ring before it is connected.
    bool mixPending;
    bool signalTaken;
    // Raised by the playback side on any thread; the next step takes it.
    std::atomic<bool> signalled;
    bool asksForData; // the voice calls `request`
    SourceKind kind;
    QivKestoFileSource* source;
    // An XPA-MX stream is not decoded here: it is connected to the output
    // voice of the mixer `mixerId` names, which decodes and mixes it.
    QivKestoXpaMxVoice* mixVoice;
    QivKestoBufferRecord* filling; // a packet being filled
    QivKestoBufferRecord* pending; // a packet the voice gave back
    // The player that followed this one a few places on in the last step:
    // fetched this early, its record is in the cache in time.
    QivKestoPlayerObj* ahead;
    std::int32_t rackId; // read by the sound voice of the player in every step

    QivKestoCodecInstance* decoder; // selected by the header
    const std::uint8_t* data;
    std::int64_t dataSize;
    std::int64_t position;
    std::int64_t consumedTotal;
    std::int64_t startByte;
    std::int64_t delivered;
    QivKestoPlayerObj* previous;
    // Asked by a voice that has run out of packets: the next packet is then
    // decoded right before the voice reads it, or the samples straight into
    // the voice's buffers.
    QivKestoVoiceRequestCallback request;
    QivKestoCodecHeaderInfo info;

    QivKestoPlayerConfig config;
    QivKestoStreamingParams params;
    void* allocatedBlock;
    std::int32_t codecType;
    std::int32_t numDecoders;
    QivKestoCodecInstance* decoders[QIVKESTO_PLAYER_NUM_DECODERS];
    std::int32_t decoderCodecTypes[QIVKESTO_PLAYER_NUM_DECODERS];
    std::int64_t startSample;
    std::int64_t startTimeUs;
    std::int32_t loopLimit;
    bool forceStopped;
    std::int32_t stopReason;

    bool nextDataPending;
    QivFsBinderHn binder;
    std::int64_t fileStart;
    std::int64_t fileLength;
    std::int64_t contentBase;
    std::int64_t contentSize;
    bool fileChanged;

    QivKestoBufferQueue packets; // where the voice gives packets back
    QivKestoBufferRecord* packetTable[QIVKESTO_PLAYER_NUM_PACKETS];
    std::uint32_t freePackets; // bit i: packetTable[i] is free

    QivKestoDecrypter decrypter;
    QivKestoPlayerDataEndCbFunc dataEndCallback;
    void* dataEndUser;
    QivKestoPlayerStatusCbFunc statusCallback;
    void* statusUser;
    float volume;
    float frequencyRatio;
    float maxFrequencyRatio;
    std::int32_t mixerId;
    float sends[kMaxSends];
    float pans[2];
    std::int32_t layoutChannels;
    std::int32_t layoutMapping;
    std::int32_t decodeLatency;
    std::int64_t cacheId;
    QivKestoKwbHn bank; // of the last wave-id source
    std::int32_t waveId;
    std::uint32_t playbackId;
    QivKestoPlayerDestroyHookFunc destroyHook;
    const QivKestoPlayerRenderer* renderer;
    void* rendererUser;
    std::int32_t renderChannels;
    std::int32_t renderRate;
    bool inDataEnd; // new data may be chained only from the data-end callback
    std::int32_t mixSlot;
    std::uint32_t mixGeneration; // of the mixers that mixVoice belongs to
    float mixLevel;
    // The queue the file source hands its filled buffers to.
    QivKestoBufferQueue streamQueue;
};

namespace {

QivKestoPlayerObj* firstPlayer = nullptr;

// What a step of a playing player reads of its record.
constexpr std::size_t kStepBytes = 2 * 64;
static_assert(offsetof(QivKestoPlayerObj, rackId) + sizeof(std::int32_t) <= kStepBytes);

// One buffer a read, in the file system's read unit.
QivKestoFileSourceConfig SourceConfig(const QivKestoStreamingParams& params)
{
    QivKestoFileSourceConfig config;
    config.readUnit = qivKestoFileSource_GetReadAlignment();
    config.bufferSize = params.bufferBytes;
    config.numBuffers = params.numBuffers;
    config.buffersPerRead = 1;
    return config;
}

void PlayersStep(void*) { qivKestoPlayer_ExecuteAll(); }
QivKestoPlayerObj* lastPlayer = nullptr;

bool IsActive(const QivKestoPlayerObj* p)
{
    return p->status == QIVKESTO_PLAYER_STATUS_PREP || p->status == QIVKESTO_PLAYER_STATUS_PLAYING;
}

QivKestoVoiceConfig VoiceConfigOf(const QivKestoPlayerConfig& config)
{
    QivKestoVoiceConfig voice{};
    voice.serverFrequency = qivKesto_GetServerFrequency();
    voice.channels = config.maxChannels;
    voice.samplingRate = config.maxSamplingRate;
    voice.rendererCode = 0;
    voice.deviceIndex = 0;
    voice.ownerData = config.rendererOption;
    return voice;
}

std::int64_t PacketBytes(const QivKestoPlayerConfig& config)
{
    return std::int64_t(qivKestoStreamBuffer_RecordSize(config.maxChannels)) + 16 +
           std::int64_t(config.maxChannels) * QIVKESTO_PLAYER_PACKET_FRAMES * kBytesPerSample + 16;
}

void SetStatus(QivKestoPlayerObj* p, std::int32_t status)
{
    if (p->status == status)
        return;
    p->status = status;
    // The sound voices' idle updates read it.
    qivKestoEx_NoteChange();
    if (p->statusCallback != nullptr)
        p->statusCallback(p->statusUser, p, status);
}

void Link(QivKestoPlayerObj* p)
{
    qivKesto_EnterServerLock();
    p->previous = lastPlayer;
    p->next = nullptr;
    if (lastPlayer != nullptr)
        lastPlayer->next = p;
    else
        firstPlayer = p;
    lastPlayer = p;
    qivKesto_AddServerStep(PlayersStep, nullptr);
    qivKesto_LeaveServerLock();
}

void Unlink(QivKestoPlayerObj* p)
{
    qivKesto_EnterServerLock();
    if (p->previous != nullptr)
        p->previous->next = p->next;
    else if (firstPlayer == p)
        firstPlayer = p->next;
    if (p->next != nullptr)
        p->next->previous = p->previous;
    else if (lastPlayer == p)
        lastPlayer = p->previous;
    p->next = p->previous = nullptr;
    if (firstPlayer == nullptr)
        qivKesto_RemoveServerStep(PlayersStep, nullptr);
    qivKesto_LeaveServerLock();
}

static_assert(QIVKESTO_PLAYER_NUM_PACKETS <= 32, "the free packets are one 32-bit mask");

void MarkFree(QivKestoPlayerObj* p, QivKestoBufferRecord* packet)
{
    for (std::int32_t i = 0; i < QIVKESTO_PLAYER_NUM_PACKETS; ++i)
        if (p->packetTable[i] == packet)
            p->freePackets |= 1u << i;
}

void ReturnPacket(QivKestoPlayerObj* p, QivKestoBufferRecord* packet)
{
    if (packet == nullptr)
        return;
    qivKestoStreamBuffer_SetSize(packet, 0);
    packet->flags = 0;
    MarkFree(p, packet);
}

// Takes back what the voice returned.
void ReclaimPackets(QivKestoPlayerObj* p)
{
    while (QivKestoBufferRecord* packet = qivKestoBufferQueue_Take(&p->packets, 0))
        ReturnPacket(p, packet);
}

// The free packet of the lowest index, so that a voice keeps reusing the
// same few packets instead of cycling through all of them.
QivKestoBufferRecord* TakePacket(QivKestoPlayerObj* p)
{
    ReclaimPackets(p);
    if (p->freePackets == 0)
        return nullptr;
    const int index = std::countr_zero(p->freePackets);
    p->freePackets &= ~(1u << index);
    return p->packetTable[index];
}

// Packets the voice holds.
std::int32_t PacketsInVoice(QivKestoPlayerObj* p)
{
    ReclaimPackets(p);
    return QIVKESTO_PLAYER_NUM_PACKETS - std::popcount(p->freePackets) - (p->filling != nullptr ? 1 : 0) -
           (p->pending != nullptr ? 1 : 0);
}

// Enough full packets in the voice for one step at the current pitch: the
// racks take at most 105 % of a step, rounded up to 32 samples, per server
// step (the margin covers that rounding at rates down to a quarter of the
// source's), so the voice never runs dry between two steps. A voice that
// asks for data as it reads gets only the first packet here, which starts
// it: the rest is decoded right before it reads it, while what is decoded
// here would have left the cache by then with thousands of voices.
std::int32_t PacketsAhead(const QivKestoPlayerObj* p)
{
    if (p->asksForData)
        return p->voiceStarted ? 0 : 1;
    const float frequency = qivKesto_GetServerFrequency();
    if (!(frequency > 0.0f) || p->info.samplingRate <= 0)
        return QIVKESTO_PLAYER_NUM_PACKETS;
    const double perStep = double(p->info.samplingRate) * double(p->frequencyRatio) / double(frequency);
    const auto frames = static_cast<std::int64_t>(perStep * 1.05) + 128;
    const std::int64_t packets = (frames + QIVKESTO_PLAYER_PACKET_FRAMES - 1) / QIVKESTO_PLAYER_PACKET_FRAMES + 1;
    return static_cast<std::int32_t>(std::min<std::int64_t>(packets, QIVKESTO_PLAYER_NUM_PACKETS));
}

// Drops filled stream buffers and stops the reader at once.
void AbortSource(QivKestoPlayerObj* p)
{
    QivKestoFileSource* s = p->source;
    if (s == nullptr)
        return;
    qivKestoFileSource_Withdraw(s);
    if ((s->flags & QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT) != 0) {
        qivFsLoader_Stop(s->loader);
        s->flags &= ~QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT;
    }
    if (s->current != nullptr) {
        qivKestoFileSource_ReleaseBuffer(s, s->current);
        s->current = nullptr;
    }
    while (QivKestoBufferRecord* b = qivKestoBufferQueue_Take(s->queue, QIVKESTO_FILESOURCE_LIST_FILLED))
        qivKestoFileSource_ReleaseBuffer(s, b);
    s->flags &= ~QIVKESTO_FILESOURCE_READ_FLAGS;
    s->state = QIVKESTO_FILESOURCE_STATE_STOPPED;
}

// The mixers can be finalised while a stream is connected: the voice is
// only touched while it still belongs to a mixer, of the same mixers (new
// mixers may reuse the old voice's memory).
bool MixVoiceAlive(const QivKestoPlayerObj* p)
{
    if (p->mixGeneration != qivKestoXpaMxMixer_GetGeneration())
        return false;
    for (std::int32_t i = 0; i < QIVKESTO_XPAMX_MAX_MIXERS; ++i)
        if (qivKestoXpaMxMixer_GetVoice(i) == p->mixVoice)
            return p->mixVoice != nullptr;
    return false;
}

void DisconnectMixer(QivKestoPlayerObj* p)
{
    if (p->mixVoice == nullptr)
        return;
    if (MixVoiceAlive(p))
        qivKestoXpaMxVoice_DisconnectStream(p->mixVoice, p->mixSlot);
    qivKestoXpaMxStream_Clear(qivKestoCodecXpaMx_GetStream(p->decoder));
    p->mixVoice = nullptr;
    p->mixSlot = -1;
}

// Each channel of the stream goes to the output of its own number at the
// player's volume.
void SetMixLevels(QivKestoPlayerObj* p)
{
    if (p->mixLevel == p->volume)
        return;
    p->mixLevel = p->volume;
    for (std::int32_t c = 0; c < p->info.numChannels; ++c)
        qivKestoXpaMxVoice_SetSendLevel(p->mixVoice, p->mixSlot, c, c, p->volume);
}

// The decoder clamped a stream that decodes beyond full scale (damaged
// data); it says so once per stream, and the warning names the stream.
void WarnClamped(const QivKestoPlayerObj* p)
{
    const char* file = p->bank != nullptr && p->bank->operations->isInMemory(p->bank) == 0
                           ? qivKestoKwbFile_GetPath(p->bank)
                           : nullptr;
    qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                   "W2025121802:ZEL data decodes beyond full scale; its samples are clamped. (Wave ID %d, %s)",
                   p->waveId, reinterpret_cast<std::intptr_t>(file != nullptr ? file : "in memory"));
}

void StopNow(QivKestoPlayerObj* p, std::int32_t status)
{
    DisconnectMixer(p);
    p->mixPending = false;
    if (p->voice != nullptr && p->voice->ops->stop != nullptr)
        p->voice->ops->stop(p->voice->handle);
    AbortSource(p);
    if (p->filling != nullptr)
        ReturnPacket(p, p->filling);
    if (p->pending != nullptr)
        ReturnPacket(p, p->pending);
    p->filling = p->pending = nullptr;
    p->stopRequested = false;
    p->voiceStarted = false;
    SetStatus(p, status);
}

void ResetDecoder(QivKestoPlayerObj* p)
{
    QivKestoCodecInstance* d = p->decoder;
    qivKestoCodecInstance_Reset(d);
    qivKestoCodecInstance_SetDecrypter(d, &p->decrypter);
    if (!p->loops)
        qivKestoCodecInstance_IgnoreLoop(d);
    if (p->codecType == QIVKESTO_CODEC_TYPE_WAVE || p->codecType == QIVKESTO_CODEC_TYPE_AIFF)
        qivKestoCodecInstance_SetLoopPlayback(d, p->loops && p->info.loopFlag != 0 ? 1 : 0);
    p->consumedTotal = 0;
    p->headerConsumed = false;
}

void ReportUnknownFormat(const std::uint8_t* data, std::int64_t size)
{
    // Only the bytes present are shown: a short buffer is never read past.
    std::uint32_t first = 0;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(size, 4); ++i)
        first = (first << 8) | data[i];
    const char* text = qivErr_FormatMessage("E2009010901:Cannot decode this file format. (First 4Byte = 0x%08X, "
                                            "Size = %d Byte, Address is stored in the last parameter.)",
                                            first, size);
    qivErr_NotifyCore(QIV_ERR_LEVEL_ERROR, text, first, size, data);
}

// Picks the decoder by the header at the start of the data.
bool ProbeHeader(QivKestoPlayerObj* p, const std::uint8_t* data, std::int64_t size)
{
    if (data == nullptr || size <= 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2009010902:Input audio data buffer is invalid. KCB and KWB might not be same version.");
        return false;
    }
    for (std::int32_t i = 0; i < p->numDecoders; ++i) {
        QivKestoCodecInstance* d = p->decoders[i];
        const char* version = nullptr;
        qivKestoCodecInterface_GetVersionString(d->codecInterface, &version);
        if (version != nullptr && (std::strcmp(version, "AudioBuffer") == 0 || std::strcmp(version, "WinMF AAC") == 0 ||
                                   std::strcmp(version, "MAC AAC") == 0))
            qivKestoCodecInterface_SetExternalParameter(d->codecInterface, d->handle, 0);
        QivKestoCodecHeaderInfo info{};
        std::int32_t headerLength = 0;
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(size, 0x7FFFFFFF));
        if (qivKestoCodecInterface_AnalyzeHeader(d->codecInterface, data, length, 0, 0, &info, &headerLength) >= 0) {
            p->decoder = d;
            p->codecType = p->decoderCodecTypes[i];
            p->info = info;
            p->headerKnown = true;
            return true;
        }
    }
    ReportUnknownFormat(data, size);
    return false;
}

// Until the header is read a stream is assumed to carry 16-bit PCM of the
// player's largest format.
float AssumedBitRate(const QivKestoPlayerObj* p)
{
    return float(p->config.maxSamplingRate) * float(p->config.maxChannels) * 16.0f;
}

float HeaderBitRate(const QivKestoPlayerObj* p)
{
    if (p->info.dataRate <= 0)
        return AssumedBitRate(p);
    const bool bytes = p->codecType == QIVKESTO_CODEC_TYPE_WAVE || p->codecType == QIVKESTO_CODEC_TYPE_AIFF;
    return float(p->info.dataRate) * (bytes ? 8.0f : 1.0f);
}

bool SetUpVoice(QivKestoPlayerObj* p)
{
    std::int32_t rack = p->rackId;
    if (p->voice->ops->setUp == nullptr ||
        p->voice->ops->setUp(p->voice->handle, p->info.numChannels, p->info.samplingRate, &rack) == 0)
        return false;
    if (p->voice->ops->setFrequency != nullptr)
        p->voice->ops->setFrequency(p->voice->handle, float(p->info.samplingRate) * p->frequencyRatio);
    return true;
}

// A rendered source has no header: its format comes from the renderer.
bool PrepareRenderer(QivKestoPlayerObj* p)
{
    p->info = QivKestoCodecHeaderInfo{};
    p->info.codecType = p->codecType;
    p->info.numChannels = p->renderChannels;
    p->info.samplingRate = p->renderRate;
    p->headerKnown = true;
    p->headerConsumed = true;
    p->startSample = 0;
    return SetUpVoice(p);
}

// The start sample and byte from the start time or sample, on the header's
// seek granularity and wrapped into the loop.
bool ResolveStart(QivKestoPlayerObj* p)
{
    std::int64_t wanted = p->startSample;
    if (p->startTimeUs > 0 && p->info.samplingRate > 0)
        wanted = p->startTimeUs * p->info.samplingRate / 1000000;
    p->startByte = p->info.dataOffset;
    p->startSample = 0;
    if (wanted <= 0)
        return true;
    if (p->info.unitSamples == 0 && p->kind == SourceKind::File)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2019040301:Specified audio data does not support seek playback.");
    std::int64_t sample = 0;
    std::int64_t byte = 0;
    if (qivKestoCodec_ResolveStartPosition(&p->info, wanted, &sample, &byte) != 0)
        return false;
    p->startSample = sample;
    p->startByte = byte;
    return true;
}

// Resolves the start, prepares the decoder and sets the voice up.
bool PrepareAfterHeader(QivKestoPlayerObj* p)
{
    p->loops = p->info.loopFlag != 0 && p->loopLimit != 0 && p->kind == SourceKind::Memory && !p->tail;
    ResetDecoder(p);
    if (!ResolveStart(p))
        return false;
    if (p->startSample > 0)
        qivKestoCodecInstance_SetStartSample(p->decoder, p->startSample);
    if (p->info.numChannels <= 0 || p->info.numChannels > p->config.maxChannels ||
        p->info.samplingRate > p->config.maxSamplingRate)
        return false;
    return SetUpVoice(p);
}

// The two pieces of input the decoder sees next. Memory: the rest of the
// data (up to the loop end while looping). Stream: the first two filled
// buffers.
struct Input {
    const std::uint8_t* piece1 = nullptr;
    std::int32_t length1 = 0;
    const std::uint8_t* piece2 = nullptr;
    std::int32_t length2 = 0;
    bool atEnd = false; // nothing more will come for this data
    bool boundary = false; // the next file follows after this input
};

QivKestoBufferRecord* FilledHead(QivKestoPlayerObj* p)
{
    return p->source->queue->heads[QIVKESTO_FILESOURCE_LIST_FILLED];
}

// The memory data's piece: its rest, up to the loop end while looping.
void TakeMemoryInput(QivKestoPlayerObj* p, Input& in)
{
    std::int64_t end = p->dataSize;
    if (p->loops && p->headerConsumed) {
        end = std::min<std::int64_t>(p->info.loopEndByte, p->dataSize);
        if (p->position >= end)
            p->position = p->info.loopStartByte;
    }
    in.piece1 = p->data + p->position;
    in.length1 = static_cast<std::int32_t>(std::max<std::int64_t>(0, end - p->position));
    in.atEnd = !p->loops;
}

// Advances through the memory data; the bytes that lie beyond it.
std::int64_t ConsumeMemory(QivKestoPlayerObj* p, std::int64_t bytes)
{
    const std::int64_t head = std::min(bytes, std::max<std::int64_t>(0, p->dataSize - p->position));
    p->position += head;
    return bytes - head;
}

Input GetInput(QivKestoPlayerObj* p)
{
    Input in;
    if (p->kind == SourceKind::Memory) {
        TakeMemoryInput(p, in);
        if (p->tail) {
            // The rest's first bytes continue a frame the head cut off.
            QivKestoBufferRecord* first = FilledHead(p);
            if (first != nullptr && (first->flags & QIVKESTO_STREAMBUFFER_FLAG_END) == 0) {
                in.piece2 = first->channels[0];
                in.length2 = first->remaining;
            }
            in.atEnd = first != nullptr ? (first->flags & QIVKESTO_STREAMBUFFER_FLAG_END) != 0
                                        : p->source->state != QIVKESTO_FILESOURCE_STATE_RUNNING;
        }
        return in;
    }
    QivKestoBufferRecord* first = FilledHead(p);
    if (first != nullptr && (first->flags & QIVKESTO_STREAMBUFFER_FLAG_END) == 0) {
        in.piece1 = first->channels[0];
        in.length1 = first->remaining;
        QivKestoBufferRecord* second = first->next;
        if (second != nullptr && (second->flags & QIVKESTO_STREAMBUFFER_FLAG_END) == 0) {
            in.piece2 = second->channels[0];
            in.length2 = second->remaining;
        } else if (second != nullptr) {
            in.atEnd = true;
        }
    } else if (first != nullptr) {
        in.atEnd = true;
        in.boundary = true;
    } else {
        in.atEnd = p->source->state != QIVKESTO_FILESOURCE_STATE_RUNNING;
    }
    return in;
}

void Consume(QivKestoPlayerObj* p, std::int64_t bytes)
{
    p->consumedTotal += bytes;
    if (p->kind == SourceKind::Memory) {
        bytes = ConsumeMemory(p, bytes);
        if (!p->tail)
            return;
        if (p->position >= p->dataSize)
            p->kind = SourceKind::File;
    }
    while (bytes > 0) {
        QivKestoBufferRecord* b = FilledHead(p);
        if (b == nullptr || (b->flags & QIVKESTO_STREAMBUFFER_FLAG_END) != 0)
            break;
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(bytes, b->remaining));
        qivKestoStreamBuffer_Advance(b, n);
        p->source->queue->bytes[QIVKESTO_FILESOURCE_LIST_FILLED] -= n;
        bytes -= n;
        if (b->remaining == 0)
            qivKestoFileSource_ReleaseBuffer(p->source, qivKestoBufferQueue_Take(p->source->queue, QIVKESTO_FILESOURCE_LIST_FILLED));
    }
    while (QivKestoBufferRecord* b = FilledHead(p)) {
        if (b->remaining != 0 || (b->flags & QIVKESTO_STREAMBUFFER_FLAG_END) != 0)
            break;
        qivKestoFileSource_ReleaseBuffer(p->source, qivKestoBufferQueue_Take(p->source->queue, QIVKESTO_FILESOURCE_LIST_FILLED));
    }
}

QivKestoXpaMxVoice* MixerVoice(const QivKestoPlayerObj* p)
{
    QivKestoXpaMxVoice* voice = qivKestoXpaMxMixer_GetVoice(p->mixerId);
    if (voice == nullptr)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2011031027:XPA-MX mixer %d is not available. (Initialize XPA-MX first.)",
                       p->mixerId);
    return voice;
}

bool ConnectMixer(QivKestoPlayerObj* p)
{
    QivKestoXpaMxVoice* voice = MixerVoice(p);
    if (voice == nullptr)
        return false;
    QivKestoXpaMxStream* stream = qivKestoCodecXpaMx_GetStream(p->decoder);
    std::int32_t slot = -1;
    qivKestoXpaMxVoice_ConnectStream(voice, stream, &slot);
    if (slot < 0) {
        qivKestoXpaMxStream_Clear(stream);
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2011031028:XPA-MX mixer %d has no free stream. (Increase max_voices of QivKestoExXpaMxConfig.)",
                       p->mixerId);
        return false;
    }
    p->mixVoice = voice;
    p->mixGeneration = qivKestoXpaMxMixer_GetGeneration();
    p->mixSlot = slot;
    p->mixLevel = -1.0f;
    SetMixLevels(p);
    SetStatus(p, QIVKESTO_PLAYER_STATUS_PLAYING);
    return true;
}

// Moves the file's bytes from the start frame on into the stream's ring,
// as far as it has room, and tells it when the file has ended.
void PumpMixed(QivKestoPlayerObj* p)
{
    QivKestoXpaMxStream* stream = qivKestoCodecXpaMx_GetStream(p->decoder);
    if (p->kind != SourceKind::File && !p->tail)
        return;
    for (;;) {
        const Input in = GetInput(p);
        const std::int64_t length = std::int64_t(in.length1) + in.length2;
        if (length == 0) {
            if (in.atEnd)
                qivKestoXpaMxStream_EndInput(stream);
            return;
        }
        if (p->consumedTotal < p->startByte) {
            Consume(p, std::min(p->startByte - p->consumedTotal, length));
            continue;
        }
        std::int32_t taken = qivKestoXpaMxStream_Append(stream, in.piece1, in.length1);
        if (taken == in.length1 && in.length2 > 0)
            taken += qivKestoXpaMxStream_Append(stream, in.piece2, in.length2);
        if (taken == 0)
            return;
        Consume(p, taken);
    }
}

// Whether the whole memory head is in the stream's ring and holds every
// frame the mixer reaches into during one server step: the rest, read since
// the start, is there by the next step.
bool HeadCoversAStep(QivKestoPlayerObj* p)
{
    if (!p->tail || p->kind != SourceKind::File || p->startByte >= p->dataSize)
        return false;
    QivKestoXpaMxStream* stream = qivKestoCodecXpaMx_GetStream(p->decoder);
    std::int32_t frameSize = 0;
    if (qivXpa_GetFrameSize(qivKestoXpaMxStream_GetDecoder(stream), &frameSize) != QIVXPA_OK || frameSize <= 0)
        return false;
    const std::int32_t blocks = qivKestoXpaMxVoice_GetBlocksPerServerStep(qivKestoXpaMxMixer_GetVoice(p->mixerId));
    const std::int64_t frames = std::int64_t(blocks) * QIVXPA_SUBFRAME_SAMPLES / QIVXPA_FRAME_SAMPLES + 1;
    return p->dataSize - p->startByte >= frames * frameSize;
}

// A streamed stream: its header, then its frames into the ring; it is
// connected once the ring is full or the file has ended, so that the mixer
// does not run dry at the start. A memory head that covers a step is
// connected as soon as all of it is in the ring: it plays in the step it
// starts while the rest, read since the start, follows it.
bool StepMixedPending(QivKestoPlayerObj* p)
{
    qivKesto_NotePlaying();
    QivKestoXpaMxStream* stream = qivKestoCodecXpaMx_GetStream(p->decoder);
    if (!p->headerConsumed) {
        const Input in = GetInput(p);
        std::int32_t headerSize = 0;
        const std::int32_t result =
            qivKestoXpaMxStream_SetStreamedHeader(stream, in.piece1, in.length1, in.piece2, in.length2, &headerSize);
        if (result < 0)
            return false;
        if (result > 0) {
            if (!in.atEnd)
                return true;
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009100101:Failed to decode XPA header.");
            return false;
        }
        Consume(p, headerSize);
        p->headerConsumed = true;
    }
    PumpMixed(p);
    if (qivKestoXpaMxStream_GetRoom(stream) > 0 && !HeadCoversAStep(p))
        return true;
    p->mixPending = false;
    return ConnectMixer(p);
}

// The header of an XPA-MX stream is known: the start frame and the loop go
// to its stream, which data in memory connects at once. A memory head with
// a streamed rest goes through the ring like a file, the head's bytes first.
bool PrepareMixed(QivKestoPlayerObj* p)
{
    if (p->info.numChannels <= 0 || p->info.numChannels > p->config.maxChannels ||
        p->info.samplingRate > p->config.maxSamplingRate || MixerVoice(p) == nullptr)
        return false;
    p->loops = p->info.loopFlag != 0 && p->loopLimit != 0 && p->kind == SourceKind::Memory && !p->tail;
    if (!ResolveStart(p))
        return false;
    QivKestoXpaMxStream* stream = qivKestoCodecXpaMx_GetStream(p->decoder);
    if (p->kind == SourceKind::Memory && !p->tail) {
        if (qivKestoXpaMxStream_SetData(stream, p->data, p->dataSize) != 0)
            return false;
        qivKestoXpaMxStream_SetPosition(stream, p->startByte);
        if (p->loops)
            qivKestoXpaMxStream_SetLoop(stream, p->info.loopStartByte, p->info.loopEndByte);
        return ConnectMixer(p);
    }
    qivKestoFileSource_ChangeBitRate(p->source, HeaderBitRate(p));
    p->mixPending = true;
    p->headerConsumed = false;
    return StepMixedPending(p);
}

// One step of a stream the mixer plays: levels follow the volume, and the
// playback ends once the mixer has decoded the last frame.
void StepMixed(QivKestoPlayerObj* p)
{
    if (!MixVoiceAlive(p)) {
        p->mixVoice = nullptr;
        StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
        return;
    }
    qivKesto_NotePlaying();
    SetMixLevels(p);
    PumpMixed(p);
    if (qivKestoXpaMxStream_IsAtEnd(qivKestoCodecXpaMx_GetStream(p->decoder)) != 0) {
        DisconnectMixer(p);
        AbortSource(p);
        p->dataEnd = true;
        SetStatus(p, QIVKESTO_PLAYER_STATUS_PLAYEND);
    }
}

// Gives the data-end callback its chance to chain the next data.
bool ChainNext(QivKestoPlayerObj* p)
{
    if (p->dataEndCallback == nullptr)
        return false;
    p->fileChanged = false;
    const std::int64_t before = p->kind == SourceKind::Memory ? reinterpret_cast<std::intptr_t>(p->data) : 0;
    p->nextDataPending = false;
    p->inDataEnd = true;
    p->dataEndCallback(p->dataEndUser, p);
    p->inDataEnd = false;
    if (p->kind == SourceKind::Memory && p->nextDataPending) {
        (void)before;
        p->nextDataPending = false;
        ResetDecoder(p);
        p->startByte = 0;
        return true;
    }
    return false;
}

// Decodes into the packet being filled, or into `target` of `capacity`
// frames, until it is full or input runs dry.
void Fill(QivKestoPlayerObj* p, QivKestoBufferRecord* target = nullptr,
          std::int32_t capacity = QIVKESTO_PLAYER_PACKET_FRAMES)
{
    while (!p->dataEnd) {
        if (target == nullptr && p->filling == nullptr) {
            p->filling = TakePacket(p);
            if (p->filling == nullptr)
                return;
            p->filling->numChannels = static_cast<std::uint8_t>(p->info.numChannels);
            qivKestoStreamBuffer_SetSize(p->filling, 0);
        }
        QivKestoBufferRecord* packet = target != nullptr ? target : p->filling;
        const std::int32_t framesFilled = packet->size / kBytesPerSample;
        const std::int32_t room = capacity - framesFilled;
        if (room <= 0)
            return;
        if (p->kind == SourceKind::Render) {
            // A renderer never runs dry: it fills the packet and sounds
            // until the player is stopped.
            float* outputs[16] = {};
            for (std::int32_t c = 0; c < p->info.numChannels && c < 16; ++c)
                outputs[c] = reinterpret_cast<float*>(packet->channels[c]) + framesFilled;
            p->renderer->render(p->rendererUser, outputs, p->info.numChannels, room);
            packet->size += room * kBytesPerSample;
            packet->remaining += room * kBytesPerSample;
            return;
        }
        Input in = GetInput(p);
        if (p->headerConsumed && p->consumedTotal < p->startByte) {
            // Stream bytes before the start position are read and dropped.
            const std::int64_t skip = std::min<std::int64_t>(p->startByte - p->consumedTotal,
                                                             std::int64_t(in.length1) + in.length2);
            if (p->kind == SourceKind::Memory && (!p->tail || p->startByte < p->dataSize)) {
                p->position = std::min(p->startByte, p->dataSize);
                p->consumedTotal = p->startByte;
                continue;
            }
            if (p->kind == SourceKind::Memory) {
                // A start in the streamed rest: the head is passed over.
                Consume(p, p->dataSize - p->position);
                continue;
            }
            if (skip > 0) {
                Consume(p, skip);
                continue;
            }
        }
        float* channels[16] = {};
        for (std::int32_t c = 0; c < p->info.numChannels && c < 16; ++c)
            channels[c] = reinterpret_cast<float*>(packet->channels[c]) + framesFilled;
        std::int32_t used = 0;
        std::int32_t made = 0;
        const std::int32_t result = qivKestoCodecInstance_Decode(p->decoder, in.piece1, in.length1, in.piece2,
                                                                 in.length2, channels, room, &used, &made);
        if (result != 0 && result != 1) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2009051801:Decoding error occurred. (%d)", result);
            StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
            return;
        }
        if (result == 1)
            WarnClamped(p);
        Consume(p, used);
        if (!p->headerConsumed && p->consumedTotal >= p->info.dataOffset)
            p->headerConsumed = true;
        packet->size += made * kBytesPerSample;
        packet->remaining += made * kBytesPerSample;
        if (used != 0 || made != 0)
            continue;
        if (in.boundary) {
            // A chained file follows: drop the end mark, start the decoder
            // afresh on the next header and keep filling the same packet.
            QivKestoBufferRecord* mark = qivKestoBufferQueue_Take(p->source->queue, QIVKESTO_FILESOURCE_LIST_FILLED);
            qivKestoFileSource_ReleaseBuffer(p->source, mark);
            if (FilledHead(p) != nullptr || p->source->state == QIVKESTO_FILESOURCE_STATE_RUNNING) {
                ResetDecoder(p);
                p->startByte = 0;
                continue;
            }
            p->dataEnd = true;
            return;
        }
        if (!in.atEnd)
            return; // waiting for the stream
        if (p->kind == SourceKind::Memory && ChainNext(p))
            continue;
        p->dataEnd = true;
    }
}

// Hands one packet to the voice (starting it with the first); false when
// the voice gave some of it back.
bool Offer(QivKestoPlayerObj* p, QivKestoBufferRecord* packet)
{
    const QivKestoVoiceInterface* ops = p->voice->ops;
    const std::int64_t frames = packet->remaining / kBytesPerSample;
    QivKestoBufferRecord* back = !p->voiceStarted && ops->addFirstPacket != nullptr
                                     ? ops->addFirstPacket(p->voice->handle, packet)
                                     : ops->addPacket(p->voice->handle, packet);
    if (!p->voiceStarted) {
        p->voiceStarted = true;
        if (ops->start != nullptr)
            ops->start(p->voice->handle);
        SetStatus(p, QIVKESTO_PLAYER_STATUS_PLAYING);
    }
    if (back != nullptr) {
        p->pending = back;
        p->delivered += frames - back->remaining / kBytesPerSample;
        return false;
    }
    p->delivered += frames;
    return true;
}

// The voice's request when it has read every packet: one more packet,
// decoded now so that it is still in the cache when the voice reads it.
// Voices render inside the server step, under the server lock that every
// change of the player takes.
void RequestPacket(void* data, QivKestoVoiceHn)
{
    auto* p = static_cast<QivKestoPlayerObj*>(data);
    if (!p->voiceStarted || p->pending != nullptr || p->stopRequested ||
        p->status != QIVKESTO_PLAYER_STATUS_PLAYING || p->mixVoice != nullptr)
        return;
    Fill(p);
    if (p->status != QIVKESTO_PLAYER_STATUS_PLAYING)
        return;
    if (p->filling != nullptr) {
        const bool full = p->filling->size >= QIVKESTO_PLAYER_PACKET_FRAMES * kBytesPerSample;
        if (full || (p->dataEnd && p->filling->size > 0)) {
            QivKestoBufferRecord* packet = p->filling;
            p->filling = nullptr;
            Offer(p, packet);
        } else if (p->dataEnd) {
            ReturnPacket(p, p->filling);
            p->filling = nullptr;
        }
    }
    // The end is told at once, so the voice finishes in the block it runs
    // out in, as it does when the data were decoded ahead.
    if (p->dataEnd && p->filling == nullptr && p->pending == nullptr && !p->endOfDataSent) {
        p->endOfDataSent = true;
        if (p->voice->ops->endOfData != nullptr)
            p->voice->ops->endOfData(p->voice->handle);
    }
}

// The voice's direct request: up to `frames` samples decoded straight into
// its buffers while no packet is in between, with the end told at once as
// for a packet.
std::int32_t DecodeInto(void* data, QivKestoVoiceHn, float* const* outputs, std::int32_t channels,
                        std::int32_t frames)
{
    auto* p = static_cast<QivKestoPlayerObj*>(data);
    const std::int32_t decoded = p->info.numChannels;
    if (!p->voiceStarted || p->pending != nullptr || p->filling != nullptr || p->stopRequested ||
        p->status != QIVKESTO_PLAYER_STATUS_PLAYING || p->mixVoice != nullptr || p->dataEnd || frames <= 0 ||
        decoded <= 0 || decoded > channels || decoded > kMaxDirectChannels)
        return 0;
    QivKestoStreamBufferN<kMaxDirectChannels> record;
    QivKestoBufferRecord* target = record.get();
    qivKestoStreamBuffer_Initialize(target, decoded);
    for (std::int32_t c = 0; c < decoded; ++c)
        target->channels[c] = reinterpret_cast<std::uint8_t*>(outputs[c]);
    qivKestoStreamBuffer_SetSize(target, 0);
    Fill(p, target, frames);
    if (p->status != QIVKESTO_PLAYER_STATUS_PLAYING)
        return 0;
    const std::int32_t made = target->size / kBytesPerSample;
    for (std::int32_t c = decoded; c < channels; ++c)
        std::fill(outputs[c], outputs[c] + made, 0.0F);
    p->delivered += made;
    if (p->dataEnd && !p->endOfDataSent) {
        p->endOfDataSent = true;
        if (p->voice->ops->endOfData != nullptr)
            p->voice->ops->endOfData(p->voice->handle);
    }
    return made;
}

// The voice's direct mix: DecodeInto and the voice's mix of what it wrote,
// in one pass, for a whole block of data in memory that the decoder can
// give that way; nothing at all otherwise. The frames after the block go
// with it as a run, counted as handed over as a packet's would be: the
// voice mixes them in place, without asking again for each block.
std::int32_t MixInto(void* data, QivKestoVoiceHn, const QivKestoMixTap* taps, std::int32_t count, std::int32_t frames,
                     QivKestoMixRun* run)
{
    auto* p = static_cast<QivKestoPlayerObj*>(data);
    const std::int32_t decoded = p->info.numChannels;
    if (!p->voiceStarted || p->pending != nullptr || p->filling != nullptr || p->stopRequested ||
        p->status != QIVKESTO_PLAYER_STATUS_PLAYING || p->mixVoice != nullptr || p->dataEnd || frames <= 0 ||
        decoded <= 0 || decoded > kMaxDirectChannels || p->kind != SourceKind::Memory || p->tail ||
        !p->headerConsumed || p->consumedTotal < p->startByte)
        return 0;
    Input in;
    TakeMemoryInput(p, in);
    std::int32_t used = 0;
    const std::int32_t made =
        qivKestoCodecPcm_DecodeMix(p->decoder, in.piece1, in.length1, taps, count, frames, &used);
    if (made != frames)
        return 0;
    p->consumedTotal += used;
    ConsumeMemory(p, used);
    p->delivered += made;
    if (run == nullptr)
        return made;
    TakeMemoryInput(p, in);
    const std::int32_t given = qivKestoCodecPcm_TakeRun(p->decoder, in.piece1, in.length1, kRunFrames, run);
    const std::int64_t bytes = std::int64_t(given) * run->stride;
    p->consumedTotal += bytes;
    ConsumeMemory(p, bytes);
    p->delivered += given;
    return made;
}

// What the voice did not mix of the last run comes back, as long as nothing
// has been read after it (a new start reads its data afresh).
void ReturnRun(void* data, QivKestoVoiceHn, const QivKestoMixRun* run)
{
    auto* p = static_cast<QivKestoPlayerObj*>(data);
    const std::int64_t bytes = std::int64_t(run->frames) * run->stride;
    if (run->frames <= 0 || p->kind != SourceKind::Memory || p->data == nullptr || p->position < bytes ||
        p->data + p->position != run->next + bytes)
        return;
    p->position -= bytes;
    p->consumedTotal -= bytes;
    p->delivered -= run->frames;
    qivKestoCodecPcm_ReturnRun(p->decoder, run->frames);
}

void HandOver(QivKestoPlayerObj* p)
{
    auto offer = [&](QivKestoBufferRecord* packet) { return Offer(p, packet); };
    if (p->pending != nullptr) {
        QivKestoBufferRecord* packet = p->pending;
        p->pending = nullptr;
        if (!offer(packet))
            return;
    }
    // A voice that takes every packet at once would otherwise let a
    // looping sound decode forever within one step.
    const std::int32_t ahead = PacketsAhead(p);
    for (std::int32_t handed = 0; handed < QIVKESTO_PLAYER_NUM_PACKETS; ++handed) {
        if (p->filling == nullptr && (ahead == 0 || PacketsInVoice(p) >= ahead))
            return;
        Fill(p);
        if (p->status == QIVKESTO_PLAYER_STATUS_ERROR || p->filling == nullptr)
            return;
        const bool full = p->filling->size >= QIVKESTO_PLAYER_PACKET_FRAMES * kBytesPerSample;
        if (!full && !(p->dataEnd && p->filling->size > 0)) {
            if (p->dataEnd && p->filling->size == 0) {
                ReturnPacket(p, p->filling);
                p->filling = nullptr;
            }
            return;
        }
        QivKestoBufferRecord* packet = p->filling;
        p->filling = nullptr;
        if (!offer(packet))
            return;
    }
}

void Step(QivKestoPlayerObj* p)
{
    p->signalTaken = p->signalled.load(std::memory_order_relaxed) && p->signalled.exchange(false);
    if (p->source != nullptr && p->source->state == QIVKESTO_FILESOURCE_STATE_RUNNING)
        qivKestoFileSource_Execute(p->source);
    if (p->stopRequested) {
        StopNow(p, QIVKESTO_PLAYER_STATUS_STOP);
        return;
    }
    if (!IsActive(p))
        return;
    if (p->kind == SourceKind::File && p->source->state == QIVKESTO_FILESOURCE_STATE_ERROR) {
        StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
        return;
    }
    if (!p->headerKnown && p->kind == SourceKind::Render) {
        if (!PrepareRenderer(p)) {
            StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
            return;
        }
    } else if (!p->headerKnown) {
        const std::uint8_t* data = p->data;
        std::int64_t size = p->dataSize;
        if (p->kind == SourceKind::File) {
            QivKestoBufferRecord* head = FilledHead(p);
            if (head == nullptr)
                return;
            data = head->channels[0];
            size = head->remaining;
        }
        if (!ProbeHeader(p, data, size)) {
            StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
            return;
        }
        if (p->codecType == QIVKESTO_CODEC_TYPE_XPAMX) {
            if (!PrepareMixed(p))
                StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
            return;
        }
        if (!PrepareAfterHeader(p)) {
            StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
            return;
        }
        if (p->kind == SourceKind::File || p->tail)
            qivKestoFileSource_ChangeBitRate(p->source, HeaderBitRate(p));
    }
    if (p->mixPending) {
        if (!StepMixedPending(p))
            StopNow(p, QIVKESTO_PLAYER_STATUS_ERROR);
        return;
    }
    if (p->mixVoice != nullptr) {
        StepMixed(p);
        return;
    }
    qivKesto_NotePlaying();
    HandOver(p);
    if (p->status == QIVKESTO_PLAYER_STATUS_ERROR)
        return;
    const QivKestoVoiceInterface* ops = p->voice->ops;
    if (p->voiceStarted && ops->execute != nullptr)
        ops->execute(p->voice->handle);
    if (p->dataEnd && p->filling == nullptr && p->pending == nullptr) {
        if (!p->endOfDataSent) {
            p->endOfDataSent = true;
            if (!p->voiceStarted) {
                p->voiceStarted = true;
                if (ops->start != nullptr)
                    ops->start(p->voice->handle);
                SetStatus(p, QIVKESTO_PLAYER_STATUS_PLAYING);
            }
            if (ops->endOfData != nullptr)
                ops->endOfData(p->voice->handle);
        }
        const bool finished = ops->isFinished != nullptr ? ops->isFinished(p->voice->handle) != 0
                                                         : ops->isPlaying == nullptr || ops->isPlaying(p->voice->handle) == 0;
        if (finished) {
            AbortSource(p);
            SetStatus(p, QIVKESTO_PLAYER_STATUS_PLAYEND);
        }
    }
}

bool CheckPlayer(QivKestoPlayerHn player, const char* id)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, id, -2);
        return false;
    }
    return true;
}

bool ValidConfig(const QivKestoPlayerConfig* config, const char* nullId)
{
    if (config == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, nullId, -2);
        return false;
    }
    return true;
}

} // namespace

void qivKestoPlayer_ConvertConfig(const QivKestoCodecPlayerConfig* codecConfig, QivKestoPlayerConfig* config,
                                  std::int32_t* decoderChannels)
{
    const QivKestoCodecPlayerConfig defaults;
    const QivKestoCodecPlayerConfig& c = codecConfig != nullptr ? *codecConfig : defaults;
    if (config != nullptr) {
        config->streamingFlag = c.streaming_flag;
        config->maxChannels = c.max_channels;
        config->soundRendererType = c.sound_renderer_type;
        config->maxSamplingRate = c.max_sampling_rate;
        config->rendererOption = c.renderer_option;
    }
    if (decoderChannels != nullptr)
        *decoderChannels = c.max_channels;
}

std::int32_t qivKestoPlayer_CalculateWorkSize(const QivKestoPlayerConfig* config,
                                              const QivKestoStreamingParams* params, std::int32_t,
                                              std::uint32_t)
{
    if (!ValidConfig(config, "E2009010501"))
        return -1;
    if (qivKesto_IsInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011112202", -6);
        return -1;
    }
    if (config->maxChannels <= 0 || config->maxChannels > 16) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010121310:[max_channels=%d] is not supported.", config->maxChannels);
        return -1;
    }
    const QivKestoStreamingParams defaults;
    if (params == nullptr)
        params = &defaults;
    const QivKestoVoiceConfig voiceConfig = VoiceConfigOf(*config);
    const std::int32_t voice = qivKestoVoice_CalculateWorkSize(config->soundRendererType, &voiceConfig);
    if (voice < 0)
        return -1;
    std::int64_t total = std::int64_t(sizeof(QivKestoPlayerObj)) + 64 + voice + 16 +
                         PacketBytes(*config) * QIVKESTO_PLAYER_NUM_PACKETS;
    if (config->streamingFlag != 0) {
        const QivKestoFileSourceConfig sourceConfig = SourceConfig(*params);
        const std::int32_t source = qivKestoFileSource_CalculateWorkSize(&sourceConfig);
        if (source < 0)
            return -1;
        total += source + 16;
    }
    return total > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(total);
}

void qivKestoPlayer_CalculateRecordSizes(const QivKestoPlayerConfig* config, std::int32_t* player,
                                         std::int32_t* voice)
{
    *player = std::int32_t(sizeof(QivKestoPlayerObj) + alignof(QivKestoPlayerObj));
    *voice = 0;
    if (config != nullptr) {
        const QivKestoVoiceConfig voiceConfig = VoiceConfigOf(*config);
        *voice = qivKestoVoice_CalculateRecordSize(config->soundRendererType, &voiceConfig);
    }
}

std::int32_t qivKestoPlayer_CalculateDefaultWorkSize(const QivKestoPlayerConfig* config)
{
    const QivKestoStreamingParams params;
    return qivKestoPlayer_CalculateWorkSize(config, &params, 1, QIVKESTO_PLAYER_FORMAT_WORD);
}

QivKestoPlayerHn qivKestoPlayer_CreateInWork(const QivKestoPlayerConfig* config,
                                             const QivKestoStreamingParams* params, std::int32_t option,
                                             std::uint32_t formatWord, void* work, std::int32_t workSize,
                                             QivKestoPlayerRecords* records)
{
    if (!ValidConfig(config, "E2008122402"))
        return nullptr;
    if (qivKesto_IsInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019082236", -6);
        return nullptr;
    }
    const QivKestoStreamingParams defaults;
    if (params == nullptr)
        params = &defaults;
    const std::int32_t needed = qivKestoPlayer_CalculateWorkSize(config, params, option, formatWord);
    if (needed < 0)
        return nullptr;
    if (work == nullptr || workSize < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008122403", -3);
        return nullptr;
    }
    std::memset(work, 0, static_cast<std::size_t>(needed));
    QivWorkArea area;
    qivWorkArea_Initialize(work, static_cast<std::size_t>(workSize), &area);
    // The work area keeps a place for the record wherever it goes, so that
    // its size does not depend on the records.
    void* place = qivWorkArea_Allocate(&area, sizeof(QivKestoPlayerObj), alignof(QivKestoPlayerObj));
    void* record = records != nullptr ? qivWorkArea_TryAllocate(&records->players, sizeof(QivKestoPlayerObj),
                                                                alignof(QivKestoPlayerObj))
                                      : nullptr;
    auto* p = new (record != nullptr ? record : place) QivKestoPlayerObj{};
    p->config = *config;
    p->params = *params;
    p->volume = 1.0f;
    p->frequencyRatio = 1.0f;
    p->maxFrequencyRatio = 2.0f;
    p->loopLimit = -1;
    p->cacheId = -1;
    p->waveId = -1;
    p->rackId = 0;
    p->mixSlot = -1;
    QivKestoVoiceConfig voiceConfig = VoiceConfigOf(*config);
    const std::int32_t voiceSize = qivKestoVoice_CalculateWorkSize(config->soundRendererType, &voiceConfig);
    if (records != nullptr)
        voiceConfig.records = &records->voices;
    void* voiceWork = qivWorkArea_Allocate(&area, static_cast<std::size_t>(voiceSize), 16);
    p->voice = qivKestoVoice_Create(config->soundRendererType, &voiceConfig, voiceWork, voiceSize, &p->voiceRecord);
    if (p->voice == nullptr)
        return nullptr;
    qivKestoBufferQueue_Initialize(&p->packets);
    if (p->voice->ops->setRequestCallback != nullptr) {
        p->request = QivKestoVoiceRequestCallback{0, p, RequestPacket, DecodeInto, nullptr, MixInto, ReturnRun};
        p->asksForData = true;
        p->voice->ops->setRequestCallback(p->voice->handle, &p->request);
    }
    for (std::int32_t i = 0; i < QIVKESTO_PLAYER_NUM_PACKETS; ++i) {
        auto* packet = static_cast<QivKestoBufferRecord*>(
            qivWorkArea_Allocate(&area, qivKestoStreamBuffer_RecordSize(config->maxChannels), 16));
        qivKestoStreamBuffer_Initialize(packet, config->maxChannels);
        auto* samples = static_cast<std::uint8_t*>(qivWorkArea_Allocate(
            &area, std::size_t(config->maxChannels) * QIVKESTO_PLAYER_PACKET_FRAMES * kBytesPerSample, 16));
        for (std::int32_t c = 0; c < config->maxChannels; ++c)
            packet->channels[c] = samples + std::size_t(c) * QIVKESTO_PLAYER_PACKET_FRAMES * kBytesPerSample;
        packet->homeQueue = &p->packets;
        packet->homeList = 0;
        p->packetTable[i] = packet;
        p->freePackets |= 1u << i;
    }
    if (config->streamingFlag != 0) {
        const QivKestoFileSourceConfig sourceConfig = SourceConfig(*params);
        const std::int32_t sourceSize = qivKestoFileSource_CalculateWorkSize(&sourceConfig);
        void* sourceWork = qivWorkArea_Allocate(&area, static_cast<std::size_t>(sourceSize), 16);
        p->source = qivKestoFileSource_Create(&sourceConfig, sourceWork, sourceSize);
        if (p->source == nullptr) {
            qivKestoVoice_Destroy(p->voice);
            return nullptr;
        }
        qivKestoBufferQueue_Initialize(&p->streamQueue);
        qivKestoFileSource_AttachQueue(p->source, &p->streamQueue);
        qivKestoFileSource_SetEndCallback(
            p->source,
            [](void* user, QivKestoFileSource*) {
                auto* player = static_cast<QivKestoPlayerObj*>(user);
                if (player->dataEndCallback != nullptr)
                    player->dataEndCallback(player->dataEndUser, player);
            },
            p);
    }
    Link(p);
    return p;
}

QivKestoPlayerHn qivKestoPlayer_CreateDefaultInWork(const QivKestoPlayerConfig* config, void* work,
                                                    std::int32_t workSize)
{
    const QivKestoStreamingParams params;
    return qivKestoPlayer_CreateInWork(config, &params, 1, QIVKESTO_PLAYER_FORMAT_WORD, work, workSize);
}

QivKestoPlayerHn qivKestoPlayer_CreateLocked(const QivKestoPlayerConfig* config, std::int32_t codecType, void* work,
                                             std::int32_t workSize)
{
    if (!ValidConfig(config, "E2008122402"))
        return nullptr;
    if (qivKesto_IsInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019082236", -6);
        return nullptr;
    }
    qivKesto_EnterServerLock();
    QivKestoPlayerHn player = qivKestoPlayer_CreateDefaultInWork(config, work, workSize);
    if (player != nullptr)
        player->codecType = codecType;
    qivKesto_LeaveServerLock();
    return player;
}

void qivKestoPlayer_Destroy(QivKestoPlayerHn p)
{
    if (p == nullptr)
        return;
    if (QivKestoPlayerDestroyHookFunc hook = p->destroyHook) {
        p->destroyHook = nullptr;
        hook(p);
    }
    qivKesto_EnterServerLock();
    p->statusCallback = nullptr;
    p->dataEndCallback = nullptr;
    StopNow(p, QIVKESTO_PLAYER_STATUS_STOP);
    Unlink(p);
    qivKesto_LeaveServerLock();
    for (std::int32_t i = 0; i < p->numDecoders; ++i)
        qivKestoCodecInstance_Destroy(p->decoders[i]);
    p->numDecoders = 0;
    qivKestoFileSource_Destroy(p->source);
    qivKestoVoice_Destroy(p->voice);
    void* block = p->allocatedBlock;
    p->~QivKestoPlayerObj();
    qivKesto_SafeFree(block);
}

void qivKestoPlayer_SetDestroyHook(QivKestoPlayerHn player, QivKestoPlayerDestroyHookFunc hook)
{
    if (player != nullptr)
        player->destroyHook = hook;
}

void qivKestoPlayer_SetAllocatedBlock(QivKestoPlayerHn player, void* block)
{
    if (player != nullptr)
        player->allocatedBlock = block;
}

std::int32_t qivKestoPlayer_CalculateDecoderWorkSize(const QivKestoCodecInterface* codec, std::int32_t maxChannels)
{
    QivKestoCodecConfig config;
    config.maxChannels = maxChannels;
    config.maxSamplingRate = 48000;
    std::int32_t size = 0;
    if (codec == nullptr || qivKestoCodecInstance_CalculateWorkSize(codec, &config, &size) != 0 || size < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009031612:Failed to calculate work size.");
        return -1;
    }
    return size + 8;
}

std::int32_t qivKestoPlayer_AttachDecoder(QivKestoPlayerHn p, const QivKestoCodecInterface* codec,
                                          std::int32_t maxChannels, void* work, std::int32_t workSize)
{
    if (p == nullptr || codec == nullptr)
        return 0;
    if (IsActive(p)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2009011421:Attaching function has been called though the playback is still active.");
        return 0;
    }
    if (p->numDecoders >= QIVKESTO_PLAYER_NUM_DECODERS) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009011403:Too many codecs. Cannot register decoders any more.");
        return 0;
    }
    QivKestoCodecConfig config;
    config.maxChannels = maxChannels;
    config.maxSamplingRate = 48000;
    QivKestoCodecInstance* instance = nullptr;
    if (qivKestoCodecInstance_Create(codec, &config, work, workSize, &instance) != 0 || instance == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009011406:Failed to create decoder.");
        return 0;
    }
    p->decoderCodecTypes[p->numDecoders] = p->codecType;
    p->decoders[p->numDecoders++] = instance;
    return 1;
}

void qivKestoPlayer_SetDecodeLatency(QivKestoPlayerHn p, std::int32_t latency)
{
    if (p != nullptr)
        p->decodeLatency = latency;
}

std::int32_t qivKestoPlayer_GetCodecType(QivKestoPlayerHn p) { return p != nullptr ? p->codecType : 0; }

void qivKestoPlayer_SetCodecType(QivKestoPlayerHn p, std::int32_t codecType)
{
    if (p == nullptr)
        return;
    p->codecType = codecType;
    for (std::int32_t i = 0; i < p->numDecoders; ++i)
        if (p->decoderCodecTypes[i] == 0)
            p->decoderCodecTypes[i] = codecType;
}

QivKestoCodecInstance* qivKestoPlayer_GetDecoderInstance(QivKestoPlayerHn p, std::int32_t slot)
{
    return p != nullptr && slot >= 0 && slot < p->numDecoders ? p->decoders[slot] : nullptr;
}

const QivKestoPlayerConfig* qivKestoPlayer_GetConfig(QivKestoPlayerHn p) { return p != nullptr ? &p->config : nullptr; }
QivKestoVoice* qivKestoPlayer_GetVoice(QivKestoPlayerHn p) { return p != nullptr ? p->voice : nullptr; }

std::int32_t qivKestoPlayer_SetData(QivKestoPlayerHn p, const void* data, std::int32_t size)
{
    if (!CheckPlayer(p, "E2019082240"))
        return -2;
    // Swapping the bytes under a running decoder would mix two streams.
    if (IsActive(p) && !p->inDataEnd) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019082244:Data cannot be set while playing or preparing.");
        return -1;
    }
    p->kind = SourceKind::Memory;
    p->tail = false;
    p->bank = nullptr;
    p->waveId = -1;
    p->data = static_cast<const std::uint8_t*>(data);
    p->dataSize = std::max(size, 0);
    p->position = 0;
    p->nextDataPending = true;
    return 0;
}

std::int32_t qivKestoPlayer_SetFile(QivKestoPlayerHn p, QivFsBinderHn binder, const char* path)
{
    if (!CheckPlayer(p, "E2019082241") || path == nullptr)
        return -2;
    if (p->source == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "W2010072215:No voice pool has streamer. (Enable streaming_flag of the player pool config.)");
        return -1;
    }
    QivKestoFileInfo info;
    info.binder = binder;
    info.path = path;
    const bool running = p->source->state == QIVKESTO_FILESOURCE_STATE_RUNNING;
    if (running && p->source->inCallback == 0)
        return -1;
    p->kind = SourceKind::File;
    p->tail = false;
    p->bank = nullptr;
    p->waveId = -1;
    return qivKestoFileSource_SetFileInfo(p->source, &info);
}

std::int32_t qivKestoPlayer_SetWaveId(QivKestoPlayerHn p, QivKestoKwbHn bank, std::int32_t waveId)
{
    if (!CheckPlayer(p, "E2019082242") || bank == nullptr)
        return -2;
    if (bank->operations->isInMemory(bank) != 0) {
        const void* data = nullptr;
        std::int64_t size = 0;
        if (qivKestoKwb_GetContentById(bank, waveId, &data, &size) == 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010012701:Specified ID is out of range.");
            return -1;
        }
        const std::int32_t result = qivKestoPlayer_SetData(p, data, static_cast<std::int32_t>(size));
        if (result == 0) {
            p->bank = bank;
            p->waveId = waveId;
        }
        return result;
    }
    std::int64_t offset = -1;
    std::int64_t size = 0;
    if (bank->operations->fileInformationById(bank, waveId, &offset, &size) == 0)
        return -1;
    if (p->source == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "W2010072215:No voice pool has streamer. (Enable streaming_flag of the player pool config.)");
        return -1;
    }
    if (p->source->state == QIVKESTO_FILESOURCE_STATE_RUNNING && p->source->inCallback == 0)
        return -1;
    QivKestoFileInfo info;
    info.file = qivKestoKwbFile_GetFile(bank);
    info.contentBase = offset;
    info.contentSize = size;
    info.contentId = waveId;
    p->kind = SourceKind::File;
    p->tail = false;
    const std::int32_t result = qivKestoFileSource_SetFileInfo(p->source, &info);
    p->bank = result == 0 ? bank : nullptr;
    p->waveId = result == 0 ? waveId : -1;
    return result;
}

std::int32_t qivKestoPlayer_SetWaveIdWithSecondBank(QivKestoPlayerHn p, QivKestoKwbHn first, QivKestoKwbHn second,
                                                    std::int32_t waveId, std::int32_t secondWaveId)
{
    if (secondWaveId < 0)
        secondWaveId = waveId;
    if (first != nullptr && second != nullptr && first->operations->isInMemory(first) == 0 &&
        second->operations->isInMemory(second) != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2015051101:Invalid KWB location. First KWB is skipped.");
        return qivKestoPlayer_SetWaveId(p, second, secondWaveId);
    }
    const std::int32_t result = qivKestoPlayer_SetWaveId(p, first != nullptr ? first : second, waveId);
    if (result != 0 || first == nullptr || second == nullptr || p->kind != SourceKind::Memory ||
        second->operations->isInMemory(second) != 0 || p->source == nullptr)
        return result;
    // The in-memory head is the first bytes of the streamed entry; the rest
    // of the entry follows it from the second bank.
    std::int64_t offset = -1;
    std::int64_t size = 0;
    if (second->operations->fileInformationById(second, secondWaveId, &offset, &size) == 0 || size <= p->dataSize)
        return result;
    if (p->source->state == QIVKESTO_FILESOURCE_STATE_RUNNING && p->source->inCallback == 0)
        return result;
    QivKestoFileInfo info;
    info.file = qivKestoKwbFile_GetFile(second);
    info.contentBase = offset;
    info.contentSize = size;
    info.contentId = secondWaveId;
    info.start = p->dataSize;
    if (qivKestoFileSource_SetFileInfo(p->source, &info) == 0)
        p->tail = true;
    return result;
}

void qivKestoPlayer_SetRenderer(QivKestoPlayerHn p, const QivKestoPlayerRenderer* renderer, void* user)
{
    if (p == nullptr)
        return;
    qivKesto_EnterServerLock();
    p->renderer = renderer;
    p->rendererUser = user;
    if (p->kind == SourceKind::Render && (renderer == nullptr || renderer->render == nullptr))
        p->kind = SourceKind::None;
    qivKesto_LeaveServerLock();
}

std::int32_t qivKestoPlayer_FinishInstrumentSetup(QivKestoPlayerHn p)
{
    if (!CheckPlayer(p, "E2019103101"))
        return -2;
    std::int32_t channels = 0;
    std::int32_t rate = 0;
    if (p->renderer == nullptr || p->renderer->getFormat == nullptr || p->renderer->render == nullptr ||
        p->renderer->getFormat(p->rendererUser, &channels, &rate) != 0 || channels <= 0 ||
        channels > p->config.maxChannels || rate <= 0 || rate > p->config.maxSamplingRate) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019103100:Failed to get instrument output format.");
        return -1;
    }
    qivKesto_EnterServerLock();
    p->renderChannels = channels;
    p->renderRate = rate;
    p->kind = SourceKind::Render;
    p->tail = false;
    qivKesto_LeaveServerLock();
    return 0;
}

void qivKestoPlayer_SetDataEndCallback(QivKestoPlayerHn p, QivKestoPlayerDataEndCbFunc callback, void* user)
{
    if (p == nullptr)
        return;
    p->dataEndCallback = callback;
    p->dataEndUser = user;
}

void qivKestoPlayer_SetStatusCallback(QivKestoPlayerHn p, QivKestoPlayerStatusCbFunc callback, void* user)
{
    if (p == nullptr)
        return;
    p->statusCallback = callback;
    p->statusUser = user;
}

void qivKestoPlayer_SetDecrypter(QivKestoPlayerHn p, const QivKestoDecrypter* decrypter)
{
    if (p != nullptr)
        p->decrypter = decrypter != nullptr ? *decrypter : QivKestoDecrypter{};
}

void qivKestoPlayer_SetStartSample(QivKestoPlayerHn p, std::int64_t sample)
{
    if (p != nullptr) {
        p->startSample = std::max<std::int64_t>(sample, 0);
        p->startTimeUs = 0;
    }
}

void qivKestoPlayer_SetStartTime(QivKestoPlayerHn p, std::int64_t microseconds)
{
    if (p != nullptr)
        p->startTimeUs = std::max<std::int64_t>(microseconds, 0);
}

void qivKestoPlayer_SetStartDelay(QivKestoPlayerHn p, float milliseconds, float microseconds)
{
    if (p == nullptr || p->voice->ops->setParameter == nullptr)
        return;
    p->voice->ops->setParameter(p->voice->handle, 15, 0, milliseconds);
    p->voice->ops->setParameter(p->voice->handle, 36, 0, microseconds);
}

std::int32_t qivKestoPlayer_SetLoopLimit(QivKestoPlayerHn p, std::int32_t limit)
{
    if (!CheckPlayer(p, "E2019082254"))
        return -2;
    if (limit < -3) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019082255", -2);
        return -2;
    }
    p->loopLimit = limit;
    return 0;
}

void qivKestoPlayer_SetVolume(QivKestoPlayerHn p, float volume)
{
    if (p != nullptr)
        p->volume = volume <= 1.0f / 65536.0f ? 0.0f : volume;
}

float qivKestoPlayer_GetVolume(QivKestoPlayerHn p) { return p != nullptr ? p->volume : 0.0f; }

void qivKestoPlayer_SetFrequencyRatio(QivKestoPlayerHn p, float ratio)
{
    if (p == nullptr || !(ratio > 0.0f))
        return;
    p->frequencyRatio = std::min(ratio, p->maxFrequencyRatio);
    if (p->headerKnown && p->voice->ops->setFrequency != nullptr)
        p->voice->ops->setFrequency(p->voice->handle, float(p->info.samplingRate) * p->frequencyRatio);
}

void qivKestoPlayer_SetMaxFrequencyRatio(QivKestoPlayerHn p, float ratio)
{
    if (p != nullptr && ratio > 0.0f)
        p->maxFrequencyRatio = ratio;
}

float qivKestoPlayer_GetFrequencyRatio(QivKestoPlayerHn p) { return p != nullptr ? p->frequencyRatio : 0.0f; }

std::int32_t qivKestoPlayer_SetRackId(QivKestoPlayerHn p, std::int32_t rackId)
{
    if (!CheckPlayer(p, "E2019082257"))
        return -2;
    if (rackId < 0 || rackId >= 256) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019082256", -2);
        return -2;
    }
    if (p->rackId != rackId)
        qivKestoEx_NoteChange();
    p->rackId = rackId;
    return 0;
}

std::int32_t qivKestoPlayer_SetMixerId(QivKestoPlayerHn p, std::int32_t mixerId)
{
    if (!CheckPlayer(p, "E2011020701"))
        return -2;
    if (mixerId < 0 || mixerId >= 256) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020702", -2);
        return -2;
    }
    p->mixerId = mixerId;
    return 0;
}

std::int32_t qivKestoPlayer_GetRackId(QivKestoPlayerHn p) { return p != nullptr ? p->rackId : -1; }

void qivKestoPlayer_SetSendLevel(QivKestoPlayerHn p, std::int32_t bus, float level)
{
    if (p == nullptr || bus < 0 || bus >= kMaxSends)
        return;
    p->sends[bus] = level;
    if (p->voice->ops->addSend != nullptr)
        p->voice->ops->addSend(p->voice->handle, bus, 0, level);
}

void qivKestoPlayer_ClearSends(QivKestoPlayerHn p)
{
    if (p == nullptr)
        return;
    std::fill(std::begin(p->sends), std::end(p->sends), 0.0f);
    if (p->voice->ops->clearSends != nullptr)
        p->voice->ops->clearSends(p->voice->handle);
}

std::int32_t qivKestoPlayer_GetSendCount(QivKestoPlayerHn p)
{
    if (p == nullptr)
        return 0;
    return static_cast<std::int32_t>(std::count_if(std::begin(p->sends), std::end(p->sends), [](float v) { return v != 0.0f; }));
}

void qivKestoPlayer_SetPan(QivKestoPlayerHn p, std::int32_t slot, float azimuth)
{
    if (p != nullptr && (slot == 0 || slot == 1))
        p->pans[slot] = azimuth;
}

std::int32_t qivKestoPlayer_SetChannelLayout(QivKestoPlayerHn p, std::int32_t channels, std::int32_t mapping)
{
    if (p == nullptr)
        return -2;
    if (mapping != 0 && qivKestoOutputVoice_GetLayoutCode(channels) != mapping) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022092203:Channel configuration and speaker mapping are mismatch.");
        SetStatus(p, QIVKESTO_PLAYER_STATUS_ERROR);
        return -1;
    }
    p->layoutChannels = channels;
    p->layoutMapping = mapping;
    return 0;
}

void qivKestoPlayer_ResetStages(QivKestoPlayerHn p)
{
    if (p != nullptr && p->voice->ops->resetParameters != nullptr)
        p->voice->ops->resetParameters(p->voice->handle);
}

void qivKestoPlayer_SwitchStage(QivKestoPlayerHn p, std::int32_t stage, std::int32_t on)
{
    if (p != nullptr && p->voice->ops->enableParameterGroup != nullptr)
        p->voice->ops->enableParameterGroup(p->voice->handle, stage, on);
}

void qivKestoPlayer_SetInstrumentParameter(QivKestoPlayerHn p, std::int32_t stage, std::int32_t parameter, float value)
{
    if (p != nullptr && p->voice->ops->setParameter != nullptr)
        p->voice->ops->setParameter(p->voice->handle, stage, parameter, value);
}

void qivKestoPlayer_ApplyInstrumentParameters(QivKestoPlayerHn p, std::int32_t stage)
{
    if (p != nullptr && p->voice->ops->markGroupChanged != nullptr)
        p->voice->ops->markGroupChanged(p->voice->handle, stage);
}

std::int32_t qivKestoPlayer_SetStreamingCacheId(QivKestoPlayerHn p, std::int64_t cacheId)
{
    if (p == nullptr)
        return -2;
    if (IsActive(p)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2011070703:SetStreamingCacheId function cannot be called while playing or preparing.");
        return -1;
    }
    p->cacheId = cacheId;
    return 0;
}

void qivKestoPlayer_SetPlaybackId(QivKestoPlayerHn p, std::uint32_t playbackId)
{
    if (p != nullptr)
        p->playbackId = playbackId;
}

std::uint32_t qivKestoPlayer_GetPlaybackId(QivKestoPlayerHn p) { return p != nullptr ? p->playbackId : 0; }

std::int32_t qivKestoPlayer_Start(QivKestoPlayerHn p)
{
    if (!CheckPlayer(p, "E2019082243"))
        return -2;
    qivKesto_EnterServerLock();
    if (IsActive(p))
        StopNow(p, QIVKESTO_PLAYER_STATUS_STOP);
    p->headerKnown = false;
    p->headerConsumed = false;
    p->consumedTotal = 0;
    p->decoder = nullptr;
    p->dataEnd = false;
    p->endOfDataSent = false;
    p->voiceStarted = false;
    p->delivered = 0;
    p->forceStopped = false;
    p->stopRequested = false;
    p->position = 0;
    p->nextDataPending = false;
    if (p->tail)
        p->kind = SourceKind::Memory; // the head plays again first
    std::int32_t result = 0;
    if (p->kind == SourceKind::None || (p->numDecoders == 0 && p->kind != SourceKind::Render)) {
        SetStatus(p, QIVKESTO_PLAYER_STATUS_ERROR);
        result = -1;
    } else {
        if (p->kind == SourceKind::File || p->tail) {
            // A head in memory plays at once while its rest is read ahead.
            qivKestoFileSource_Start(p->source);
            qivKestoFileSource_Admit(p->source, AssumedBitRate(p), 0);
        }
        SetStatus(p, QIVKESTO_PLAYER_STATUS_PREP);
    }
    qivKesto_LeaveServerLock();
    return result;
}

std::int32_t qivKestoPlayer_Stop(QivKestoPlayerHn p, std::int32_t reason)
{
    if (!CheckPlayer(p, "E2009010524"))
        return -2;
    qivKesto_EnterServerLock();
    std::int32_t result = 0;
    if (!IsActive(p)) {
        StopNow(p, QIVKESTO_PLAYER_STATUS_STOP);
    } else if (p->stopRequested) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2009010525", -4);
        result = -4;
    } else {
        p->stopReason = reason;
        p->stopRequested = true;
    }
    qivKesto_LeaveServerLock();
    return result;
}

std::int32_t qivKestoPlayer_StopUnlessStopping(QivKestoPlayerHn p, std::int32_t reason)
{
    if (p == nullptr)
        return qivKestoPlayer_Stop(p, reason);
    // Under the lock the player's step takes its request.
    qivKesto_EnterServerLock();
    const std::int32_t result = p->stopRequested ? 0 : qivKestoPlayer_Stop(p, reason);
    qivKesto_LeaveServerLock();
    return result;
}

void qivKestoPlayer_ForceStop(QivKestoPlayerHn p)
{
    if (p == nullptr)
        return;
    qivKesto_EnterServerLock();
    if (IsActive(p) || p->status == QIVKESTO_PLAYER_STATUS_ERROR)
        p->forceStopped = true;
    p->stopReason = 9;
    StopNow(p, QIVKESTO_PLAYER_STATUS_STOP);
    qivKesto_LeaveServerLock();
}

std::int32_t qivKestoPlayer_GetStatus(QivKestoPlayerHn p)
{
    if (p == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2009010515", -2);
        return QIVKESTO_PLAYER_STATUS_ERROR;
    }
    return p->status;
}

bool qivKestoPlayer_IsForceStopped(QivKestoPlayerHn p) { return p != nullptr && p->forceStopped; }

bool qivKestoPlayer_GetNumPlayedSamples(QivKestoPlayerHn p, std::int64_t* samples, std::int32_t* samplingRate)
{
    if (p == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2020082401", -2);
        return false;
    }
    std::int64_t played = 0;
    std::int32_t rate = p->info.samplingRate;
    if (p->codecType == QIVKESTO_CODEC_TYPE_XPAMX) {
        // The mixer decodes the stream: its position is what has been played.
        if (p->headerKnown)
            played = qivKestoXpaMxStream_GetDecodedSamples(qivKestoCodecXpaMx_GetStream(p->decoder));
    } else if (p->voiceStarted && p->voice->ops->getTime != nullptr) {
        std::int32_t voiceRate = -1;
        p->voice->ops->getTime(p->voice->handle, &played, &voiceRate);
        if (voiceRate < 0)
            played = p->delivered;
    } else if (p->status == QIVKESTO_PLAYER_STATUS_PLAYEND) {
        played = p->delivered;
    }
    if (samples != nullptr)
        *samples = played + (p->headerKnown ? p->startSample : 0);
    if (samplingRate != nullptr)
        *samplingRate = rate;
    return true;
}

std::int32_t qivKestoPlayer_HasPendingNextData(QivKestoPlayerHn p)
{
    if (p == nullptr || p->source == nullptr)
        return 0;
    return p->dataEndCallback != nullptr && p->source->queue->heads[QIVKESTO_FILESOURCE_LIST_FILLED] != nullptr ? 1 : 0;
}

std::uint32_t qivKestoPlayer_GetSampleLimit(QivKestoPlayerHn p)
{
    return p != nullptr && p->headerKnown ? p->info.totalSamples : 0xFFFFFFFFU;
}

bool qivKestoPlayer_IsDataEnd(QivKestoPlayerHn p) { return p != nullptr && p->dataEnd; }

std::int32_t qivKestoPlayer_GetLoopLimit(QivKestoPlayerHn p) { return p != nullptr ? p->loopLimit : -1; }

bool qivKestoPlayer_GetFormatInfo(QivKestoPlayerHn p, QivKestoCodecHeaderInfo* info)
{
    if (p == nullptr || !p->headerKnown || info == nullptr)
        return false;
    *info = p->info;
    return true;
}

bool qivKestoPlayer_IsStreaming(QivKestoPlayerHn p)
{
    return p != nullptr && (p->kind == SourceKind::File || p->tail);
}

bool qivKestoPlayer_IsReadingFile(QivKestoPlayerHn p)
{
    if (p == nullptr || p->source == nullptr || (p->source->flags & QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT) == 0)
        return false;
    int status = QIVFS_LOADER_STATUS_ERROR;
    qivFsLoader_GetStatus(p->source->loader, &status);
    return status == QIVFS_LOADER_STATUS_LOADING;
}

QivKestoPlayerHn qivKestoPlayer_First() { return firstPlayer; }
QivKestoPlayerHn qivKestoPlayer_Next(QivKestoPlayerHn player) { return player != nullptr ? player->next : nullptr; }

void qivKestoPlayer_ExecuteAll()
{
    constexpr std::int32_t kAhead = 8;
    qivKesto_EnterServerLock();
    // With thousands of players their records no longer stay in the cache:
    // each player's step fetches the records of the player kAhead places on
    // and, nearer, the voices of the next two, whose records are in by then.
    QivKestoPlayerObj* behind[kAhead] = {};
    std::int32_t place = 0;
    for (QivKestoPlayerObj* p = firstPlayer; p != nullptr; p = p->next, ++place) {
        if (p->ahead != nullptr)
            qivAlign_Prefetch(p->ahead, kStepBytes);
        if (const QivKestoPlayerObj* q = p->next) {
            if (q->voice != nullptr)
                __builtin_prefetch(q->voice->handle);
            if (q->next != nullptr)
                __builtin_prefetch(q->next->voice);
        }
        QivKestoPlayerObj*& slot = behind[place % kAhead];
        if (slot != nullptr)
            slot->ahead = p;
        slot = p;
        Step(p);
    }
    for (QivKestoPlayerObj* p : behind)
        if (p != nullptr)
            p->ahead = nullptr;
    qivKesto_LeaveServerLock();
}

std::int32_t qivKestoPlayer_GetStreamerStatus(QivKestoPlayerHn p)
{
    if (p == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011080501", -2);
        return -1;
    }
    return p->source != nullptr ? p->source->state : -1;
}

std::int32_t qivKestoPlayer_GetVoiceStatus(QivKestoPlayerHn p)
{
    if (p == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011080502", -2);
        return -1;
    }
    const QivKestoVoiceInterface* ops = p->voice->ops;
    return p->voiceStarted && ops->isPlaying != nullptr ? ops->isPlaying(p->voice->handle) : 0;
}

std::int32_t qivKestoPlayer_GetStopRequest(QivKestoPlayerHn p)
{
    if (p == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2009030350", -2);
        return 0;
    }
    return p->stopRequested ? 1 : 0;
}

std::int64_t qivKestoPlayer_GetPlayedTimeMs(QivKestoPlayerHn p)
{
    std::int64_t samples = 0;
    std::int32_t rate = 0;
    if (!qivKestoPlayer_GetNumPlayedSamples(p, &samples, &rate) || rate <= 0)
        return 0;
    return samples * 1000 / rate;
}

QivKestoKwbHn qivKestoPlayer_GetWaveBank(QivKestoPlayerHn p) { return p != nullptr ? p->bank : nullptr; }
std::int32_t qivKestoPlayer_GetWaveId(QivKestoPlayerHn p) { return p != nullptr ? p->waveId : -1; }
std::int64_t qivKestoPlayer_GetStreamingCacheId(QivKestoPlayerHn p) { return p != nullptr ? p->cacheId : -1; }

std::uint32_t qivKestoPlayer_GetInternalStatus(QivKestoPlayerHn p)
{
    if (p == nullptr)
        return 0;
    return (p->headerKnown ? 1u : 0u) | (p->voiceStarted ? 2u : 0u) | (p->dataEnd ? 4u : 0u) |
           (p->endOfDataSent ? 8u : 0u) | (p->forceStopped ? 16u : 0u) | (p->signalTaken ? 32u : 0u);
}

void qivKestoPlayer_SetSignal(QivKestoPlayerHn p)
{
    if (p != nullptr)
        p->signalled.store(true);
}

std::int32_t qivKestoPlayer_IsPaused(QivKestoPlayerHn) { return 0; }
