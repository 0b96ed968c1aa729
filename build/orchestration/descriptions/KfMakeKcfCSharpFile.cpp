#include "build/orchestration/descriptions/KfMakeKcfCSharpFile.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <type_traits>

#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;

namespace {

bool ByName(const Selka::Selka2Object* a, const Selka::Selka2Object* b) { return a->GetName() < b->GetName(); }

std::string Summary(const std::string& indent, const KfOoBase* object)
{
    return indent + "///<summary>" + Descriptions::CSharpCommentText(object->GetComment()) + "</summary>\n";
}

// The text of the file and the identifiers it defines: every name goes in
// through the C# form of names, and the first two objects whose names meet
// in one scope are kept to fail the file.
class CSharpText {
public:
    std::string text;

    const std::string& Collision() const { return mCollision; }

    std::string Identifier(Descriptions::IdentifierScope& scope, Selka::Selka2Object* object)
    {
        const std::string identifier = Descriptions::CSharpName(object->GetName());
        if (!scope.Take(identifier, object) && mCollision.empty())
            mCollision = scope.Collision();
        return identifier;
    }

    // Summary and member line of each object, the members of one enum; the
    // value, when given, as an unsigned number.
    template <class T, class Value>
    void Members(const std::string& indent, const std::vector<T*>& objects, const Value& value)
    {
        Descriptions::IdentifierScope members;
        for (T* object : objects) {
            text += Summary(indent, object);
            text += indent + Identifier(members, object);
            if constexpr (!std::is_same_v<Value, std::nullptr_t>)
                text += " = " + std::to_string(value(object));
            text += ",\n";
        }
    }

    template <class T>
    void Enum(const std::string& name, const std::vector<T*>& objects)
    {
        text += "\tpublic enum " + name + " {\n";
        Members("\t\t", objects, nullptr);
        text += "\t}\n";
    }

    // A namespace of enums, one per owner, each holding the owner's list.
    template <class Owner, class Member, class Value>
    void EnumNamespace(const std::string& name, const KfObjectListMap<Owner, Member>& map, const Value& value)
    {
        Descriptions::IdentifierScope types;
        text += "\tnamespace " + name + " {\n";
        for (const auto& [owner, members] : map) {
            std::string base;
            if constexpr (!std::is_same_v<Value, std::nullptr_t>) {
                std::vector<std::uint32_t> values;
                for (Member* member : members)
                    values.push_back(value(member));
                base = Descriptions::CSharpEnumBase(values);
            }
            text += Summary("\t\t", owner);
            text += "\t\tpublic enum " + Identifier(types, owner) + base + " {\n";
            Members("\t\t\t", members, value);
            text += "\t\t}\n";
        }
        text += "\t}\n";
    }

private:
    std::string mCollision;
};

} // namespace

bool KfMakeKestoFile::KfMakeKcfCSharpFile::CreateKcfCSharpFile(const std::string& path)
{
    using namespace Descriptions;
    const KfOoProjectV2* project = GetProject();
    if (project == nullptr) {
        SetErrorText("[CreateKcfCSharpFile] No project.");
        return false;
    }
    CSharpText file;
    std::string& text = file.text;
    text = "///<summary>" + CSharpCommentText(project->GetComment()) + "</summary>\n";
    text += "namespace " + CSharpName(project->GetName()) + "_kcf {\n";

    if (!GetCategories().empty())
        file.EnumNamespace("Category", GetCategories(),
                           [](KfOoCategory* category) { return category->GetCategoryId(); });
    if (!GetTavenControls().empty()) {
        std::vector<std::uint32_t> ids;
        for (KfOoTavenControl* control : GetTavenControls())
            ids.push_back(control->GetControlId());
        text += "\tpublic enum TavenControl" + CSharpEnumBase(ids) + " {\n";
        file.Members("\t\t", GetTavenControls(), [](KfOoTavenControl* control) { return control->GetControlId(); });
        text += "\t}\n";
    }
    if (!GetGlobalTavens().empty())
        file.Enum("GlobalTaven", GetGlobalTavens());
    if (!GetVoiceLimitGroups().empty()) {
        std::stable_sort(VoiceLimitGroups().begin(), VoiceLimitGroups().end(), ByName);
        file.Enum("VoiceLimitGroup", GetVoiceLimitGroups());
    }
    if (!GetDspSettings().empty()) {
        KfObjectListMap<KfOoDspSetting, KfOoDspSettingSnapshot> snapshots;
        for (KfOoDspSetting* setting : GetDspSettings()) {
            const std::vector<KfOoDspSettingSnapshot*>* found = GetSnapshots().Find(setting);
            snapshots.Add(setting, found != nullptr ? *found : std::vector<KfOoDspSettingSnapshot*>());
        }
        file.EnumNamespace("DspSetting", snapshots, nullptr);
    }
    if (!GetBuses().empty()) {
        // One member per name: a name that several settings share would be
        // a duplicate member.
        std::set<std::string> written;
        IdentifierScope members;
        text += "\tpublic enum DspBusName {\n";
        for (const auto& [setting, buses] : GetBuses()) {
            std::vector<KfOoDspBus*> sorted = buses;
            std::stable_sort(sorted.begin(), sorted.end(), ByName);
            for (KfOoDspBus* bus : sorted)
                if (written.insert(bus->GetName()).second)
                    text += "\t\t" + file.Identifier(members, bus) + ",\n";
        }
        text += "\t}\n";
    }
    if (!GetGameVariables().empty())
        file.Enum("GameVariable", GetGameVariables());
    if (!GetSelectors().empty())
        file.EnumNamespace("Selector", GetSelectors(), nullptr);
    if (!GetKavuns().empty()) {
        text += "\tpublic class " + CSharpName(project->GetName()) + "_kcf {\n";
        text += "\t\tpublic const int KAVUNNUM = (" + std::to_string(GetKavuns().size()) + ");\n";
        text += "\t}\n";
    }
    text += "}\n";

    if (!file.Collision().empty()) {
        SetErrorText("[CreateKcfCSharpFile] " + file.Collision());
        return false;
    }
    std::string error;
    if (WriteGeneratedText(path, text, *project, "CreateKcfCSharpFile", error))
        return true;
    SetErrorText(error);
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
