#include "model/KfOoVoiceParam.h"

#include <algorithm>
#include <typeinfo>

#include "model/KfCachedValue.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoParamCurve.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

constexpr float kBiquadMinFrequency = 24.0f;
constexpr float kBiquadMaxFrequency = 24000.0f;

bool IsCategorySlot(int index)
{
    return index >= 0 && index < KfOoCategoryHolder::kCategoryCount;
}

// The cue that a cue-synth object belongs to: itself when it is a cue, else
// its nearest ancestor of exactly the cue class.
const KfOoCueSynthCue* OwningCue(const KfOoCueSynth& synth)
{
    const Selka::Selka2Object* node = &synth;
    for (; node; node = node->GetParent()) {
        if (typeid(*node) == typeid(KfOoCueSynthCue))
            return static_cast<const KfOoCueSynthCue*>(node);
    }
    return nullptr;
}

} // namespace

const CategoryList& KfOoCategoryHolder::GetCategoryObjects() const
{
    CategoryList categories;
    for (KfOoCategory* category : mCategories) {
        if (category)
            categories.push_back(category);
    }
    return StoreCachedValue(mCategoryObjects, std::move(categories));
}

void KfOoCategoryHolder::SetCategoryObjects(CategoryList categories)
{
    mCategories.fill(nullptr);
    std::size_t count = std::min(categories.size(), mCategories.size());
    std::copy_n(categories.begin(), count, mCategories.begin());
}

KfOoCategory* KfOoCategoryHolder::GetCategoryAt(int index) const
{
    return IsCategorySlot(index) ? mCategories[index] : nullptr;
}

void KfOoCategoryHolder::SetCategoryAt(int index, KfOoCategory* category)
{
    if (!IsCategorySlot(index))
        return;
    mCategories[index] = category;
}

KfOoVoiceParam::KfOoVoiceParam()
{
    mBusSends[0].name = "MasterOut";
}

const float& KfOoVoiceParam::GetBiquadFreq() const
{
    return StoreCachedValue(mBiquadFreq, MapNormalizedLog(mBiquadCof, kBiquadMaxFrequency, kBiquadMinFrequency));
}

std::string KfOoVoiceParam::GetBusNameFromBusMap(const std::string& key) const
{
    const KfOoBusMap* busMap = GetEffectiveBusMap();
    // A detached bus map no longer names the project's buses.
    if (!busMap || !busMap->GetParent())
        return std::string();
    const std::string* name = KfOoBusMap::GetBusNameByKey(busMap, key);
    return name ? *name : std::string();
}

const std::string& KfOoVoiceParam::ResolveBusSendExName(int index) const
{
    return StoreCachedValue(mBusSends[index].name, GetBusNameFromBusMap(KfOoBusMap::GetDspBusNameKey(index)));
}

KfOoBusMap* KfOoVoiceParam::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

KfOoBusMap* KfOoVoiceParam::GetEffectiveBusMap() const
{
    if (const auto* synth = dynamic_cast<const KfOoCueSynth*>(this)) {
        const KfOoCueSynthCue* cue = OwningCue(*synth);
        if (cue && cue->GetBusMap())
            return cue->GetBusMap();
    }
    return GetInheritedBusMap();
}

KfOoCategory::KfOoCategory()
{
    mObjectColor = QivColor::GetEmpty();
}

int KfOoVoicePool::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    const bool minChannels = fieldName == "MinChannels";
    const bool maxChannels = fieldName == "MaxChannels";
    const bool codec = fieldName == "VoicePoolCodecType";
    if (!minChannels && !maxChannels && !codec)
        return KfOoBase::CheckFieldValue(fieldName, value);
    long long proposed = 0;
    if (!ReadProposedInteger(value, proposed))
        return FieldCheckInvalidValue;
    if (minChannels)
        return proposed > mMaxChannels ? FieldCheckInvalidValue : FieldCheckAccepted;
    if (maxChannels)
        return proposed < mMinChannels ? FieldCheckInvalidValue : FieldCheckAccepted;
    return proposed != static_cast<int>(VoicePoolCodecType::XPA) ? FieldCheckInvalidValue : FieldCheckAccepted;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
