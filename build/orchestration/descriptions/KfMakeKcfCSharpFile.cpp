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

// Summary and member line of each object; the value, when given, as an
// unsigned number.
template <class T, class Value>
std::string Members(const std::string& indent, const std::vector<T*>& objects, const Value& value)
{
    std::string lines;
    for (T* object : objects) {
        lines += Summary(indent, object);
        lines += indent + object->GetName();
        if constexpr (!std::is_same_v<Value, std::nullptr_t>)
            lines += " = " + std::to_string(value(object));
        lines += ",\n";
    }
    return lines;
}

template <class T>
std::string Enum(const std::string& name, const std::vector<T*>& objects)
{
    return "\tpublic enum " + name + " {\n" + Members("\t\t", objects, nullptr) + "\t}\n";
}

} // namespace

bool KfMakeKestoFile::KfMakeKcfCSharpFile::CreateKcfCSharpFile(const std::string& path)
{
    using namespace Descriptions;
    const KfOoProjectV2* project = GetProject();
    if (project == nullptr) {
        SetErrorText("[CreateKcfCSharpFile] No project.");
        return false;
    }
    std::string text = "///<summary>" + CSharpCommentText(project->GetComment()) + "</summary>\n";
    text += "namespace " + CSharpName(project->GetName()) + "_kcf {\n";

    if (!GetCategories().empty()) {
        text += "\tnamespace Category {\n";
        for (const auto& [group, categories] : GetCategories()) {
            std::vector<std::uint32_t> ids;
            for (KfOoCategory* category : categories)
                ids.push_back(category->GetCategoryId());
            text += Summary("\t\t", group);
            text += "\t\tpublic enum " + group->GetName() + CSharpEnumBase(ids) + " {\n";
            text += Members("\t\t\t", categories, [](KfOoCategory* category) { return category->GetCategoryId(); });
            text += "\t\t}\n";
        }
        text += "\t}\n";
    }
    if (!GetTavenControls().empty()) {
        std::vector<std::uint32_t> ids;
        for (KfOoTavenControl* control : GetTavenControls())
            ids.push_back(control->GetControlId());
        text += "\tpublic enum TavenControl" + CSharpEnumBase(ids) + " {\n";
        text += Members("\t\t", GetTavenControls(), [](KfOoTavenControl* control) { return control->GetControlId(); });
        text += "\t}\n";
    }
    if (!GetGlobalTavens().empty())
        text += Enum("GlobalTaven", GetGlobalTavens());
    if (!GetVoiceLimitGroups().empty()) {
        std::stable_sort(VoiceLimitGroups().begin(), VoiceLimitGroups().end(), ByName);
        text += Enum("VoiceLimitGroup", GetVoiceLimitGroups());
    }
    if (!GetDspSettings().empty()) {
        text += "\tnamespace DspSetting {\n";
        for (KfOoDspSetting* setting : GetDspSettings()) {
            text += Summary("\t\t", setting);
            text += "\t\tpublic enum " + setting->GetName() + " {\n";
            text += Members("\t\t\t", *GetSnapshots().Find(setting), nullptr);
            text += "\t\t}\n";
        }
        text += "\t}\n";
    }
    if (!GetBuses().empty()) {
        // One member per name: a name that several settings share would be
        // a duplicate member.
        std::set<std::string> written;
        text += "\tpublic enum DspBusName {\n";
        for (const auto& [setting, buses] : GetBuses()) {
            std::vector<KfOoDspBus*> sorted = buses;
            std::stable_sort(sorted.begin(), sorted.end(), ByName);
            for (KfOoDspBus* bus : sorted)
                if (written.insert(bus->GetName()).second)
                    text += "\t\t" + bus->GetName() + ",\n";
        }
        text += "\t}\n";
    }
    if (!GetGameVariables().empty())
        text += Enum("GameVariable", GetGameVariables());
    if (!GetSelectors().empty()) {
        text += "\tnamespace Selector {\n";
        for (const auto& [selector, labels] : GetSelectors()) {
            text += Summary("\t\t", selector);
            text += "\t\tpublic enum " + selector->GetName() + " {\n";
            text += Members("\t\t\t", labels, nullptr);
            text += "\t\t}\n";
        }
        text += "\t}\n";
    }
    if (!GetKavuns().empty()) {
        text += "\tpublic class " + CSharpName(project->GetName()) + "_kcf {\n";
        text += "\t\tpublic const int KAVUNNUM = (" + std::to_string(GetKavuns().size()) + ");\n";
        text += "\t}\n";
    }
    text += "}\n";

    std::string error;
    if (WriteGeneratedText(path, text, *project, "CreateKcfCSharpFile", error))
        return true;
    SetErrorText(error);
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
