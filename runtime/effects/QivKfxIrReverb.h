#pragma once

#include "runtime/dsp/QivKfxIrReverbInternal.h"
#include "runtime/effects/QivKfxInterface.h"

#include <cstdint>

// "QIVTONE/IRReverb": a convolution reverb whose convolution runs on one
// process-wide worker thread, "QIV IR Reverb Worker", which lives while any
// instance exists. Process only queues the input into ring buffers, wakes
// the worker and takes back what it finished, so the output lags the input
// by at least one partition and starts with silent blocks. Creation values:
// the partition size (512 or 1024 samples) and the longest response in
// partitions; 1 to 16 channels in and out, 48 kHz.

const char* qivKfxIrReverb_GetName();
std::int32_t qivKfxIrReverb_CalculateWorkSize(const KfxConfig* config);
KfxHn qivKfxIrReverb_Initialize(const KfxConfig* config, void* work, std::int32_t workSize);
void qivKfxIrReverb_Finalize(KfxHn handle);
void qivKfxIrReverb_Reset(KfxHn handle);
void qivKfxIrReverb_Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t numSamples,
                            std::int32_t inputIsSilent, std::int32_t* result);
void qivKfxIrReverb_SetParameter(KfxHn handle, std::uint32_t index, float value);
float qivKfxIrReverb_GetParameter(KfxHn handle, std::uint32_t index);
void qivKfxIrReverb_ApplyParameters(KfxHn handle);
void qivKfxIrReverb_GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs);

// The worker's figures, in microseconds: between successive blocks and
// per block.
struct QivKfxIrReverbPerformance {
    std::uint64_t lastInterval;
    std::uint64_t totalInterval;
    std::uint64_t maxInterval;
    std::uint64_t lastProcessing;
    std::uint64_t totalProcessing;
    std::uint64_t maxProcessing;
    std::uint32_t blocks;
};
QivKfxIrReverbPerformance qivKfxIrReverb_GetPerformance();
// Whether the worker thread runs.
bool qivKfxIrReverb_IsWorkerRunning();

// For tests: with the worker pumped by the caller no thread is started, and
// each pump is one pass of the worker over the instances; the number of
// blocks it processed. Switched while no instance exists.
void qivKfxIrReverb_SetWorkerPumped(bool pumped);
std::int32_t qivKfxIrReverb_PumpWorker();
