#include "build/orchestration/descriptions/KfMakeKcfCHeader.h"

#include <map>
#include <vector>

#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectVersions.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using SprockQt::FileUtility;

namespace {

// The KCF format that the header describes, whatever the target.
constexpr unsigned int kKcfFormatVersion = 0x01330000;

// One section: its title and lines, left out when it has no line.
void AddSection(std::string& text, const char* title, const std::string& lines)
{
    if (!lines.empty())
        text += std::string(title) + "\n" + lines + "\n";
}

template <class T>
std::string NamedLines(const std::string& prefix, const char* kind, const std::vector<T*>& objects)
{
    std::string lines;
    for (T* object : objects)
        lines += Descriptions::ListLineWithName(prefix, kind, Descriptions::MacroName(object->GetName()),
                                                object->GetName(), object->GetComment());
    return lines;
}

} // namespace

bool KfMakeKcfCHeader::CreateKcfCHeader(const KfOoProjectV2* project, KfOoGlobalFolder* globalFolder,
                                        const KfOoUserSettings* userSettings, const std::string& headerPath,
                                        const std::string& projectNameText, const std::string& fileSizeText,
                                        const std::string& dateTimeText, const std::string& targetName,
                                        std::string& errorMessage)
{
    using namespace Descriptions;
    if (project == nullptr || globalFolder == nullptr) {
        errorMessage = project == nullptr ? "[CreateKcfCHeader] No project." : "[CreateKcfCHeader] No global folder.";
        return false;
    }
    const auto categories = FindChildObjects<KfOoCategory>(globalFolder, true, false);
    const auto controls = FindChildObjects<KfOoTavenControl>(globalFolder, true, false);
    const auto globalTavens = FindChildObjects<KfOoTaven>(
        Selka::FindChildByType(globalFolder, TypeInfoOf<KfOoGlobalTavenFolder>(), true, false), true, false);
    const auto voiceLimitGroups = FindChildObjects<KfOoVoiceLimitGroup>(globalFolder, true, false);
    const auto dspSettings = FindChildObjects<KfOoDspSetting>(globalFolder, true, false);
    const auto snapshots = FindChildObjects<KfOoDspSettingSnapshot>(globalFolder, true, false);
    // Byte order of the names; the later bus of a name is the one described.
    std::map<std::string, KfOoDspBus*> busNames;
    for (KfOoDspBus* bus : FindChildObjects<KfOoDspBus>(globalFolder, true, true))
        busNames[bus->GetName()] = bus;
    const auto gameVariables = FindChildObjects<KfOoGameVariable>(globalFolder, true, false);
    const auto selectors = FindChildObjects<KfOoSelector>(globalFolder, true, false);
    const auto kavuns = FindChildObjects<KfOoKavun>(globalFolder, true, false);
    const auto outputPorts = FindChildObjects<KfOoOutputPort>(globalFolder, true, false);

    const std::string prefix =
        MacroName(project->GetKcfFileName().empty() ? project->GetName() : project->GetKcfFileName()) + "_KCF";
    // Every list macro once: names that differ only in characters a macro
    // cannot hold (or in case) would define one macro twice, and the later
    // definition would silently win.
    IdentifierScope macros;
    const std::string head = "QIV_" + prefix;
    auto take = [&](const std::string& kind, const std::string& name, auto* owner) {
        macros.Take(head + kind + MacroName(name), owner);
    };
    for (KfOoCategory* category : categories)
        take("_CATEGORY_", category->GetName(), category);
    for (KfOoTavenControl* control : controls)
        take("_TAVENCONTROL_", control->GetName(), control);
    for (KfOoTaven* taven : globalTavens)
        take("_GLOBALTAVEN_", taven->GetName(), taven);
    for (KfOoVoiceLimitGroup* group : voiceLimitGroups)
        take("_VOICELIMITGROUP_", group->GetName(), group);
    for (KfOoDspSetting* setting : dspSettings)
        take("_DSPSETTING_", setting->GetName(), setting);
    for (KfOoDspSettingSnapshot* snapshot : snapshots) {
        const std::string setting = snapshot->GetParent() != nullptr ? snapshot->GetParent()->GetName() : "";
        take("_DSPSETTINGSNAPSHOT_" + MacroName(setting) + "_", snapshot->GetName(), snapshot);
    }
    for (const auto& [name, bus] : busNames)
        take("_DSPBUSNAME_", name, bus);
    for (KfOoGameVariable* variable : gameVariables)
        take("_GAMEVARIABLE_", variable->GetName(), variable);
    for (KfOoSelector* selector : selectors) {
        take("_SELECTOR_", selector->GetName(), selector);
        const std::string kind = "_SELECTORLABEL_" + MacroName(selector->GetName()) + "_";
        for (KfOoSelectorLabel* label : FindChildObjects<KfOoSelectorLabel>(selector, true, false))
            take(kind, label->GetName(), label);
    }
    for (KfOoOutputPort* port : outputPorts)
        take("_OUTPUTPORT_", port->GetName(), port);
    if (macros.HasCollision()) {
        errorMessage = "[CreateKcfCHeader] " + macros.Collision();
        return false;
    }

    const bool withPath = userSettings != nullptr && userSettings->GetKcfHeaderWithFullPathFlag();
    const bool withTime = userSettings != nullptr && userSettings->GetKcfHeaderWithDatetimeFlag();

    std::string text = "/*" + std::string(75, '=') + "*\n";
    auto info = [&text](const char* label, const std::string& value) {
        text += label + CCommentText(value) + "\n";
    };
    auto count = [&info](const char* label, std::size_t number) { info(label, std::to_string(number)); };
    text += " *  Header file for Kesto Config File\n";
    info(" *  Project            : ", projectNameText);
    info(" *  Tool Ver.          : ", kToolVersion);
    info(" *  KCF  Ver.          : ", VersionNumberToString(kKcfFormatVersion));
    if (withPath)
        info(" *  File Path          : ", FileUtility::GetDirectoryPath(headerPath));
    info(" *  File Name          : ", FileUtility::GetFileName(headerPath));
    info(" *  File Size          : ", fileSizeText + " bytes");
    if (withTime)
        info(" *  Date Time          : ", dateTimeText);
    info(" *  Target             : ", targetName);
    count(" *  Categories         : ", categories.size());
    count(" *  TAVEN Controls     : ", controls.size());
    count(" *  Global TAVENs      : ", globalTavens.size());
    count(" *  Voice Limit Groups : ", voiceLimitGroups.size());
    count(" *  DSP BUS Settings   : ", dspSettings.size());
    count(" *  DSP BUS Settings Snapshot  : ", snapshots.size());
    count(" *  DSP BUS Name       : ", busNames.size());
    count(" *  Game Variables     : ", gameVariables.size());
    count(" *  Selectors          : ", selectors.size());
    count(" *  KAVUNs             : ", kavuns.size());
    count(" *  Output Ports  : ", outputPorts.size());
    info(" *  Project Comment    : ", project->GetComment());
    text += " *" + std::string(75, '=') + "*/\n";
    text += "\n";

    auto macro = [&](const char* suffix, const std::string& value) {
        text += "#define QIV_" + prefix + suffix + value + ")\n";
    };
    macro("_NUM_CATEGORIES_PER_PLAYBACK (", std::to_string(globalFolder->GetNumMaxCategories()));
    macro("_CATEGORYNUM (", std::to_string(categories.size()));
    macro("_TAVENCONTROLNUM (", std::to_string(controls.size()));
    macro("_GLOBALTAVENNUM (", std::to_string(globalTavens.size()));
    macro("_VOICELIMITGROUPNUM (", std::to_string(voiceLimitGroups.size()));
    macro("_DSPSETTINGNUM (", std::to_string(dspSettings.size()));
    macro("_DSPSETTINGSNAPSHOTNUM (", std::to_string(snapshots.size()));
    macro("_DSPBUSNAMENUM (", std::to_string(busNames.size()));
    macro("_GAMEVARIABLENUM (", std::to_string(gameVariables.size()));
    macro("_SELECTORNUM (", std::to_string(selectors.size()));
    macro("_KAVUNNUM (", std::to_string(kavuns.size()));
    macro("_OUTPUTPORTNUM (", std::to_string(outputPorts.size()));
    text += "\n";

    std::string lines;
    for (KfOoCategory* category : categories)
        lines += ListLineWithNumber(prefix, "_CATEGORY_", MacroName(category->GetName()), category->GetCategoryId(),
                                    category->GetComment());
    AddSection(text, "/* Category List (Category ID) */", lines);
    lines.clear();
    for (KfOoTavenControl* control : controls)
        lines += ListLineWithNumber(prefix, "_TAVENCONTROL_", MacroName(control->GetName()), control->GetControlId(),
                                    control->GetComment());
    AddSection(text, "/* TAVEN Control List (TAVEN Control ID) */", lines);
    AddSection(text, "/* Global TAVEN List (Global TAVEN Name) */", NamedLines(prefix, "_GLOBALTAVEN_", globalTavens));
    lines.clear();
    std::uint32_t index = 0;
    for (KfOoVoiceLimitGroup* group : voiceLimitGroups)
        lines += ListLineWithNumber(prefix, "_VOICELIMITGROUP_", MacroName(group->GetName()), index++,
                                    group->GetComment());
    AddSection(text, "/* Voice Limit Group (Voice Limit Group Index) */", lines);
    AddSection(text, "/* DspSetting List (DspSetting Name) */", NamedLines(prefix, "_DSPSETTING_", dspSettings));
    lines.clear();
    for (KfOoDspSettingSnapshot* snapshot : snapshots) {
        const std::string setting = snapshot->GetParent() != nullptr ? snapshot->GetParent()->GetName() : "";
        lines += ListLineWithName(prefix, "_DSPSETTINGSNAPSHOT_" + MacroName(setting) + "_",
                                  MacroName(snapshot->GetName()), snapshot->GetName(), snapshot->GetComment());
    }
    AddSection(text, "/* DspSettingSnapshot List (DspSettingSnapshot Name) */", lines);
    lines.clear();
    for (const auto& [name, bus] : busNames)
        lines += ListLineWithName(prefix, "_DSPBUSNAME_", MacroName(name), name, bus->GetComment());
    AddSection(text, "/* DspBusName List (DspBus Name) */", lines);
    AddSection(text, "/* Game Variable (Game Variable Name) */", NamedLines(prefix, "_GAMEVARIABLE_", gameVariables));
    lines.clear();
    for (KfOoSelector* selector : selectors) {
        lines += NamedLines(prefix, "_SELECTOR_", std::vector<KfOoSelector*>{selector});
        const std::string kind = "_SELECTORLABEL_" + MacroName(selector->GetName()) + "_";
        lines += NamedLines(prefix, kind.c_str(), FindChildObjects<KfOoSelectorLabel>(selector, true, false));
    }
    AddSection(text, "/* Selector/Selector Label List (Selector/Selector Label Name) */", lines);
    AddSection(text, "/* Output Port (Output Port Name) */", NamedLines(prefix, "_OUTPUTPORT_", outputPorts));

    return WriteGeneratedText(headerPath, text, *project, "CreateKcfCHeader", errorMessage);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
