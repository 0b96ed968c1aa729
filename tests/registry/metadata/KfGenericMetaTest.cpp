#include "tests/registry/metadata/KfClassKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/QivColor.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEditRange.h"
#include "registry/KfRegisterAllClasses.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

namespace QivTest {

namespace {

std::vector<KfClassKeys>& Rows()
{
    static std::vector<KfClassKeys> rows;
    return rows;
}

} // namespace

KfClassKeysRows::KfClassKeysRows(std::initializer_list<KfClassKeys> rows)
{
    Rows().insert(Rows().end(), rows.begin(), rows.end());
}

const std::vector<KfClassKeys>& AllClassKeys()
{
    return Rows();
}

const KfClassKeys* FindClassKeys(const Qivx::TypeInfo& type)
{
    for (const KfClassKeys& row : Rows()) {
        if (row.type() == type)
            return &row;
    }
    return nullptr;
}

} // namespace QivTest

namespace {

using Qivx::Reflection::Field;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::ValueType;
using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfEditRange;
using QivTest::OwnedTree;

std::set<std::string> WrittenKeys(const std::string& element)
{
    std::set<std::string> keys;
    static const std::regex attribute(R"( ([A-Za-z_][A-Za-z0-9_.]*)=")");
    for (auto it = std::sregex_iterator(element.begin(), element.end(), attribute); it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1]);
    keys.erase("SelkaName");
    keys.erase("SelkaType");
    return keys;
}

std::string Joined(const std::set<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : " ") + key;
    return text;
}

OwnedTree NewObject(const Qivx::TypeInfo& type)
{
    OwnedTree object(Qivx::Selka::CreateObjectByTypeName(Qivx::GetClassTypeInfo(type).GetName()));
    if (object)
        object->SetName("Object");
    return object;
}

std::string NumberText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A value inside the field's edit range other than the current one.
std::string OtherNumber(const std::string& current, const std::optional<KfEditRange>& range, bool floating)
{
    const double now = current.empty() ? 0 : std::stod(current);
    if (range) {
        const double minimum = std::stod(range->MinimumText());
        const double maximum = std::stod(range->MaximumText());
        if (minimum != maximum) {
            const double step = floating ? (maximum - minimum) / 4 : 1;
            const double candidate = now + step <= maximum ? now + step : now - step;
            if (candidate >= minimum)
                return floating ? NumberText(candidate) : std::to_string(static_cast<long long>(candidate));
            return floating ? NumberText(minimum == now ? maximum : minimum)
                            : std::to_string(static_cast<long long>(minimum == now ? maximum : minimum));
        }
    }
    return floating ? NumberText(now + 1.5) : std::to_string(static_cast<long long>(now) + 1);
}

std::string OtherUnsigned(const std::string& current)
{
    const unsigned long long now = current.empty() ? 0 : std::stoull(current);
    return std::to_string(now == 0 ? 1 : now - 1);
}

// The text of a value other than the field's current one, or nothing for a
// field the filler does not set (references, identities, times).
std::optional<std::string> OtherValueText(const Qivx::ClassTypeInfo& classInfo, const Field& field,
                                          const std::string& current)
{
    const Qivx::Zel2::QivKestoForge::KfAttributes::KfFieldEditorAttribute* editor =
        GetFieldEditorAttribute(classInfo, field.GetKey());
    const std::optional<KfEditRange> range =
        editor && editor->HasRange ? KfEditRange::ForField(field, *editor) : std::nullopt;
    switch (Qivx::Selka::GetValueType(field.GetTypeInfo())) {
    case ValueType::String: return current + "Filled";
    case ValueType::Bool: return Qivx::Selka::Selka2Converter::ParseBool(current) ? "False" : "True";
    case ValueType::Short:
    case ValueType::Int:
    case ValueType::Long:
    case ValueType::Int64:
    case ValueType::UChar:
    case ValueType::UShort: return OtherNumber(current, range, false);
    case ValueType::UInt:
    case ValueType::ULong:
    case ValueType::UInt64: return range ? OtherNumber(current, range, false) : OtherUnsigned(current);
    case ValueType::Float:
    case ValueType::Double:
    case ValueType::LongDouble: return OtherNumber(current, range, true);
    case ValueType::IntList: return current.empty() ? "1,2" : current + ",7";
    case ValueType::FloatList: return current.empty() ? "0.5,1.5" : current + ",0.25";
    case ValueType::StringList: return current.empty() ? "a,b" : current + ",c";
    case ValueType::FloatPairs:
    case ValueType::DoublePairs: return (current.empty() ? "" : current + ",") + "\"Filled\"=0.5";
    case ValueType::UShortPairs: return (current.empty() ? "" : current + ",") + "\"Filled\"=3";
    case ValueType::BoolPairs: return (current.empty() ? "" : current + ",") + "\"Filled\"=True";
    case ValueType::Color: {
        const std::string red = Qivx::Graphics::QivColor::ToString(Qivx::Graphics::QivColor(255, 200, 10, 20));
        return current == red ? Qivx::Graphics::QivColor::ToString(Qivx::Graphics::QivColor(255, 10, 200, 20)) : red;
    }
    case ValueType::Enum:
        for (const auto& [value, entry] : Qivx::EnumTypeInfo::GetEnumTypeInfo(field.GetTypeInfo()).GetEntries()) {
            if (entry.name != current)
                return entry.name;
        }
        return std::nullopt;
    case ValueType::Uuid:
    case ValueType::Time:
    case ValueType::ObjectPointer:
    case ValueType::Other: return std::nullopt;
    }
    return std::nullopt;
}

// Gives every settable field but the row's exceptions another value; answers
// the saved keys that were given one.
std::vector<std::string> Fill(Selka2Object* object, const Qivx::ClassTypeInfo& classInfo,
                              const std::vector<std::string>& notFilled)
{
    std::vector<std::string> filled;
    for (const std::string& key : classInfo.GetFieldNames(true)) {
        const Field& field = classInfo.GetField(key);
        // The name and type are the element's own attributes.
        if (key == "SelkaName" || key == "SelkaType")
            continue;
        if (!field.HasSetter() || std::find(notFilled.begin(), notFilled.end(), key) != notFilled.end())
            continue;
        const std::optional<std::string> text =
            OtherValueText(classInfo, field, Qivx::Selka::Selka2Converter::ToString(object, field));
        if (!text)
            continue;
        try {
            Qivx::Selka::Selka2Converter::Convert(object, field, *text);
        } catch (const std::exception& error) {
            ADD_FAILURE() << key << " refused \"" << *text << "\": " << error.what();
            continue;
        }
        if (field.IsSerialized())
            filled.push_back(key);
    }
    return filled;
}

class KfGenericMetaTest : public QivTest::KfMetaTest {};

TEST_F(KfGenericMetaTest, NewObjectsWriteExactlyTheirListedKeys)
{
    for (const QivTest::KfClassKeys& row : QivTest::AllClassKeys()) {
        const std::string name = Qivx::GetClassTypeInfo(row.type()).GetName();
        SCOPED_TRACE(name);
        OwnedTree object = NewObject(row.type());
        ASSERT_NE(object, nullptr);
        const std::set<std::string> expected(row.defaultKeys.begin(), row.defaultKeys.end());
        EXPECT_EQ(Joined(WrittenKeys(QivTest::WrittenElement(object.get()))), Joined(expected));
    }
}

// Over every registered class: each saved field set
// to another value is written and reads back equal, and no unsaved field is
// ever written, whatever its value.
TEST_F(KfGenericMetaTest, FilledObjectsReadBackEqualAndWriteOnlySavedKeys)
{
    using Qivx::Zel2::QivKestoForge::KfObjects::Metas::GetRegistrationCalls;
    for (const auto& call : GetRegistrationCalls()) {
        const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(call.type());
        if (classInfo.IsInterface())
            continue;
        SCOPED_TRACE(classInfo.GetName());
        OwnedTree object = NewObject(call.type());
        ASSERT_NE(object, nullptr);
        const QivTest::KfClassKeys* row = QivTest::FindClassKeys(call.type());
        const std::vector<std::string> filled = Fill(object.get(), classInfo, row ? row->notFilled : std::vector<std::string>{});

        std::string file;
        EXPECT_TRUE(QivTest::XmlRoundTrip(object.get(), &file));
        const std::set<std::string> written = WrittenKeys(QivTest::WrittenElement(object.get()));
        for (const std::string& key : filled)
            EXPECT_EQ(written.count(key), 1u) << key << " was changed but not written";
        for (const std::string& key : written) {
            const Field& field = classInfo.GetField(key);
            EXPECT_TRUE(field.IsSerialized() && field.HasSetter()) << key << " is written but not saved";
        }
    }
}

}  // namespace
