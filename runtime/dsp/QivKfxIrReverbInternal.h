#pragma once

#include <cstdint>

// The convolution of the IR reverb: the bus's channels folded to a stereo
// pair, each side convolved with an impulse response by uniformly
// partitioned convolution in the frequency domain (partitions of n samples,
// transforms of 2n points), and the wet pair mixed back beside the dry
// signal. The responses come pre-transformed in a process-wide list; a
// change of response or gain reaches partition j j blocks later, so every
// block is convolved with one consistent response.

// One impulse response of the list: per channel `partitions` spectra of n
// complex values as interleaved (real, imaginary) floats, bin n's real part
// in bin 0's imaginary place; channel 1 follows channel 0. `bytes` is the
// size of the spectra (0: not known), which bounds every read and gives
// channel 1's start when the channels' regions are longer than their
// partitions.
struct QivKfxIrEntry {
    std::uint32_t channels; // 1 or 2
    std::uint32_t partitions;
    const float* spectra;
    std::uint64_t bytes;
};

struct QivKfxIrList {
    const QivKfxIrEntry* entries;
    std::uint32_t count; // 0 for a null list
    // Moves on with every installation: an index names a response of one
    // list only, and a list updated in place may keep its address.
    std::uint32_t generation;
};

// Installs the list (a null pointer gives an empty one). It waits while the
// worker is in a block, so the old list may be freed once this returns.
void qivKfxIrReverb_SetIrList(const QivKfxIrEntry* entries, std::uint32_t count);
QivKfxIrList qivKfxIrReverb_GetIrList();

// One channel of an impulse response as the list holds it, for a tool or a
// test that makes a list from samples: `partitions` spectra of n complex
// values each (2n floats) from `frames` samples (pieces past them are
// silent).
void qivKfxIrReverb_TransformResponse(const float* samples, std::uint32_t frames, std::uint32_t n,
                                      std::uint32_t partitions, float* spectra);

inline constexpr std::uint32_t QIVKFX_IR_REVERB_PARAMETERS = 13;
inline constexpr std::uint32_t QIVKFX_IR_REVERB_MAX_CHANNELS = 16;

// The levels of one block (parameters 0 .. 11 clamped to 0 .. 1) and the
// IR index (parameter 12).
struct QivKfxIrLevels {
    float dry;
    float wet;
    float irGain;
    float separation;
    float frontSend;
    float centreSend;
    float surroundSend;
    float furtherSend;
    float frontReturn;
    float centreReturn;
    float surroundReturn;
    float furtherReturn;
    std::int32_t irIndex;
};

// The convolution state; every buffer lies in the instance's work area,
// 16-byte aligned.
struct QivKfxIrConvolver {
    std::uint32_t channels;
    std::uint32_t size;       // n, samples per partition
    std::uint32_t partitions; // P
    std::uint32_t position;   // of the input spectra's delay line
    std::uint32_t valid;      // delay-line slots that hold a spectrum
    float* block[QIVKFX_IR_REVERB_MAX_CHANNELS]; // n samples each: the input, then the output
    float* mixed[2];  // the stereo input of the block
    float* wet[2];
    float* overlap[2];
    float* inputSpectra[2]; // P spectra of n complex values, blocked layout
    float* irSpectra[2];    // P partitions, blocked layout
    float* transform[2];    // 2n complex values each
    std::int32_t* slotIndex; // per partition
    std::uint32_t* slotList; // the list generation the slot's index is of
    float* slotGain;
    std::int32_t* slotChanged;
    std::uint8_t* slotActive; // the partition contributes in this block
};

// Slots to no response, the delay line and the overlaps empty.
void qivKfxIrReverb_ResetConvolver(QivKfxIrConvolver* c);
// Moves the slots one partition on and loads the changed partitions; the
// list lock is held and the levels are those of the block.
void qivKfxIrReverb_UpdateIrSlots(QivKfxIrConvolver* c, const QivKfxIrList& list, const QivKfxIrLevels& levels);
void qivKfxIrReverb_LoadPartition(QivKfxIrConvolver* c, const QivKfxIrEntry& entry, std::uint32_t k, float gain);
void qivKfxIrReverb_MixInput(QivKfxIrConvolver* c, const QivKfxIrLevels& levels);
void qivKfxIrReverb_MixOutput(float* dst, const float* src, std::uint32_t count, float gain);
// One block of n samples in the block buffers, convolved in place. `levels`
// is read while the list is held (the caller's parameter copy).
void qivKfxIrReverb_ProcessBlock(QivKfxIrConvolver* c, const QivKfxIrLevels& levels);

// The instance-list lock: held by the worker for a whole pass over the
// instances, by the list's installation, and by whoever links or unlinks
// an instance. The worker takes it for a pass only while no other thread
// waits for it.
void qivKfxIrReverb_LockList();
void qivKfxIrReverb_UnlockList();
void qivKfxIrReverb_LockListForPass();
