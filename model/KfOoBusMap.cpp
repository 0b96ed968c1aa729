#include "model/KfOoBusMap.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using BusNameGetter = const std::string& (KfOoBusMap::*)() const;
using BusNameSetter = void (KfOoBusMap::*)(std::string);

// Through the virtual accessors, so a class that overrides one is read as it
// answers.
constexpr BusNameGetter kBusNameGetters[KfOoBusMap::kBusNameCount] = {
    &KfOoBusMap::GetDspBusName0, &KfOoBusMap::GetDspBusName1, &KfOoBusMap::GetDspBusName2,
    &KfOoBusMap::GetDspBusName3, &KfOoBusMap::GetDspBusName4, &KfOoBusMap::GetDspBusName5,
    &KfOoBusMap::GetDspBusName6, &KfOoBusMap::GetDspBusName7,
};
constexpr BusNameSetter kBusNameSetters[KfOoBusMap::kBusNameCount] = {
    &KfOoBusMap::SetDspBusName0, &KfOoBusMap::SetDspBusName1, &KfOoBusMap::SetDspBusName2,
    &KfOoBusMap::SetDspBusName3, &KfOoBusMap::SetDspBusName4, &KfOoBusMap::SetDspBusName5,
    &KfOoBusMap::SetDspBusName6, &KfOoBusMap::SetDspBusName7,
};
constexpr const char* kBusNameKeys[KfOoBusMap::kBusNameCount] = {
    "DspBusName0", "DspBusName1", "DspBusName2", "DspBusName3",
    "DspBusName4", "DspBusName5", "DspBusName6", "DspBusName7",
};

bool IsBusNameIndex(int index)
{
    return index >= 0 && index < KfOoBusMap::kBusNameCount;
}

} // namespace

KfOoBusMap::KfOoBusMap()
{
    mDspBusNames[0] = "MasterOut";
}

std::string KfOoBusMap::GetDspBusNameKey(int index)
{
    return IsBusNameIndex(index) ? kBusNameKeys[index] : std::string();
}

const std::string* KfOoBusMap::GetBusNameByKey(const KfOoBusMap* map, const std::string& key)
{
    for (int index = 0; index < kBusNameCount; ++index) {
        if (key == kBusNameKeys[index])
            return GetBusNameByIndex(map, index);
    }
    return nullptr;
}

const std::string* KfOoBusMap::GetBusNameByIndex(const KfOoBusMap* map, int index)
{
    if (!map || !IsBusNameIndex(index))
        return nullptr;
    return &(map->*kBusNameGetters[index])();
}

void KfOoBusMap::SetBusNameByIndex(KfOoBusMap* map, int index, std::string name)
{
    if (map && IsBusNameIndex(index))
        (map->*kBusNameSetters[index])(std::move(name));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
