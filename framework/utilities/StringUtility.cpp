#include "framework/utilities/StringUtility.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QTextCodec>

namespace Qivx::SprockQt {

namespace {

// Callers that read "up to the first NUL" get C-string semantics on purpose.
QString FromUtf8UpToNul(const std::string& text) { return QString::fromUtf8(text.c_str()); }

} // namespace

std::string StringUtility::ReplaceAll(std::string text, const std::string& part, const std::string& replacement)
{
    if (part.empty())
        return text;
    // Searching on after the inserted text keeps a replacement that holds the
    // part from being replaced again.
    for (std::string::size_type at = text.find(part); at != std::string::npos;
         at = text.find(part, at + replacement.size()))
        text.replace(at, part.size(), replacement);
    return text;
}

std::vector<std::string> StringUtility::Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    Split(text, separator, pieces);
    return pieces;
}

void StringUtility::Split(const std::string& text, const std::string& separator, std::vector<std::string>& pieces)
{
    if (text.empty())
        return;
    const QStringList parts = FromUtf8UpToNul(text).split(FromUtf8UpToNul(separator), Qt::SkipEmptyParts,
                                                           Qt::CaseSensitive);
    for (const QString& part : parts)
        pieces.push_back(part.toStdString());
}

std::string StringUtility::Join(std::vector<std::string> items, const std::string& separator)
{
    std::string::size_type size = 0;
    for (const std::string& item : items)
        size += item.size() + separator.size();
    std::string joined;
    joined.reserve(size);
    for (const std::string& item : items) {
        joined += item;
        joined += separator;
    }
    return joined;
}

bool StringUtility::StartsWith(const std::string& text, const std::string& part)
{
    return !text.empty() && text.compare(0, part.size(), part) == 0;
}

bool StringUtility::HasSubstring(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool StringUtility::HasSubstringUnicode(const std::string& text, const std::string& part)
{
    return QString::fromStdString(text).indexOf(QString::fromStdString(part), 0, Qt::CaseSensitive) >= 0;
}

bool StringUtility::EndsWith(const std::string& text, const std::string& suffix)
{
    if (text.empty())
        return false;
    if (suffix.size() > text.size())
        return false;
    return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int StringUtility::CountOccurrences(std::string text, const std::string& part)
{
    if (part.empty())
        return 0;
    int count = 0;
    for (std::string::size_type at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string StringUtility::ToLower(const std::string& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

std::string StringUtility::ToUpper(const std::string& text)
{
    return QString::fromStdString(text).toUpper().toStdString();
}

std::string StringUtility::Trim(std::string text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string StringUtility::ToLocal8Bit(const std::string& text)
{
    return FromUtf8UpToNul(text).toLocal8Bit().toStdString();
}

std::wstring StringUtility::ToWString(const std::string& text)
{
    return FromUtf8UpToNul(text).toStdWString();
}

std::string StringUtility::ToShiftJis(const std::string& text, bool keepUtf8)
{
    QString unicode = QString::fromStdString(text);
    QTextCodec* codec = keepUtf8 ? nullptr : QTextCodec::codecForName("SJIS");
    // Without a Shift-JIS codec the text stays UTF-8 rather than losing its
    // non-ASCII characters.
    if (codec == nullptr)
        return unicode.toStdString();
    // Text typed outside Windows carries these where Windows keyboards give
    // the full-width forms; the codec knows only the latter and would write
    // "?" for them.
    static const std::pair<char16_t, char16_t> kWindowsForms[] = {
        {u'\u301C', u'\uFF5E'}, {u'\u2212', u'\uFF0D'}, {u'\u2016', u'\u2225'},
        {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
    };
    for (const auto& [typed, windows] : kWindowsForms)
        unicode.replace(QChar(typed), QChar(windows));
    return codec->fromUnicode(unicode).toStdString();
}

std::string StringUtility::MakeIdentifier(std::string text, bool prefixDigit, bool upperCase)
{
    if (upperCase)
        text = ToUpper(text);
    // Every character that C and C# both take in an identifier stays: ASCII
    // letters, digits and "_", and beyond ASCII the letters, numbers of the
    // digit and letter kinds, marks and connectors. Each other character
    // becomes one "_", so that the result always compiles.
    const auto keeps = [](char32_t c) {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Punctuation_Connector: return true;
        default: return false;
        }
    };
    std::u32string identifier;
    for (const uint c : QString::fromStdString(text).toUcs4())
        identifier += keeps(c) ? static_cast<char32_t>(c) : U'_';
    // An identifier begins with a letter or "_": a digit, a mark or another
    // connector in front gets a "_" before it.
    if (prefixDigit && !identifier.empty()) {
        const char32_t first = identifier.front();
        const bool cannotBegin = first < 0x80 ? first >= '0' && first <= '9'
                                              : !QChar::isLetter(first);
        if (cannotBegin)
            identifier.insert(identifier.begin(), U'_');
    }
    return QString::fromUcs4(identifier.data(), static_cast<int>(identifier.size())).toStdString();
}

std::vector<int> StringUtility::FindInvalidNameCharacters(const QString& name, bool asciiLettersOnly, bool allowDot)
{
    std::vector<int> invalid;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const ushort code = c.unicode();
        bool allowed = c.isNumber();
        if (!allowed) {
            if (asciiLettersOnly)
                allowed = code <= 0x7F && (c.isUpper() || c.isLower());
            else
                allowed = c.isLetter() || code >= 0x80;
        }
        if (!allowed)
            allowed = code == 0x20 || code == 0x5F || code == 0x2D || code == 0x7E || code == 0x40;
        if (!allowed)
            allowed = allowDot && code == 0x2E;
        if (!allowed)
            invalid.push_back(i);
    }
    return invalid;
}

bool StringUtility::IsAlphanumeric(const QString& name, bool asciiLettersOnly, bool allowDot)
{
    return FindInvalidNameCharacters(name, asciiLettersOnly, allowDot).empty();
}

std::string StringUtility::DetectEncoding(const std::vector<char>& bytes)
{
    return DetectEncoding(std::string_view(bytes.data(), bytes.size()));
}

std::string StringUtility::DetectEncoding(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    if (n == 0)
        return "ascii";
    auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    auto in = [](unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; };

    bool binary = false;
    bool highOrEscape = false;
    auto classify = [&](std::size_t i) {
        const unsigned char b = at(i);
        if (b <= 0x06 || b == 0x7F || b == 0xFF) {
            binary = true;
            if (b == 0x00 && i + 1 < n && at(i + 1) < 0x80)
                return false;
        }
        if (b >= 0x80 || b == 0x1B)
            highOrEscape = true;
        return true;
    };
    // Eight bytes of plain text (0x07 to 0x7E, no escape) are passed over at
    // once; any other word is looked at byte by byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    auto holds = [](std::uint64_t word, unsigned char value) {
        const std::uint64_t x = word ^ (kOnes * value);
        return (x - kOnes) & ~x & kHighs;
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        const std::uint64_t below7 = (word - kOnes * 7) & ~word & kHighs;
        if (((word & kHighs) | below7 | holds(word, 0x7F) | holds(word, 0x1B)) == 0)
            continue;
        for (std::size_t k = i; k < i + 8; ++k)
            if (!classify(k))
                return "unicode";
    }
    for (; i < n; ++i)
        if (!classify(i))
            return "unicode";
    if (binary)
        return "";
    if (!highOrEscape)
        return "ascii";

    if (n >= 3) {
        for (std::size_t k = 0; k < n - 2; ++k) {
            if (at(k) != 0x1B)
                continue;
            const unsigned char b1 = at(k + 1);
            const unsigned char b2 = at(k + 2);
            if ((b1 == 0x24 && (b2 == 0x40 || b2 == 0x42)) || (b1 == 0x28 && (b2 == 0x42 || b2 == 0x4A || b2 == 0x49)))
                return "iso-2022-jp";
            if (k < n - 3 && b1 == 0x24 && b2 == 0x28 && at(k + 3) == 0x44)
                return "iso-2022-jp";
            if (k < n - 5 && b1 == 0x26 && b2 == 0x40 && at(k + 3) == 0x1B && at(k + 4) == 0x24 && at(k + 5) == 0x42)
                return "iso-2022-jp";
        }
    }
    if (n == 1)
        return "";

    // Each score walks the bytes once; a recognised character of k bytes
    // scores k and is stepped over whole.
    auto score = [n](auto characterLength) {
        int total = 0;
        for (std::size_t i = 0; i < n - 1;) {
            const int length = characterLength(i);
            total += length;
            i += length > 0 ? static_cast<std::size_t>(length) : 1;
        }
        return total;
    };
    const int sjis = score([&](std::size_t i) {
        const unsigned char lead = at(i);
        const unsigned char trail = at(i + 1);
        return (in(lead, 0x81, 0x9F) || in(lead, 0xE0, 0xFC)) && (in(trail, 0x40, 0x7E) || in(trail, 0x80, 0xFC)) ? 2
                                                                                                                 : 0;
    });
    const int euc = score([&](std::size_t i) {
        const unsigned char lead = at(i);
        const unsigned char trail = at(i + 1);
        if ((in(lead, 0xA1, 0xFE) && in(trail, 0xA1, 0xFE)) || (lead == 0x8E && in(trail, 0xA1, 0xDF)))
            return 2;
        if (i < n - 2 && lead == 0x8F && in(trail, 0xA1, 0xFE) && in(at(i + 2), 0xA1, 0xFE))
            return 3;
        return 0;
    });
    const int utf8 = score([&](std::size_t i) {
        const unsigned char lead = at(i);
        const unsigned char next = at(i + 1);
        if (in(lead, 0xC0, 0xDF) && in(next, 0x80, 0xBF))
            return 2;
        if (i < n - 2 && in(lead, 0xE0, 0xEF) && in(next, 0x80, 0xBF) && in(at(i + 2), 0x80, 0xBF))
            return 3;
        return 0;
    });
    if (euc > sjis && euc > utf8)
        return "euc-jp";
    if (sjis > euc && sjis > utf8)
        return "Shift_JIS";
    if (utf8 > euc && utf8 > sjis)
        return "UTF-8";
    return "";
}

} // namespace Qivx::SprockQt
