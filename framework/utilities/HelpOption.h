#pragma once
// The first look a program takes at its arguments, before it makes any file
// or folder: "--help" or "-h" prints its usage on the standard output and
// ends with 0; an option it does not know ends with 1 on a line that names
// it. Header only, so that programs linking none of the libraries use it.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace Qivx::SprockQt {

// An option a program knows; `takesValue` when the next argument is its
// value, whatever it looks like.
struct KnownOption {
    std::string_view name;
    bool takesValue = false;
};

inline bool IsHelpOption(std::string_view argument)
{
    return argument == "--help" || argument == "-h";
}

// An argument that reads as an option: a leading "-", not a negative
// number and not "-" alone (the standard input or output).
inline bool LooksLikeOption(std::string_view argument)
{
    return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9') &&
           argument[1] != '.';
}

// The program's name as it was started, without its folder.
inline const char* ProgramName(const char* argv0)
{
    if (!argv0 || !*argv0)
        return "program";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

// Prints "<program>: unknown option <option>" and the usage on the standard
// error.
inline void ReportUnknownOption(const char* argv0, std::string_view option, const char* usage)
{
    std::fprintf(stderr, "%s: unknown option %.*s\n%s", ProgramName(argv0), static_cast<int>(option.size()),
                 option.data(), usage);
}

// -1 when the program goes on; else the exit code, once the usage (help) or
// the unknown option's line is printed. A help option counts wherever it
// stands. Options starting with `knownPrefix` (when given) are the
// program's too, for the flags a library parses afterwards.
inline int AnswerHelpOrUnknownOption(int argc, char** argv, const char* usage,
                                     std::initializer_list<KnownOption> known = {},
                                     std::string_view knownPrefix = {})
{
    for (int i = 1; i < argc; ++i)
        if (IsHelpOption(argv[i])) {
            std::fputs(usage, stdout);
            return 0;
        }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!LooksLikeOption(argument))
            continue;
        const KnownOption* match = nullptr;
        for (const KnownOption& option : known)
            if (option.name == argument)
                match = &option;
        if (match) {
            i += match->takesValue ? 1 : 0;
            continue;
        }
        if (!knownPrefix.empty() && argument.substr(0, knownPrefix.size()) == knownPrefix)
            continue;
        ReportUnknownOption(argv[0], argument, usage);
        return 1;
    }
    return -1;
}

} // namespace Qivx::SprockQt
