#include "framework/xml/Selka2XmlSerializer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>

#include <QSaveFile>
#include <QString>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"
#include "framework/xml/XmlTextOutput.h"

namespace Qivx::Selka {

namespace {

constexpr std::string_view kNameKey = "SelkaName";
constexpr std::string_view kTypeKey = "SelkaType";
constexpr const char* kRightsNotice = " Copyright QivKestoForge contributors. All rights reserved. ";
// The element levels of the file: the root, the tree, the top object.
constexpr int kTopLevel = 2;

// Whether an empty text of a field that is not left out at its default must
// still be written: when the class's default is not empty, leaving the
// attribute out would bring the default back on reading.
bool HasNonEmptyDefault(const ClassTypeInfo& classRecord, const Reflection::Field& field)
{
    try {
        const Selka2Object* prototype = classRecord.GetPrototype(classRecord.GetTypeInfo());
        return prototype && !field.GetValue<std::string>(prototype).empty();
    } catch (const FrameworkError&) {
        return false;
    }
}

template <class T>
T Read(const void* value)
{
    T number;
    std::memcpy(&number, value, sizeof number);
    return number;
}

template <class T>
bool Equal(const void* a, const void* b)
{
    return Read<T>(a) == Read<T>(b);
}

template <class T>
void AppendInteger(std::string& out, T value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::size_t PlainSize(ValueType type)
{
    switch (type) {
    case ValueType::Bool: return sizeof(bool);
    case ValueType::Short: return sizeof(short);
    case ValueType::Int:
    case ValueType::Enum: return sizeof(int);
    case ValueType::Long: return sizeof(long);
    case ValueType::UChar: return sizeof(unsigned char);
    case ValueType::UShort: return sizeof(unsigned short);
    case ValueType::UInt: return sizeof(unsigned int);
    case ValueType::ULong: return sizeof(unsigned long);
    case ValueType::Int64: return sizeof(long long);
    case ValueType::UInt64: return sizeof(unsigned long long);
    case ValueType::Float: return sizeof(float);
    case ValueType::Double: return sizeof(double);
    case ValueType::ObjectPointer: return sizeof(const void*);
    default: return 0;
    }
}

} // namespace

struct Selka2XmlSerializer::FieldEntry {
    const Reflection::Field* field = nullptr;
    // ` key="`, the start of the field's attribute.
    std::string prefix;
    // Copies of the field's own, kept beside the rest for a quick walk.
    Reflection::DirectGetter direct;
    bool omitIfDefault = false;
    ValueType type = ValueType::Other;
    // Only for a text field that is always written.
    bool nonEmptyDefault = false;
    // The names of an enumeration's values; null without a table.
    const EnumTypeInfo* enumRecord = nullptr;
    // A copy of the prototype's value of a plain field, read once.
    bool hasDefault = false;
    unsigned char defaultBytes[sizeof(long double)] = {};
    std::string defaultText;
};

struct Selka2XmlSerializer::ClassEntry {
    const ClassTypeInfo* classRecord = nullptr;
    // Null when the class has none; the check of a default then reports it.
    const Selka2Object* prototype = nullptr;
    std::vector<FieldEntry> fields;
};

// A field's value is read through its direct getter from the object's address
// plus the field's offset; without one (kNoPart), through the general getter.
constexpr std::ptrdiff_t kNoPart = PTRDIFF_MIN;


struct Selka2XmlSerializer::TypeEntry {
    const ClassEntry* entry = nullptr;
    std::vector<std::ptrdiff_t> partOffsets;
};

// The texts of the floating values met last, by their bits: a file repeats
// few values many times, and a text costs far more than a look-up.
class Selka2XmlSerializer::NumberTexts {
public:
    std::string_view Float(float value, std::string& scratch)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Find(floats_, bits, [&] { FloatToText(value, 7, scratch); }, scratch);
    }
    std::string_view Double(double value, std::string& scratch)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Find(doubles_, bits, [&] { DoubleToText(value, 15, scratch); }, scratch);
    }

private:
    static constexpr std::size_t kSlotBits = 11;
    struct Slot {
        std::uint64_t bits = 0;
        // 0 while the slot is empty: no number has an empty text.
        unsigned char size = 0;
        char text[23];
    };
    using Slots = std::array<Slot, std::size_t{1} << kSlotBits>;

    template <class MakeText>
    static std::string_view Find(Slots& table, std::uint64_t bits, MakeText makeText, std::string& scratch)
    {
        const std::size_t index = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
        Slot& slot = table[index];
        if (slot.size != 0 && slot.bits == bits)
            return std::string_view(slot.text, slot.size);
        makeText();
        if (!scratch.empty() && scratch.size() <= sizeof slot.text) {
            slot.bits = bits;
            slot.size = static_cast<unsigned char>(scratch.size());
            std::memcpy(slot.text, scratch.data(), scratch.size());
        }
        return scratch;
    }

    Slots floats_{};
    Slots doubles_{};
};

Selka2XmlSerializer::Selka2XmlSerializer(Selka2Manager* manager)
    : manager_(manager), numberTexts_(std::make_unique<NumberTexts>())
{
}

Selka2XmlSerializer::~Selka2XmlSerializer() = default;

void Selka2XmlSerializer::Release()
{
    manager_ = nullptr;
    delete this;
}

void Selka2XmlSerializer::SetProgressHandler(Selka2ProgressHandler handler)
{
    progress_ = std::move(handler);
}

bool Selka2XmlSerializer::Serialize(const std::string& path, Selka2Object* top)
{
    cancel_ = false;
    fieldErrors_.clear();
    if (!top)
        return false;
    done_ = 1;
    total_ = CountDescendants(top) + 1;

    const std::size_t lastSize = out_.capacity();
    std::string().swap(out_);
    out_.reserve(lastSize);
    out_.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // The format comment goes first so that it stands before the root element.
    XmlText::AppendComment(out_, " Selka XML File Format ");
    out_.append("<SelkaTrees");
    XmlText::AppendAttribute(out_, "ObjectTypeExpression", "Full");
    XmlText::AppendAttribute(out_, "BinaryEncodingType", "Base64");
    XmlText::AppendAttribute(out_, "FileVersion", "3");
    XmlText::AppendAttribute(out_, "FileRevision", "0");
    out_.append(">\n");
    XmlText::AppendIndent(out_, 1);
    out_.append("<SelkaTree");
    XmlText::AppendAttribute(out_, kNameKey, "(no name)");
    out_.append(">\n");
    WriteObject(kTopLevel, top);
    XmlText::AppendIndent(out_, 1);
    out_.append("</SelkaTree>\n</SelkaTrees>\n");
    XmlText::AppendComment(out_, kRightsNotice);
    XmlText::AppendComment(out_, " end of document ");

    if (cancel_)
        return false;
    // Written aside and put in place only when complete: a failed save
    // leaves an existing file as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool written = file.write(out_.data(), static_cast<qint64>(out_.size())) == static_cast<qint64>(out_.size());
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void Selka2XmlSerializer::WriteObject(int level, Selka2Object* object)
{
    XmlText::AppendIndent(out_, level);
    out_.append("<Selka");
    XmlText::AppendAttribute(out_, kNameKey, object->GetName());
    WriteFields(object);
    if (cancel_)
        return;
    XmlText::AppendAttribute(out_, kTypeKey, object->GetTypeName());
    if (!object->HasChildren()) {
        out_.append("/>\n");
        return;
    }
    out_.append(">\n");
    WriteChildren(level + 1, object->GetFirstChild());
    XmlText::AppendIndent(out_, level);
    out_.append("</Selka>\n");
}

void Selka2XmlSerializer::WriteChildren(int level, Selka2Object* first)
{
    for (Selka2Object* child = first; child && !cancel_; child = child->GetNextSibling()) {
        WriteObject(level, child);
        if (cancel_)
            return;
        ++done_;
        if (progress_)
            progress_(done_, total_, cancel_);
    }
}

const Selka2XmlSerializer::ClassEntry& Selka2XmlSerializer::GetClassEntry(const ClassTypeInfo& classRecord)
{
    auto found = classes_.find(classRecord.GetTypeInfo());
    if (found != classes_.end())
        return *found->second;
    auto entry = std::make_unique<ClassEntry>();
    entry->classRecord = &classRecord;
    try {
        entry->prototype = classRecord.GetPrototype(classRecord.GetTypeInfo());
    } catch (const FrameworkError&) {
        entry->prototype = nullptr;
    }
    for (const std::string& key : classRecord.GetFieldNames(true)) {
        if (key == kNameKey || key == kTypeKey)
            continue;
        bool isField = false;
        const Reflection::Field& field = classRecord.FindField(key, isField);
        if (!isField || !field.IsSerialized() || !field.HasSetter())
            continue;
        FieldEntry fieldEntry;
        fieldEntry.field = &field;
        fieldEntry.prefix = ' ' + std::string(XmlText::UpToNul(key)) + "=\"";
        fieldEntry.direct = field.GetDirectGetter();
        fieldEntry.omitIfDefault = field.IsOmitIfDefault();
        fieldEntry.type = GetValueType(field.GetTypeInfo());
        if (fieldEntry.type == ValueType::String && !field.IsOmitIfDefault())
            fieldEntry.nonEmptyDefault = HasNonEmptyDefault(classRecord, field);
        if (fieldEntry.type == ValueType::Enum)
            fieldEntry.enumRecord = EnumTypeInfo::FindEnumTypeInfo(field.GetTypeInfo());
        if (entry->prototype && field.IsOmitIfDefault())
            CopyDefault(*entry->prototype, fieldEntry);
        entry->fields.push_back(fieldEntry);
    }
    return *classes_.emplace(classRecord.GetTypeInfo(), std::move(entry)).first->second;
}

void Selka2XmlSerializer::ReportFieldError(Selka2Object* object, const std::string& key, const char* what)
{
    const std::string message = std::string("EXCEPTION:QivNodeXmlDeserializer::SetProperty ") + what;
    std::cerr << message << std::endl;
    fieldErrors_.push_back({object->GetPath(), key, message});
}

void Selka2XmlSerializer::WriteFields(Selka2Object* object)
{
    const TypeEntry& typeEntry = GetTypeEntry(object);
    const ClassEntry& entry = *typeEntry.entry;
    const Selka2Object::ExtraAttributes& extras = object->GetExtraAttributes();
    // Extra attributes go between the fields in key order; a name met twice
    // is written once, and a field's own key is never written as extra.
    std::vector<const std::pair<std::string, std::string>*> sortedExtras;
    sortedExtras.reserve(extras.size());
    for (const auto& extra : extras) {
        if (extra.first != kNameKey && extra.first != kTypeKey)
            sortedExtras.push_back(&extra);
    }
    std::stable_sort(sortedExtras.begin(), sortedExtras.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    sortedExtras.erase(std::unique(sortedExtras.begin(), sortedExtras.end(),
                                   [](const auto* a, const auto* b) { return a->first == b->first; }),
                       sortedExtras.end());
    auto extra = sortedExtras.begin();
    auto writeExtrasBefore = [&](const std::string* key) {
        for (; extra != sortedExtras.end() && (!key || (*extra)->first <= *key); ++extra) {
            if (key && (*extra)->first == *key)
                continue;
            if (!entry.classRecord->HasField((*extra)->first))
                XmlText::AppendAttribute(out_, (*extra)->first, (*extra)->second);
        }
    };
    for (std::size_t i = 0; i < entry.fields.size(); ++i) {
        const FieldEntry& field = entry.fields[i];
        if (!sortedExtras.empty())
            writeExtrasBefore(&field.field->GetKey());
        try {
            WriteField(object, entry, field, typeEntry.partOffsets[i]);
        } catch (const FrameworkError& error) {
            ReportFieldError(object, field.field->GetKey(), error.what());
        }
        if (cancel_)
            return;
    }
    if (!sortedExtras.empty())
        writeExtrasBefore(nullptr);
}

const Selka2XmlSerializer::TypeEntry& Selka2XmlSerializer::GetTypeEntry(const Selka2Object* object)
{
    const std::type_info* type = &typeid(*object);
    auto known = classesByType_.find(type);
    if (known != classesByType_.end())
        return *known->second;
    auto typeEntry = std::make_unique<TypeEntry>();
    typeEntry->entry = &GetClassEntry(GetClassTypeInfo(object->GetTypeInfo()));
    const char* start = reinterpret_cast<const char*>(object);
    for (const FieldEntry& field : typeEntry->entry->fields) {
        const Reflection::DirectGetter& direct = field.direct;
        const void* part = direct.IsSet() ? direct.PartOf(object) : nullptr;
        typeEntry->partOffsets.push_back(part ? static_cast<const char*>(part) - start : kNoPart);
    }
    return *classesByType_.emplace(type, std::move(typeEntry)).first->second;
}

// Prototypes do not change once registered: the value of each plain field
// is read once and compared as the value comparison would.
void Selka2XmlSerializer::CopyDefault(const Selka2Object& prototype, FieldEntry& field)
{
    try {
        const void* value = field.field->GetTypedValue(&prototype, field.field->GetTypeInfo());
        if (field.type == ValueType::String) {
            field.defaultText = *static_cast<const std::string*>(value);
            field.hasDefault = true;
        } else if (const std::size_t size = PlainSize(field.type)) {
            std::memcpy(field.defaultBytes, value, size);
            field.hasDefault = true;
        }
    } catch (const FrameworkError&) {
        field.hasDefault = false;
    }
}

bool Selka2XmlSerializer::IsDefault(const Selka2Object* object, const void* value, const ClassEntry& entry,
                                    const FieldEntry& field) const
{
    const Reflection::Field& record = *field.field;
    if (!entry.prototype)
        return Selka2Converter::IsDefaultValue(object, *entry.classRecord, record);
    const TypeInfo& type = record.GetTypeInfo();
    if (field.hasDefault) {
        const void* fixed = field.defaultBytes;
        switch (field.type) {
        case ValueType::Bool: return Equal<bool>(value, fixed);
        case ValueType::Short: return Equal<short>(value, fixed);
        case ValueType::Int:
        case ValueType::Enum: return Equal<int>(value, fixed);
        case ValueType::Long: return Equal<long>(value, fixed);
        case ValueType::UChar: return Equal<unsigned char>(value, fixed);
        case ValueType::UShort: return Equal<unsigned short>(value, fixed);
        case ValueType::UInt: return Equal<unsigned int>(value, fixed);
        case ValueType::ULong: return Equal<unsigned long>(value, fixed);
        case ValueType::Int64: return Equal<long long>(value, fixed);
        case ValueType::UInt64: return Equal<unsigned long long>(value, fixed);
        case ValueType::Float: return Equal<float>(value, fixed);
        case ValueType::Double: return Equal<double>(value, fixed);
        case ValueType::ObjectPointer: return Equal<const void*>(value, fixed);
        case ValueType::String: return *static_cast<const std::string*>(value) == field.defaultText;
        default: break;
        }
    }
    switch (field.type) {
    case ValueType::Bool: return Equal<bool>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Short: return Equal<short>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Int:
    case ValueType::Enum: return Equal<int>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Long: return Equal<long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UChar:
        return Equal<unsigned char>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UShort:
        return Equal<unsigned short>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UInt:
        return Equal<unsigned int>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::ULong:
        return Equal<unsigned long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Int64:
        return Equal<long long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UInt64:
        return Equal<unsigned long long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Float: return Equal<float>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Double:
        return Equal<double>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::String:
        return *static_cast<const std::string*>(value) ==
               *static_cast<const std::string*>(record.GetTypedValue(entry.prototype, type));
    case ValueType::Color:
        return *static_cast<const Graphics::QivColor*>(value) ==
               *static_cast<const Graphics::QivColor*>(record.GetTypedValue(entry.prototype, type));
    case ValueType::ObjectPointer:
        return Read<const void*>(value) ==
               Read<const void*>(record.GetTypedValue(entry.prototype, type));
    default:
        return Selka2Converter::IsDefaultValue(object, *entry.classRecord, record);
    }
}

void Selka2XmlSerializer::WriteField(Selka2Object* object, const ClassEntry& entry, const FieldEntry& field,
                                     std::ptrdiff_t partOffset)
{
    const Reflection::Field& record = *field.field;
    const TypeInfo& type = record.GetTypeInfo();
    // The value is read once, as the general getter would give it.
    const void* value = partOffset != kNoPart
                            ? field.direct.Get(reinterpret_cast<const char*>(object) + partOffset)
                            : record.GetTypedValue(object, type);
    if (field.omitIfDefault && IsDefault(object, value, entry, field))
        return;
    // Plain values are written straight into the file's text, as the
    // converter would give them.
    auto appendText = [&](std::string_view text) {
        out_.append(field.prefix);
        XmlText::AppendEscapedValue(out_, text);
        out_ += '"';
    };
    // Number and identity texts hold nothing to escape.
    auto appendPlain = [&](std::string_view text) {
        out_.append(field.prefix);
        out_.append(text);
        out_ += '"';
    };
    auto appendNumber = [&](auto number) {
        out_.append(field.prefix);
        AppendInteger(out_, number);
        out_ += '"';
    };
    switch (field.type) {
    case ValueType::Bool:
        appendPlain(*static_cast<const bool*>(value) ? "True" : "False");
        return;
    case ValueType::Short: appendNumber(Read<short>(value)); return;
    case ValueType::Int: appendNumber(Read<int>(value)); return;
    case ValueType::Long: appendNumber(Read<long>(value)); return;
    case ValueType::UChar: appendNumber(static_cast<unsigned>(Read<unsigned char>(value))); return;
    case ValueType::UShort: appendNumber(Read<unsigned short>(value)); return;
    case ValueType::UInt: appendNumber(Read<unsigned int>(value)); return;
    case ValueType::ULong: appendNumber(Read<unsigned long>(value)); return;
    case ValueType::Int64: appendNumber(Read<long long>(value)); return;
    case ValueType::UInt64: appendNumber(Read<unsigned long long>(value)); return;
    case ValueType::Float:
        appendPlain(numberTexts_->Float(Read<float>(value), text_));
        return;
    case ValueType::Double:
        appendPlain(numberTexts_->Double(Read<double>(value), text_));
        return;
    case ValueType::Enum: {
        // A value without a name is written as its number.
        const int number = Read<int>(value);
        if (field.enumRecord) {
            const EnumEntries& entries = field.enumRecord->GetEntries();
            auto named = entries.find(number);
            if (named != entries.end()) {
                appendText(named->second.name);
                return;
            }
        }
        appendNumber(number);
        return;
    }
    case ValueType::String: {
        const std::string& text = *static_cast<const std::string*>(value);
        // An empty text is not written when its prototype would not bring
        // it back as something else.
        if (text.empty() && !record.IsOmitIfDefault() && !field.nonEmptyDefault)
            return;
        appendText(text);
        return;
    }
    case ValueType::Uuid:
        // Left as it is when the identity has no text: empty then.
        text_.clear();
        qiv_uuid::ToString(*static_cast<const qiv_uuid*>(value), text_);
        appendPlain(text_);
        return;
    case ValueType::ObjectPointer:
        // No reference: an empty text, not written.
        if (!Read<const void*>(value))
            return;
        break;
    case ValueType::Time:
        qiv_time::ToString(*static_cast<const qiv_time*>(value), text_);
        appendText(text_);
        return;
    default:
        break;
    }
    const std::string text = Selka2Converter::ToString(object, record);
    // An empty reference is not written.
    if (text.empty() && type.IsPointer())
        return;
    appendText(text);
}

} // namespace Qivx::Selka
