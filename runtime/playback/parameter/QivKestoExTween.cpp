#include "runtime/playback/parameter/QivKestoExTween.h"

#include "runtime/base/QivErr.h"

void qivKestoExTween_AddRef(QivKestoExTween* tween)
{
    if (tween != nullptr)
        tween->uses.fetch_add(1);
}

void qivKestoExTween_Release(QivKestoExTween* tween)
{
    if (tween != nullptr)
        tween->uses.fetch_sub(1);
}

KestoSoundParameter* qivKestoExTween_GetParameter(QivKestoExTween* tween)
{
    if (tween == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013102356", -2);
        return nullptr;
    }
    return tween->parameter;
}
