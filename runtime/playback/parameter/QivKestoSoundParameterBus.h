#pragma once

#include <cstdint>

// Keyed lists of sound parameter sets: bus sends ordered by bus number and
// then by name key, category groups, and the categories one calculation
// ignores.

struct KestoSoundParameter;
struct KestoBusSend;
struct KestoCategoryGroupEntry;

inline constexpr std::uint16_t KESTO_BUS_BY_KEY = 0xFFFF;
inline constexpr std::int32_t KESTO_MAX_BUS_SENDS = 32;

// 1 when stored, 0 with "E2014080131" when a new entry does not fit.
std::int32_t qivKestoSoundParameter_UpdateBusSend(KestoSoundParameter* set, std::uint16_t bus, std::uint32_t key,
                                                  std::int32_t setLevel, std::int32_t multiply, float level,
                                                  std::int32_t setOffset, float offset);
std::int32_t qivKestoSoundParameter_SetBusSendLevel(KestoSoundParameter* set, std::uint16_t bus, float level,
                                                    std::uint32_t key);
std::int32_t qivKestoSoundParameter_SetBusSendOffset(KestoSoundParameter* set, std::uint16_t bus, float offset);
std::int32_t qivKestoSoundParameter_GetBusSend(const KestoSoundParameter* set, std::int32_t index,
                                               KestoBusSend* out);
// The entry of the bus (keyed by number), or null.
KestoBusSend* qivKestoSoundParameter_FindBusSend(KestoSoundParameter* set, std::uint16_t bus);
void qivKestoSoundParameter_ClearBusSends(KestoSoundParameter* set);
// Folds the incoming set's sends into the target's; on overflow the target
// stays as it was.
void qivKestoSoundParameter_MergeBusSends(KestoSoundParameter* target, const KestoSoundParameter* incoming);
std::int32_t qivKestoSoundParameter_AnyChanged16To79(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_AnyChanged166To173(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_AnyChanged174To181(const KestoSoundParameter* set);
// The cue named in merge overflow reports.
void qivKestoSoundParameter_SetCurrentCueName(const char* cueName, const char* cueSheetName);

void qivKestoSoundParameter_SetCategoryGroupSlot(KestoSoundParameter* set, std::uint16_t group,
                                                 std::uint16_t category);
std::int32_t qivKestoSoundParameter_HasCategoryGroupSlot(const KestoSoundParameter* set, std::int32_t value);
std::int32_t qivKestoSoundParameter_IsCategorySelected(const KestoSoundParameter* set,
                                                       const KestoSoundParameter* other, std::int32_t value);
// Mode 0 replaces a listed group's category, 1 keeps it, 2 refuses with
// "E2013102177".
std::int32_t qivKestoSoundParameter_AddCategoryGroupEntry(KestoCategoryGroupEntry* list, std::int32_t capacity,
                                                          std::uint8_t* count, std::uint16_t category,
                                                          std::uint16_t group, std::int32_t mode);
std::int32_t qivKestoSoundParameter_AddCategory(KestoSoundParameter* set, std::uint16_t category,
                                                std::uint16_t group);
void qivKestoSoundParameter_ClearCategories(KestoSoundParameter* set);

void qivKestoSoundParameter_SetIgnoredCategories(const std::uint32_t* ids, const std::int32_t* values,
                                                 std::int32_t count);
void qivKestoSoundParameter_ClearIgnoredCategories();
std::int32_t qivKestoSoundParameter_GetIgnoredCategoryValue(std::uint16_t categoryIndex);
