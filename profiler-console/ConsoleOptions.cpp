#include "profiler-console/ConsoleOptions.h"

#include "profiler-console/ConsoleCsv.h"
#include "profiler/core/LogVocabulary.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <span>
#include <utility>

namespace Qivx::Zel2::Profiler::Console {

namespace {

ConsoleOptions gOptions;
std::ostream* gOut = &std::cout;
std::ostream* gErr = &std::cerr;

bool AllDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ParsePlatform(const ArgumentList& arguments, int& index)
{
    static const std::pair<const char*, std::uint16_t> kPlatforms[] = {
        {"pc", 1}, {"android", 7}, {"ios", 8}, {"xboxone", 15}, {"macosx", 16}, {"ps4", 17}, {"switch", 18}, {"web", 19}};
    const std::string value = ReadValue(arguments, index);
    for (const auto& [name, code] : kPlatforms)
        if (value == name) {
            gOptions.platform = code;
            return true;
        }
    Err() << "Invalid Platform! configurable:[pc, android, ios, xboxone, macosx, ps4, switch, web]\n" << std::flush;
    return false;
}

bool ParseIpAddress(const ArgumentList& arguments, int& index)
{
    gOptions.ipAddress = ReadValue(arguments, index);
    const std::vector<std::string> pieces = SplitText(gOptions.ipAddress, '.');
    if (pieces.size() == 4 && std::all_of(pieces.begin(), pieces.end(), AllDigits))
        return true;
    Err() << "Invalid IP.\n" << std::flush;
    return false;
}

bool ParsePort(const ArgumentList& arguments, int& index)
{
    gOptions.port = ReadValue(arguments, index);
    if (AllDigits(gOptions.port))
        return true;
    Err() << "Invalid Port Number.\n" << std::flush;
    return false;
}

bool ParseTarget(const ArgumentList& arguments, int& index)
{
    const std::string kind = ReadValue(arguments, index);
    const VersionNames* names = nullptr;
    const std::map<std::uint32_t, std::uint32_t>* versions = nullptr;
    if (kind == "sdk") {
        names = &SdkVersionNames();
        versions = &ProtocolVersions().sdk;
    } else if (kind == "tool") {
        names = &ToolVersionNames();
        versions = &ProtocolVersions().tool;
    } else if (kind == "monitor") {
        names = &MonitorVersionNames();
        versions = &ProtocolVersions().monitor;
    } else {
        return false;
    }
    const std::string version = ReadValue(arguments, index);
    for (const auto& [code, text] : *names)
        if (text == version) {
            const auto found = versions->find(code);
            if (found == versions->end())
                return false;
            gOptions.protocolVersion = found->second;
            return true;
        }
    return false;
}

ArgumentHandler StorePath(std::filesystem::path ConsoleOptions::*field)
{
    return [field](const ArgumentList& arguments, int& index) {
        gOptions.*field = std::filesystem::path(ReadValue(arguments, index));
        return true;
    };
}

ArgumentHandler SetFlag(bool ConsoleOptions::*field, bool result)
{
    return [field, result](const ArgumentList&, int&) {
        gOptions.*field = true;
        return result;
    };
}

const Argment* FindOption(const std::vector<Argment>& table, const std::string& argument)
{
    if (argument.empty())
        return nullptr;
    for (const Argment& option : table)
        if (std::find(option.names.begin(), option.names.end(), argument) != option.names.end())
            return &option;
    return nullptr;
}

bool IsOptionLike(const std::string& argument) { return !argument.empty() && argument.front() == '-'; }

void ReportUnknownOption(const std::string& argument)
{
    Err() << "Unkown Option : \"" << argument << "\"\n" << std::flush;
}

void PrintKeywords(const char* title, std::span<const LogKeyword> keywords)
{
    std::vector<std::string> sorted;
    for (const LogKeyword& keyword : keywords)
        sorted.emplace_back(keyword.keyword);
    std::sort(sorted.begin(), sorted.end());
    Out() << title;
    for (const std::string& keyword : sorted)
        Out() << "- " << keyword << "\n";
    Out() << std::flush;
}

void PrintTargetList()
{
    Out() << "[valid target list]\n" << "[sdk version](--target sdk x.xx) \n";
    PrintVersionList(SdkVersionNames());
    Out() << "[tool version](--target tool x.xx) \n";
    PrintVersionList(ToolVersionNames());
    Out() << "[monitor version](--target monitor x.xx) \n";
    PrintVersionList(MonitorVersionNames());
    Out() << std::flush;
}

} // namespace

ConsoleOptions& Options() { return gOptions; }

void ResetOptions() { gOptions = ConsoleOptions{}; }

std::ostream& Out() { return *gOut; }

std::ostream& Err() { return *gErr; }

void RedirectConsole(std::ostream* out, std::ostream* err)
{
    gOut = out != nullptr ? out : &std::cout;
    gErr = err != nullptr ? err : &std::cerr;
}

std::string ReadValue(const ArgumentList& arguments, int& index)
{
    ++index;
    return index >= 0 && static_cast<std::size_t>(index) < arguments.size() ? arguments[static_cast<std::size_t>(index)]
                                                                              : std::string();
}

const VersionNames& SdkVersionNames()
{
    static const VersionNames names = {{0, "2.19"},    {1, "2.20.00"}, {2, "2.20.01"}, {3, "2.20.02"}, {4, "2.21"},
                                       {5, "2.22"},    {6, "2.23"},    {7, "2.24"},    {8, "2.25"},    {9, "2.27"}};
    return names;
}

const VersionNames& ToolVersionNames()
{
    static const VersionNames names = {{0x10000, "3.41"}, {0x10001, "3.43"}, {0x10002, "3.44.02"}, {0x10003, "3.44.03"},
                                       {0x10004, "3.44.05"}, {0x10005, "3.45"}, {0x10006, "3.46"}, {0x10007, "3.47"},
                                       {0x10008, "3.48"}, {0x10009, "3.50"}, {0x1000A, "3.52"}};
    return names;
}

const VersionNames& MonitorVersionNames()
{
    static const VersionNames names = {{0x20000, "1.11"}, {0x20001, "1.14.00"}, {0x20002, "1.14.01"},
                                       {0x20003, "1.14.02"}, {0x20004, "1.15"}, {0x20005, "1.17"},
                                       {0x20006, "1.18"}, {0x20007, "1.20"}, {0x20008, "1.21"}};
    return names;
}

void PrintVersionList(const VersionNames& names)
{
    for (auto entry = names.rbegin(); entry != names.rend(); ++entry)
        Out() << "- " << entry->second << "\n";
    Out() << std::flush;
}

void PrintItemList() { PrintKeywords("[valid item list]\n", ItemKeywords()); }

void PrintActionList() { PrintKeywords("[valid action list]\n", ActionKeywords()); }

std::vector<Argment> InitializeArgments()
{
    const std::string csv = kCsvLongName;
    const std::string csvShort = kCsvShortName;
    std::vector<Argment> table = {
        {{"--help", "-h"}, "show help", [](const ArgumentList&, int&) { return false; }},
        {{"--platform", "-pf"},
         "connection target platform. [pc, android, ios, xboxone, macosx, ps4, switch, web]",
         ParsePlatform,
         false},
        {{"--port", "-p"}, "Port number to connect to. default:2002", ParsePort},
        {{"--ip", "-i"}, "IP(v4) to connect to", ParseIpAddress},
        {{"--target", "-t"},
         "Specify the version of the sdk/tool/library associated with the application to be connected.\n"
         "Specify sdk, tool, or monitor, followed by the version.\n"
         "If unspecified, the latest SDK is assumed and connected.\n"
         "ex.)ProfilerConsole.exe --target sdk 2.27",
         ParseTarget},
        {{"--name", "-n"},
         "Log folder name. If the name duplicates an already existing name, a number is automatically assigned.",
         StorePath(&ConsoleOptions::logName)},
        {{"--root", "-r"}, "Log folder root path. The end should be a delimiter.", StorePath(&ConsoleOptions::logRoot)},
        {{"--quiet-timer", "-qt"}, "Hides the timer during logging.", SetFlag(&ConsoleOptions::quietTimer, true)},
        {{"--quiet-runtime-message", "-qrm"},
         "Hides messages from the connection.\n",
         SetFlag(&ConsoleOptions::quietRuntimeMessage, true)},
        {{csv, csvShort},
         "Convert logs to CSV and output.\n"
         "Option to output CSV after log collection.\n"
         "Specifying this as the first argument operates in a log-only CSV output mode.\n"
         "If only CSV output is to be done, the non-folder designation with logs must be specified.\n"
         "(ex. ProfilerConsole.exe 127.0.0.1 -csv   or   ProfilerConsole.exe -csv (LogFolder)\n",
         ParseOutputCsv},
        {{csv + "-page", csvShort + "p"},
         "Range of pages for CSV output. [output page (minpage)-(maxpage) (ex. 1-7)]",
         ParseCsvPageRange},
        {{csv + "-name", csvShort + "n"},
         "output csv file name. If the name duplicates an already existing name, a number is automatically assigned.",
         ParseCsvFileName},
        {{csv + "-root", csvShort + "r"}, "output csv File root path. The end should be a delimiter.", ParseCsvRoot},
        {{csv + "-item-filter", csvShort + "if"},
         "Logs of the item specified here will not be output when exporting to CSV. (Cannot be used with "
         "\"allow\")[ex. -csvif cue,bus,cpu... ]  Use \"-helpitem\" to display possible types.",
         ParseItemFilter},
        {{csv + "-action-filter", csvShort + "af"},
         "Logs of the action specified here will not be output when exporting to CSV. (Cannot be used with "
         "\"allow\")[ex. -csvaf create,play... ]  Use \"-helpaction\" to display possible types.",
         ParseActionFilter},
        {{csv + "-item-allow", csvShort + "ia"},
         "Only logs of the item specified here will be output when exporting CSV. (Cannot be used with "
         "\"filter\")[ex. -csvia cue,bus,cpu... ]  Use \"-helpitem\" to display possible types.",
         ParseItemAllow},
        {{csv + "-action-allow", csvShort + "aa"},
         "Only logs of the action specified here will be output when exporting CSV. (Cannot be used with "
         "\"filter\")[ex. -csvaa create,play... ]  Use \"-helpaction\" to display possible types.",
         ParseActionAllow},
        {{"--helpitem", "-hi"},
         "List of items that can be specified with \"fillter\" or \"allow\".",
         SetFlag(&ConsoleOptions::showItemList, false)},
        {{"--helpaction", "-ha"},
         "List of actions that can be specified with \"fillter\" or \"allow\".",
         SetFlag(&ConsoleOptions::showActionList, false)},
        {{"--helptarget", "-ht"}, "List of target that can be specified.", SetFlag(&ConsoleOptions::showTargetList, false)},
    };
    for (Argment& option : table)
        for (std::string& name : option.names)
            if (name.empty() || name.front() != '-')
                name.insert(name.begin(), '-');
    return table;
}

bool ParseArguments(const std::vector<Argment>& table, ArgumentList arguments)
{
    if (arguments.empty())
        return true;
    if (arguments.size() == 1) {
        const Argment* option = FindOption(table, arguments[0]);
        if (option == nullptr && !IsOptionLike(arguments[0]))
            return true;
        if (option == nullptr) {
            ReportUnknownOption(arguments[0]);
            PrintUsage(table);
            return false;
        }
        int index = -1;
        if (option->handler(arguments, index))
            return true;
        if (gOptions.showActionList)
            PrintActionList();
        else if (gOptions.showItemList)
            PrintItemList();
        else if (gOptions.showTargetList)
            PrintTargetList();
        else
            PrintUsage(table);
        return false;
    }
    gOptions.csvOnlyMode = arguments[0] == kCsvLongName || arguments[0] == kCsvShortName;
    bool result = true;
    bool unknown = false;
    for (int index = 0; index >= 0 && static_cast<std::size_t>(index) < arguments.size(); ++index) {
        const std::string& argument = arguments[static_cast<std::size_t>(index)];
        if (argument.empty())
            continue;
        if (const Argment* option = FindOption(table, argument)) {
            const bool accepted = option->handler(arguments, index);
            result = result && accepted;
        } else if (IsOptionLike(argument)) {
            ReportUnknownOption(argument);
            unknown = true;
        }
    }
    if (!CheckFilterAllowExclusion())
        return false;
    // A mistyped option must not leave the program connecting to the default
    // address as if nothing had been asked.
    if (unknown) {
        PrintUsage(table);
        return false;
    }
    return result;
}

void PrintUsage(const std::vector<Argment>& table)
{
    Out() << "Usage : QIV Kesto Profiler input option / ProfilerConsole(.exe) 127.0.0.1\n" << "\n";
    std::vector<std::pair<std::string, const Argment*>> shown;
    std::size_t width = 0;
    for (const Argment& option : table) {
        if (!option.shown)
            continue;
        std::string joined;
        for (const std::string& name : option.names)
            joined += (joined.empty() ? "" : ", ") + name;
        width = std::max(width, joined.size());
        shown.emplace_back(std::move(joined), &option);
    }
    const std::string indent(width + 4, ' ');
    for (const auto& [names, option] : shown) {
        const std::vector<std::string> lines = SplitText(option->help, '\n');
        if (names.empty()) {
            for (const std::string& line : lines)
                Out() << line << "\n";
            continue;
        }
        if (lines.front().empty())
            continue;
        Out() << names << std::string(width + 4 - names.size(), ' ') << lines.front() << "\n";
        for (std::size_t i = 1; i < lines.size(); ++i)
            Out() << indent << lines[i] << "\n";
    }
    Out() << std::flush;
}

} // namespace Qivx::Zel2::Profiler::Console
