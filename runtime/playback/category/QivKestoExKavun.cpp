#include <cstring>

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/category/QivKestoExCategoryInternal.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"

// KAVUN rules: while cues of a source category play, a parameter of the
// target category fades to a level through a small parameter set linked
// into the target's set, or modulation keys are raised on the target.

namespace {

constexpr std::int32_t kKavunIdle = 0;
constexpr std::int32_t kKavunEntry = 1;
constexpr std::int32_t kKavunHold = 2;
constexpr std::int32_t kKavunExit = 3;
constexpr std::uint32_t kKavunKeyRule = 0xFFFF;
constexpr std::uint16_t kKavunNoKey = 0xFFFF;

KestoSoundParameterConfig KavunParameterConfig(std::uint8_t maxBusSends)
{
    KestoSoundParameterConfig config{};
    config.max_controls = 1;
    config.max_category_groups = 0;
    config.max_bus_sends = maxBusSends;
    config.type = 5;
    return config;
}

std::size_t KavunSetSize(std::uint8_t maxBusSends)
{
    return static_cast<std::size_t>(
        qivAlign_Up8(static_cast<std::int64_t>(qivKestoSoundParameter_CalculateWorkSize(KavunParameterConfig(maxBusSends)))));
}

std::size_t KavunRecordSize()
{
    return static_cast<std::size_t>(qivAlign_Up8(static_cast<std::int64_t>(sizeof(QivKestoExKavunRule))));
}

QivKestoExCategory* KavunCategory(std::uint16_t index)
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    return m != nullptr && index < m->numCategories ? &m->categories[index] : nullptr;
}

std::uint16_t KavunChosenCount(const QivKestoExCategory& source, const QivKestoExKavunRule& rule)
{
    return rule.EnablePausingCue != 0 ? source.NumAllPlaybacksForKavun : source.NumPlaybacks;
}

void KavunRaiseKey(QivKestoExKavunRule& rule, std::uint16_t key, const char* leak)
{
    QivKestoExCategory* target = KavunCategory(rule.targetCategory);
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (target == nullptr || key == kKavunNoKey)
        return;
    QivKestoExCategoryKey* node = m->keyFree;
    if (node == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, leak);
        return;
    }
    m->keyFree = node->next;
    node->key = key;
    node->countdown = 2;
    node->next = nullptr;
    (target->keyTail != nullptr ? target->keyTail->next : target->keyHead) = node;
    target->keyTail = node;
    ++target->keyCount;
}

// The rule's own set, made in its work area with the parameter at `value`
// and linked into the target category's set.
void KavunLinkSet(QivKestoExKavunRule& rule, float value)
{
    if (rule.parameters != nullptr)
        return;
    QivKestoExCategory* target = KavunCategory(rule.targetCategory);
    if (target == nullptr || target->parameters == nullptr)
        return;
    const std::uint8_t busSends = g_qivCategoryModule->limits.maxBusSends;
    rule.parameters = qivKestoSoundParameter_Create(KavunParameterConfig(busSends), rule.work, KavunSetSize(busSends));
    if (rule.parameters == nullptr)
        return;
    if (rule.parameterId >= static_cast<std::uint32_t>(KESTO_CONTROL_ID_FIRST))
        qivKestoSoundParameter_SetControl(rule.parameters, static_cast<std::int32_t>(rule.parameterId), value, 1);
    else
        qivKestoSoundParameter_SetFloat(rule.parameters, static_cast<std::int32_t>(rule.parameterId), value);
    qivKestoSoundParameter_AddCategoryLink(target->parameters, rule.parameters);
}

void KavunUnlinkSet(QivKestoExKavunRule& rule)
{
    if (rule.parameters == nullptr)
        return;
    if (QivKestoExCategory* target = KavunCategory(rule.targetCategory); target != nullptr && target->parameters != nullptr)
        qivKestoSoundParameter_RemoveCategoryLink(target->parameters, rule.parameters);
    qivKestoSoundParameter_Release(rule.parameters);
    rule.parameters = nullptr;
}

void KavunFade(QivKestoExKavunRule& rule, float target, std::uint32_t ms, std::int32_t curve, float strength)
{
    if (rule.parameters != nullptr)
        qivKestoSoundParameter_StartTransition(rule.parameters, static_cast<std::int32_t>(rule.parameterId), target, ms,
                                               curve, strength);
}

bool KavunFadeDone(const QivKestoExKavunRule& rule)
{
    return qivKestoSoundParameter_GetTransitionState(rule.parameters, static_cast<std::int32_t>(rule.parameterId)) == 0;
}

} // namespace

std::size_t qivKestoExCategory_KavunWorkSize(std::int32_t rules, std::uint8_t maxBusSends)
{
    return static_cast<std::size_t>(rules) * (KavunRecordSize() + KavunSetSize(maxBusSends));
}

std::int32_t qivKestoExCategory_BuildKavunRules(void* work, std::size_t size)
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr)
        return 0;
    const std::int32_t rows = qivKestoExKcf_GetNumKavunRules();
    const std::int32_t count = rows == 0xFFFF ? 0 : rows;
    if (count > m->limits.kavunRules ||
        size < qivKestoExCategory_KavunWorkSize(count, m->limits.maxBusSends)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010110100:KestoExCategory's initialize parameter 'max_categories' is not enough.");
        return 0;
    }
    auto* records = static_cast<QivKestoExKavunRule*>(work);
    m->kavunRules = records;
    m->numKavunRules = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoExKcfKavunRule row{};
        qivKestoExKcf_GetKavunRule(i, &row);
        QivKestoExKavunRule& rule = records[i];
        rule = QivKestoExKavunRule{};
        rule.KavunName = row.name;
        rule.state = kKavunIdle;
        rule.remaining = -1;
        rule.parameterId = row.parameterId;
        rule.DuckerLevel = row.duckerLevel;
        rule.HoldTimeMs = row.holdTimeMs;
        rule.FadeParameterEntryCurveStrength = row.startCurveStrength;
        rule.FadeParameterExitCurveStrength = row.endCurveStrength;
        rule.targetCategory = row.targetCategory;
        rule.FadeParameterEntryFadeTimeMs = row.entryValue;
        rule.FadeParameterExitFadeTimeMs = row.exitValue;
        rule.FadeParameterEntryCurveType = row.startCurveType;
        rule.FadeParameterExitCurveType = row.endCurveType;
        rule.HoldType = row.holdType;
        rule.EnablePausingCue = row.enablePausingCue;
        if (QivKestoExCategory* source = KavunCategory(row.sourceCategory)) {
            (source->kavunTail != nullptr ? source->kavunTail->next : source->kavunHead) = &rule;
            source->kavunTail = &rule;
            ++source->kavunCount;
        }
        ++m->numKavunRules;
    }
    auto* sets = static_cast<std::uint8_t*>(work) + static_cast<std::size_t>(count) * KavunRecordSize();
    for (std::int32_t i = 0; i < count; ++i)
        records[i].work = sets + static_cast<std::size_t>(i) * KavunSetSize(m->limits.maxBusSends);
    return 1;
}

void qivKestoExCategory_StartKavunRules(QivKestoExCategory* source)
{
    if (source == nullptr)
        return;
    for (QivKestoExKavunRule* rule = source->kavunHead; rule != nullptr; rule = rule->next) {
        if (KavunChosenCount(*source, *rule) != 1 || rule->state == kKavunEntry)
            continue;
        rule->state = kKavunEntry;
        rule->remaining = -1;
        if (rule->parameterId == kKavunKeyRule) {
            KavunRaiseKey(*rule, rule->FadeParameterEntryFadeTimeMs,
                          "E2015091624:Resource leak of category key list has occurred.");
            continue;
        }
        KavunLinkSet(*rule, 1.0F);
        KavunFade(*rule, rule->DuckerLevel, rule->FadeParameterEntryFadeTimeMs, rule->FadeParameterEntryCurveType,
                  rule->FadeParameterEntryCurveStrength);
    }
}

void qivKestoExCategory_ReleaseKavunRules(QivKestoExCategory* source)
{
    if (source == nullptr)
        return;
    for (QivKestoExKavunRule* rule = source->kavunHead; rule != nullptr; rule = rule->next) {
        if (KavunChosenCount(*source, *rule) == 0 && rule->HoldType == 0 && rule->state == kKavunEntry) {
            rule->remaining = rule->HoldTimeMs;
            rule->state = kKavunHold;
        }
    }
}

void qivKestoExCategory_ExecuteKavunRules(std::uint16_t index)
{
    QivKestoExCategory* source = KavunCategory(index);
    if (source == nullptr)
        return;
    const std::int32_t frameMs = g_qivCategoryModule->frameMs;
    for (QivKestoExKavunRule* rule = source->kavunHead; rule != nullptr; rule = rule->next) {
        const bool keyRule = rule->parameterId == kKavunKeyRule;
        // A key rule has no fade: its entry counts as finished at once.
        if (rule->HoldType == 1 && rule->state == kKavunEntry && (keyRule || KavunFadeDone(*rule))) {
            rule->remaining = rule->HoldTimeMs;
            rule->state = kKavunHold;
        }
        if (rule->state == kKavunIdle) {
            KavunUnlinkSet(*rule);
            continue;
        }
        if (rule->state == kKavunHold && rule->remaining >= 0) {
            rule->remaining -= frameMs;
            if (rule->remaining > 0)
                continue;
            if (keyRule) {
                rule->state = kKavunIdle;
                KavunRaiseKey(*rule, rule->FadeParameterExitFadeTimeMs,
                              "E2015091625:Resource leak of category key list has occurred.");
            } else {
                rule->state = kKavunExit;
                KavunLinkSet(*rule, rule->DuckerLevel);
                KavunFade(*rule, 1.0F, rule->FadeParameterExitFadeTimeMs, rule->FadeParameterExitCurveType,
                          rule->FadeParameterExitCurveStrength);
            }
            rule->remaining = -1;
            continue;
        }
        if (rule->state == kKavunExit && KavunFadeDone(*rule))
            rule->state = kKavunIdle;
    }
}

void qivKestoExCategory_ReleaseKavunParameters()
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr)
        return;
    for (std::int32_t i = 0; i < m->numKavunRules; ++i) {
        QivKestoExKavunRule& rule = m->kavunRules[i];
        if (rule.parameters == nullptr)
            continue;
        KavunUnlinkSet(rule);
        rule.remaining = -1;
        rule.state = kKavunIdle;
    }
}

void qivKestoExCategory_DestroyKavunRules()
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr)
        return;
    for (std::int32_t i = 0; i < m->numKavunRules; ++i)
        KavunUnlinkSet(m->kavunRules[i]);
    m->numKavunRules = 0;
}

std::int32_t qivKestoExCategory_HasModulationKey(std::uint16_t index, std::int32_t key)
{
    if (qivKestoExKcf_IsRegistered(0) == 0 || g_qivCategoryModule == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017122169:KCF is not registered.");
        return 0;
    }
    if ((index & 0x8000) != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012051005:Specified category is not found");
        return 0;
    }
    const QivKestoExCategory* c = KavunCategory(index);
    if (key == -1 || c == nullptr)
        return 0;
    for (const QivKestoExCategoryKey* node = c->keyHead; node != nullptr; node = node->next)
        if (node->key == key)
            return 1;
    return 0;
}

std::int32_t qivKestoExCategory_GetKavunState(std::int32_t rule)
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr || rule < 0 || rule >= m->numKavunRules)
        return -1;
    return m->kavunRules[rule].state;
}
