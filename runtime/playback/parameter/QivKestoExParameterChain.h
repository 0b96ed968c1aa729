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
    // What a result merged from the chain depends on: the sum of the sets'
    // revision stamps, a hash of which sets are linked in which order, and
    // whether anything in it moves by itself (tweens, TAVENs, 3D) and so
    // must be merged again every time.
    std::uint64_t revisions;
    std::uint64_t links;
    std::uint8_t time_driven;
};

// True when a result merged from a chain described by `before` still holds
// for the chain `now` describes.
bool qivKestoSoundParameter_ChainUnchanged(const KestoSoundParameterChainInfo& before,
                                           const KestoSoundParameterChainInfo& now);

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

// --- 3D inputs ----------------------------------------------------------------

struct QivKestoEx3dResult;
struct QivKestoEx3dSourceRandomPositionConfig;
struct QivKestoEx3dRandomPositionResult;
struct QivKestoExRngObj;
struct QivKestoExVector;
struct QivKestoEx3dSourceParameter;

// A source and a listener, its own or any listener of the library.
std::int32_t qivKestoSoundParameter_Is3dActive(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_HasRandomPosition(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_HasSourceUpVector(const KestoSoundParameter* set);
// The library's random-position settings overlaid by the set's ids 189 to
// 193; the OR of the cells' changed flags taken.
std::int32_t qivKestoSoundParameter_GetRandomPositionSettings(const KestoSoundParameter* set,
                                                              QivKestoEx3dSourceRandomPositionConfig* out);
void qivKestoSoundParameter_CalculateRandomPosition(const KestoSoundParameter* set, QivKestoExRngObj* rng,
                                                    QivKestoEx3dRandomPositionResult* result);
// Moves `scratch` (a copy of the source's parameters) by a random offset
// under the set's random-position settings.
void qivKestoSoundParameter_ApplyRandomOffset(const KestoSoundParameter* set, const QivKestoExVector* offset,
                                              QivKestoEx3dSourceParameter* scratch);
// The source's position moved by the offset; false without a source.
bool qivKestoSoundParameter_GetRandomOffsetPosition(const KestoSoundParameter* set, const QivKestoExVector* offset,
                                                    QivKestoExVector* position);
// Tells the source's result callback where a random position put a sound.
void qivKestoSoundParameter_CallRandomPositionResultHook(const KestoSoundParameter* set,
                                                         const QivKestoExVector* offset);
// Runs the 3D calculation for the set's source and listener with the set's
// merged 3D attributes and writes the distance and angle controls into
// `set->parent`; 0 when 3D is not active.
std::int32_t qivKestoSoundParameter_Calculate3dControls(KestoSoundParameter* set, QivKestoEx3dResult* result);
