#pragma once

#include <string>

// Text helpers for object names and '/'-separated paths.
namespace Qivx::Selka {

// a + "/" + b with exactly one separator between them where they meet.
std::string JoinPath(const std::string& a, const std::string& b);
std::string WrapInSlashes(const std::string& text);
bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
// False when exactly one side is empty; otherwise byte or upper-cased equality.
bool StringEquals(const std::string& a, const std::string& b, bool caseSensitive);
void ToUpperCopy(const std::string& text, std::string& out);
std::string GetLastPathComponent(const std::string& text);
std::string RemoveLastPathComponent(const std::string& text);
// '/' characters, not counting one in the first position.
int CountPathSeparators(const std::string& text);
std::string StripLeadingSlashes(const std::string& text);

// These change the text in place; a null pointer or an empty text is left alone.
void StripLeadingCommas(std::string* text);
void RemovePrefix(std::string* text, const std::string& prefix, bool repeat);
void RemoveSuffix(std::string* text, const std::string& suffix, bool repeat);
void TrimToken(std::string* text, const std::string& token);

// Replaces every occurrence, resuming after the inserted text.
void StringReplaceAll(std::string& text, const std::string& from, const std::string& to);
bool EraseFirst(std::string& text, const std::string& part);

} // namespace Qivx::Selka
