#include "runtime/wave/QivWaveStream.h"

#include "platform/file/ReadingFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct WstmObj {
    bool writing = false;
    const std::uint8_t* data = nullptr; // the whole image
    std::uint8_t* writable = nullptr;
    std::int64_t length = 0;
    // Bytes of the image that are at hand: all of them, or the header of a
    // reader whose caller reads the samples.
    std::int64_t readable = 0;
    std::int32_t fileType = WSTM_FILETYPE_WAV;
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    std::int32_t bits = 0;
    std::int32_t flags = 0;
    std::int32_t sampleBytes = 0;
    std::int64_t frameStride = 0;
    std::int64_t frames = 0;
    std::int64_t dataOffset = 0;
    std::int64_t position = 0;
    bool bigEndian = false;
    bool samplesWritten = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> loops;
    struct Marker {
        std::uint32_t id = 0;
        std::int64_t position = 0;
        bool labelled = false;
        std::string label;
    };
    std::vector<Marker> markers;
    // File-backed handles: a reader owns the file's bytes; a writer keeps
    // its header in `owned` and streams the frames to the file.
    std::vector<std::uint8_t> owned;
    std::FILE* file = nullptr;
    std::string path;
    std::int64_t framesWritten = 0;
    std::int64_t declaredFrames = -1; // -1: the header declares what was written
    bool writeFailed = false;
    int writeError = 0;       // errno of the first failed write, 0 when the system gave none
    bool createdFile = false; // nothing stood at the path before
    std::vector<std::uint8_t> scratch; // a file writer's encoded block, a file reader's read one
    std::FILE* input = nullptr;        // a reader of a file's samples
};

namespace {

std::atomic<std::int32_t> gUseCount{0};
std::mutex gHandlerMutex;
WstmErrorHandler gHandler = nullptr;
void* gHandlerData = nullptr;

void Report(const std::string& text)
{
    std::lock_guard lock(gHandlerMutex);
    if (gHandler != nullptr) {
        gHandler(text.c_str(), gHandlerData);
    }
}

// Beyond any RIFF, RF64 or AIFF file a program here reads.
constexpr std::uint64_t kMostWaveFileBytes = std::uint64_t{16} << 30;

// A missing file is said as it always was; anything else (a folder, a FIFO,
// a device) with what stands at the path.
void ReportCannotOpen(const std::string& path, const std::string& error, Qivx::Platform::ReadFailure failure)
{
    std::string text = "E2026121712 : Cannot open the wave file. (" + path + ")";
    if (failure != Qivx::Platform::ReadFailure::Missing)
        text += ": " + error;
    Report(text);
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[1] | p[0] << 8); }
void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = std::uint8_t(v >> (8 * i));
    }
}
void PutLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void PutBe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = std::uint8_t(v >> (8 * (3 - i)));
    }
}
void PutBe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// The 80-bit extended float of an AIFF "COMM" chunk.
double ReadExtended(const std::uint8_t* p)
{
    int exponent = ((p[0] & 0x7F) << 8) | p[1];
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) {
        mantissa = (mantissa << 8) | p[2 + i];
    }
    if (exponent == 0 && mantissa == 0) {
        return 0.0;
    }
    double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -value : value;
}

// A positive value (a sampling rate) as an 80-bit extended float.
void WriteExtended(std::uint8_t* p, double value)
{
    std::memset(p, 0, 10);
    if (!(value > 0.0)) {
        return;
    }
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent); // in [0.5, 1): the top mantissa bit is set
    PutBe16(p, std::uint16_t(exponent - 1 + 16383));
    const std::uint64_t mantissa = std::uint64_t(std::ldexp(fraction, 64));
    for (int i = 0; i < 8; ++i) {
        p[2 + i] = std::uint8_t(mantissa >> (8 * (7 - i)));
    }
}

bool SetFormat(WstmObj& w, std::int64_t channels, std::int64_t bits, bool isFloat, std::int64_t stride)
{
    if (channels < 1 || channels > 0xFFFF || bits < 1 || bits > 32 || (isFloat && bits != 32)) {
        Report("E2026121702 : Unsupported format. (channels " + std::to_string(channels) + ", bits " +
               std::to_string(bits) + ")");
        return false;
    }
    w.channels = std::int32_t(channels);
    w.bits = std::int32_t(bits);
    w.flags = isFloat ? WSTM_FORMAT_FLOAT : 0;
    w.sampleBytes = std::int32_t((bits + 7) / 8);
    w.frameStride = std::max<std::int64_t>(stride, std::int64_t(w.sampleBytes) * channels);
    // The header keeps a frame's size in 16 bits.
    if (w.frameStride > 0xFFFF) {
        Report("E2026121702 : Unsupported format. (frames of " + std::to_string(w.frameStride) + " bytes)");
        return false;
    }
    return true;
}

// Clips the data to what the image holds and counts its frames.
void SetData(WstmObj& w, std::int64_t offset, std::int64_t bytes)
{
    w.dataOffset = offset;
    std::int64_t available = std::max<std::int64_t>(0, w.length - offset);
    if (bytes > available) {
        Report("W2026121703 : Data chunk is truncated.");
        bytes = available;
    }
    w.frames = bytes / w.frameStride;
}

bool ParseWav(WstmObj& w)
{
    const std::uint8_t* d = w.data;
    std::int64_t end = std::min<std::int64_t>({w.length, std::int64_t(Le32(d + 4)) + 8, w.readable});
    bool haveFormat = false;
    std::int64_t dataOffset = -1;
    std::int64_t dataBytes = 0;
    std::pair<std::int64_t, std::int64_t> labels{0, 0};
    for (std::int64_t p = 12; p + 8 <= end;) {
        std::int64_t size = Le32(d + p + 4);
        std::int64_t body = p + 8;
        std::int64_t bodyEnd = std::min(end, body + size);
        if (std::memcmp(d + p, "fmt ", 4) == 0 && bodyEnd - body >= 16) {
            std::uint16_t tag = Le16(d + body);
            if (tag == 0xFFFE && bodyEnd - body >= 26) {
                tag = Le16(d + body + 24);
            }
            if (tag != 1 && tag != 3) {
                Report("E2026121704 : Unsupported format tag " + std::to_string(tag) + ".");
                return false;
            }
            w.rate = std::int32_t(Le32(d + body + 4));
            if (!SetFormat(w, Le16(d + body + 2), Le16(d + body + 14), tag == 3, Le16(d + body + 12))) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(d + p, "data", 4) == 0) {
            dataOffset = body;
            dataBytes = size;
        } else if (std::memcmp(d + p, "cue ", 4) == 0 && bodyEnd - body >= 4) {
            std::int64_t count = Le32(d + body);
            for (std::int64_t i = 0; i < count && body + 4 + (i + 1) * 24 <= bodyEnd; ++i) {
                const std::uint8_t* cue = d + body + 4 + i * 24;
                w.markers.push_back({Le32(cue), std::int64_t(Le32(cue + 20)), false, {}});
            }
        } else if (std::memcmp(d + p, "LIST", 4) == 0 && bodyEnd - body >= 4 &&
                   std::memcmp(d + body, "adtl", 4) == 0) {
            labels = {body + 4, bodyEnd};
        } else if (std::memcmp(d + p, "smpl", 4) == 0 && bodyEnd - body >= 36) {
            std::int64_t count = Le32(d + body + 28);
            for (std::int64_t i = 0; i < count && body + 36 + (i + 1) * 24 <= bodyEnd; ++i) {
                const std::uint8_t* loop = d + body + 36 + i * 24;
                w.loops.emplace_back(Le32(loop + 8), std::int64_t(Le32(loop + 12)) + 1);
            }
        }
        if ((size & 1) != 0) {
            Report("W2020112601 : Invalid format. Chunks should be aligned on 2-byte boundaries.");
        }
        p = body + size + (size & 1);
    }
    if (!haveFormat || dataOffset < 0) {
        Report("E2026121705 : The image has no \"fmt \" or \"data\" chunk.");
        return false;
    }
    SetData(w, dataOffset, dataBytes);
    // A label names its cue point by id; the first label of an id counts.
    for (std::int64_t p = labels.first; p + 12 <= labels.second;) {
        std::int64_t size = Le32(d + p + 4);
        std::int64_t body = p + 8;
        std::int64_t bodyEnd = std::min(labels.second, body + size);
        if (std::memcmp(d + p, "labl", 4) == 0 && bodyEnd - body >= 4) {
            std::uint32_t id = Le32(d + body);
            const char* text = reinterpret_cast<const char*>(d + body + 4);
            std::string label(text, std::size_t(bodyEnd - body - 4));
            label.resize(std::strlen(label.c_str()));
            for (WstmObj::Marker& marker : w.markers) {
                if (marker.id == id && !marker.labelled) {
                    marker.labelled = true;
                    marker.label = label;
                }
            }
        }
        p = body + size + (size & 1);
    }
    return true;
}

bool ParseAiff(WstmObj& w, bool compressed)
{
    const std::uint8_t* d = w.data;
    std::int64_t end = std::min<std::int64_t>({w.length, std::int64_t(Be32(d + 4)) + 8, w.readable});
    bool haveFormat = false;
    std::int64_t dataOffset = -1;
    std::int64_t dataBytes = 0;
    std::vector<std::pair<std::uint16_t, std::int64_t>> markers;
    std::int32_t loopBegin = -1;
    std::int32_t loopEnd = -1;
    for (std::int64_t p = 12; p + 8 <= end;) {
        std::int64_t size = Be32(d + p + 4);
        std::int64_t body = p + 8;
        std::int64_t bodyEnd = std::min(end, body + size);
        if (std::memcmp(d + p, "COMM", 4) == 0 && bodyEnd - body >= 18) {
            bool isFloat = false;
            w.bigEndian = true;
            if (compressed && bodyEnd - body >= 22) {
                const std::uint8_t* type = d + body + 18;
                if (std::memcmp(type, "sowt", 4) == 0) {
                    w.bigEndian = false;
                } else if (std::memcmp(type, "fl32", 4) == 0 || std::memcmp(type, "FL32", 4) == 0) {
                    isFloat = true;
                } else if (std::memcmp(type, "NONE", 4) != 0) {
                    Report("E2026121706 : Unsupported AIFF compression.");
                    return false;
                }
            }
            double rate = ReadExtended(d + body + 8);
            if (!(rate >= 1.0 && rate <= double(std::numeric_limits<std::int32_t>::max()))) {
                Report("E2026121707 : Invalid sampling rate.");
                return false;
            }
            w.rate = std::int32_t(std::lround(rate));
            std::int64_t bits = isFloat ? 32 : Be16(d + body + 6);
            if (!SetFormat(w, Be16(d + body), bits, isFloat, 0)) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(d + p, "SSND", 4) == 0 && bodyEnd - body >= 8) {
            std::int64_t skip = Be32(d + body);
            dataOffset = body + 8 + skip;
            dataBytes = std::max<std::int64_t>(0, size - 8 - skip);
        } else if (std::memcmp(d + p, "MARK", 4) == 0 && bodyEnd - body >= 2) {
            std::int64_t count = Be16(d + body);
            std::int64_t q = body + 2;
            for (std::int64_t i = 0; i < count && q + 7 <= bodyEnd; ++i) {
                markers.emplace_back(Be16(d + q), Be32(d + q + 2));
                std::int64_t nameBytes = 1 + d[q + 6];
                std::int64_t nameEnd = std::min(bodyEnd, q + 6 + nameBytes);
                w.markers.push_back({Be16(d + q), std::int64_t(Be32(d + q + 2)), true,
                                     std::string(reinterpret_cast<const char*>(d + q + 7),
                                                 std::size_t(nameEnd - q - 7))});
                q += 6 + nameBytes + (nameBytes & 1);
            }
        } else if (std::memcmp(d + p, "INST", 4) == 0 && bodyEnd - body >= 14) {
            if (Be16(d + body + 8) != 0) {
                loopBegin = Be16(d + body + 10);
                loopEnd = Be16(d + body + 12);
            }
        }
        p = body + size + (size & 1);
    }
    if (!haveFormat || dataOffset < 0) {
        Report("E2026121708 : The image has no \"COMM\" or \"SSND\" chunk.");
        return false;
    }
    SetData(w, dataOffset, dataBytes);
    auto position = [&](std::int32_t id) -> std::int64_t {
        for (const auto& [markerId, at] : markers) {
            if (markerId == id) {
                return at;
            }
        }
        return -1;
    };
    std::int64_t s = position(loopBegin);
    std::int64_t e = position(loopEnd);
    if (loopBegin >= 0 && s >= 0 && e > s) {
        w.loops.emplace_back(s, e);
    }
    return true;
}

// An AIFF header holds one loop: two markers and the instrument's sustain loop.
constexpr std::int64_t kAiffLoopChunks = 8 + 2 + 2 * 8 + 8 + 20;

std::int64_t HeaderLength(std::int32_t fileType, std::size_t loops)
{
    if (fileType == WSTM_FILETYPE_AIFF) {
        return 54 + (loops == 0 ? 0 : kAiffLoopChunks);
    }
    return 44 + (loops == 0 ? 0 : 8 + 36 + 24 * std::int64_t(loops));
}

void WriteWavHeader(WstmObj& w)
{
    std::uint8_t* d = w.writable;
    std::int64_t dataBytes = w.frames * w.frameStride;
    std::memcpy(d, "RIFF", 4);
    PutLe32(d + 4, std::uint32_t(w.dataOffset + dataBytes + (dataBytes & 1) - 8));
    std::memcpy(d + 8, "WAVEfmt ", 8);
    PutLe32(d + 16, 16);
    PutLe16(d + 20, w.flags != 0 ? 3 : 1);
    PutLe16(d + 22, std::uint16_t(w.channels));
    PutLe32(d + 24, std::uint32_t(w.rate));
    PutLe32(d + 28, std::uint32_t(std::int64_t(w.rate) * w.frameStride));
    PutLe16(d + 32, std::uint16_t(w.frameStride));
    PutLe16(d + 34, std::uint16_t(w.bits));
    std::uint8_t* p = d + 36;
    // Loops that no header update made room for stay out of the image.
    if (!w.loops.empty() && w.dataOffset == HeaderLength(w.fileType, w.loops.size())) {
        std::memcpy(p, "smpl", 4);
        PutLe32(p + 4, std::uint32_t(36 + 24 * w.loops.size()));
        std::memset(p + 8, 0, 36);
        PutLe32(p + 16, w.rate > 0 ? std::uint32_t(1000000000LL / w.rate) : 0);
        PutLe32(p + 20, 60);
        PutLe32(p + 36, std::uint32_t(w.loops.size()));
        p += 44;
        for (std::size_t i = 0; i < w.loops.size(); ++i, p += 24) {
            std::memset(p, 0, 24);
            PutLe32(p, std::uint32_t(i));
            PutLe32(p + 8, std::uint32_t(w.loops[i].first));
            PutLe32(p + 12, std::uint32_t(w.loops[i].second - 1));
        }
    }
    std::memcpy(p, "data", 4);
    PutLe32(p + 4, std::uint32_t(dataBytes));
}

void WriteAiffHeader(WstmObj& w)
{
    std::uint8_t* d = w.writable;
    const std::int64_t dataBytes = w.frames * w.frameStride;
    std::memcpy(d, "FORM", 4);
    PutBe32(d + 4, std::uint32_t(w.dataOffset + dataBytes + (dataBytes & 1) - 8));
    std::memcpy(d + 8, "AIFFCOMM", 8);
    PutBe32(d + 16, 18);
    PutBe16(d + 20, std::uint16_t(w.channels));
    PutBe32(d + 22, std::uint32_t(w.frames));
    PutBe16(d + 26, std::uint16_t(w.bits));
    WriteExtended(d + 28, double(w.rate));
    std::uint8_t* p = d + 38;
    if (w.loops.size() == 1 && w.dataOffset == HeaderLength(w.fileType, 1)) {
        // Markers 1 and 2, without names, at the loop's first frame and
        // the frame after it.
        std::memcpy(p, "MARK", 4);
        PutBe32(p + 4, 2 + 2 * 8);
        PutBe16(p + 8, 2);
        p += 10;
        for (std::uint16_t id = 1; id <= 2; ++id, p += 8) {
            PutBe16(p, id);
            PutBe32(p + 2, std::uint32_t(id == 1 ? w.loops[0].first : w.loops[0].second));
            p[6] = 0;
            p[7] = 0;
        }
        std::memcpy(p, "INST", 4);
        PutBe32(p + 4, 20);
        std::memset(p + 8, 0, 20);
        p[8] = 60;   // base note
        p[11] = 127; // high note
        p[12] = 1;   // low velocity
        p[13] = 127; // high velocity
        PutBe16(p + 16, 1); // sustain loop: forward, markers 1 to 2
        PutBe16(p + 18, 1);
        PutBe16(p + 20, 2);
        p += 28;
    }
    std::memcpy(p, "SSND", 4);
    PutBe32(p + 4, std::uint32_t(8 + dataBytes));
    std::memset(p + 8, 0, 8); // no offset, no block size
}

void WriteHeader(WstmObj& w)
{
    if (w.fileType == WSTM_FILETYPE_AIFF) {
        WriteAiffHeader(w);
    } else {
        WriteWavHeader(w);
    }
}

std::int32_t DecodeSample(const WstmObj& w, const std::uint8_t* p)
{
    if (w.flags != 0) {
        std::uint32_t raw = w.bigEndian ? Be32(p) : Le32(p);
        float value;
        std::memcpy(&value, &raw, 4);
        double scaled = std::nearbyint(double(value) * 2147483648.0);
        if (!(scaled == scaled)) {
            return 0;
        }
        return std::int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
    }
    std::uint32_t v = 0;
    for (int i = 0; i < w.sampleBytes; ++i) {
        std::uint32_t byte = p[w.bigEndian ? i : w.sampleBytes - 1 - i];
        v |= byte << (8 * (3 - i));
    }
    if (w.sampleBytes == 1 && w.fileType == WSTM_FILETYPE_WAV) {
        v ^= 0x80000000u; // 8-bit WAV samples are unsigned
    }
    return std::int32_t(v);
}

void EncodeSample(const WstmObj& w, std::uint8_t* p, std::int32_t value)
{
    if (w.flags != 0) {
        float f = float(double(value) / 2147483648.0);
        std::uint32_t raw;
        std::memcpy(&raw, &f, 4);
        PutLe32(p, raw);
        return;
    }
    std::uint32_t v = std::uint32_t(value);
    if (w.sampleBytes == 1 && w.fileType == WSTM_FILETYPE_WAV) {
        v ^= 0x80000000u; // 8-bit WAV samples are unsigned
    }
    for (int i = 0; i < w.sampleBytes; ++i) {
        p[w.bigEndian ? i : w.sampleBytes - 1 - i] = std::uint8_t(v >> (8 * (3 - i)));
    }
}

// Blocks of frames: one loop per layout, so that the common formats take
// no per-sample branches.
template <int Bytes, bool Big, bool Unsigned>
void DecodeIntegers(const WstmObj& w, const std::uint8_t* p, std::int64_t frames, std::int32_t* values)
{
    const std::int64_t stride = w.frameStride;
    const std::int32_t channels = w.channels;
    const bool packed = stride == std::int64_t(Bytes) * channels;
    const std::int64_t count = packed ? frames * channels : channels;
    for (std::int64_t f = 0; f < (packed ? 1 : frames); ++f) {
        const std::uint8_t* q = p + f * stride;
        std::int32_t* out = values + (packed ? 0 : f * channels);
        for (std::int64_t i = 0; i < count; ++i, q += Bytes) {
            std::uint32_t v = 0;
            for (int b = 0; b < Bytes; ++b) {
                v |= std::uint32_t(q[Big ? b : Bytes - 1 - b]) << (8 * (3 - b));
            }
            if constexpr (Unsigned) {
                v ^= 0x80000000u;
            }
            out[i] = std::int32_t(v);
        }
    }
}

// A stored float as the left-aligned value DecodeSample gives: rounded to
// nearest, NaN as silence, clamped to 32 bits.
inline std::int32_t FloatToSample(float value)
{
    double scaled = double(value) * 2147483648.0;
    if (!(scaled == scaled)) {
        return 0;
    }
    scaled = std::clamp(scaled, -2147483648.0, 2147483647.0);
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(scaled));
#else
    return std::int32_t(std::nearbyint(scaled));
#endif
}

void DecodeFloats(const WstmObj& w, const std::uint8_t* p, std::int64_t frames, std::int32_t* values)
{
    for (std::int64_t f = 0; f < frames; ++f) {
        const std::uint8_t* q = p + f * w.frameStride;
        for (std::int32_t c = 0; c < w.channels; ++c, q += 4) {
            const std::uint32_t raw = w.bigEndian ? Be32(q) : Le32(q);
            float value;
            std::memcpy(&value, &raw, 4);
            *values++ = FloatToSample(value);
        }
    }
}

// Calls `visit` with the integer layout of the handle's samples as
// compile-time values: bytes per sample, big-endian, unsigned (8-bit WAV).
template <class Visit>
void WithIntegerLayout(const WstmObj& w, Visit&& visit)
{
    using No = std::false_type;
    using Yes = std::true_type;
    const bool unsignedBytes = w.fileType == WSTM_FILETYPE_WAV;
    switch (w.sampleBytes * (w.bigEndian ? -1 : 1)) {
    case 1: unsignedBytes ? visit(std::integral_constant<int, 1>{}, No{}, Yes{})
                          : visit(std::integral_constant<int, 1>{}, No{}, No{}); break;
    case -1: unsignedBytes ? visit(std::integral_constant<int, 1>{}, Yes{}, Yes{})
                           : visit(std::integral_constant<int, 1>{}, Yes{}, No{}); break;
    case 2: visit(std::integral_constant<int, 2>{}, No{}, No{}); break;
    case -2: visit(std::integral_constant<int, 2>{}, Yes{}, No{}); break;
    case 3: visit(std::integral_constant<int, 3>{}, No{}, No{}); break;
    case -3: visit(std::integral_constant<int, 3>{}, Yes{}, No{}); break;
    case 4: visit(std::integral_constant<int, 4>{}, No{}, No{}); break;
    case -4: visit(std::integral_constant<int, 4>{}, Yes{}, No{}); break;
    default: break;
    }
}

void DecodeBlock(const WstmObj& w, const std::uint8_t* p, std::int64_t frames, std::int32_t* values)
{
    if (w.flags != 0) {
        DecodeFloats(w, p, frames, values);
        return;
    }
    WithIntegerLayout(w, [&](auto bytes, auto big, auto isUnsigned) {
        DecodeIntegers<bytes(), big(), isUnsigned()>(w, p, frames, values);
    });
}

// Float blocks: a float image's values as they are stored, integer samples
// as their left-aligned value over 2^31.
void DecodeFloatBlock(const WstmObj& w, const std::uint8_t* p, std::int64_t frames, float* values)
{
    if (w.flags != 0) {
        for (std::int64_t f = 0; f < frames; ++f) {
            const std::uint8_t* q = p + f * w.frameStride;
            for (std::int32_t c = 0; c < w.channels; ++c, q += 4) {
                const std::uint32_t raw = w.bigEndian ? Be32(q) : Le32(q);
                std::memcpy(values++, &raw, 4);
            }
        }
        return;
    }
    constexpr std::int64_t kChunk = 1024;
    std::vector<std::int32_t> samples(std::size_t(std::min(frames, kChunk) * w.channels));
    for (std::int64_t done = 0; done < frames; done += kChunk) {
        const std::int64_t count = std::min(kChunk, frames - done);
        DecodeBlock(w, p + done * w.frameStride, count, samples.data());
        for (std::int64_t i = 0; i < count * w.channels; ++i) {
            *values++ = float(double(samples[std::size_t(i)]) / 2147483648.0);
        }
    }
}

template <int Bytes, bool Big, bool Unsigned>
void EncodeIntegers(const WstmObj& w, const std::int32_t* values, std::int64_t frames, std::uint8_t* p)
{
    const std::int64_t stride = w.frameStride;
    const std::int32_t channels = w.channels;
    const bool packed = stride == std::int64_t(Bytes) * channels;
    const std::int64_t count = packed ? frames * channels : channels;
    for (std::int64_t f = 0; f < (packed ? 1 : frames); ++f) {
        std::uint8_t* q = p + f * stride;
        const std::int32_t* in = values + (packed ? 0 : f * channels);
        for (std::int64_t i = 0; i < count; ++i, q += Bytes) {
            std::uint32_t v = std::uint32_t(in[i]);
            if constexpr (Unsigned) {
                v ^= 0x80000000u;
            }
            for (int b = 0; b < Bytes; ++b) {
                q[Big ? b : Bytes - 1 - b] = std::uint8_t(v >> (8 * (3 - b)));
            }
        }
    }
}

void EncodeBlock(const WstmObj& w, const std::int32_t* values, std::int64_t frames, std::uint8_t* p)
{
    if (w.flags != 0) {
        for (std::int64_t f = 0; f < frames; ++f) {
            std::uint8_t* q = p + f * w.frameStride;
            for (std::int32_t c = 0; c < w.channels; ++c, q += 4) {
                const float value = float(double(*values++) * (1.0 / 2147483648.0));
                std::uint32_t raw;
                std::memcpy(&raw, &value, 4);
                PutLe32(q, raw);
            }
        }
        return;
    }
    WithIntegerLayout(w, [&](auto bytes, auto big, auto isUnsigned) {
        EncodeIntegers<bytes(), big(), isUnsigned()>(w, values, frames, p);
    });
}

// A float image stores the values as they are; integer samples take the
// left-aligned value nearest to each.
void EncodeFloatBlock(const WstmObj& w, const float* values, std::int64_t frames, std::uint8_t* p)
{
    if (w.flags != 0) {
        for (std::int64_t f = 0; f < frames; ++f) {
            std::uint8_t* q = p + f * w.frameStride;
            for (std::int32_t c = 0; c < w.channels; ++c, q += 4) {
                std::uint32_t raw;
                std::memcpy(&raw, values++, 4);
                PutLe32(q, raw);
            }
        }
        return;
    }
    constexpr std::int64_t kChunk = 1024;
    std::vector<std::int32_t> samples(std::size_t(std::min(frames, kChunk) * w.channels));
    for (std::int64_t done = 0; done < frames; done += kChunk) {
        const std::int64_t count = std::min(kChunk, frames - done);
        for (std::int64_t i = 0; i < count * w.channels; ++i) {
            samples[std::size_t(i)] = FloatToSample(*values++);
        }
        EncodeBlock(w, samples.data(), count, p + done * w.frameStride);
    }
}

// Called right after the call that failed, whose errno (a full disk, a
// file-size limit) is what the user can act on.
void ReportWriteFailure(WstmObj& w)
{
    const int cause = errno;
    std::string text = "E2026121713 : Failed to write the wave file. (" + w.path + ")";
    if (cause != 0) {
        text += " : ";
        text += std::strerror(cause);
    }
    Report(text);
    w.writeFailed = true;
    w.writeError = cause;
}

bool WriteAll(WstmObj& w, const void* bytes, std::int64_t count)
{
    errno = 0;
    if (!w.writeFailed && count > 0 && std::fwrite(bytes, 1, std::size_t(count), w.file) != std::size_t(count)) {
        ReportWriteFailure(w);
    }
    return !w.writeFailed;
}

bool SeekFile(WstmObj& w, std::int64_t offset)
{
    errno = 0;
    if (!w.writeFailed && std::fseek(w.file, long(offset), SEEK_SET) != 0) {
        ReportWriteFailure(w);
    }
    return !w.writeFailed;
}

// Pads missing declared frames with silence, so the header never claims
// bytes that the file lacks, then writes the header and closes the file.
void FinishFile(WstmObj& w)
{
    w.frames = std::max(w.framesWritten, w.declaredFrames);
    const std::int64_t dataBytes = w.frames * w.frameStride;
    if (SeekFile(w, w.dataOffset + w.framesWritten * w.frameStride)) {
        const std::vector<std::uint8_t> silence(std::size_t(w.frameStride), 0);
        for (std::int64_t i = w.framesWritten; i < w.frames && WriteAll(w, silence.data(), w.frameStride); ++i) {
        }
        if ((dataBytes & 1) != 0) {
            WriteAll(w, silence.data(), 1);
        }
    }
    w.writable = w.owned.data();
    WriteHeader(w);
    if (SeekFile(w, 0)) {
        WriteAll(w, w.owned.data(), w.dataOffset);
    }
    // Buffered bytes may fail only now, at the flush or the close.
    errno = 0;
    if (!w.writeFailed && std::fflush(w.file) != 0) {
        ReportWriteFailure(w);
    }
    errno = 0;
    if (std::fclose(w.file) != 0 && !w.writeFailed) {
        ReportWriteFailure(w);
    }
    w.file = nullptr;
    if (w.writeFailed && w.createdFile) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(w.path), ignored);
    }
}

// The most frames whose chunk and container sizes still fit in 32 bits.
std::int64_t MaxFrames(const WstmObj& w)
{
    return (std::int64_t(0xFFFFFFFF) - w.dataOffset - 1) / w.frameStride;
}

std::int32_t PutFileSamples(WstmObj& w, const std::int32_t* values, std::int32_t count)
{
    if (values == nullptr || (w.declaredFrames >= 0 && w.framesWritten >= w.declaredFrames) ||
        w.framesWritten >= MaxFrames(w)) {
        return -1;
    }
    if (w.framesWritten == 0 && !SeekFile(w, w.dataOffset)) {
        return -1;
    }
    std::vector<std::uint8_t> frame(std::size_t(w.frameStride), 0);
    for (std::int32_t c = 0; c < w.channels; ++c) {
        EncodeSample(w, frame.data() + std::int64_t(c) * w.sampleBytes, c < count ? values[c] : 0);
    }
    if (!WriteAll(w, frame.data(), w.frameStride)) {
        return -1;
    }
    w.samplesWritten = true;
    ++w.framesWritten;
    w.position = w.framesWritten;
    return std::min(count, w.channels);
}

// The type a path's extension names, 0 for none.
std::int32_t TypeFromExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return 0;
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (ext == "wav") {
        return WSTM_FILETYPE_WAV;
    }
    if (ext == "aif" || ext == "aiff") {
        return WSTM_FILETYPE_AIFF;
    }
    return ext == "caf" ? WSTM_FILETYPE_CAF : 0;
}

} // namespace

void WSTM_Initialize() { ++gUseCount; }

void WSTM_Finalize()
{
    std::int32_t count = gUseCount.load();
    while (count > 0 && !gUseCount.compare_exchange_weak(count, count - 1)) {
    }
}

std::int32_t WSTM_GetUseCount() { return gUseCount.load(); }

void WSTM_SetErrorHandler(WstmErrorHandler handler, void* userData)
{
    std::lock_guard lock(gHandlerMutex);
    gHandler = handler;
    gHandlerData = handler != nullptr ? userData : nullptr;
}

namespace {

WstmHn OpenImage(const void* block, std::int64_t blockLength, std::int64_t length)
{
    if (block == nullptr || blockLength < 12 || length < blockLength) {
        return nullptr;
    }
    auto w = std::make_unique<WstmObj>();
    w->data = static_cast<const std::uint8_t*>(block);
    w->length = length;
    w->readable = blockLength;
    const std::uint8_t* d = w->data;
    bool ok = false;
    if (std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0) {
        w->fileType = WSTM_FILETYPE_WAV;
        ok = ParseWav(*w);
    } else if (std::memcmp(d, "FORM", 4) == 0 &&
               (std::memcmp(d + 8, "AIFF", 4) == 0 || std::memcmp(d + 8, "AIFC", 4) == 0)) {
        w->fileType = WSTM_FILETYPE_AIFF;
        ok = ParseAiff(*w, std::memcmp(d + 8, "AIFC", 4) == 0);
    } else {
        Report("E2026121701 : Unknown file format.");
    }
    return ok ? w.release() : nullptr;
}

} // namespace

WstmHn WSTM_OpenRefMem(const void* block, std::int64_t length) { return OpenImage(block, length, length); }

WstmHn WSTM_OpenRefMemHeader(const void* block, std::int64_t blockLength, std::int64_t length)
{
    return OpenImage(block, blockLength, length);
}

WstmHn WSTM_CreateRefMem(void* block, std::int64_t length, std::int32_t samplingRate, std::int32_t channels,
                         std::int32_t bitsWithFlags, std::int64_t frames, std::int32_t fileType)
{
    if (block == nullptr || fileType != WSTM_FILETYPE_WAV || samplingRate < 1 || frames < 0) {
        return nullptr;
    }
    auto w = std::make_unique<WstmObj>();
    w->writing = true;
    w->writable = static_cast<std::uint8_t*>(block);
    w->data = w->writable;
    w->length = length;
    w->readable = length;
    w->rate = samplingRate;
    if (!SetFormat(*w, channels, bitsWithFlags & 0xFFFF, (bitsWithFlags & WSTM_FORMAT_FLOAT) != 0, 0)) {
        return nullptr;
    }
    w->frames = frames;
    w->dataOffset = HeaderLength(w->fileType, 0);
    if (frames > (length - w->dataOffset) / w->frameStride) {
        Report("E2026121709 : The memory block is too small for the wave image.");
        return nullptr;
    }
    WriteHeader(*w);
    return w.release();
}

void WSTM_Close(WstmHn handle) { WSTM_CloseChecked(handle); }

std::int32_t WSTM_CloseChecked(WstmHn handle)
{
    bool failed = false;
    int cause = 0;
    if (handle != nullptr && handle->input != nullptr) {
        std::fclose(handle->input);
    }
    if (handle != nullptr && handle->file != nullptr) {
        FinishFile(*handle);
        failed = handle->writeFailed;
        cause = handle->writeError;
    } else if (handle != nullptr && handle->writing) {
        WriteHeader(*handle);
    }
    delete handle;
    if (failed) {
        errno = cause;
    }
    return failed ? -1 : 0;
}

void WSTM_Discard(WstmHn handle)
{
    if (handle != nullptr && handle->input != nullptr) {
        std::fclose(handle->input);
    }
    if (handle != nullptr && handle->file != nullptr) {
        std::fclose(handle->file);
        if (handle->createdFile) {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::path(handle->path), ignored);
        }
    }
    delete handle;
}

std::int32_t WSTM_GetSamplingRate(WstmHn h) { return h != nullptr ? h->rate : 0; }
std::int32_t WSTM_GetNumChannels(WstmHn h) { return h != nullptr ? h->channels : 0; }
std::int32_t WSTM_GetBitsPerSample(WstmHn h) { return h != nullptr ? h->bits : 0; }
std::int64_t WSTM_GetNumSamples(WstmHn h) { return h != nullptr ? h->frames : 0; }
std::int32_t WSTM_GetFormatFlags(WstmHn h) { return h != nullptr ? h->flags : 0; }
std::int32_t WSTM_GetFileFormat(WstmHn h) { return h != nullptr ? h->fileType : 0; }
std::int64_t WSTM_GetDataOffset(WstmHn h) { return h != nullptr ? h->dataOffset : 0; }
std::int64_t WSTM_GetFileSize(WstmHn h) { return h != nullptr ? h->length : 0; }

std::int32_t WSTM_GetNumLoops(WstmHn h) { return h != nullptr ? std::int32_t(h->loops.size()) : 0; }

std::int32_t WSTM_GetLoop(WstmHn h, std::int32_t index, std::int64_t* start, std::int64_t* end)
{
    if (h == nullptr || index < 0 || std::size_t(index) >= h->loops.size()) {
        Report("E2026121710 : Loop index out of range.");
        return -1;
    }
    if (start != nullptr) {
        *start = h->loops[std::size_t(index)].first;
    }
    if (end != nullptr) {
        *end = h->loops[std::size_t(index)].second;
    }
    return 0;
}

std::int32_t WSTM_GetNumMarkers(WstmHn h) { return h != nullptr ? std::int32_t(h->markers.size()) : 0; }

std::int64_t WSTM_GetMarkerPosition(WstmHn h, std::int32_t index)
{
    if (h == nullptr || index < 0 || std::size_t(index) >= h->markers.size()) {
        return -1;
    }
    return h->markers[std::size_t(index)].position;
}

std::int32_t WSTM_GetMarkerLabel(WstmHn h, std::int32_t index, std::string& label)
{
    if (h == nullptr || index < 0 || std::size_t(index) >= h->markers.size() ||
        !h->markers[std::size_t(index)].labelled) {
        return -1;
    }
    label = h->markers[std::size_t(index)].label;
    return 0;
}

std::int32_t WSTM_SetNumLoops(WstmHn h, std::int32_t count)
{
    // An AIFF header has room for one loop.
    const std::int32_t most = h != nullptr && h->fileType == WSTM_FILETYPE_AIFF ? 1 : 64;
    if (h == nullptr || !h->writing || h->samplesWritten || count < 0 || count > most) {
        return -1;
    }
    h->loops.resize(std::size_t(count), {0, 1});
    return 0;
}

std::int32_t WSTM_SetLoop(WstmHn h, std::int32_t index, std::int64_t start, std::int64_t end)
{
    if (h == nullptr || !h->writing || h->samplesWritten || index < 0 || std::size_t(index) >= h->loops.size() ||
        start < 0 || end <= start || end > 0xFFFFFFFFLL) {
        return -1;
    }
    h->loops[std::size_t(index)] = {start, end};
    return 0;
}

std::int32_t WSTM_UpdateHeader(WstmHn h)
{
    if (h == nullptr || !h->writing || h->samplesWritten) {
        Report("E2026121711 : The header cannot change after samples were written.");
        return -1;
    }
    if (h->file != nullptr) {
        const std::int64_t offset = h->dataOffset;
        h->dataOffset = HeaderLength(h->fileType, h->loops.size());
        if (h->declaredFrames > MaxFrames(*h)) {
            h->dataOffset = offset;
            Report("E2026121715 : Too many frames for the wave file. (" + h->path + ")");
            return -1;
        }
        h->owned.assign(std::size_t(h->dataOffset), 0);
        return 0;
    }
    std::int64_t offset = HeaderLength(h->fileType, h->loops.size());
    if (h->frames > (h->length - offset) / h->frameStride) {
        Report("E2026121709 : The memory block is too small for the wave image.");
        return -1;
    }
    h->dataOffset = offset;
    WriteHeader(*h);
    return 0;
}

std::int32_t WSTM_GetSamples(WstmHn h, std::int32_t* values, std::int32_t count)
{
    if (h != nullptr && h->input != nullptr && values != nullptr && h->position < h->frames) {
        std::vector<std::int32_t> frame(std::size_t(h->channels));
        if (WSTM_GetFrames(h, frame.data(), 1) != 1) {
            return -1;
        }
        const std::int32_t n = std::min(count, h->channels);
        std::copy_n(frame.begin(), n, values);
        return n;
    }
    if (h == nullptr || values == nullptr || h->position >= h->frames || h->position < 0 || h->readable < h->length) {
        return -1;
    }
    const std::uint8_t* p = h->data + h->dataOffset + h->position * h->frameStride;
    std::int32_t n = std::min(count, h->channels);
    for (std::int32_t c = 0; c < n; ++c) {
        values[c] = DecodeSample(*h, p + std::int64_t(c) * h->sampleBytes);
    }
    ++h->position;
    return n;
}

std::int32_t WSTM_PutSamples(WstmHn h, const std::int32_t* values, std::int32_t count)
{
    if (h != nullptr && h->file != nullptr) {
        return PutFileSamples(*h, values, count);
    }
    if (h == nullptr || !h->writing || values == nullptr || h->position >= h->frames || h->position < 0) {
        return -1;
    }
    std::uint8_t* p = h->writable + h->dataOffset + h->position * h->frameStride;
    for (std::int32_t c = 0; c < h->channels; ++c) {
        EncodeSample(*h, p + std::int64_t(c) * h->sampleBytes, c < count ? values[c] : 0);
    }
    h->samplesWritten = true;
    ++h->position;
    return std::min(count, h->channels);
}

namespace {

// Blocks of frames in and out, whatever type of value `decode` and `encode`
// turn the bytes into and from.
template <class Value, class Decode>
std::int64_t GetDecodedFrames(WstmHn h, Value* values, std::int64_t frames, Decode decode)
{
    // A header-only reader holds no samples; a file stream reads them now.
    if (h == nullptr || values == nullptr || frames < 0 || (h->readable < h->length && h->input == nullptr) ||
        h->position < 0) {
        return -1;
    }
    const std::int64_t count = std::min(frames, std::max<std::int64_t>(0, h->frames - h->position));
    if (h->input == nullptr) {
        decode(*h, h->data + h->dataOffset + h->position * h->frameStride, count, values);
    } else if (count > 0) {
        const std::int64_t bytes = count * h->frameStride;
        h->scratch.resize(std::size_t(bytes));
        if (std::fseek(h->input, long(h->dataOffset + h->position * h->frameStride), SEEK_SET) != 0 ||
            std::fread(h->scratch.data(), 1, std::size_t(bytes), h->input) != std::size_t(bytes)) {
            Report("E2026121712 : Cannot read the wave file. (" + h->path + ")");
            return -1;
        }
        decode(*h, h->scratch.data(), count, values);
    }
    h->position += count;
    return count;
}

template <class Value, class Encode>
std::int64_t PutEncodedFrames(WstmHn h, const Value* values, std::int64_t frames, Encode encode)
{
    if (h == nullptr || !h->writing || values == nullptr || frames < 0) {
        return -1;
    }
    if (h->file != nullptr) {
        WstmObj& w = *h;
        std::int64_t room = MaxFrames(w) - w.framesWritten;
        if (w.declaredFrames >= 0) {
            room = std::min(room, w.declaredFrames - w.framesWritten);
        }
        const std::int64_t count = std::min(frames, room);
        if (count <= 0 || (w.framesWritten == 0 && !SeekFile(w, w.dataOffset))) {
            return -1;
        }
        w.scratch.resize(std::size_t(count * w.frameStride));
        encode(w, values, count, w.scratch.data());
        if (!WriteAll(w, w.scratch.data(), count * w.frameStride)) {
            return -1;
        }
        w.samplesWritten = true;
        w.framesWritten += count;
        w.position = w.framesWritten;
        return count;
    }
    if (h->position < 0 || h->position >= h->frames) {
        return -1;
    }
    const std::int64_t count = std::min(frames, h->frames - h->position);
    encode(*h, values, count, h->writable + h->dataOffset + h->position * h->frameStride);
    h->samplesWritten = true;
    h->position += count;
    return count;
}

} // namespace

std::int64_t WSTM_GetFrames(WstmHn h, std::int32_t* values, std::int64_t frames)
{
    return GetDecodedFrames(h, values, frames, DecodeBlock);
}

std::int64_t WSTM_PutFrames(WstmHn h, const std::int32_t* values, std::int64_t frames)
{
    return PutEncodedFrames(h, values, frames, EncodeBlock);
}

std::int64_t WSTM_GetFloatFrames(WstmHn h, float* values, std::int64_t frames)
{
    return GetDecodedFrames(h, values, frames, DecodeFloatBlock);
}

std::int64_t WSTM_PutFloatFrames(WstmHn h, const float* values, std::int64_t frames)
{
    return PutEncodedFrames(h, values, frames, EncodeFloatBlock);
}

void WSTM_DecodeFrames(WstmHn h, const void* bytes, std::int64_t frames, std::int32_t* values)
{
    if (h != nullptr && bytes != nullptr && values != nullptr && frames > 0) {
        DecodeBlock(*h, static_cast<const std::uint8_t*>(bytes), frames, values);
    }
}

void WSTM_EncodeFrames(WstmHn h, const std::int32_t* values, std::int64_t frames, void* bytes)
{
    if (h != nullptr && bytes != nullptr && values != nullptr && frames > 0) {
        EncodeBlock(*h, values, frames, static_cast<std::uint8_t*>(bytes));
    }
}

std::int64_t WSTM_GetFrameSize(WstmHn h) { return h != nullptr ? h->frameStride : 0; }

std::int32_t WSTM_Seek(WstmHn h, std::int64_t frames, std::int32_t origin)
{
    // A file writer only appends.
    if (h == nullptr || h->file != nullptr) {
        return -1;
    }
    std::int64_t base = origin == 0 ? 0 : origin == 1 ? h->position : origin == 2 ? h->frames : -1;
    if (base < 0 || frames < -base || frames > h->frames - base) {
        return -1;
    }
    h->position = base + frames;
    return 0;
}

std::int64_t WSTM_Tell(WstmHn h) { return h != nullptr ? h->position : -1; }

WstmHn WSTM_Open(const char* path)
{
    if (path == nullptr) {
        Report("E2026121712 : Cannot open the wave file. ()");
        return nullptr;
    }
    // The whole file is read, so every chunk is checked against its real
    // end exactly as an image in memory is; only a regular file, and no
    // more of it than its size.
    std::vector<std::uint8_t> bytes;
    Qivx::Platform::ReadingFile file;
    if (!file.Open(path, kMostWaveFileBytes) || !file.ReadAll(bytes)) {
        ReportCannotOpen(path, file.GetError(), file.Failure());
        return nullptr;
    }
    file.Close();
    WstmHn handle = WSTM_OpenRefMem(bytes.data(), std::int64_t(bytes.size()));
    if (handle == nullptr) {
        Report(std::string("E2026121712 : Not a readable wave file. (") + path + ")");
        return nullptr;
    }
    // The vector's buffer keeps its address when moved.
    handle->owned = std::move(bytes);
    handle->data = handle->owned.data();
    handle->path = path;
    return handle;
}

WstmHn WSTM_OpenFileStream(const char* path)
{
    if (path == nullptr) {
        Report("E2026121712 : Cannot open the wave file. ()");
        return nullptr;
    }
    std::string error;
    Qivx::Platform::ReadFailure failure = Qivx::Platform::ReadFailure::None;
    std::FILE* file = Qivx::Platform::OpenFileStreamForReading(path, kMostWaveFileBytes, error, &failure);
    if (file == nullptr) {
        ReportCannotOpen(path, error, failure);
        return nullptr;
    }
    // The chunks are walked as far as the one that holds the samples; the
    // header is then parsed as an image of the file's length, so that every
    // size is checked against the file's real end.
    std::fseek(file, 0, SEEK_END);
    const std::int64_t length = std::ftell(file);
    std::vector<std::uint8_t> header(12);
    bool found = length >= 12 && std::fseek(file, 0, SEEK_SET) == 0 && std::fread(header.data(), 1, 12, file) == 12;
    const bool wav = found && std::memcmp(header.data(), "RIFF", 4) == 0;
    found = found && (wav || std::memcmp(header.data(), "FORM", 4) == 0);
    bool formatFirst = false;
    for (std::int64_t at = 12; found;) {
        std::uint8_t chunk[8];
        if (at + 8 > length || std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(chunk, 1, 8, file) != 8) {
            found = false;
            break;
        }
        const std::int64_t size = wav ? Le32(chunk + 4) : Be32(chunk + 4);
        const bool samples = std::memcmp(chunk, wav ? "data" : "SSND", 4) == 0;
        // The samples' chunk header, and an AIFF sample chunk's offset and
        // block size.
        const std::int64_t keep = samples ? (wav ? 8 : std::min<std::int64_t>(16, 8 + size)) : 8 + size;
        const std::int64_t end = std::min(length, at + keep);
        header.resize(std::size_t(end));
        if (std::fseek(file, long(at), SEEK_SET) != 0 ||
            std::fread(header.data() + at, 1, std::size_t(end - at), file) != std::size_t(end - at)) {
            found = false;
            break;
        }
        if (samples) {
            break;
        }
        formatFirst = formatFirst || std::memcmp(chunk, wav ? "fmt " : "COMM", 4) == 0;
        at += 8 + size + (size & 1);
    }
    if (found && !formatFirst) {
        // A format chunk after the samples: only the whole file tells.
        std::fclose(file);
        return WSTM_Open(path);
    }
    WstmHn handle = found ? OpenImage(header.data(), std::int64_t(header.size()), length) : nullptr;
    if (handle == nullptr) {
        std::fclose(file);
        Report(std::string("E2026121712 : Not a readable wave file. (") + path + ")");
        return nullptr;
    }
    handle->owned = std::move(header);
    handle->data = handle->owned.data();
    handle->path = path;
    handle->input = file;
    return handle;
}

WstmHn WSTM_CreateWithType(const char* path, std::int32_t samplingRate, std::int32_t channels,
                           std::int32_t bitsWithFlags, std::int64_t frames, std::int32_t fileType)
{
    if (path == nullptr || samplingRate < 1 || frames < -1) {
        return nullptr;
    }
    const bool isFloat = (bitsWithFlags & WSTM_FORMAT_FLOAT) != 0;
    if (fileType != WSTM_FILETYPE_WAV && fileType != WSTM_FILETYPE_AIFF) {
        Report("E2026121714 : Only WAV and AIFF files can be written. (" + std::string(path) + ")");
        return nullptr;
    }
    if (fileType == WSTM_FILETYPE_AIFF && isFloat) {
        Report("E2026121714 : AIFF files are written with integer samples only. (" + std::string(path) + ")");
        return nullptr;
    }
    auto w = std::make_unique<WstmObj>();
    w->writing = true;
    w->fileType = fileType;
    w->bigEndian = fileType == WSTM_FILETYPE_AIFF;
    w->rate = samplingRate;
    if (!SetFormat(*w, channels, bitsWithFlags & 0xFFFF, isFloat, 0)) {
        return nullptr;
    }
    w->declaredFrames = frames;
    w->dataOffset = HeaderLength(fileType, 0);
    if (frames > MaxFrames(*w)) {
        Report("E2026121715 : Too many frames for the wave file. (" + std::string(path) + ")");
        return nullptr;
    }
    w->owned.assign(std::size_t(w->dataOffset), 0);
    w->path = path;
    std::error_code ignored;
    w->createdFile = !std::filesystem::exists(std::filesystem::path(w->path), ignored);
    w->file = std::fopen(path, "wb");
    if (w->file == nullptr) {
        Report("E2026121712 : Cannot create the wave file. (" + w->path + ")");
        return nullptr;
    }
    return w.release();
}

WstmHn WSTM_Create(const char* path, std::int32_t samplingRate, std::int32_t channels, std::int32_t bits,
                   std::int32_t flags)
{
    const std::int32_t type = path != nullptr ? TypeFromExtension(path) : 0;
    if (path != nullptr && type == 0) {
        Report("E2026121714 : The file name has no wave-file extension. (" + std::string(path) + ")");
        return nullptr;
    }
    return WSTM_CreateWithType(path, samplingRate, channels, bits | (flags & WSTM_FORMAT_FLOAT), -1, type);
}

std::int32_t WSTM_SetNumSamples(WstmHn h, std::int64_t count)
{
    // Only a file writer grows with its samples; fewer than were written
    // would declare a header shorter than the data.
    if (h == nullptr || h->file == nullptr || count < h->framesWritten || count > MaxFrames(*h)) {
        return -1;
    }
    h->declaredFrames = count;
    return 0;
}
