#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "profiler/core/ProtocolVersions.h"

// The console profiler's command line: the one options record, the option
// table, its parse and the help listings.
namespace Qivx::Zel2::Profiler::Console {

struct ConsoleOptions {
    std::filesystem::path logName;
    std::filesystem::path logRoot;
    std::string ipAddress = "127.0.0.1";
    std::string port = "2002";
    std::uint32_t protocolVersion = 0x1000000;
    bool showItemList = false;
    bool showActionList = false;
    bool showTargetList = false;
    bool quietTimer = false;
    bool quietRuntimeMessage = false;
    std::uint16_t platform = 1;
    bool csvRequested = false;
    std::int32_t csvFirstPage = -1;
    std::int32_t csvLastPage = -1;
    bool csvOnlyMode = false;
    std::filesystem::path csvLogFolder;
    std::filesystem::path csvFileName;
    std::filesystem::path csvRoot;
    std::vector<std::uint8_t> itemFilter;
    std::vector<std::uint8_t> actionFilter;
    std::vector<std::uint8_t> itemAllow;
    std::vector<std::uint8_t> actionAllow;
};

// The program's one record; ResetOptions gives it its defaults again.
ConsoleOptions& Options();
void ResetOptions();

// Where the program writes: standard output and the error stream unless
// redirected (tests collect them).
std::ostream& Out();
std::ostream& Err();
void RedirectConsole(std::ostream* out, std::ostream* err);

using ArgumentList = std::vector<std::string>;
// Takes the arguments and the index of the option; one that reads a value
// advances the index to it.
using ArgumentHandler = std::function<bool(const ArgumentList&, int& index)>;

struct Argment {
    std::vector<std::string> names;
    std::string help;
    ArgumentHandler handler;
    bool shown = true;
};

std::vector<Argment> InitializeArgments();
// False refuses the command line (the program then ends with -1).
bool ParseArguments(const std::vector<Argment>& table, ArgumentList arguments);
void PrintUsage(const std::vector<Argment>& table);
void PrintItemList();
void PrintActionList();

// Version code to version text, per target kind.
using VersionNames = std::map<std::uint32_t, std::string>;
const VersionNames& SdkVersionNames();
const VersionNames& ToolVersionNames();
const VersionNames& MonitorVersionNames();
void PrintVersionList(const VersionNames& names);

// Version code to the protocol version the handshake sends: the core's
// tables, which the window's connect dialog offers too.
using Profiler::ProtocolVersions;
using Profiler::ProtocolVersionTables;

// The value of an option: the argument after the index (the index moves to
// it), or the empty text when there is none.
std::string ReadValue(const ArgumentList& arguments, int& index);

} // namespace Qivx::Zel2::Profiler::Console
