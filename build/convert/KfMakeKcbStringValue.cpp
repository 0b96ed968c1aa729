#include "build/convert/KfMakeKcbStringValue.h"

#include <string>

#include "build/tom/KfTomBase.h"
#include "framework/objects/Selka2Object.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using KfTomObjects::KfTomStringValue;

namespace {

std::string NameOf(const Selka::Selka2Object* object) { return object != nullptr ? object->GetName() : std::string(); }

// The position of the first entry with the value's text.
void SetPosition(const KfMakeTomStringValue::StringValues& list, const KfTomStringValue* value, std::int32_t& index)
{
    if (value == nullptr) {
        return;
    }
    for (std::size_t position = 0; position < list.size(); ++position) {
        if (list[position] != nullptr && list[position]->GetStringValue() == value->GetStringValue()) {
            index = static_cast<std::int32_t>(position);
            return;
        }
    }
}

KfTomStringValue* FindIn(const KfMakeTomStringValue::StringValues& list, const std::string& text)
{
    for (KfTomStringValue* value : list) {
        if (value != nullptr && value->GetStringValue() == text) {
            return value;
        }
    }
    return nullptr;
}

} // namespace

KfTomStringValue* KfMakeTomStringValue::MakeNameStringValue(const KfMakeKcbItemBase& item,
                                                            const Selka::Selka2Object* object)
{
    return item.FindOrAddStringValue(NameOf(object));
}

KfTomStringValue* KfMakeTomStringValue::GetSnapshotIndex(const KfMakeKcbItemBase& item, const StringValues& list,
                                                         const Selka::Selka2Object* object, std::int32_t& index,
                                                         std::uint16_t* refIndex)
{
    KfTomStringValue* value = item.FindOrAddSnapshotValue(
        NameOf(object), NameOf(object != nullptr ? object->GetParent() : nullptr), refIndex);
    SetPosition(list, value, index);
    return value;
}

void KfMakeTomStringValue::GetDspSettingIndex(const KfMakeKcbItemBase& item, const StringValues& list,
                                              const Selka::Selka2Object* object, std::int32_t& index)
{
    index = -1;
    KfTomStringValue* value = FindIn(list, NameOf(object));
    if (value == nullptr) {
        value = item.FindOrAddDspSettingValue(NameOf(object));
    }
    SetPosition(list, value, index);
}

void KfMakeTomStringValue::GetSelectorIndex(const KfMakeKcbItemBase& item, const StringValues& list,
                                            const Selka::Selka2Object* object, std::int32_t& index)
{
    index = -1;
    KfTomStringValue* value = FindIn(list, NameOf(object));
    if (value == nullptr) {
        value = item.FindOrAddStringValueFromBase(NameOf(object));
    }
    SetPosition(list, value, index);
}

void KfMakeTomStringValue::GetSelectorLabelIndices(const KfMakeKcbItemBase& item, const StringValues& list,
                                                   const Selka::Selka2Object* label, std::int32_t& selectorIndex,
                                                   std::int32_t& labelIndex, std::uint16_t* refIndex)
{
    selectorIndex = -1;
    labelIndex = -1;
    const std::string selector = NameOf(label != nullptr ? label->GetParent() : nullptr);
    SetPosition(list, item.FindOrAddStringValueFromBase(selector), selectorIndex);
    SetPosition(list, item.FindOrAddLabelValue(NameOf(label), selector, refIndex), labelIndex);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
