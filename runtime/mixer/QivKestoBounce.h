#pragma once

#include <cstdint>

// Bounce: records a rack's output into a wave file while the runtime plays.
// The rack's output hook converts each block to the file's channel count
// and puts it as 32-bit integers into a ring; the writer thread
// "KestoBounceWaveFileWriteThread" drains every active context into its
// file every 10 ms.

struct QivKestoBounce;

inline constexpr std::int32_t QIVKESTO_BOUNCE_RING_BYTES = 262144;

std::int32_t qivKestoBounce_CalculateWorkSize();
// A context in the work (allocated for none with size 0), or null.
QivKestoBounce* qivKestoBounce_Start(void* work, std::int32_t workSize);
void qivKestoBounce_Stop(QivKestoBounce* context);
// 1 started, 0 not.
std::int32_t qivKestoBounce_AttachToRack(std::int32_t rackId, QivKestoBounce* context, const char* path,
                                         std::int32_t channels);
void qivKestoBounce_DetachFromRack(std::int32_t rackId, QivKestoBounce* context);
// The default context of the capture commands.
void qivKestoBounce_StartRecording(std::int32_t rackId, const char* path, std::int32_t channels);
void qivKestoBounce_StopRecording(std::int32_t rackId);
// Waits until the writer has put everything received into the file.
void qivKestoBounce_Flush(QivKestoBounce* context);

// A sample as the ring holds it: × 2147483647, saturated.
std::int32_t qivKestoBounce_ConvertSample(float sample);

// Holds the writer thread between passes from the return on (tests of a
// full ring only).
void qivKestoBounce_PauseWriterForTest(bool paused);
