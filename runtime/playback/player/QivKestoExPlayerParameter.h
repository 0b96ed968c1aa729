#pragma once

#include <cstddef>
#include <cstdint>

// What the application sets on a player, kept until a playback starts or
// the player is updated; then it is copied into the playback's sound
// parameter set. Nothing in it acts by itself.

struct KestoSoundParameter;
struct QivKestoExTween;
struct QivKestoEx3dSourceObj;
struct QivKestoEx3dListenerObj;
struct QivKestoExPlayerConfig;

inline constexpr std::int32_t QIVKESTOEX_PLAYER_PARAMETER_MAX_ENTRIES = 64;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_PARAMETER_MAX_BUS_SENDS = 8;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_PARAMETER_MAX_CATEGORIES = 16;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_PARAMETER_MAX_SELECTOR_LABELS = 8;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_PARAMETER_MAX_TWEENS = 8;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_PARAMETER_DEFAULT_TAVENS = 8;
// Ids from here up are TAVEN control values (0x10000 + control id); ids
// from 0x60000 up are game-variable controls.
inline constexpr std::int32_t QIVKESTOEX_PLAYER_PARAMETER_CONTROL_FIRST = 0x10000;

struct QivKestoExPlayerParameterEntry {
    std::int32_t id;     // -1 free
    std::uint32_t value; // raw bits; 0x7FFFFFFF not set
};

struct QivKestoExPlayerBusSendEntry {
    std::uint16_t bus;
    std::uint8_t levelSet;
    std::uint8_t offsetSet;
    float level;
    float offset;
    std::int16_t key; // -1 none
};

struct QivKestoExPlayerParameter {
    QivKestoExPlayerParameterEntry entries[QIVKESTOEX_PLAYER_PARAMETER_MAX_ENTRIES];
    std::int32_t entryCount;
    QivKestoExPlayerBusSendEntry busSends[QIVKESTOEX_PLAYER_PARAMETER_MAX_BUS_SENDS];
    std::int32_t busSendCount;
    std::uint16_t categories[QIVKESTOEX_PLAYER_PARAMETER_MAX_CATEGORIES]; // 0xFFFF empty
    std::int32_t categoryCount;
    std::uint16_t* tavens; // placed after the record; 0xFFFF empty
    std::int32_t tavenCapacity;
    std::int32_t tavenCount;
    std::uint32_t selectorLabels[QIVKESTOEX_PLAYER_PARAMETER_MAX_SELECTOR_LABELS]; // selector << 16 | label
    std::int32_t selectorLabelCount;
    QivKestoEx3dSourceObj* source;
    QivKestoEx3dListenerObj* listener;
    QivKestoExTween* tweens[QIVKESTOEX_PLAYER_PARAMETER_MAX_TWEENS];
    std::int32_t tweenCapacity;
    std::int32_t tweenCount;
    std::int64_t samplePosition; // -1 unset
    std::int64_t startTime;      // microseconds
};

// The record, its TAVEN slots (8 without a configuration) and alignment.
std::size_t qivKestoExPlayerParameter_CalculateWorkSize(const QivKestoExPlayerConfig* config);
QivKestoExPlayerParameter* qivKestoExPlayerParameter_Create(const QivKestoExPlayerConfig* config, void* work);

// 1 when stored; 0 with "E2013100924" when 64 other ids are held.
std::int32_t qivKestoExPlayerParameter_SetValue(QivKestoExPlayerParameter* store, std::int32_t id, std::uint32_t bits);
std::int32_t qivKestoExPlayerParameter_SetFloat32(QivKestoExPlayerParameter* store, std::int32_t id, float value);
std::int32_t qivKestoExPlayerParameter_SetInt32(QivKestoExPlayerParameter* store, std::int32_t id, std::int32_t value);
// The value of the id, 0x7FFFFFFF when not held.
std::uint32_t qivKestoExPlayerParameter_GetValue(const QivKestoExPlayerParameter* store, std::int32_t id);
void qivKestoExPlayerParameter_RemoveParameter(QivKestoExPlayerParameter* store, std::int32_t id);

// The entry of the bus (bus not -1) or alternate key (key not -1), else the
// next free index; -1 with "E2014080530" when all eight are taken.
std::int32_t qivKestoExPlayerParameter_FindBusSend(QivKestoExPlayerParameter* store, std::int32_t bus,
                                                   std::int32_t key);
std::int32_t qivKestoExPlayerParameter_SetBusSendLevel(QivKestoExPlayerParameter* store, std::int32_t bus,
                                                       float level, std::int32_t key);
std::int32_t qivKestoExPlayerParameter_HasDefaultBusSend(const QivKestoExPlayerParameter* store);

// 0 with "E2013101051" for a ninth selector.
std::int32_t qivKestoExPlayerParameter_SetSelectorLabel(QivKestoExPlayerParameter* store, std::uint16_t selector,
                                                        std::uint16_t label);
// 0 when `categories_per_playback` categories are held; a held one is kept once.
std::int32_t qivKestoExPlayerParameter_AddCategory(QivKestoExPlayerParameter* store, std::uint16_t category);
std::int32_t qivKestoExPlayerParameter_GetNumCategories(const QivKestoExPlayerParameter* store);
std::uint16_t qivKestoExPlayerParameter_GetCategory(const QivKestoExPlayerParameter* store, std::int32_t index);
// 0 when the TAVEN list is full; an attached id is kept once.
std::int32_t qivKestoExPlayerParameter_AttachTaven(QivKestoExPlayerParameter* store, std::uint16_t tavenId);
// 0 when eight tweens are held; the store keeps one use of each.
std::int32_t qivKestoExPlayerParameter_AttachTween(QivKestoExPlayerParameter* store, QivKestoExTween* tween);

void qivKestoExPlayerParameter_Set3dSource(QivKestoExPlayerParameter* store, QivKestoEx3dSourceObj* source);
void qivKestoExPlayerParameter_Set3dListener(QivKestoExPlayerParameter* store, QivKestoEx3dListenerObj* listener);
void qivKestoExPlayerParameter_SetStartTime(QivKestoExPlayerParameter* store, std::int64_t microseconds);
void qivKestoExPlayerParameter_SetSamplePosition(QivKestoExPlayerParameter* store, std::int64_t position);

void qivKestoExPlayerParameter_Reset(QivKestoExPlayerParameter* store);
void qivKestoExPlayerParameter_Finalize(QivKestoExPlayerParameter* store);
// Keeps sound parameters (ids below 0x10000), 3D references, tweens and
// times; drops control values, bus sends, categories, TAVENs and labels.
void qivKestoExPlayerParameter_PartialReset(QivKestoExPlayerParameter* store);

void qivKestoExPlayerParameter_ApplyTo(KestoSoundParameter* set, const QivKestoExPlayerParameter* store,
                                       std::int32_t withCategories);
