// The value converter on any text for every field of every registered class:
// two bytes choose the class, two the field, the rest is the value text.
// Whatever text a field answers after a read must read back to itself.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "fuzz/FuzzSupport.h"
#include "registry/KfRegisterAllClasses.h"

using namespace Qivx::Selka;

namespace {

struct ClassFields {
    std::string name;
    const Qivx::ClassTypeInfo* record;
    std::vector<const Qivx::Reflection::Field*> fields;
};

std::vector<ClassFields> classes;

void CollectClasses()
{
    using Qivx::Zel2::QivKestoForge::KfObjects::Metas::GetRegistrationCalls;
    for (const auto& call : GetRegistrationCalls()) {
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(call.type());
        if (record.IsInterface() || !IsObjectCreatable(record.GetName().c_str()))
            continue;
        ClassFields entry{record.GetName(), &record, {}};
        for (const std::string& key : record.GetFieldNames(true)) {
            const Qivx::Reflection::Field& field = record.GetField(key);
            if (field.HasGetter() && field.HasSetter())
                entry.fields.push_back(&field);
        }
        if (!entry.fields.empty())
            classes.push_back(std::move(entry));
    }
}

std::string Selector(std::size_t classIndex, std::size_t fieldIndex)
{
    return {static_cast<char>(classIndex >> 8), static_cast<char>(classIndex & 0xFF),
            static_cast<char>(fieldIndex >> 8), static_cast<char>(fieldIndex & 0xFF)};
}

// One seed per field value that the test fixtures and the sample project
// hold, with the class's default value of every field besides.
void WriteSeeds(const std::string& folder)
{
    std::vector<std::string> files;
    for (const char* where : {"/tests/fixtures/registry", "/tests/fixtures/xml", "/examples/SampleGame"}) {
        const std::string top = QivFuzz::SourceFolder() + where;
        for (const std::string& file : QivFuzz::ListFiles(top))
            files.push_back(top + "/" + file);
    }
    std::vector<Selka2Object*> objects;
    std::vector<Selka2Object*> roots;
    for (const std::string& file : files) {
        Selka2XmlDeSerializer reader(nullptr);
        if (Selka2Object* root = reader.Deserialize(file)) {
            roots.push_back(root);
            std::vector<Selka2Object*> pending{root};
            while (!pending.empty()) {
                Selka2Object* object = pending.back();
                pending.pop_back();
                objects.push_back(object);
                for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
                    pending.push_back(child);
            }
        }
    }
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const ClassFields& entry = classes[c];
        std::vector<const Selka2Object*> sources{entry.record->GetPrototype(entry.record->GetTypeInfo())};
        for (Selka2Object* object : objects)
            if (object->GetTypeName() == entry.name)
                sources.push_back(object);
        for (std::size_t f = 0; f < entry.fields.size(); ++f)
            for (const Selka2Object* source : sources)
                QivFuzz::WriteSeed(folder, Selector(c, f) + Selka2Converter::ToString(source, *entry.fields[f]));
    }
    for (Selka2Object* root : roots)
        DeleteTree(root);
}

bool Convert(Selka2Placeholders& placeholders, Selka2Object* object, const Qivx::Reflection::Field& field,
             const std::string& text)
{
    try {
        return placeholders.Convert(object, field, text);
    } catch (const std::invalid_argument&) {
        return false; // a list element that is not a number
    } catch (const std::out_of_range&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    CollectClasses();
    if (const std::string folder = QivFuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || classes.empty())
        return 0;
    const ClassFields& entry = classes[((data[0] << 8) | data[1]) % classes.size()];
    const Qivx::Reflection::Field& field = *entry.fields[((data[2] << 8) | data[3]) % entry.fields.size()];
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

    Selka2Object* object = CreateObjectByTypeName(entry.name);
    if (!object)
        return 0;
    Selka2Placeholders placeholders;
    if (Convert(placeholders, object, field, text)) {
        const std::string first = Selka2Converter::ToString(object, field);
        if (!Convert(placeholders, object, field, first)) {
            std::fprintf(stderr, "%s.%s: its own text \"%s\" is refused\n", entry.name.c_str(),
                         field.GetKey().c_str(), first.c_str());
            std::abort();
        }
        const std::string second = Selka2Converter::ToString(object, field);
        if (second != first) {
            std::fprintf(stderr, "%s.%s: \"%s\" reads back as \"%s\"\n", entry.name.c_str(), field.GetKey().c_str(),
                         first.c_str(), second.c_str());
            std::abort();
        }
    }
    placeholders.HandOver();
    DeleteTree(object);
    return 0;
}
