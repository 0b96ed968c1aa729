#include "app/CommandlineBuildManager.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/KfApplication.h"
#include "app/KfScriptComponent.h"
#include "app/KfScriptServerFrame.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/SdkVersionTable.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge {

using SprockQt::StringUtility;

namespace {

constexpr const char* kSelectBuildVersionFeature = "enable_select_build_verion";

std::string NormalizedOptionName(const std::string& name)
{
    std::string key = StringUtility::ToLower(name);
    // The spelling of help that other programs take is answered alike.
    if (key == "--help")
        return "-help";
    if (!key.empty() && key.front() != '-')
        key.insert(key.begin(), '-');
    return key;
}

std::string ValueAfter(const std::vector<std::string>& arguments, std::size_t index)
{
    return index + 1 < arguments.size() ? arguments[index + 1] : std::string();
}

// The top byte in decimal, then the next two as two hexadecimal digits.
std::string PackedVersionText(unsigned int version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02x.%02x", (version >> 24) & 0xFFu, (version >> 16) & 0xFFu,
                  (version >> 8) & 0xFFu);
    return text;
}

std::string SdkVersionList()
{
    std::string list;
    for (const auto& entry : TomToBinary::GetSdkVersionTable().GetEntries()) {
        char text[48];
        std::snprintf(text, sizeof text, "%d.%d.%d", entry.sdkVersion.major, entry.sdkVersion.minor,
                      entry.sdkVersion.patch);
        list += std::string(text) + ", ";
    }
    return list;
}

} // namespace

bool ReadDecimal(const std::string& text, int& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || read < INT32_MIN || read > INT32_MAX)
        return false;
    value = static_cast<int>(read);
    return true;
}


CommandlineOption::CommandlineOption(std::vector<std::string> names_, std::string helpText_, Handler handler_,
                                     bool shownInUsage_)
    : helpText(std::move(helpText_)), handler(std::move(handler_)), shownInUsage(shownInUsage_)
{
    for (const std::string& name : names_)
        names.push_back(name.empty() ? name : NormalizedOptionName(name));
}

CommandlineBuildManager::CommandlineBuildManager(KfCore::KfCoreManager* manager, std::string startDirectory)
    : manager_(manager),
      targetSdkVersionCode_(TomToBinary::SdkVersionTable::LatestSdkVersion(TomToBinary::GetSdkVersionTable())),
      startDirectory_(std::move(startDirectory))
{
    InitializeSupportedArgments();
}

CommandlineBuildManager::~CommandlineBuildManager() = default;

void CommandlineBuildManager::Log(int level, const std::string& text) { manager_->SendLogs(nullptr, level, text); }

void CommandlineBuildManager::LogInfo(const std::string& text)
{
    if (blankLinePending_) {
        blankLinePending_ = false;
        Log(0, std::string());
    }
    Log(0, text);
}

std::string CommandlineBuildManager::ResolvePath(const std::string& path) const
{
    const QString start = QString::fromStdString(startDirectory_);
    return QDir::cleanPath(QDir(start).absoluteFilePath(QString::fromStdString(path).replace('\\', '/')))
        .toStdString();
}

bool CommandlineBuildManager::HandleList(const std::vector<std::string>& arguments, std::size_t& index,
                                         std::vector<std::string>& list, const char* emptyMessage)
{
    const std::string value = ValueAfter(arguments, index);
    ++index;
    list = StringUtility::Split(value, ",");
    if (list.empty()) {
        Log(4, emptyMessage);
        return false;
    }
    return true;
}

bool CommandlineBuildManager::HandleCsv(const std::vector<std::string>& arguments, std::size_t& index,
                                        std::vector<std::string>& list, const std::string& hint)
{
    const std::string value = ValueAfter(arguments, index);
    ++index;
    for (const std::string& part : StringUtility::Split(value, ",")) {
        list.push_back(StringUtility::ReplaceAll(part, "\"", ""));
        if (list.size() % 2 != 0)
            continue;
        const std::vector<std::string> segments = StringUtility::Split(list.back(), "/");
        if (!segments.empty() && !segments.front().empty() &&
            std::find(workUnits_.begin(), workUnits_.end(), segments.front()) == workUnits_.end())
            workUnits_.push_back(segments.front());
    }
    if (list.size() < 2) {
        Log(0, hint);
        return false;
    }
    return true;
}

void CommandlineBuildManager::InitializeSupportedArgments()
{
    const std::string& prefix = examplePrefix_;
    const bool sdkShown = manager_->IsPluginEnabled(kSelectBuildVersionFeature);
    auto flag = [](bool& member) {
        return [&member](const std::vector<std::string>&, std::size_t&) {
            member = true;
            return true;
        };
    };
    auto add = [this](std::vector<std::string> names, std::string help, CommandlineOption::Handler handler,
                      bool shown = true) {
        options_.emplace_back(std::move(names), std::move(help), std::move(handler), shown);
    };
    auto text = [&add](std::string help) { add({}, std::move(help), {}); };

    add({"help", "h"}, "Print this usage and do nothing else.", [this](const std::vector<std::string>&, std::size_t&) {
        helpRequested_ = true;
        return false;
    });
    add({"targetSDKVersion"},
        "Specify the version of ZEL SDK to read KCB and KCF.\nex. -targetSDKVersion 2.27.00"
        "\nSpecifiable version : " +
            SdkVersionList(),
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            const std::string value = ValueAfter(arguments, index);
            ++index;
            targetSdkVersionParts_ = StringUtility::Split(value, ".");
            return true;
        },
        sdkShown);
    add({"ignoreErrorForTargetSDKVersion"},
        "If no matching SDK version is found, ignore it and output the latest binary.", flag(ignoreSdkVersionErrors_),
        sdkShown);
    add({"target"},
        "[TARGET] Specify TargetConfig Name. etc.\n(default: last set of Build-TargetConfig)\nex. -target "
        "PC,PS4,XboxOne,Switch",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            return HandleList(arguments, index, targets_, "No Target");
        });
    add({"workunit"}, "[WorkUnitName]\nex. -workunit WorkUnit_0,WorukUnit_1",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            return HandleList(arguments, index, workUnits_, "No WorkUnit");
        });
    add({"workunitall"}, "\nBuild for all WorkUnits.", flag(allWorkUnits_));
    add({"cuesheet"}, "[CueSheetName]\n(Default: Use all CueSheet)\nex. -cuesheet Cuesheet_0,CueSheet_1",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            return HandleList(arguments, index, cueSheets_, "No CueSheet");
        });
    add({"language"}, "[LanguageName]\n(Default: Use all Language)\nex. -language English,Japanese",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            return HandleList(arguments, index, languages_, "No Language");
        });
    add({"clean"}, "Use clean build.", flag(clean_));
    add({"ingame"}, "Use ingame build.", flag(inGameBuild_));
    add({"outdir"},
        "[Output Directory]\n(Default: Depends on User Settings. if not found, output under the project.)\nex. "
        "-outdir \"" +
            prefix + "output/\"",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            outputFolder_ = ValueAfter(arguments, index);
            ++index;
            // Taken as no folder, the build would go to the user settings'
            // folder instead of the one asked for.
            if (outputFolder_.empty()) {
                Log(4, "No Output Directory: -outdir takes the folder to build into.");
                return false;
            }
            return true;
        });
    add({"defaultoutdir"}, "Ignore all output directory settings and output under the project.",
        flag(defaultOutputFolder_));
    add({"nokcf"}, "Do not build the kcf.", flag(noKcf_));
    add({"nokcb"}, "Do not build the kcb.", flag(noKcb_));
    add({"unity"}, "Generates Assets folder for Unity.", flag(unityAssets_));
    add({"hierarchy"}, "Output a hierarchical structure using the cue sheet folder structure.", flag(hierarchy_));
    add({"kcbinfoxml"}, "Output \"kcb_info\" by XML format.", flag(kcbInfoXml_));
    add({"csheader"}, "Output \".cs\".", flag(csHeader_));
    add({"header"}, "Output \".h\".", flag(header_));
    add({"json"}, "Output JSON files for KCB/KCF", flag(json_));
    add({"withdatetime"}, "Include the current date and time in the KCF header file.", flag(headerWithDateTime_));
    add({"withfullpath"}, "Include the full path in the KCF header file.", flag(headerWithFullPath_));
    add({"nobuild"}, "Do not build KCB/KCF/KWB.", flag(noBuild_));
    add({"saveproject"}, "Save the project at build time.", flag(saveProject_));
    add({"script"}, "[Script File Path]\nex. -script " + prefix + "script.py",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            if (index + 1 >= arguments.size()) {
                Log(4, "Script file is not selected.");
            } else {
                std::string value = arguments[index + 1];
                if (!value.empty() && value.front() == '"')
                    value = StringUtility::ReplaceAll(value, "\"", "");
                else if (!value.empty() && value.front() == '\'')
                    value = StringUtility::ReplaceAll(value, "'", "");
                scriptPath_ = ResolvePath(value);
                if (SprockQt::FileUtility::Exists(scriptPath_))
                    scriptFileFound_ = true;
                else
                    Log(4, "Script file is not found.");
            }
            if (!scriptFileFound_)
                return false;
            ++index;
            return true;
        });
    add({"scriptplugintype"},
        "[Plugin Type] python3.7, python3.8, python3.9, python3.10, python3.11\nex. -scriptplugintype python3.7",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            if (index + 1 >= arguments.size()) {
                Log(4, "Plugin type is not selected.");
                return false;
            }
            static const char* const kTypes[] = {"python3.7", "python3.8", "python3.9", "python3.10", "python3.11"};
            const std::string& value = arguments[index + 1];
            for (int type = 0; type < 5; ++type) {
                if (value == kTypes[type]) {
                    scriptPluginType_ = type + 1;
                    ++index;
                    return true;
                }
            }
            if (value == "python3.6")
                Log(0, "python3.6 is Linux Only.");
            else
                Log(4, "Specified plugin type is not available.");
            return false;
        });
    add({"scriptargument"}, std::string(),
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            if (index + 1 >= arguments.size()) {
                Log(4, "Script argument is not specified.");
                return false;
            }
            scriptArgument_ = arguments[++index];
            return true;
        },
        false);
    text(std::string());
    text("[Import CueSheet CSV]");
    const std::string cueSheetExample = "\"" + prefix + "CueSheet_0.csv\",\"WorkUnit_0/CueSheetFolder/\"";
    add({"importcuesheetcsv"},
        "[CueSheetCSV FileName],[Path of KestoForge].\nex. -importCuesheetCsv " + cueSheetExample +
            "\nMultiple Import [CueSheetCSV FileName(1)],[Path of KestoForge(1)],[CueSheetCSV FileName(2)],[Path "
            "of KestoForge(2)] ...\nex. -importCuesheetCsv " +
            cueSheetExample + ",\"" + prefix + "CueSheet_1.csv\",\"WorkUnit_0/CueSheetFolder/\"",
        [this, cueSheetExample](const std::vector<std::string>& arguments, std::size_t& index) {
            return HandleCsv(arguments, index, cueSheetCsvList_,
                             "importCuesheetCsv option. ex. -importCuesheetCsv " + cueSheetExample);
        });
    text(std::string());
    text("[Import Material CSV]");
    const std::string materialExample = "\"" + prefix + "voice.csv\",\"WorkUnit_0/MaterialRootFolder/\"";
    add({"importmaterialcsv"},
        "[MaterialCSV FileName],[Path of KestoForge].\nex. -importMaterialCsv " + materialExample +
            "\nMultiple Import [MaterialCSV FileName(1)],[Path of KestoForge(1)],[MaterialCSV FileName(2)],[Path of "
            "KestoForge(2)] ...\nex. -importMaterialCsv " +
            materialExample + ",\"" + prefix + "voice2.csv\",\"WorkUnit_0/MaterialRootFolder/\"\n",
        [this, materialExample](const std::vector<std::string>& arguments, std::size_t& index) {
            return HandleCsv(arguments, index, materialCsvList_,
                             "importMaterialCsv option. ex. -importMaterialCsv " + materialExample);
        });
    add({"merge", "marge"},
        "Use with \"-importCuesheetCsv\" or \"importMaterialCsv\".\nUse merge mode for importing.\n(Default: Use "
        "overwrite mode for importing)\n",
        flag(merge_));
    text(std::string());
    text("[Command during robot server operation]");
    add({"runrobotserver"},
        "[option IPAddress] [option PortNo]Start up the robot server.(Default IP: 127.0.0.1:9000)",
        [this](const std::vector<std::string>& arguments, std::size_t& index) {
            scriptServerMode_ = true;
            // Values are optional: an option that follows is not one.
            auto takeValue = [&]() {
                const std::string value = ValueAfter(arguments, index);
                if (value.empty() || value.front() == '-')
                    return std::string();
                ++index;
                return value;
            };
            const std::string address = takeValue();
            const std::string port = address.empty() ? std::string() : takeValue();
            if (!address.empty() && !KfScript::IsDottedIPv4Address(address)) {
                Log(4, "The robot server cannot listen on \"" + address +
                           "\": give a dotted IPv4 address such as 127.0.0.1.");
                scriptServerMode_ = false;
                return false;
            }
            if (!address.empty())
                scriptServerAddress_ = address;
            if (!port.empty()) {
                int value = 0;
                if (!ReadDecimal(port, value) || value < 1 || value > 65535) {
                    Log(4, "Invalid port number : \"" + port + "\" (1 to 65535)");
                    scriptServerMode_ = false;
                    return false;
                }
                scriptServerPort_ = value;
            }
            // The server serves the project this run loads.
            return true;
        });
    add({"serverexit"}, "End the server process and terminate the application as well.",
        [this](const std::vector<std::string>&, std::size_t&) {
            scriptServerMode_ = false;
            return true;
        });
    add({"serverreboot"}, "Reboot the robot server.", [this](const std::vector<std::string>&, std::size_t&) {
        Log(0, "The robot server is being rebooted...");
        KfCore::KfScriptEventArgs stop(8, std::string(KfScript::KfScriptComponent::kStopForRestart));
        manager_->BroadcastEvent(nullptr, &stop);
        KfCore::KfScriptEventArgs start(7, scriptServerAddress_, static_cast<std::uint16_t>(scriptServerPort_));
        manager_->BroadcastEvent(nullptr, &start);
        Log(0, "Done.");
        return true;
    });
}

bool CommandlineBuildManager::ParseArguments(const std::vector<std::string>& arguments)
{
    if (!arguments.empty()) {
        std::string joined;
        for (const std::string& argument : arguments)
            joined += (joined.empty() ? "" : " ") + argument;
        Log(0, "Args : " + joined);
    }
    std::vector<std::string> options = arguments;
    if (options.empty()) {
        helpRequested_ = true;
        return false;
    }
    std::string first = StringUtility::ReplaceAll(options.front(), "\"", "");
    if (first.rfind(".\\", 0) == 0 || first.rfind("./", 0) == 0)
        first.erase(0, 2);
    const std::string resolved = ResolvePath(first);
    projectPath_ = resolved;
    if (SprockQt::FileUtility::Exists(projectPath_)) {
        options.erase(options.begin());
    } else {
        projectPath_.clear();
        // Where the project goes stands a name that is no option and does
        // not begin like one: a mistyped project path, said to be missing
        // (below) rather than unknown as an option.
        if (options.front().rfind('-', 0) != 0 && !FindOption(options.front())) {
            options.erase(options.begin());
            unknownOptionFound_ = true;
        }
    }

    const bool result = ParseOptions(options, unknownOptionFound_);
    if (unknownOptionFound_) {
        if (!projectPath_.empty())
            PrintUsage();
        else
            Log(4, "Not found input project filePath \"" + resolved + "\"");
        return false;
    }
    return result;
}

bool CommandlineBuildManager::ParseOptions(const std::vector<std::string>& arguments, bool& unknownOptionFound)
{
    if (arguments.empty())
        return true;
    bool result = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (const CommandlineOption* match = FindOption(arguments[i])) {
            result = match->handler(arguments, i) && result;
            continue;
        }
        Log(4, "Unkown Option : \"" + arguments[i] + "\"");
        if (arguments[i] == "-ignoreoutput")
            Log(0, "did you mean '-defaultoutdir'?");
        unknownOptionFound = true;
    }
    return result;
}

const CommandlineOption* CommandlineBuildManager::FindOption(const std::string& argument) const
{
    const std::string key = NormalizedOptionName(argument);
    if (key.empty())
        return nullptr;
    for (const CommandlineOption& option : options_)
        if (std::find(option.names.begin(), option.names.end(), key) != option.names.end())
            return &option;
    return nullptr;
}

void CommandlineBuildManager::PrintBanner()
{
    LogInfo(std::string("_/_/_/ QIV Kesto Forge Command Build ") + Product::kToolVersion + " _/_/_/");
    LogInfo("- KCF Format Version " + PackedVersionText(Product::kLatestKcfFormatVersion));
    LogInfo("- KCB Format Version " + PackedVersionText(Product::kLatestKcbFormatVersion));
    LogInfo(std::string());
}

void CommandlineBuildManager::PrintUsage()
{
    LogInfo("Usage : QivKestoForgeC input option");
    LogInfo("input        (need) QIV Kesto Forge Project file.");
    LogInfo("             ex. QivKestoForgeC \"" + examplePrefix_ + "demoProj.ksfgproject\"");
    LogInfo(std::string());

    auto joinedNames = [](const CommandlineOption& option) {
        std::string joined;
        for (const std::string& name : option.names)
            joined += (joined.empty() ? "" : ", ") + name;
        return joined;
    };
    std::size_t width = 0;
    for (const CommandlineOption& option : options_)
        if (option.shownInUsage && !option.names.empty())
            width = std::max(width, joinedNames(option).size());
    width += 4;

    for (const CommandlineOption& option : options_) {
        if (!option.shownInUsage)
            continue;
        const std::vector<std::string> lines = StringUtility::Split(option.helpText, "\n");
        if (option.names.empty()) {
            if (option.helpText.empty())
                LogInfo(std::string());
            for (const std::string& line : lines)
                LogInfo(line);
            continue;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string lead = i == 0 ? joinedNames(option) : std::string();
            lead.resize(width, ' ');
            LogInfo(lead + lines[i]);
        }
    }
    LogInfo(std::string());
}

} // namespace Qivx::Zel2::QivKestoForge
