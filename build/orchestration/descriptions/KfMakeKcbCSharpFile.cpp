#include "build/orchestration/descriptions/KfMakeKcbCSharpFile.h"

#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "build/orchestration/descriptions/KfMakeKcbCHeader.h"
#include "framework/utilities/StringUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::KfOoCueSynthCue;
using KfCore::KfOoTavenControl;

namespace {

std::string Summary(const std::string& indent, const std::string& comment)
{
    return indent + "///<summary>" + Descriptions::CSharpCommentText(comment) + "</summary>\n";
}

} // namespace

bool KfMakeKcbCSharpFile::CreateKcbCSharpFile(KfCore::KfOoCueSheet* cueSheet, const std::string& filePath,
                                              const KfCore::KfOoProjectV2* project, std::uint64_t encryptionKey,
                                              std::string& errorMessage, std::vector<std::string>& warnings)
{
    using namespace Descriptions;
    if (cueSheet == nullptr || project == nullptr) {
        errorMessage = cueSheet == nullptr ? "[CreateKcbCSharpFile] No cue sheet." : "[CreateKcbCSharpFile] No project.";
        return false;
    }
    const std::vector<KfOoCueSynthCue*> cues = CollectPublicCues(cueSheet, true);
    const std::vector<KfOoTavenControl*> controls = CollectUsedTavenControls(cues);
    const std::string name = CSharpName(cueSheet->GetName());

    // The types of the namespace, the class's members (which may not bear
    // the class's name) and the members of each enum, each once.
    IdentifierScope types;
    types.Take(name, cueSheet);
    types.Take("Cue", "enum Cue");
    if (!controls.empty())
        types.Take("TavenControl", "enum TavenControl");
    IdentifierScope cueMembers;
    cueMembers.Take(name, cueSheet);
    for (KfOoCueSynthCue* cue : cues)
        cueMembers.Take(CSharpName(cue->GetName()), cue);
    IdentifierScope controlMembers;
    for (KfOoTavenControl* control : controls)
        controlMembers.Take(CSharpName(control->GetName()), control);
    for (const IdentifierScope* scope : {&types, &cueMembers, &controlMembers}) {
        if (scope->HasCollision()) {
            errorMessage = "[CreateKcbCSharpFile] " + scope->Collision();
            return false;
        }
    }

    std::string text;
    if (encryptionKey == 0) {
        text += Summary("", cueSheet->GetComment());
    } else {
        const std::string comment = CSharpCommentText(cueSheet->GetComment());
        text += "///<summary>" + (comment.empty() ? std::string() : "///" + comment + "\n");
        text += "///Encryption Key : " + std::to_string(encryptionKey) + "\n";
        text += "///</summary>\n";
    }
    text += "namespace " + CSharpName(project->GetName()) + "." + name + " {\n";
    text += "\tpublic class " + name + " {\n";
    std::vector<std::uint32_t> cueIds;
    for (KfOoCueSynthCue* cue : cues) {
        text += Summary("\t\t", cue->GetComment());
        const std::string identifier = CSharpName(cue->GetName());
        if (identifier != cue->GetName()) {
            warnings.push_back(KfCore::FillArguments(
                TranslateBuildText("WARN#This name cannot be used for C# definition. \"%1\"\n please fix to \"%2\""),
                {cue->GetName(), identifier}));
        }
        text += "\t\tpublic const int " + identifier + " = (" + std::to_string(cue->GetCueID()) + ");\n";
        cueIds.push_back(cue->GetCueID());
    }
    text += "\t}\n";
    text += "\n";
    text += "\tpublic enum Cue" + CSharpEnumBase(cueIds) + " {\n";
    for (KfOoCueSynthCue* cue : cues) {
        text += Summary("\t\t", cue->GetComment());
        text += "\t\t" + CSharpName(cue->GetName()) + " = " + std::to_string(cue->GetCueID()) + ",\n";
    }
    text += "\t}\n";
    if (!controls.empty()) {
        std::vector<std::uint32_t> controlIds;
        for (KfOoTavenControl* control : controls)
            controlIds.push_back(control->GetControlId());
        text += "\tpublic enum TavenControl" + CSharpEnumBase(controlIds) + " {\n";
        for (KfOoTavenControl* control : controls) {
            text += Summary("\t\t", control->GetComment());
            text += "\t\t" + CSharpName(control->GetName()) + " = " + std::to_string(control->GetControlId()) + ",\n";
        }
        text += "\t}\n";
    }
    text += "}\n";

    return WriteGeneratedText(filePath, text, *project, "CreateKcbCSharpFile", errorMessage);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
