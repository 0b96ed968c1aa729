#include "model/KfOoBeatSync.h"

#include "model/KfCachedValue.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoBeatSyncParam::KfOoBeatSyncParam()
{
    mCanEditColor = false;
    SetObjectColor(QivColor(255, 254, 243, 189));
}

const std::string& KfOoBeatSyncParam::GetBeatListStr() const
{
    std::string text;
    text.reserve(mBeatList.size());
    for (int beat : mBeatList)
        text += beat == 1 ? '1' : '0';
    return StoreCachedValue(mBeatListStr, std::move(text));
}

void KfOoBeatSyncParam::SetBeatListStr(std::string text)
{
    mBeatList.clear();
    for (char character : text) {
        if (character >= '0' && character <= '9')
            mBeatList.push_back(character - '0');
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
