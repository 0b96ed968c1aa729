#include "registry/KfEnumValueText.h"

#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfAttributeLookups.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

std::string GetEnumValueText(const EnumTypeInfo& enumInfo, int value)
{
    using SprockQt::Attributes::LocalizeTextAttribute;
    const auto& entries = enumInfo.GetEntries();
    auto entry = entries.find(value);
    if (entry == entries.end())
        return {};
    const auto* text = AttributeAs<LocalizeTextAttribute>(
        enumInfo.GetValueAttribute(value, TypeInfoOf<LocalizeTextAttribute>()));
    return text ? text->GetSystemLocaleText().toStdString() : entry->second.name;
}

std::string GetEnumValueText(const TypeInfo& enumType, int value)
{
    return GetEnumValueText(EnumTypeInfo::GetEnumTypeInfo(enumType), value);
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
