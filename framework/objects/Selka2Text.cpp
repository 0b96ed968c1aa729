#include "framework/objects/Selka2Text.h"

#include <cstring>

namespace Qivx::Selka {

std::string JoinPath(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    if (a.back() != '/' && b.front() != '/')
        return a + "/" + b;
    std::string joined = a + b;
    // One pass, resuming one character after each replacement: "///" keeps "//".
    for (std::string::size_type at = joined.find("//"); at != std::string::npos; at = joined.find("//", at + 1))
        joined.erase(at, 1);
    return joined;
}

std::string WrapInSlashes(const std::string& text)
{
    return "/" + text + "/";
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ASCII letters only: the C library's toupper follows the process locale and,
// in a single-byte one, would fold bytes inside UTF-8 sequences as well.
void ToUpperCopy(const std::string& text, std::string& out)
{
    out.resize(text.size());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

bool StringEquals(const std::string& a, const std::string& b, bool caseSensitive)
{
    if (a.empty() != b.empty())
        return false;
    if (caseSensitive)
        return a == b;
    std::string upperA;
    std::string upperB;
    ToUpperCopy(a, upperA);
    ToUpperCopy(b, upperB);
    return upperA == upperB;
}

std::string GetLastPathComponent(const std::string& text)
{
    std::string::size_type slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string RemoveLastPathComponent(const std::string& text)
{
    std::string::size_type slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(0, slash);
}

int CountPathSeparators(const std::string& text)
{
    if (text.size() < 2)
        return 0;
    int count = 0;
    const char* end = text.data() + text.size();
    for (const char* at = text.data() + 1;
         (at = static_cast<const char*>(std::memchr(at, '/', static_cast<std::size_t>(end - at)))); ++at)
        ++count;
    return count;
}

std::string StripLeadingSlashes(const std::string& text)
{
    std::string::size_type first = text.find_first_not_of('/');
    return first == std::string::npos ? std::string() : text.substr(first);
}

void StripLeadingCommas(std::string* text)
{
    if (!text || text->empty())
        return;
    std::string::size_type first = text->find_first_not_of(',');
    text->erase(0, first == std::string::npos ? text->size() : first);
}

void RemovePrefix(std::string* text, const std::string& prefix, bool repeat)
{
    if (!text || text->empty() || prefix.empty())
        return;
    do {
        if (!StartsWith(*text, prefix))
            return;
        text->erase(0, prefix.size());
    } while (repeat);
}

void RemoveSuffix(std::string* text, const std::string& suffix, bool repeat)
{
    if (!text || text->empty() || suffix.empty())
        return;
    do {
        if (!EndsWith(*text, suffix))
            return;
        text->erase(text->size() - suffix.size());
    } while (repeat);
}

void TrimToken(std::string* text, const std::string& token)
{
    RemovePrefix(text, token, true);
    RemoveSuffix(text, token, true);
}

void StringReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool EraseFirst(std::string& text, const std::string& part)
{
    std::string::size_type at = text.find(part);
    if (at == std::string::npos)
        return false;
    text.erase(at, part.size());
    return true;
}

} // namespace Qivx::Selka
