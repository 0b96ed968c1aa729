#pragma once

#include <cstdint>

// The interface through which the spatial voice passes its source into each
// sub-voice: a spatializer turns a channel bed, an ambisonic signal or a set
// of positioned objects into the sub-voice's channels. A library part is set
// up once in a share of the spatial voice's library work; instances live in
// the sub-voices' work areas.

struct QivLorvSpatializerInterface;

inline constexpr std::uint32_t QIVLORV_SPATIALIZER_VERSION = 6;

// The speaker layout codes (channel masks) the spatializers take.
inline constexpr std::int32_t QIVLORV_LAYOUT_MONO = 4;
inline constexpr std::int32_t QIVLORV_LAYOUT_STEREO = 3;
inline constexpr std::int32_t QIVLORV_LAYOUT_5_1 = 3087;
inline constexpr std::int32_t QIVLORV_LAYOUT_7_1 = 3135;
inline constexpr std::int32_t QIVLORV_LAYOUT_7_1_4 = 212031;
inline constexpr std::int32_t QIVLORV_LAYOUT_7_1_ALT = 789519;
inline constexpr std::int32_t QIVLORV_LAYOUT_7_1_2 = 789567;
inline constexpr std::int32_t QIVLORV_LAYOUT_16 = 63126591;
inline constexpr std::int32_t QIVLORV_LAYOUT_AMBISONICS_1 = 0x7F000001;
inline constexpr std::int32_t QIVLORV_LAYOUT_AMBISONICS_2 = 0x7F000002;
inline constexpr std::int32_t QIVLORV_LAYOUT_AMBISONICS_3 = 0x7F000003;

// The parameter code of the binauralizer setting and of an object's value.
inline constexpr std::int32_t QIVLORV_SPATIALIZER_PARAM_BINAURALIZER = 0x10004;

// The creation record of slots 4 and 5; without one, 7.1 is taken.
struct QivLorvSpatializerConfig {
    std::int32_t layoutCode;
    std::int32_t channelClass;
};

// One object as the spatial voice keeps it; the binding slot reads it.
struct QivLorvSpatialObject {
    std::uint32_t index;
    std::int32_t value;
    float distance;
    float azimuth;   // degrees
    float elevation; // degrees
};
static_assert(sizeof(QivLorvSpatialObject) == 20);

struct QivLorvSpatializerOps {
    const char* (*name)();                                                                          // 0
    std::int32_t (*calculateLibraryWorkSize)(std::int32_t enabled, const QivLorvSpatializerInterface* self); // 1
    std::int32_t (*initializeLibrary)(std::int32_t enabled, void* work, std::int32_t size,
                                      const QivLorvSpatializerInterface* self);                    // 2
    void (*finalizeLibrary)();                                                                      // 3
    // Bytes, or -1.
    std::int32_t (*calculateWorkSize)(const QivLorvSpatializerConfig* config,
                                      const QivLorvSpatializerInterface* self);                    // 4
    void* (*create)(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                    const QivLorvSpatializerInterface* self);                                      // 5
    void (*destroy)(void* instance);                                                                // 6
    void (*bindObject)(void* instance, const QivLorvSpatialObject* object);                        // 7
    void (*process)(void* instance, std::int32_t frames, const float* const* inputs, float* const* outputs); // 8
    void (*setParameter)(void* instance, std::int32_t code, const void* value);                    // 9
};

struct QivLorvSpatializerInterface {
    std::uint32_t version;
    const QivLorvSpatializerOps* ops;
};

// Input channels of a layout code; 0 for a code no spatializer knows.
std::int32_t qivLorvSpatializer_GetLayoutChannels(std::int32_t layoutCode);
// True when every sample of the first `channels` inputs is exactly 0.
bool qivLorvSpatializer_IsSilent(const float* const* inputs, std::int32_t channels, std::int32_t frames);
