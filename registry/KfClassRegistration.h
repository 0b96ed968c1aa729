#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QString>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "registry/KfAttributeFieldType.h"
#include "registry/KfEnumRegistration.h"
#include "registry/KfPrototypes.h"

// The one way a class describes itself to the type registry: its creator and
// prototype, its enumerations, its fields row by row, its base types and its
// class attributes. A registration function reads like the class's field
// table:
//
//     KfClassRegistration<KfOoCueSheet> meta(MetaKfOoCueSheet::kTranslationContext);
//     meta.Enum<E>({{0, "Off", "Off"}, {1, "On", "On"}});   // an enumeration of its own
//     meta.Field("Comment", &KfOoBase::GetComment, &KfOoBase::SetComment, SavedOmitDefault,
//                Category(1), Display(2, 600, FieldType::String, "Comments", "Comments"));
//     meta.Getter("ToolObjectPath", &KfOoBase::GetToolObjectPath);
//     meta.Bases<KfOoBase, IKfOoFolder>();
//     meta.ClassAttributes(LocalizeText("Cue Sheet"), new KfDragDropAttribute(3));
//     meta.Register();
//
// A second registration of a class changes nothing; a field that another part
// of the system brings joins the class's record through
// `KfClassRegistration<C> more(context, AddingFields)`, its rows and
// `more.AddFields()`.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using FieldType = KfAttributes::KfAttributeFieldType;

// An English metadata text. It is translated once, while its registration
// runs, in the registration's translation context; an empty text stays a
// plain empty text, and a verbatim text is stored as written.
class KfText {
public:
    KfText() = default;
    KfText(const char* source) : source_(source ? source : "") {}
    static KfText Verbatim(const char* text);
    // A text that the interface shares with other places, translated in
    // their context instead of the registration's.
    static KfText InContext(const char* translationContext, const char* text);

    QString In(const char* translationContext) const;
    // The display-name attribute of the text, given what In made of it.
    Attribute* MakeLocalizeText(QString text) const;

private:
    // The source stands for the text itself: a verbatim text, or one that no
    // loaded translation could change.
    bool AsWritten() const;

    const char* source_ = "";
    bool translated_ = true;
    const char* ownContext_ = nullptr;
};

// Whether the project-file writer saves a field, and whether it leaves the
// field out while its value equals the prototype's.
struct KfFieldFlags {
    bool saved;
    bool omitIfDefault;
};
inline constexpr KfFieldFlags NotSaved{false, false};
inline constexpr KfFieldFlags Saved{true, false};
inline constexpr KfFieldFlags SavedOmitDefault{true, true};
inline constexpr KfFieldFlags OmitDefault{false, true};

// Attribute descriptions of a row, made into attributes when the row is
// added. Any other attribute is given as the attribute object itself
// (`new KfEnumDisplayAttribute(...)`); the registration owns it from then on.

// The field's property category by id; the field carries the category's
// untranslated display text (empty for an id outside the table).
struct Category {
    explicit Category(int categoryId) : id(categoryId) {}
    Attribute* Make(const char* translationContext) const;

    int id;
};

// KfFieldDisplayAttribute: order, width, value type, display name, description, flag.
struct Display {
    Display(int order, int width, FieldType valueType, KfText name, KfText description, bool flag = false);
    Display(int order, int width, int valueType, KfText name, KfText description, bool flag = false);
    Attribute* Make(const char* translationContext) const;

    int order;
    int width;
    int valueType;
    KfText name;
    KfText description;
    bool flag;
};

// The class's display name: a LocalizeTextAttribute.
struct LocalizeText {
    explicit LocalizeText(KfText displayText) : text(displayText) {}
    Attribute* Make(const char* translationContext) const;

    KfText text;
};

// KfObjectDisplayAttribute: order, value, display name, description.
struct ObjectDisplay {
    ObjectDisplay(int order, int value, KfText name, KfText description);
    Attribute* Make(const char* translationContext) const;

    int order;
    int value;
    KfText name;
    KfText description;
};

// A field's own editor, in the four shapes of KfFieldEditorAttribute; the
// maximum comes before the minimum.
Attribute* Editor(int editorKind, std::string displayFormat, bool readOnly);
Attribute* Editor(int editorKind, std::string displayFormat, bool editorOption, bool readOnly);
Attribute* NumericEditor(std::string displayFormat, bool editorOption, double maximum, double minimum, double step,
                         int decimals, bool readOnly);
Attribute* NumericEditor(std::string displayFormat, bool editorOption, double maximum, double minimum, double step,
                         int decimals, double secondMaximum, double secondMinimum, double secondValue, bool readOnly);

// One member of an enumeration that a class registers: value, the name that
// files and scripts use, its display text (none when empty) and any further
// attributes.
struct KfEnumMember {
    KfEnumMember(int value, const char* name, KfText displayText = {}, std::vector<Attribute*> attributes = {});

    int value;
    const char* name;
    KfText displayText;
    std::vector<Attribute*> attributes;
};

// Selects the registration that adds fields to a class registered elsewhere.
struct KfAddFieldsTag {};
inline constexpr KfAddFieldsTag AddingFields{};

namespace Detail {

// The field map of a registration: 8 buckets, load factor 1, filled in row
// order as the rows come. Of a key given twice the first row stays; the
// later one waits in `dropped` until the map is complete.
Reflection::FieldMap NewFieldMap();
void AddRow(Reflection::FieldMap& fields, std::vector<Reflection::Field>& dropped, std::string key,
            Reflection::Field field);
// Frees the attributes of the dropped rows that no kept field holds too.
void FreeDropped(const Reflection::FieldMap& fields, std::vector<Reflection::Field>& dropped);

// Frees what a registration made but never handed to the registry.
void FreeUnregistered(Reflection::FieldMap& fields, std::vector<Reflection::Field>& dropped,
                      std::vector<Attribute*>& classAttributes);

EnumEntries BuildEnumEntries(std::vector<KfEnumMember> members, const char* translationContext);

template <class Spec>
Attribute* MakeAttribute(Spec&& spec, const char* translationContext)
{
    if constexpr (std::is_convertible_v<Spec, Attribute*>)
        return spec;
    else
        return spec.Make(translationContext);
}

} // namespace Detail

// The registration of class (or mix-in interface) C. Classes are those of
// the object tree; every other type registered is an interface, which gets
// no creator and no prototype and carries the interface flag.
template <class C>
class KfClassRegistration {
public:
    static constexpr bool kIsInterface = !std::is_base_of_v<Selka::Selka2Object, C>;

    // A class enters its creator under its serialized type name and its
    // prototype at once, as the first two steps of its registration.
    explicit KfClassRegistration(const char* translationContext) : context_(translationContext)
    {
        if constexpr (!kIsInterface) {
            Selka::RegisterObjectCreator(C::kTypeName, &C::Create);
            RegisterPrototypeObject(TypeInfoOf<C>(), &C::Create);
        }
    }

    // Fields that join the record of C's own registration (AddFields): no
    // creator, prototype, base or class attribute of C is touched.
    KfClassRegistration(const char* translationContext, KfAddFieldsTag) : context_(translationContext) {}

    ~KfClassRegistration() { Detail::FreeUnregistered(fields_, dropped_, classAttributes_); }

    KfClassRegistration(const KfClassRegistration&) = delete;
    KfClassRegistration& operator=(const KfClassRegistration&) = delete;

    // Registers an enumeration of the class now; the first table of an
    // enumeration stays.
    template <class E>
    KfClassRegistration& Enum(std::vector<KfEnumMember> members)
    {
        KfAttributes::RegisterEnumTypeOf<E>(Detail::BuildEnumEntries(std::move(members), context_));
        return *this;
    }

    // A field read and written through C's accessors (declared by C, a base or
    // an interface of C; virtual ones dispatch to the object's override).
    template <class T, class G, class S, class R, class A, class... Specs>
    KfClassRegistration& Field(const char* key, const T& (G::*getter)() const, R (S::*setter)(A), KfFieldFlags flags,
                               Specs&&... attributes)
    {
        return Add(Reflection::make_accessor_field<C>(key, getter, setter, flags.saved, flags.omitIfDefault,
                                                      Attributes(std::forward<Specs>(attributes)...)));
    }

    // A computed field: readable by key, never saved, refused when set.
    template <class T, class G, class... Specs>
    KfClassRegistration& Getter(const char* key, const T& (G::*getter)() const, Specs&&... attributes)
    {
        return Add(
            Reflection::make_accessor_field_getter<C>(key, getter, Attributes(std::forward<Specs>(attributes)...)));
    }

    // A value derived from others: readable by key, never saved; a set is
    // accepted and changes nothing.
    template <class T, class G, class... Specs>
    KfClassRegistration& IgnoredSet(const char* key, const T& (G::*getter)() const, Specs&&... attributes)
    {
        return Add(Reflection::Field(TypeInfoOf<T>(), Reflection::Detail::MakeGetter<C>(getter),
                                     [](Selka::Selka2Object*, const void*) {}, key, false, false,
                                     Attributes(std::forward<Specs>(attributes)...)));
    }

    // A further key that spells one of C's fields otherwise (a key of older
    // files): it reads and sets the same member, carries the field's own key
    // and no attributes, and is never written, so a file saved again holds
    // the field's key only.
    template <class T, class G, class S, class R, class A>
    KfClassRegistration& Alias(const char* aliasKey, const char* fieldKey, const T& (G::*getter)() const,
                               R (S::*setter)(A))
    {
        Detail::AddRow(fields_, dropped_, aliasKey,
                       Reflection::make_accessor_field<C>(fieldKey, getter, setter, false, false, {}));
        return *this;
    }

    // A field built by hand, for accessors that fit neither row form.
    KfClassRegistration& Add(Reflection::Field field)
    {
        std::string key = field.GetKey();
        Detail::AddRow(fields_, dropped_, std::move(key), std::move(field));
        return *this;
    }

    // Every class and interface whose fields and class attributes C shares,
    // nearest class first: lookups follow no bases of bases.
    template <class... Base>
    KfClassRegistration& Bases()
    {
        static_assert((std::is_base_of_v<Base, C> && ...), "a base type must be an ancestor of the class");
        (baseTypes_.push_back(TypeInfoOf<Base>()), ...);
        return *this;
    }

    KfClassRegistration& BaseTypes(const std::vector<TypeInfo>& types)
    {
        baseTypes_.insert(baseTypes_.end(), types.begin(), types.end());
        return *this;
    }

    // Each argument is one attribute, or a list of attributes made for this
    // registration alone (entries that several classes offer alike).
    template <class... Specs>
    KfClassRegistration& ClassAttributes(Specs&&... attributes)
    {
        (AppendClassAttribute(std::forward<Specs>(attributes)), ...);
        return *this;
    }

    // The attributes of the descriptions, in order, with their texts
    // translated; for fields added by hand.
    template <class... Specs>
    std::vector<Attribute*> Attributes(Specs&&... specs) const
    {
        return {Detail::MakeAttribute(std::forward<Specs>(specs), context_)...};
    }

    // A text translated in this registration's context (menu texts of
    // KfCreateAttribute, for instance).
    QString Tr(KfText text) const { return text.In(context_); }

    // Hands the fields, base types and class attributes to the class registry.
    // Of a class registered before, the first record stays.
    void Register()
    {
        Detail::FreeDropped(fields_, dropped_);
        RegisterClassTypeInfo(TypeInfoOf<C>(), C::kTypeName, fields_, baseTypes_, classAttributes_, kIsInterface);
    }

    // Adds the fields to C as its own registration left it; a key C has
    // already keeps its field. Bases and class attributes given are ignored.
    void AddFields()
    {
        Detail::FreeDropped(fields_, dropped_);
        AddClassFields(TypeInfoOf<C>(), fields_);
    }

private:
    template <class Spec>
    void AppendClassAttribute(Spec&& spec)
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<Spec>, std::vector<Attribute*>>)
            classAttributes_.insert(classAttributes_.end(), spec.begin(), spec.end());
        else
            classAttributes_.push_back(Detail::MakeAttribute(std::forward<Spec>(spec), context_));
    }

    const char* context_;
    // Filled row by row: a list of rows made into a map at the end held every
    // field twice over and was copied at each of its growths.
    Reflection::FieldMap fields_ = Detail::NewFieldMap();
    std::vector<Reflection::Field> dropped_;
    std::vector<TypeInfo> baseTypes_;
    std::vector<Attribute*> classAttributes_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
