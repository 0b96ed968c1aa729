#include <cmath>

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/category/QivKestoExCategoryInternal.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"

// The application's control of categories by id and by name.

namespace {

bool CatApiRegistered(const char* message)
{
    if (qivKestoExKcf_IsRegistered(0) != 0 && g_qivCategoryModule != nullptr)
        return true;
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
    return false;
}

QivKestoExCategory* CatApiAt(std::uint16_t index)
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    return m != nullptr && (index & 0x8000) == 0 && index < m->numCategories ? &m->categories[index] : nullptr;
}

constexpr std::uint8_t kCatApiLogCategory = 8;

// Not-a-number fails both tests and becomes 0.
float CatApiClamp(float value) { return value >= 1.0F ? 1.0F : (value > 0.0F ? value : 0.0F); }

void CatApiStop(std::uint16_t index)
{
    if (index == QIVKESTOEX_CATEGORY_NONE)
        return;
    qivKestoLog_Print(128, "%s, %lld, %lld, %s, 0x%08X", "ExCategory", static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), "ExCategory_Stop", static_cast<unsigned>(index));
    qivKestoEx_EnterLock();
    qivKestoExPlayer_StopPlaybacksOfCategory(index, 1, 0);
    qivKestoEx_LeaveLock();
}

} // namespace

void qivKestoExCategory_SetTavenControlByIndex(std::uint16_t index, std::uint32_t controlParameter, float value)
{
    if (!CatApiRegistered("E2017122142:KCF is not registered."))
        return;
    if (controlParameter < static_cast<std::uint32_t>(KESTO_CONTROL_ID_FIRST) || controlParameter == 0xFFFFFFFFU) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011051723", -2);
        return;
    }
    QivKestoExCategory* c = CatApiAt(index);
    if (c == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011051724:Specified category is not found");
        return;
    }
    qivKestoEx_EnterLock();
    qivKestoSoundParameter_SetControl(c->parameters, static_cast<std::int32_t>(controlParameter), value, 1);
    qivKestoEx_LeaveLock();
}

void qivKestoExCategory_SetTavenControlById(std::uint32_t categoryId, std::uint32_t controlId, float value)
{
    if (!CatApiRegistered("E2017122140:KCF is not registered."))
        return;
    if (controlId > 0xFFFF) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011051720", -2);
        return;
    }
    QivKestoLogRecord(kCatApiLogCategory)
        .Int("CategoryId", categoryId)
        .Int("TavenControlId", controlId)
        .Float("TavenControlValue", value)
        .Write("ExCategory_SetTavenControlById");
    qivKestoExCategory_SetTavenControlByIndex(qivKestoExKcf_FindCategoryById(categoryId),
                                              static_cast<std::uint32_t>(KESTO_CONTROL_ID_FIRST) + controlId,
                                              CatApiClamp(value));
}

void qivKestoExCategory_SetTavenControlByName(const char* categoryName, const char* controlName, float value)
{
    if (!CatApiRegistered("E2017122141:KCF is not registered."))
        return;
    if (controlName == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011051721", -2);
        return;
    }
    const std::int32_t control = qivKestoExKcf_FindControlIdByName(nullptr, controlName);
    if (control < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2011051722:Specified TAVEN control name '%s' is not found.",
                       reinterpret_cast<std::intptr_t>(controlName));
        return;
    }
    QivKestoLogRecord(kCatApiLogCategory)
        .Text("CategoryName", categoryName)
        .Text("TavenControlName", controlName)
        .Float("TavenControlValue", value)
        .Write("ExCategory_SetTavenControlByName");
    qivKestoExCategory_SetTavenControlByIndex(qivKestoExKcf_FindCategoryByName(categoryName),
                                              static_cast<std::uint32_t>(KESTO_CONTROL_ID_FIRST + control),
                                              CatApiClamp(value));
}

void qivKestoExCategory_SetParameterByIndex(std::uint16_t index, std::int32_t parameterId, float value)
{
    if (!CatApiRegistered("E2017122120:KCF is not registered."))
        return;
    QivKestoExCategory* c = CatApiAt(index);
    if (c == nullptr)
        return;
    qivKestoEx_EnterLock();
    qivKestoSoundParameter_SetFloat(c->parameters, parameterId, value);
    qivKestoEx_LeaveLock();
}

void qivKestoExCategory_SetVolumeByIndex(std::uint16_t index, float volume)
{
    if (!CatApiRegistered("E2017122116:KCF is not registered."))
        return;
    QivKestoExCategory* c = CatApiAt(index);
    if (c == nullptr)
        return;
    c->volume = volume;
    const bool audible = (c->solo != 0 || c->group == nullptr || c->group->soloCount == 0) && c->mute == 0;
    if (!audible)
        return;
    qivKestoEx_EnterLock();
    qivKestoSoundParameter_SetFloat(c->parameters, QIVKESTOEX_CATEGORY_PARAMETER_VOLUME, volume);
    qivKestoEx_LeaveLock();
}

void qivKestoExCategorySetVolumeById(std::uint32_t categoryId, float volume)
{
    if (!CatApiRegistered("E2017122113:KCF is not registered."))
        return;
    QivKestoLogRecord(kCatApiLogCategory).Int("CategoryId", categoryId).Float("volume", volume).Write("ExCategorySetVolumeById");
    qivKestoExCategory_SetVolumeByIndex(qivKestoExKcf_FindCategoryById(categoryId), volume);
}

void qivKestoExCategorySetVolumeByName(const char* categoryName, float volume)
{
    if (!CatApiRegistered("E2017122111:KCF is not registered."))
        return;
    QivKestoLogRecord(kCatApiLogCategory)
        .Text("CategoryName", categoryName)
        .Float("volume", volume)
        .Write("ExCategorySetVolumeByName");
    qivKestoExCategory_SetVolumeByIndex(qivKestoExKcf_FindCategoryByName(categoryName), volume);
}

void qivKestoExCategory_StopById(std::uint32_t categoryId)
{
    if (!CatApiRegistered("E2017122173:KCF is not registered."))
        return;
    QivKestoLogRecord(kCatApiLogCategory).Int("CategoryId", categoryId).Write("ExCategory_StopById");
    CatApiStop(qivKestoExKcf_FindCategoryById(categoryId));
}

void qivKestoExCategory_StopByName(const char* categoryName)
{
    if (!CatApiRegistered("E2017122172:KCF is not registered."))
        return;
    QivKestoLogRecord(kCatApiLogCategory).Text("CategoryName", categoryName).Write("ExCategory_StopByName");
    CatApiStop(qivKestoExKcf_FindCategoryByName(categoryName));
}

void qivKestoExCategory_PauseWithFade(QivKestoExCategory* category, std::uint32_t fadeTimeMs, std::int32_t curveType,
                                      float strength, std::int32_t pause)
{
    if (category == nullptr || category->parameters == nullptr)
        return;
    qivKestoEx_EnterLock();
    KestoSoundParameter* set = category->parameters;
    if (pause != 0 && fadeTimeMs > 0) {
        qivKestoSoundParameter_StartTransition(set, QIVKESTOEX_CATEGORY_PARAMETER_FADE_LEVEL, 0.0F, fadeTimeMs,
                                               curveType, strength);
        category->controlState = QIVKESTOEX_CATEGORY_FADING_TO_PAUSE;
    } else if (pause != 0) {
        qivKestoSoundParameter_SetInt(set, QIVKESTOEX_CATEGORY_PARAMETER_PAUSE, 1);
        qivKestoSoundParameter_StartTransition(set, QIVKESTOEX_CATEGORY_PARAMETER_FADE_LEVEL, 0.0F, 0, curveType,
                                               strength);
        category->controlState = QIVKESTOEX_CATEGORY_SETTLED;
    } else {
        qivKestoSoundParameter_SetInt(set, QIVKESTOEX_CATEGORY_PARAMETER_PAUSE, 0);
        qivKestoSoundParameter_StartTransition(set, QIVKESTOEX_CATEGORY_PARAMETER_FADE_LEVEL, 1.0F, fadeTimeMs,
                                               curveType, strength);
        category->controlState = QIVKESTOEX_CATEGORY_SETTLED;
    }
    qivKestoEx_LeaveLock();
}

std::int32_t qivKestoExCategory_PauseWithFadeByIndex(std::uint16_t index, std::uint32_t fadeTimeMs,
                                                     std::int32_t curveType, float strength, std::int32_t pause)
{
    QivKestoExCategory* c = qivKestoExCategory_GetCategory(index);
    if (c == nullptr)
        return 0;
    qivKestoExCategory_PauseWithFade(c, fadeTimeMs, curveType, strength, pause);
    return 1;
}

std::int32_t qivKestoExCategory_PauseByIndex(std::uint16_t index, std::int32_t pause)
{
    QivKestoExCategory* c = qivKestoExCategory_GetCategory(index);
    if (c == nullptr)
        return 0;
    qivKestoExCategory_PauseWithFade(c, pause != 0 ? c->fadeOutMs : c->fadeInMs, 0, 1.0F, pause);
    return 1;
}

void qivKestoExCategory_StopWithFadeByIndex(std::uint16_t index, std::uint32_t fadeTimeMs, std::int32_t curveType,
                                            float strength)
{
    QivKestoExCategory* c = CatApiAt(index);
    if (c == nullptr || c->parameters == nullptr)
        return;
    qivKestoEx_EnterLock();
    qivKestoSoundParameter_StartTransition(c->parameters, QIVKESTOEX_CATEGORY_PARAMETER_FADE_LEVEL, 0.0F, fadeTimeMs,
                                           curveType, strength);
    c->controlState = QIVKESTOEX_CATEGORY_FADING_TO_STOP;
    qivKestoEx_LeaveLock();
}
