#include "registry/KfClassRegistration.h"

#include <QCoreApplication>

#include <unordered_set>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/TextAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfFieldEditorAttribute.h"
#include "registry/KfPropertyCategories.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using KfAttributes::KfFieldDisplayAttribute;
using KfAttributes::KfFieldEditorAttribute;
using KfAttributes::KfObjectDisplayAttribute;
using SprockQt::Attributes::LocalizeTextAttribute;

KfText KfText::Verbatim(const char* text)
{
    KfText verbatim(text);
    verbatim.translated_ = false;
    return verbatim;
}

KfText KfText::InContext(const char* translationContext, const char* text)
{
    KfText shared(text);
    shared.ownContext_ = translationContext;
    return shared;
}

bool KfText::AsWritten() const { return !translated_ || !SprockQt::Attributes::TranslationsLoaded(); }

QString KfText::In(const char* translationContext) const
{
    if (*source_ == '\0')
        return QString();
    if (AsWritten())
        return QString::fromUtf8(source_);
    return QCoreApplication::translate(ownContext_ ? ownContext_ : translationContext, source_);
}

Attribute* KfText::MakeLocalizeText(QString text) const
{
    // A text taken as written has its UTF-8 at hand.
    if (AsWritten())
        return new LocalizeTextAttribute(std::move(text), std::string(source_));
    return new LocalizeTextAttribute(std::move(text));
}

Attribute* Category::Make(const char*) const
{
    return new CategoryAttribute(KfAttributes::GetCategoryDisplayInfo(id));
}

Display::Display(int order, int width, FieldType valueType, KfText name, KfText description, bool flag)
    : Display(order, width, static_cast<int>(valueType), name, description, flag)
{
}

Display::Display(int order, int width, int valueType, KfText name, KfText description, bool flag)
    : order(order), width(width), valueType(valueType), name(name), description(description), flag(flag)
{
}

Attribute* Display::Make(const char* translationContext) const
{
    return new KfFieldDisplayAttribute(order, width, valueType, name.In(translationContext),
                                       description.In(translationContext), flag);
}

Attribute* LocalizeText::Make(const char* translationContext) const
{
    return text.MakeLocalizeText(text.In(translationContext));
}

ObjectDisplay::ObjectDisplay(int order, int value, KfText name, KfText description)
    : order(order), value(value), name(name), description(description)
{
}

Attribute* ObjectDisplay::Make(const char* translationContext) const
{
    return new KfObjectDisplayAttribute(order, value, name.In(translationContext), description.In(translationContext));
}

Attribute* Editor(int editorKind, std::string displayFormat, bool readOnly)
{
    return new KfFieldEditorAttribute(editorKind, std::move(displayFormat), readOnly);
}

Attribute* Editor(int editorKind, std::string displayFormat, bool editorOption, bool readOnly)
{
    return new KfFieldEditorAttribute(editorKind, std::move(displayFormat), editorOption, readOnly);
}

Attribute* NumericEditor(std::string displayFormat, bool editorOption, double maximum, double minimum, double step,
                         int decimals, bool readOnly)
{
    return new KfFieldEditorAttribute(std::move(displayFormat), editorOption, maximum, minimum, step, decimals,
                                      readOnly);
}

Attribute* NumericEditor(std::string displayFormat, bool editorOption, double maximum, double minimum, double step,
                         int decimals, double secondMaximum, double secondMinimum, double secondValue, bool readOnly)
{
    return new KfFieldEditorAttribute(std::move(displayFormat), editorOption, maximum, minimum, step, decimals,
                                      secondMaximum, secondMinimum, secondValue, readOnly);
}

KfEnumMember::KfEnumMember(int value, const char* name, KfText displayText, std::vector<Attribute*> attributes)
    : value(value), name(name), displayText(displayText), attributes(std::move(attributes))
{
}

namespace Detail {

namespace {

void FreeFieldAttributes(const Reflection::Field& field, std::unordered_set<Attribute*>& freed)
{
    for (Attribute* attribute : field.Attributes()) {
        if (attribute && freed.insert(attribute).second)
            delete attribute;
    }
}

} // namespace

Reflection::FieldMap NewFieldMap()
{
    Reflection::FieldMap fields(8);
    fields.max_load_factor(1.0f);
    return fields;
}

void AddRow(Reflection::FieldMap& fields, std::vector<Reflection::Field>& dropped, std::string key,
            Reflection::Field field)
{
    // A key the map holds leaves both arguments as they were.
    if (!fields.try_emplace(std::move(key), std::move(field)).second)
        dropped.push_back(std::move(field));
}

void FreeDropped(const Reflection::FieldMap& fields, std::vector<Reflection::Field>& dropped)
{
    if (dropped.empty())
        return;
    // A field added by hand may share attribute objects with a kept one.
    std::unordered_set<Attribute*> freed;
    for (const auto& entry : fields) {
        for (Attribute* attribute : entry.second.Attributes())
            freed.insert(attribute);
    }
    for (const Reflection::Field& field : dropped)
        FreeFieldAttributes(field, freed);
    dropped.clear();
}

void FreeUnregistered(Reflection::FieldMap& fields, std::vector<Reflection::Field>& dropped,
                      std::vector<Attribute*>& classAttributes)
{
    std::unordered_set<Attribute*> freed;
    for (const auto& entry : fields)
        FreeFieldAttributes(entry.second, freed);
    fields.clear();
    for (const Reflection::Field& field : dropped)
        FreeFieldAttributes(field, freed);
    dropped.clear();
    for (Attribute* attribute : classAttributes) {
        if (attribute && freed.insert(attribute).second)
            delete attribute;
    }
    classAttributes.clear();
}

EnumEntries BuildEnumEntries(std::vector<KfEnumMember> members, const char* translationContext)
{
    std::vector<KfAttributes::EnumPair> pairs;
    pairs.reserve(members.size());
    for (KfEnumMember& member : members) {
        std::vector<Attribute*> attributes;
        QString text = member.displayText.In(translationContext);
        if (!text.isEmpty())
            attributes.push_back(member.displayText.MakeLocalizeText(std::move(text)));
        attributes.insert(attributes.end(), member.attributes.begin(), member.attributes.end());
        pairs.push_back(KfAttributes::MakeEnumPair(member.value, member.name, std::move(attributes)));
    }
    return KfAttributes::BuildEnumMap(std::move(pairs));
}

} // namespace Detail

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
