#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/playback/category/QivKestoExCategory.h"

// The category module's own records, shared by its source files.

struct QivKestoExKavunRule {
    const char* KavunName;
    KestoSoundParameter* parameters;
    void* work;
    std::int32_t state;
    std::uint32_t parameterId;
    QivKestoExKavunRule* next;
    float DuckerLevel;
    std::uint16_t HoldTimeMs;
    std::int32_t remaining;
    float FadeParameterEntryCurveStrength;
    float FadeParameterExitCurveStrength;
    std::uint16_t targetCategory;
    std::uint16_t FadeParameterEntryFadeTimeMs;
    std::uint16_t FadeParameterExitFadeTimeMs;
    std::uint8_t FadeParameterEntryCurveType;
    std::uint8_t FadeParameterExitCurveType;
    std::uint8_t HoldType;
    std::uint8_t EnablePausingCue;
};

struct QivKestoExCategoryModule {
    QivKestoExCategoryLimits limits;
    void* work;
    std::size_t workSize;
    QivKestoExCategoryGroup* groups;
    std::int32_t numGroups;
    QivKestoExCategory* categories;
    std::int32_t numCategories;
    QivKestoExCategoryModulationSlot* modulations;
    std::uint8_t* parameterWork;
    std::size_t parameterSize;
    std::uint8_t* kavunWork;
    std::size_t kavunSize;
    QivKestoExKavunRule* kavunRules;
    std::int32_t numKavunRules;
    QivKestoExCategoryKey* keyFree;
    std::int32_t frameMs;
};

// The module while a KCF is registered with the library running, else null.
extern QivKestoExCategoryModule* g_qivCategoryModule;
