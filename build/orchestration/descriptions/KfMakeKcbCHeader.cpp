#include "build/orchestration/descriptions/KfMakeKcbCHeader.h"

#include <algorithm>

#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectVersions.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::KfOoCueSynthCue;
using KfCore::KfOoTavenControl;
using SprockQt::FileUtility;

namespace Descriptions {

namespace {

// The KCB format that the header describes, whatever the target.
constexpr unsigned int kKcbFormatVersion = 0x01440100;

void CollectCues(Selka::Selka2Object* parent, bool belowCues, std::vector<KfOoCueSynthCue*>& cues)
{
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const bool cue = child->GetTypeInfo() == TypeInfoOf<KfOoCueSynthCue>();
        if (cue)
            cues.push_back(static_cast<KfOoCueSynthCue*>(child));
        if (!cue || belowCues)
            CollectCues(child, belowCues, cues);
    }
}

bool IsPrivate(KfOoCueSynthCue* cue)
{
    return Selka::FindAncestorByType(cue, TypeInfoOf<KfCore::KfOoCueFolderPrivate>(), false, false) != nullptr;
}

void AddOnce(std::vector<KfOoTavenControl*>& controls, KfOoTavenControl* control)
{
    if (control != nullptr && std::find(controls.begin(), controls.end(), control) == controls.end())
        controls.push_back(control);
}

std::string Rule(const char* start, const char* end) { return start + std::string(75, '=') + end + "\n"; }

} // namespace

std::vector<KfOoCueSynthCue*> CollectPublicCues(KfCore::KfOoCueSheet* cueSheet, bool belowCues)
{
    std::vector<KfOoCueSynthCue*> cues;
    if (cueSheet == nullptr)
        return cues;
    CollectCues(cueSheet, belowCues, cues);
    cues.erase(std::remove_if(cues.begin(), cues.end(),
                              [](KfOoCueSynthCue* cue) { return KfCore::IsOmittedInHierarchy(cue) || IsPrivate(cue); }),
               cues.end());
    return cues;
}

std::vector<KfOoTavenControl*> CollectUsedTavenControls(const std::vector<KfOoCueSynthCue*>& cues)
{
    std::vector<KfOoTavenControl*> controls;
    for (KfOoCueSynthCue* cue : cues) {
        for (KfCore::KfOoTaven* taven : KfCore::FindChildObjects<KfCore::KfOoTaven>(cue, true, false)) {
            // Automation curves follow their track, not a control.
            if (taven->GetTavenType() == KfCore::TavenType::Taven)
                AddOnce(controls, taven->GetTavenControl());
        }
        for (KfCore::KfOoTavenLink* link : KfCore::FindChildObjects<KfCore::KfOoTavenLink>(cue, true, false)) {
            if (link->GetLinkTaven() != nullptr)
                AddOnce(controls, link->GetLinkTaven()->GetTavenControl());
        }
    }
    std::stable_sort(controls.begin(), controls.end(), [](KfOoTavenControl* a, KfOoTavenControl* b) {
        return a->GetControlId() < b->GetControlId();
    });
    return controls;
}

} // namespace Descriptions

bool KfMakeKcbCHeader::CreateKcbCHeader(KfCore::KfOoCueSheet* cueSheet, const std::string& headerPath,
                                        const KfCore::KfOoProjectV2& project, const std::string& fileSizeText,
                                        const std::string& dateTimeText, const std::string& targetName,
                                        const std::string& streamKwbPath, std::uint64_t encryptionKey,
                                        std::string& errorMessage)
{
    using namespace Descriptions;
    if (cueSheet == nullptr) {
        errorMessage = "[CreateKcbCHeader] No cue sheet.";
        return false;
    }
    const std::vector<KfOoCueSynthCue*> cues = CollectPublicCues(cueSheet, false);
    const std::vector<KfOoTavenControl*> controls = CollectUsedTavenControls(cues);
    const std::string prefix = MacroName(cueSheet->GetName());
    const std::string cueCount = std::to_string(cues.size());
    // Every macro of the file once: names that differ only in characters an
    // identifier cannot hold (or in case) would define one macro twice.
    IdentifierScope macros;
    const std::string head = "QIV_" + prefix;
    macros.Take(head + "_CUENUM", cueSheet);
    for (KfOoTavenControl* control : controls)
        macros.Take(head + "_TAVENCONTROL_" + MacroName(control->GetName()), control);
    for (KfOoCueSynthCue* cue : cues)
        macros.Take(head + "_" + MacroName(cue->GetName()), cue);
    for (KfOoCueSynthCue* cue : cues) {
        for (KfCore::KfOoBlock* block : KfCore::FindChildObjects<KfCore::KfOoBlock>(cue, true, false))
            macros.Take(head + "_BLOCK_" + MacroName(cue->GetName() + "_" + block->GetName()), block);
    }
    if (macros.HasCollision()) {
        errorMessage = "[CreateKcbCHeader] " + macros.Collision();
        return false;
    }

    std::string text = Rule("/*", "*");
    auto info = [&text](const char* label, const std::string& value) {
        text += label + CCommentText(value) + "\n";
    };
    text += " *  Header file for Kesto CueSheet Binary\n";
    info(" *  Project          : ", project.GetName());
    info(" *  Tool Ver.        : ", KfCore::kToolVersion);
    info(" *  KCB  Ver.        : ", KfCore::VersionNumberToString(kKcbFormatVersion));
    info(" *  File Path        : ", FileUtility::GetDirectoryPath(headerPath));
    info(" *  File Name        : ", FileUtility::GetFileName(headerPath));
    info(" *  File Size        : ", fileSizeText + " bytes");
    info(" *  Date Time        : ", dateTimeText);
    info(" *  Target           : ", targetName);
    info(" *  Cues             : ", cueCount);
    info(" *  CueSheet Comment : ", cueSheet->GetComment());
    info(" *  Stream Kwb Path  : ", streamKwbPath);
    if (encryptionKey != 0)
        info(" *  Encryption Key   : ", std::to_string(encryptionKey));
    text += Rule(" *", "*/");
    text += "\n";
    text += "#define QIV_" + prefix + "_CUENUM (" + cueCount + ")\n";
    text += "\n";

    text += "/* TAVEN Control List (TAVEN Control ID) */\n";
    for (KfOoTavenControl* control : controls)
        text += ListLineWithNumber(prefix, "_TAVENCONTROL_", MacroName(control->GetName()), control->GetControlId(),
                                   control->GetComment());
    text += "\n";
    text += "/* Cue List (Cue ID) */\n";
    for (KfOoCueSynthCue* cue : cues)
        text += ListLineWithNumber(prefix, "_", MacroName(cue->GetName()), cue->GetCueID(), cue->GetComment());
    text += "\n";
    text += "/* Block List (Block Index) */\n";
    for (KfOoCueSynthCue* cue : cues) {
        std::uint32_t index = 0;
        for (KfCore::KfOoBlock* block : KfCore::FindChildObjects<KfCore::KfOoBlock>(cue, true, false))
            text += ListLineWithNumber(prefix, "_BLOCK_", MacroName(cue->GetName() + "_" + block->GetName()), index++,
                                       block->GetComment());
    }
    text += "\n";
    text += "/* end of file */\n";
    text += "\n";

    return WriteGeneratedText(headerPath, text, project, "CreateKcbCHeader", errorMessage);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
