#include "tests/support/XmlRoundTrip.h"

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "tests/support/TreeBuilder.h"

namespace QivTest {

using namespace Qivx::Selka;

namespace {

template <class Visit>
void ForEachReference(Selka2Object* object, Visit&& visit)
{
    for (const Qivx::Reflection::Field* field : Qivx::GetClassTypeInfo(object->GetTypeInfo()).GetReferenceFields())
        visit(*field);
}

// What the writer keeps of the extra attributes: one per name, the first.
Selka2Object::ExtraAttributes WrittenExtras(const Selka2Object* object)
{
    Selka2Object::ExtraAttributes extras;
    const Qivx::ClassTypeInfo& classRecord = Qivx::GetClassTypeInfo(object->GetTypeInfo());
    for (const auto& extra : object->GetExtraAttributes()) {
        const bool known = std::any_of(extras.begin(), extras.end(),
                                       [&](const auto& kept) { return kept.first == extra.first; });
        if (!known && !classRecord.HasField(extra.first) && extra.first != "SelkaType")
            extras.push_back(extra);
    }
    std::sort(extras.begin(), extras.end());
    return extras;
}

void Compare(Selka2Object* original, Selka2Object* read, std::ostringstream& faults)
{
    const std::string where = original->GetPath();
    if (std::string(original->GetTypeName()) != read->GetTypeName()) {
        faults << where << ": type " << read->GetTypeName() << " read back, " << original->GetTypeName()
               << " written\n";
        return;
    }
    if (original->GetName() != read->GetName())
        faults << where << ": name \"" << read->GetName() << "\" read back\n";
    if (WrittenExtras(original) != read->GetExtraAttributes())
        faults << where << ": extra attributes differ\n";

    const Qivx::ClassTypeInfo& classRecord = Qivx::GetClassTypeInfo(original->GetTypeInfo());
    for (const std::string& key : classRecord.GetFieldNames(true)) {
        const Qivx::Reflection::Field& field = classRecord.GetField(key);
        if (key == "SelkaName" || !field.IsSerialized() || !field.HasSetter())
            continue;
        if (field.GetTypeInfo().IsPointer()) {
            const std::string expected = Selka2Converter::ToString(original, field);
            Selka2Object* placeholder = GetReferencedObject(read, field);
            const std::string actual = placeholder ? placeholder->GetName() : std::string();
            if (expected != actual || (placeholder && placeholder->GetParent()))
                faults << where << ": reference " << key << " read back as \"" << actual << "\", written as \""
                       << expected << "\"\n";
            continue;
        }
        const std::string expected = Selka2Converter::ToString(original, field);
        const std::string actual = Selka2Converter::ToString(read, field);
        if (expected != actual)
            faults << where << ": field " << key << " read back as \"" << actual << "\", was \"" << expected
                   << "\"\n";
    }

    Selka2Object* a = original->GetFirstChild();
    Selka2Object* b = read->GetFirstChild();
    for (; a && b; a = a->GetNextSibling(), b = b->GetNextSibling())
        Compare(a, b, faults);
    if (a || b)
        faults << where << ": " << (a ? "children missing" : "children added") << " after reading\n";
}

} // namespace

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> SortedEntryNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void DeletePlaceholders(Selka2Object* root)
{
    Qivx::Selka::DeleteUnresolvedPlaceholders(root);
}

::testing::AssertionResult XmlRoundTrip(Selka2Object* object, std::string* written)
{
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/roundtrip.xml";
    Selka2Manager manager;

    Selka2XmlSerializer writer(&manager);
    if (!writer.Serialize(path, object))
        return ::testing::AssertionFailure() << "the file was not written";
    if (!writer.GetFieldErrors().empty())
        return ::testing::AssertionFailure() << "a field was not written: " << writer.GetFieldErrors().front().message;
    if (written)
        *written = ReadFileBytes(path);

    Selka2XmlDeSerializer reader(&manager);
    OwnedTree root(reader.Deserialize(path));
    if (!root)
        return ::testing::AssertionFailure() << "the file was not read back";
    struct FreePlaceholders {
        Selka2Object* root;
        ~FreePlaceholders() { DeletePlaceholders(root); }
    } freePlaceholders{root.get()};

    Selka2Object* tree = root->GetFirstChild();
    Selka2Object* top = tree ? tree->GetFirstChild() : nullptr;
    if (!tree || tree->GetName() != "(no name)" || tree->GetNextSibling() || !top || top->GetNextSibling())
        return ::testing::AssertionFailure() << "the file does not hold one tree of one object";
    std::ostringstream faults;
    Compare(object, top, faults);
    if (!faults.str().empty())
        return ::testing::AssertionFailure() << faults.str();
    return ::testing::AssertionSuccess();
}

} // namespace QivTest
