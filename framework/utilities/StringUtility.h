#pragma once

#include <string>
#include <string_view>
#include <vector>

class QString;

namespace Qivx::SprockQt {

// Text helpers of the whole program. Text is UTF-8 in std::string; functions
// that care about characters rather than bytes go through QString, so bytes
// that are not valid UTF-8 come back as U+FFFD there. No state is held: every
// function may run on any thread.
class StringUtility {
public:
    // Searching, replacing, splitting, joining.
    static std::string ReplaceAll(std::string text, const std::string& part, const std::string& replacement);
    static std::vector<std::string> Split(const std::string& text, const std::string& separator);
    // Appends the non-empty pieces; the list keeps what it held.
    static void Split(const std::string& text, const std::string& separator, std::vector<std::string>& pieces);
    // Every item is followed by the separator, the last one too.
    static std::string Join(std::vector<std::string> items, const std::string& separator);
    static bool StartsWith(const std::string& text, const std::string& part);
    static bool HasSubstring(const std::string& text, const std::string& part);
    static bool HasSubstringUnicode(const std::string& text, const std::string& part);
    static bool EndsWith(const std::string& text, const std::string& suffix);
    // Non-overlapping, left to right; an empty part counts 0.
    static int CountOccurrences(std::string text, const std::string& part);

    // Case, white space and code pages.
    static std::string ToLower(const std::string& text);
    static std::string ToUpper(const std::string& text);
    static std::string Trim(std::string text);
    static std::string ToLocal8Bit(const std::string& text);
    static std::wstring ToWString(const std::string& text);
    // Code page 932 bytes; with `keepUtf8` the text as it is. Characters the
    // code page lacks become "?".
    static std::string ToShiftJis(const std::string& text, bool keepUtf8);

    // Names in generated sources and the name checks. MakeIdentifier maps
    // the whole text to upper case first when asked (full Unicode mapping),
    // turns each of . / blank - \ ( ) [ ] { } ! # , ' : into "_" and, when
    // asked, puts "_" before a leading ASCII digit.
    static std::string MakeIdentifier(std::string text, bool prefixDigit, bool upperCase);
    static std::vector<int> FindInvalidNameCharacters(const QString& name, bool asciiLettersOnly, bool allowDot);
    static bool IsAlphanumeric(const QString& name, bool asciiLettersOnly, bool allowDot);

    // "ascii", "unicode", "iso-2022-jp", "euc-jp", "Shift_JIS", "UTF-8", or
    // empty for bytes that are not text or whose encoding is undecided.
    static std::string DetectEncoding(const std::vector<char>& bytes);
    static std::string DetectEncoding(std::string_view bytes);

    // Clock, sizes and digests.
    static std::string GetCurrentTimeText();
    // "yyyy-MM-dd_hhmmss" of the local time, as names and log headers carry it.
    static std::string GetTimeStampText();
    static std::string GetDateTimeStamp() { return GetTimeStampText(); }
    // maxUnit numbers the units from 1 ("Byte") to 5 ("TB"); 0 sets no limit.
    static std::string ToSizeText(unsigned long long bytes, int maxUnit);
    // The name the profiler's panes and dialogs use for the same text.
    static std::string FormatByteSize(unsigned long long bytes, int maxUnit) { return ToSizeText(bytes, maxUnit); }
    static std::string GetMd5Hash(const std::string& text);
    // CRC-32 as zlib computes it; pass a previous result to continue it over
    // further data, 0 to start.
    static unsigned int Crc32(const void* data, unsigned long long length, unsigned int previous);
    static std::string ToCrc32Hex(const std::string& text);
};

} // namespace Qivx::SprockQt
