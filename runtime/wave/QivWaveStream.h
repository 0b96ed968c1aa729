#pragma once

#include <cstdint>
#include <string>

// Wave-file streams: read WAV and AIFF images held in memory or files, write
// WAV images into a caller's memory block and WAV or AIFF files by path. Samples pass as left-aligned 32-bit
// integers, one frame at a time or in blocks of whole frames. Every handle is used by one thread at a time;
// the use count and the error handler are process-wide.

struct WstmObj;
using WstmHn = WstmObj*;

enum : std::int32_t {
    WSTM_FILETYPE_WAV = 1,
    WSTM_FILETYPE_AIFF = 2,
    WSTM_FILETYPE_CAF = 3,
};

// Bits argument flag: the samples are IEEE floats.
inline constexpr std::int32_t WSTM_FORMAT_FLOAT = 0x10000;

// Receives every error ("E...") and warning ("W...") text of the module.
using WstmErrorHandler = void (*)(const char* message, void* userData);

void WSTM_Initialize();
void WSTM_Finalize();
// How many holders keep the module set up.
std::int32_t WSTM_GetUseCount();
// None restores the silent default.
void WSTM_SetErrorHandler(WstmErrorHandler handler, void* userData);

// The block must outlive the handle. None when the image is not a readable
// WAV or AIFF file.
WstmHn WSTM_OpenRefMem(const void* block, std::int64_t length);
// The first `blockLength` bytes of an image of `length` bytes whose samples
// the caller reads itself (with WSTM_DecodeFrames): its chunks are read as
// far as the block holds them, so the block must reach past the header of
// the sample chunk. Sizes are judged against `length` as WSTM_OpenRefMem
// judges them against the whole image. The block must outlive the handle.
WstmHn WSTM_OpenRefMemHeader(const void* block, std::int64_t blockLength, std::int64_t length);
// Reads a WAV or AIFF file's chunks up to its samples, and then the samples
// from the file as they are asked for: a reader of files too long to hold
// whole. What follows the samples (markers and loops kept there) is not
// read. None when the file cannot be read or parsed.
WstmHn WSTM_OpenFileStream(const char* path);
// Writes a header for `frames` frames at once; none when the block cannot hold
// the header and every frame, or for a type other than WAV.
WstmHn WSTM_CreateRefMem(void* block, std::int64_t length, std::int32_t samplingRate, std::int32_t channels,
                         std::int32_t bitsWithFlags, std::int64_t frames, std::int32_t fileType);
// Reads a WAV or AIFF file whole; none when it cannot be read or parsed.
WstmHn WSTM_Open(const char* path);
// Writes a new file of the given type (WAV, or AIFF with integer samples)
// declaring `frames` frames, or as many as were written when `frames` is -1.
// Frames go to the file as they are put; closing pads missing declared
// frames with silence. A file that could not be written whole is removed
// when nothing stood at the path before.
WstmHn WSTM_CreateWithType(const char* path, std::int32_t samplingRate, std::int32_t channels,
                           std::int32_t bitsWithFlags, std::int64_t frames, std::int32_t fileType);
// The type follows the path's extension (".wav", ".aif", ".aiff"); `flags`
// may hold WSTM_FORMAT_FLOAT.
WstmHn WSTM_Create(const char* path, std::int32_t samplingRate, std::int32_t channels, std::int32_t bits,
                   std::int32_t flags);
// The frame count a file writer's header declares; -1 when refused (not a
// file writer, fewer frames than were written, or more than the
// header's 32-bit sizes can hold).
std::int32_t WSTM_SetNumSamples(WstmHn handle, std::int64_t count);
// Rewrites the header of a writing handle (a file writer writes it, pads
// and closes the file; a failed write is reported), then frees the handle.
void WSTM_Close(WstmHn handle);
// The same, answering 0 when every byte a file writer wrote reached its
// file and -1 when a write failed (the failure was reported, and errno
// holds the system's reason, 0 when it gave none).
std::int32_t WSTM_CloseChecked(WstmHn handle);
// Frees the handle without finishing its file: a file writer's frames not
// yet written are not padded, and the file it made is removed (one that
// stood at the path before is left as the writer left it). For a write
// that was given up.
void WSTM_Discard(WstmHn handle);

std::int32_t WSTM_GetSamplingRate(WstmHn handle);
std::int32_t WSTM_GetNumChannels(WstmHn handle);
std::int32_t WSTM_GetBitsPerSample(WstmHn handle);
std::int64_t WSTM_GetNumSamples(WstmHn handle);
std::int32_t WSTM_GetFormatFlags(WstmHn handle);
std::int32_t WSTM_GetFileFormat(WstmHn handle);
// Bytes before the first sample.
std::int64_t WSTM_GetDataOffset(WstmHn handle);
std::int64_t WSTM_GetFileSize(WstmHn handle);

// Loop ends are exclusive (the first frame after the loop).
std::int32_t WSTM_GetNumLoops(WstmHn handle);
std::int32_t WSTM_GetLoop(WstmHn handle, std::int32_t index, std::int64_t* start, std::int64_t* end);
// Writing handles only, before any sample was written; WSTM_UpdateHeader
// makes the loops part of the header. An AIFF file holds one loop.
std::int32_t WSTM_SetNumLoops(WstmHn handle, std::int32_t count);
std::int32_t WSTM_SetLoop(WstmHn handle, std::int32_t index, std::int64_t start, std::int64_t end);
std::int32_t WSTM_UpdateHeader(WstmHn handle);

// Markers (WAV cue points, AIFF markers), in the order the file lists them.
std::int32_t WSTM_GetNumMarkers(WstmHn handle);
// The marker's sample frame; -1 for an index out of range.
std::int64_t WSTM_GetMarkerPosition(WstmHn handle, std::int32_t index);
// 0 with the marker's label (the WAV "labl" text of its cue id, the AIFF
// marker name) in `label`; -1, with `label` left alone, when it has none or
// the index is out of range.
std::int32_t WSTM_GetMarkerLabel(WstmHn handle, std::int32_t index, std::string& label);

// Reads the next frame; stores at most `count` values. Answers the number of
// values stored, or -1 at the end of the data.
std::int32_t WSTM_GetSamples(WstmHn handle, std::int32_t* values, std::int32_t count);
// Writes one frame of `count` values (channels beyond the stream's are
// dropped, missing ones are silent). -1 past the declared frame count.
std::int32_t WSTM_PutSamples(WstmHn handle, const std::int32_t* values, std::int32_t count);

// Blocks of whole frames, channel values one frame after the other, with
// the values WSTM_GetSamples and WSTM_PutSamples take one frame at a time.
// Reads at most `frames` frames from the current one; answers how many, 0 at
// the end of the data, -1 for a handle that cannot read.
std::int64_t WSTM_GetFrames(WstmHn handle, std::int32_t* values, std::int64_t frames);
// Writes the frames after the current one (a file writer in one write);
// answers how many, fewer when the declared frames end, -1 when none could
// be written.
std::int64_t WSTM_PutFrames(WstmHn handle, const std::int32_t* values, std::int64_t frames);
// The same blocks as floats, for samples that must pass unchanged: a float
// file's values as they are stored (beyond full scale too), integer samples
// as their left-aligned value over 2^31. An integer file takes the
// left-aligned value nearest to each float, held to full scale.
std::int64_t WSTM_GetFloatFrames(WstmHn handle, float* values, std::int64_t frames);
std::int64_t WSTM_PutFloatFrames(WstmHn handle, const float* values, std::int64_t frames);
// Frames as the handle lays them out (its frame size, byte order and sample
// format) to values and back, for samples the caller moves itself.
void WSTM_DecodeFrames(WstmHn handle, const void* bytes, std::int64_t frames, std::int32_t* values);
void WSTM_EncodeFrames(WstmHn handle, const std::int32_t* values, std::int64_t frames, void* bytes);
// Bytes of one frame in the image.
std::int64_t WSTM_GetFrameSize(WstmHn handle);

// Origin 0 data start, 1 current frame, 2 end.
std::int32_t WSTM_Seek(WstmHn handle, std::int64_t frames, std::int32_t origin);
std::int64_t WSTM_Tell(WstmHn handle);
