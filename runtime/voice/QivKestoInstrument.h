#pragma once

#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"

#include <cstdint>

// Instrument players: low-level players whose sound comes from an
// instrument plug-in that renders the notes sent to it. Plug-ins register
// an interface by name; none is registered by the runtime itself.

struct QivKestoInstrumentEvent {
    std::int32_t kind; // 1 note on, 2 note off
    std::int32_t note;
    float velocity;
};

struct QivKestoInstrumentInstanceConfig {
    const char* interfaceName;
    const char* instrumentName;
    float serverFrequency;
    std::int32_t maxChannels;
    std::int32_t maxSamplingRate;
    std::int32_t flag;
    std::int32_t reserved[2];
};

using QivKestoInstrumentHn = void*;

// Operations in slot order; the event operation is the sixth, the activity
// query the twelfth.
struct QivKestoInstrumentInterface {
    std::int32_t version;
    const char* name;
    std::int32_t (*calculateWorkSize)(const QivKestoInstrumentInstanceConfig* config);
    QivKestoInstrumentHn (*create)(const QivKestoInstrumentInstanceConfig* config, void* work, std::int32_t size);
    void (*destroy)(QivKestoInstrumentHn instance);
    void (*reset)(QivKestoInstrumentHn instance);
    void (*sendEvents)(QivKestoInstrumentHn instance, const QivKestoInstrumentEvent* events, std::int32_t count);
    void (*queueNotes)(QivKestoInstrumentHn instance);
    void (*render)(QivKestoInstrumentHn instance, float* const* outputs, std::int32_t channels, std::int32_t frames);
    std::int32_t (*getOutputFormat)(QivKestoInstrumentHn instance, std::int32_t* channels, std::int32_t* rate);
    void (*setParameter)(QivKestoInstrumentHn instance, std::int32_t index, float value);
    void (*reserved)(QivKestoInstrumentHn instance);
    std::int32_t (*isActive)(QivKestoInstrumentHn instance);
};

inline constexpr std::int32_t QIVKESTO_INSTRUMENT_MAX_INTERFACES = 256;

// The first registration of a name is kept; false when the table is full.
bool qivKestoInstrument_RegisterInterface(const QivKestoInstrumentInterface* instrument);
const QivKestoInstrumentInterface* qivKestoInstrument_FindInterface(const char* name);
// Empties the registry (tests only).
void qivKestoInstrument_ResetRegistryForTest();

void qivKestoInstrument_SplitConfig(const QivKestoInstrumentPlayerConfig* config, QivKestoPlayerConfig* player,
                                    QivKestoInstrumentInstanceConfig* instance);
std::int32_t qivKestoInstrument_CalculateWorkSize(const QivKestoInstrumentPlayerConfig* config);

QivKestoPlayerHn qivKestoInstrumentPlayer_Create(const QivKestoInstrumentPlayerConfig* config, void* work,
                                                 std::int32_t workSize);
std::int32_t qivKestoInstrumentPlayer_IsActive(QivKestoPlayerHn player);
void qivKestoInstrumentPlayer_SendEvents(QivKestoPlayerHn player, const QivKestoInstrumentEvent* events,
                                         std::int32_t count, std::int32_t reserved);
void qivKestoInstrumentPlayer_SetInstance(QivKestoPlayerHn player, QivKestoInstrumentHn instance);
// Tears down the instrument instance before the player goes.
void qivKestoInstrumentPlayer_Destroy(QivKestoPlayerHn player);

// Raises the server and delegate threads' priority; only with a server
// thread of the runtime's own.
void qivKestoEx_SetServerThreadPriority(int priority);
