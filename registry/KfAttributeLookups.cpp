#include "registry/KfAttributeLookups.h"

#include <algorithm>

#include "framework/objects/Selka2Object.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoTaven.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfValueTypes.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

template <class A>
std::vector<const A*> AttributesAs(const std::vector<Attribute*>& attributes)
{
    std::vector<const A*> typed;
    for (const Attribute* attribute : attributes) {
        if (const A* match = AttributeAs<A>(attribute))
            typed.push_back(match);
    }
    return typed;
}

bool Lists(const std::vector<const KfEnumDisplayAttribute*>& attributes, bool displayKind, int value)
{
    return std::any_of(attributes.begin(), attributes.end(), [&](const KfEnumDisplayAttribute* attribute) {
        return attribute->DisplayKind == displayKind &&
               std::find(attribute->Values.begin(), attribute->Values.end(), value) != attribute->Values.end();
    });
}

} // namespace

std::vector<const KfCreateAttribute*> CollectFieldsWithCreateAttribute(const TypeInfo& classType)
{
    return AttributesAs<KfCreateAttribute>(
        GetClassTypeInfo(classType).GetAttributes(TypeInfoOf<KfCreateAttribute>(), false));
}

const KfFieldDisplayAttribute* GetFieldDisplayAttribute(const ClassTypeInfo& classInfo, const std::string& key)
{
    return AttributeAs<KfFieldDisplayAttribute>(
        classInfo.GetFieldAttribute(key, TypeInfoOf<KfFieldDisplayAttribute>()));
}

const KfFieldEditorAttribute* GetFieldEditorAttribute(const ClassTypeInfo& classInfo, const std::string& key)
{
    return ResolveFieldEditorAttribute(classInfo, key, GetFieldDisplayAttribute(classInfo, key));
}

const KfFieldEditorAttribute* ResolveFieldEditorAttribute(const ClassTypeInfo& classInfo, const std::string& key,
                                                          const KfFieldDisplayAttribute* display)
{
    if (const auto* own = AttributeAs<KfFieldEditorAttribute>(
            classInfo.GetFieldAttribute(key, TypeInfoOf<KfFieldEditorAttribute>())))
        return own;
    if (display)
        return GetValueTypeEditor(display->ValueType);
    return nullptr;
}

std::vector<int> GetShownEnumValues(const EnumTypeInfo& enumInfo, const ClassTypeInfo& classInfo,
                                    const std::string& key, const Selka::Selka2Object* context)
{
    const auto fieldMarks =
        AttributesAs<KfEnumDisplayAttribute>(classInfo.GetFieldAttributes(key, TypeInfoOf<KfEnumDisplayAttribute>()));
    const TypeInfo& owner = context ? context->GetTypeInfo() : GetDefaultEnumTypeInfo();

    std::vector<int> shown;
    for (int value : enumInfo.GetValues()) {
        if (Lists(fieldMarks, false, value))
            continue;
        if (!Lists(fieldMarks, true, value)) {
            const auto* mark = AttributeAs<KfEnumDisplayAttribute>(
                enumInfo.GetValueAttribute(value, TypeInfoOf<KfEnumDisplayAttribute>()));
            if (mark && !mark->IsShownFor(owner))
                continue;
        }
        shown.push_back(value);
    }
    return shown;
}

std::vector<const KfLinkedFieldAttribute*> GetLinkedFieldAttributes(const ClassTypeInfo& classInfo, bool withBases)
{
    return AttributesAs<KfLinkedFieldAttribute>(
        classInfo.GetAttributes(TypeInfoOf<KfLinkedFieldAttribute>(), withBases));
}

int GetTavenDragDropKind(int tavenReferenceType)
{
    switch (tavenReferenceType) {
    case 1:
        return 33;
    case 2:
        return 49;
    default:
        return 0;
    }
}

int GetDragDropKind(const Selka::Selka2Object* object)
{
    if (!object)
        return kDefaultDragDropKind;
    if (const auto* taven = dynamic_cast<const KfCore::KfOoTaven*>(object)) {
        if (const int kind = GetTavenDragDropKind(static_cast<int>(taven->GetTavenReferenceType())))
            return kind;
    }
    if (dynamic_cast<const KfCore::KfOoDspFxBase*>(object))
        return kDspEffectDragDropKind;

    bool registered = false;
    const ClassTypeInfo& classInfo = GetClassTypeInfo(object->GetTypeInfo(), registered);
    if (registered) {
        if (const auto* own = AttributeAs<KfDragDropAttribute>(
                classInfo.GetAttribute(TypeInfoOf<KfDragDropAttribute>(), false)))
            return own->DragDropKind;
    }
    return kDefaultDragDropKind;
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
