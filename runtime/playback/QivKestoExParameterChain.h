#pragma once

#include <cstdint>

// Chains of sound parameter sets: the sets of every level a voice belongs
// to, linked through their `parent` links from the deepest child up to the
// global set, and the merges that fold a chain into one set.

struct KestoSoundParameter;

struct KestoSoundParameterChainInfo {
    KestoSoundParameter* head; // the deepest child
    std::uint8_t changed;
    std::uint8_t changed_extra;
    void* source;
    void* listener;
};

// The set of a category, installed by the category module; without it no
// category joins a chain.
using KestoCategoryParameterFunc = KestoSoundParameter* (*)(std::uint16_t categoryIndex);
void qivKestoSoundParameter_SetCategoryParameterFunc(KestoCategoryParameterFunc function);

void qivKestoSoundParameter_BuildChain(KestoSoundParameter* start, KestoSoundParameterChainInfo* info);
void qivKestoSoundParameter_AttachChain(KestoSoundParameter* set, const KestoSoundParameterChainInfo* info);
void qivKestoSoundParameter_MergeChain(KestoSoundParameter* target);
void qivKestoSoundParameter_Merge(KestoSoundParameter* target, const KestoSoundParameter* incoming);
void qivKestoSoundParameter_MergeChain3dInputs(KestoSoundParameter* target);
void qivKestoSoundParameter_MergeChain3dInputsOne(KestoSoundParameter* target, const KestoSoundParameter* incoming);
void qivKestoSoundParameter_MergeChainMuteAndLevel(KestoSoundParameter* target);

void qivKestoSoundParameter_InsertBeforePlayerLevel(KestoSoundParameter* set, KestoSoundParameter* other);
void qivKestoSoundParameter_RemoveType28(KestoSoundParameter* set);
void qivKestoSoundParameter_AddCategoryLink(KestoSoundParameter* owner, KestoSoundParameter* set);
// The set that now follows, or null when `set` was not linked.
KestoSoundParameter* qivKestoSoundParameter_RemoveCategoryLink(KestoSoundParameter* owner, KestoSoundParameter* set);

// Writes a wrapped angle control (0..1 around the circle) into
// `set->parent`, moving at most `maxDelta` from the value `set` holds.
void qivKestoSoundParameter_SetWrappedControl(KestoSoundParameter* set, std::int32_t controlId, float target,
                                              float maxDelta);
