// Turns one message table of this folder into C++ at build time:
//
//   MessageTableGenerator <table.tsv> <output.cpp> <group variable>
//
// A table is UTF-8 text. A line "[Scope::Set]" starts a message set; every
// other line that is neither empty nor a "#" comment is one entry: the id,
// then the English, Japanese and Chinese texts, separated by one tab each.
// Each text stands in double quotes with C escapes (\" \\ \n \t); an entry
// without a Chinese (or Japanese) text leaves the column out. Any other shape
// fails the build, naming the file and line.

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/utilities/HelpOption.h"

namespace {

struct Entry {
    std::string id;
    std::vector<std::string> texts;
};

struct MessageSet {
    std::string scope;
    std::string name;
    std::vector<Entry> entries;
};

class TableError {
public:
    TableError(int line, std::string what) : line(line), what(std::move(what)) {}
    int line;
    std::string what;
};

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

// One quoted text starting at `at`; `at` ends behind its closing quote.
std::string ReadText(const std::string& line, std::size_t& at, int lineNumber)
{
    if (at >= line.size() || line[at] != '"')
        throw TableError(lineNumber, "a text must stand in double quotes");
    std::string text;
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            if (!IsUtf8(text))
                throw TableError(lineNumber, "a text is not UTF-8");
            return text;
        }
        if (c == '\t')
            throw TableError(lineNumber, "a tab inside a text must be written \\t");
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++at == line.size())
            break;
        switch (line[at]) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        default: throw TableError(lineNumber, std::string("unknown escape \\") + line[at]);
        }
    }
    throw TableError(lineNumber, "a text lacks its closing double quote");
}

Entry ReadEntry(const std::string& line, int lineNumber)
{
    Entry entry;
    std::size_t at = 0;
    if (line[at] == '-')
        entry.id += line[at++];
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        entry.id += line[at++];
    if (entry.id.empty() || entry.id == "-" || entry.id.size() > 10)
        throw TableError(lineNumber, "an entry must begin with its id");
    while (at < line.size()) {
        if (line[at] != '\t')
            throw TableError(lineNumber, "columns are separated by one tab");
        ++at;
        entry.texts.push_back(ReadText(line, at, lineNumber));
    }
    if (entry.texts.empty() || entry.texts.size() > 3)
        throw TableError(lineNumber, "an entry holds an English text and at most two translations");
    return entry;
}

std::vector<MessageSet> ReadTable(std::istream& in)
{
    std::vector<MessageSet> sets;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            throw TableError(lineNumber, "lines end in a line feed alone");
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (!sets.empty() && sets.back().entries.empty())
                throw TableError(lineNumber, "the set before holds no entry");
            const std::size_t separator = line.find("::");
            if (line.back() != ']' || separator == std::string::npos)
                throw TableError(lineNumber, "a set is named \"[Scope::Set]\"");
            MessageSet set{line.substr(1, separator - 1), line.substr(separator + 2, line.size() - separator - 3), {}};
            if (!IsIdentifier(set.scope) || !IsIdentifier(set.name))
                throw TableError(lineNumber, "a set is named \"[Scope::Set]\"");
            sets.push_back(std::move(set));
            continue;
        }
        if (sets.empty())
            throw TableError(lineNumber, "an entry before the first set");
        sets.back().entries.push_back(ReadEntry(line, lineNumber));
    }
    if (!sets.empty() && sets.back().entries.empty())
        throw TableError(lineNumber, "the last set holds no entry");
    return sets;
}

// A function giving the text as a string the compiler made, or nullptr.
std::string Literal(const std::optional<std::string>& text)
{
    if (!text)
        return "nullptr";
    std::string literal = "[] { return QStringLiteral(\"";
    for (char c : *text) {
        switch (c) {
        case '"': literal += "\\\""; break;
        case '\\': literal += "\\\\"; break;
        case '\n': literal += "\\n"; break;
        case '\t': literal += "\\t"; break;
        default: literal += c;
        }
    }
    return literal + "\"); }";
}

std::string Generate(const std::vector<MessageSet>& sets, const std::string& tableName, const std::string& group)
{
    std::ostringstream out;
    out << "// Made at build time from registry/messages/" << tableName << ": edit the table, not this file.\n"
        << "#include \"registry/KfMessageTables.h\"\n\n"
        << "namespace Qivx::Zel2::QivKestoForge::KfLocalize {\n\nnamespace {\n\n";
    for (std::size_t s = 0; s < sets.size(); ++s) {
        out << "// " << sets[s].scope << "::" << sets[s].name << "\n"
            << "constexpr MessageRow " << group << "Set" << s << "[] = {\n";
        for (const Entry& entry : sets[s].entries) {
            auto text = [&entry](std::size_t i) {
                return i < entry.texts.size() ? std::optional<std::string>(entry.texts[i]) : std::nullopt;
            };
            out << "    {" << entry.id << ", " << Literal(text(0)) << ", " << Literal(text(1)) << ", "
                << Literal(text(2)) << "},\n";
        }
        out << "};\n\n";
    }
    out << "constexpr MessageSetRows " << group << "Sets[] = {\n";
    for (std::size_t s = 0; s < sets.size(); ++s)
        out << "    {&" << sets[s].scope << "::" << sets[s].name << "Type, " << group << "Set" << s << "},\n";
    out << "};\n\n} // namespace\n\n"
        << "const MessageGroup " << group << "{" << group << "Sets};\n\n"
        << "} // namespace Qivx::Zel2::QivKestoForge::KfLocalize\n";
    return out.str();
}

} // namespace

constexpr const char* kUsage =
    "usage: qiv_message_table_generator <table.tsv> <output.cpp> <group variable>\n"
    "Writes the messages of the table as C++ that defines the group variable.\n";

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(argc, argv, kUsage); answer >= 0)
        return answer;
    if (argc != 4 || !IsIdentifier(argv[3])) {
        std::cerr << kUsage;
        return 1;
    }
    const std::string tablePath = argv[1];
    std::ifstream in(tablePath, std::ios::binary);
    if (!in) {
        std::cerr << tablePath << ": cannot be read\n";
        return 1;
    }
    std::vector<MessageSet> sets;
    try {
        sets = ReadTable(in);
    } catch (const TableError& error) {
        std::cerr << tablePath << ":" << error.line << ": " << error.what << "\n";
        return 1;
    }
    if (sets.empty()) {
        std::cerr << tablePath << ": holds no message set\n";
        return 1;
    }
    const std::string tableName = tablePath.substr(tablePath.find_last_of('/') + 1);
    const std::string code = Generate(sets, tableName, argv[3]);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << code;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
