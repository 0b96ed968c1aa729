#include "project/KfCsvUtility.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextCodec>

#include "framework/objects/Selka2CsvDeSerializer.h"
#include "framework/objects/Selka2FieldRenames.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2UniquePath.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/ReadingFile.h"
#include "framework/xml/XmlTextOutput.h"
#include "model/KfOoLegacyNames.h"
#include "project/KfCsvImportSupport.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "project/operations/KfUniqueNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2CsvDeSerializer;
using Selka::Selka2CsvRow;
using Selka::Selka2Object;

namespace {

constexpr const char* kTypeColumn = "Type";
constexpr const char* kPathColumn = "Path";
constexpr const char* kNameColumn = "SelkaName";
// An import file is read whole; one larger than this is refused unread.
constexpr qint64 kMaxCsvFileBytes = 256LL << 20;

// False with `problem` set when the file cannot be read or is too large.
bool ReadWholeFile(const std::string& path, QByteArray& content, std::string& problem)
{
    // A FIFO or a device given as the import file is refused, not waited on
    // or read without end; a file that grows or shrinks while it is read is
    // refused rather than imported in part.
    Platform::ReadingFile checked;
    if (!checked.Open(path, ~0ULL)) {
        problem = checked.GetReason();
        return false;
    }
    if (checked.Size() > static_cast<std::uint64_t>(kMaxCsvFileBytes)) {
        problem = FillArguments(TranslateProjectText("the file holds %1 bytes, more than the limit of %2 bytes"),
                                {std::to_string(checked.Size()), std::to_string(kMaxCsvFileBytes)});
        return false;
    }
    std::string bytes;
    if (!checked.ReadAll(bytes)) {
        problem = checked.GetReason();
        return false;
    }
    content = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

bool IsValidUtf8WithoutNul(const QByteArray& content)
{
    if (content.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(content.constData(), content.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The codec the detector named decodes the bytes without a fault.
bool DecodesCleanlyAs(const QByteArray& content, const std::string& name)
{
    QTextCodec* codec = name.empty() ? nullptr : QTextCodec::codecForName(name.c_str());
    if (!codec)
        return false;
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(content.constData(), content.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 && !text.contains(QChar::ReplacementCharacter);
}

// A file whose lines end in a carriage return alone, as older programs save
// them, holds no line feed.
char LineBreakOf(const QByteArray& content)
{
    return !content.contains('\n') && content.contains('\r') ? '\r' : '\n';
}

bool FirstLineHolds(const QByteArray& content, const char* tag)
{
    const int end = content.indexOf(LineBreakOf(content));
    return content.left(end < 0 ? content.size() : end).contains(tag);
}

bool FirstLineHolds(const std::string& path, const char* tag)
{
    QFile file;
    if (!SprockQt::FileUtility::OpenForReading(file, path))
        return false;
    return FirstLineHolds(file.readLine(), tag);
}

QTextCodec* CodecNamed(const std::string& name)
{
    if (name == "Shift_JIS") {
        if (QTextCodec* codec = QTextCodec::codecForName("Shift_JIS"))
            return codec;
    }
    // ASCII is 7-bit, so UTF-8 reads it unchanged.
    return QTextCodec::codecForName("UTF-8");
}

// Every byte forms a Shift_JIS character, none of them NUL (no text file
// holds one).
bool DecodesAsShiftJis(const QByteArray& content)
{
    QTextCodec* codec = QTextCodec::codecForName("Shift_JIS");
    if (!codec)
        return false;
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(content.constData(), content.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 && !text.contains(QChar(0)) &&
           !text.contains(QChar::ReplacementCharacter);
}

// The lines of the decoded text: a line ends at the file's line break (see
// LineBreakOf), and a carriage return right before a line feed is dropped.
// Text after the last break is the last line; nothing after it is no line.
std::vector<std::string_view> SplitLines(const char* text, std::size_t size, char lineBreak)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < size) {
        const void* feed = std::memchr(text + start, lineBreak, size - start);
        const std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) : size;
        std::size_t length = end - start;
        if (lineBreak == '\n' && length > 0 && text[start + length - 1] == '\r')
            --length;
        lines.emplace_back(text + start, length);
        start = end + 1;
    }
    return lines;
}

// Whether the codec would hand the bytes back unchanged: UTF-8 in its
// shortest forms, without a byte order mark up front (the codec drops it),
// surrogates, code points beyond U+10FFFF or noncharacters (which it may
// replace). Such text is split as it stands, without a round trip through
// UTF-16.
bool CsvReaderPassesUnchanged(const QByteArray& content)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.constData());
    const std::size_t size = static_cast<std::size_t>(content.size());
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return false;
    for (std::size_t i = 0; i < size;) {
        // Plain ASCII is passed over eight bytes at a time.
        std::uint64_t word;
        if (size - i >= sizeof word) {
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (size - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
        if (code < least || code > 0x10FFFF || surrogate || nonCharacter)
            return false;
        i += extra + 1;
    }
    return true;
}

// Whether the code decodes the line without a fault; a fault would reach
// the project as U+FFFD in place of the user's text.
bool LineDecodes(const QByteArray& raw, const std::string& code)
{
    const bool utf8 = code != "Shift_JIS";
    QTextCodec::ConverterState state;
    const QString text = CodecNamed(code)->toUnicode(raw.constData(), static_cast<int>(raw.size()), &state);
    // A replacement character that the file itself spells is text.
    const qsizetype replaced =
        text.count(QChar::ReplacementCharacter) - (utf8 ? raw.count(QByteArray("\xEF\xBF\xBD")) : 0);
    return state.invalidChars == 0 && state.remainingChars == 0 && replaced == 0;
}

void SplitCsvCells(std::string_view line, std::vector<std::string_view>& cells,
                   std::vector<KfCsvQuoteProblem>* problems);

// A place in the file, line and column counted from 1; line 0 for none.
struct TextPlace {
    std::size_t line = 0;
    std::size_t column = 0;
};

// The first place whose text `fails`: the line, and the cell that the
// first failing part of the line, from its start to a cell's end and the
// comma after it, ends with. Commas and quotes are ASCII, and no byte of a
// multi-byte character in either code is one, so the cells are found in the
// bytes.
template <class Fails>
TextPlace FirstPlaceThat(const QByteArray& content, Fails fails)
{
    const char lineBreak = LineBreakOf(content);
    std::size_t number = 1;
    for (qsizetype start = 0; start < content.size(); ++number) {
        qsizetype end = content.indexOf(lineBreak, start);
        if (end < 0)
            end = content.size();
        const QByteArray raw = content.mid(start, end - start);
        if (fails(raw)) {
            std::vector<std::string_view> cells;
            SplitCsvCells(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())), cells, nullptr);
            for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
                const std::size_t through = static_cast<std::size_t>(cells[i].data() - raw.constData()) +
                                            cells[i].size() + 1;
                if (fails(raw.left(static_cast<int>(through))))
                    return {number, i + 1};
            }
            return {number, cells.size()};
        }
        start = end + 1;
    }
    return {};
}

// The first place that the code does not decode.
TextPlace FirstUndecodablePlace(const QByteArray& content, const std::string& code, bool passesUnchanged)
{
    if (code != "Shift_JIS" && passesUnchanged)
        return {};
    return FirstPlaceThat(content, [&code](const QByteArray& raw) { return !LineDecodes(raw, code); });
}

// The lines point into `content`, or into `decoded` when the text had to be
// decoded.
std::vector<std::string_view> DecodedLines(const QByteArray& content, const std::string& code, bool passesUnchanged,
                                           QByteArray& decoded)
{
    const char lineBreak = LineBreakOf(content);
    if (code != "Shift_JIS" && passesUnchanged)
        return SplitLines(content.constData(), static_cast<std::size_t>(content.size()), lineBreak);
    decoded = CodecNamed(code)->toUnicode(content).toUtf8();
    return SplitLines(decoded.constData(), static_cast<std::size_t>(decoded.size()), lineBreak);
}

// The column names of line 2, split at every comma with empty parts kept:
// an empty name keeps its column's place, so that the names after it still
// pair with their own cells.
std::vector<std::string> SplitColumnNames(std::string_view line)
{
    std::vector<std::string> names;
    for (std::size_t from = 0;;) {
        const std::size_t next = line.find(',', from);
        names.emplace_back(line.substr(from, next == line.npos ? line.npos : next - from));
        if (next == line.npos)
            return names;
        from = next + 1;
    }
}

// The number (from 1) of the line holding the first NUL byte, 0 for none.
std::size_t LineOfFirstNul(const QByteArray& content)
{
    const qsizetype at = content.indexOf('\0');
    if (at < 0)
        return 0;
    return static_cast<std::size_t>(std::count(content.constData(), content.constData() + at, LineBreakOf(content))) +
           1;
}

bool OnlyWhiteSpace(const QByteArray& content)
{
    return std::all_of(content.begin(), content.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

std::string WithoutQuotes(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// A name as the reader will give it to the object: the cell itself when it
// holds neither quotes nor unique-name suffixes, else `scratch`.
const std::string& CleanedName(const std::string& cell, std::string& scratch)
{
    if (cell.find('"') == std::string::npos && cell.find(':') == std::string::npos)
        return cell;
    scratch = WithoutQuotes(cell);
    if (scratch.find(':') != std::string::npos)
        scratch = Selka::StripUniqueSuffixes(scratch);
    return scratch;
}

// Whether a class may come from a CSV file: anything that a project holds
// below a cue sheet or a material folder, never a class whose objects are
// files or folders of the project itself, nor an interface. Unknown classes
// are left to the reader, which names them.
enum class TypeVerdict { Unknown, Allowed, Refused };

TypeVerdict JudgeType(const std::string& typeName)
{
    bool found = false;
    const ClassTypeInfo& record = GetClassTypeInfo(GetTypeInfoByName(typeName), found);
    if (found && record.IsInterface())
        return TypeVerdict::Refused;
    std::unique_ptr<Selka2Object, void (*)(Selka2Object*)> probe(Selka::CreateObjectByTypeName(typeName),
                                                                 Selka::DeleteTree);
    Selka2Object* object = probe.get();
    if (!object)
        return TypeVerdict::Unknown;
    const bool fileLevel = dynamic_cast<IKfOoFileInfo*>(object) || dynamic_cast<KfOoKestoForgeV2Root*>(object) ||
                           dynamic_cast<KfOoWorkUnitFolder*>(object) || dynamic_cast<KfOoWorkUnitFile*>(object) ||
                           dynamic_cast<KfOoBasePresetFolder*>(object) || dynamic_cast<KfOoBasePreset*>(object);
    return fileLevel ? TypeVerdict::Refused : TypeVerdict::Allowed;
}

// Each part of the path between "/" names a file object; empty parts are
// skipped, and the text from a NUL on is not looked at. `valid` is the last
// path found valid: rows mostly extend the one before, whose parts are not
// looked at again.
bool PathPartsValid(const std::string& path, std::string& valid)
{
    const std::string_view text(path.c_str());
    std::size_t from = 0;
    if (!valid.empty() && text.size() >= valid.size() && text.compare(0, valid.size(), valid) == 0 &&
        (text.size() == valid.size() || text[valid.size()] == '/'))
        from = valid.size();
    for (std::size_t start = from; start < text.size();) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start && !IsValidFileObjectName(text.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    valid.assign(text);
    return true;
}

} // namespace

KfCsvUtility::KfCsvUtility(KfCoreManager* core) : core_(core) {}

void KfCsvUtility::Log(Sender* sender, int level, const std::string& text)
{
    if (core_)
        core_->SendLogs(sender, level, text);
}

void KfCsvUtility::ReportNul(const std::string& csvPath, std::size_t line, Sender* sender)
{
    Log(sender, KfLogError,
        FillArguments(TranslateProjectText("%1, line %2: the text holds a NUL byte, which no text file holds. Save the "
                                           "file as UTF-8 or Shift_JIS. Nothing is imported."),
                      {Quoted(csvPath), std::to_string(line)}));
}

std::string KfCsvUtility::Destination(const std::string& csvPath, Object* target) const
{
    return Quoted(csvPath) + " to " + Quoted(target ? target->GetName() : std::string());
}

bool KfCsvUtility::IsCueSheetCsvFile(const std::string& path) { return FirstLineHolds(path, "KestoCueSheetCSV"); }

bool KfCsvUtility::IsMaterialInfoCsvFile(const std::string& path)
{
    return FirstLineHolds(path, "KestoMaterialInfoCSV");
}

bool KfCsvUtility::ReadCharacterCode(std::string& codeName, const std::string& path, Sender* sender)
{
    QByteArray content;
    std::string problem;
    if (!ReadWholeFile(path, content, problem)) {
        Log(sender, KfLogError, TranslateProjectText("File error") + " " + Quoted(path) + ": " + problem);
        return false;
    }
    codeName = DetectCharacterCode(content, path, sender);
    return !codeName.empty();
}

// The files are written in UTF-8, ASCII or Shift_JIS only. Another answer of
// the detector is read as UTF-8 when the bytes are UTF-8 all the same. The
// detector takes some Shift_JIS text, half-width katakana above all, for
// EUC-JP; such a file is read as Shift_JIS when it decodes cleanly as that
// and not as what the detector named. Anything else would arrive as garbled
// names: it is refused, and the result is empty.
std::string KfCsvUtility::DetectCharacterCode(const QByteArray& content, const std::string& path, Sender* sender)
{
    const std::string detected = SprockQt::StringUtility::DetectEncoding(
        std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    if (detected == "UTF-8" || detected == "ascii" || detected == "Shift_JIS")
        return detected;
    Log(sender, KfLogWarning,
        TranslateProjectText("Unkown Character code") + " " + Quoted(detected) + " " + Quoted(path));
    const bool utf8 = IsValidUtf8WithoutNul(content);
    const bool shiftJis = !utf8 && DecodesAsShiftJis(content) && !DecodesCleanlyAs(content, detected);
    if (utf8 || shiftJis)
        Log(sender, KfLogWarning, TranslateProjectText("Read character code as UTF-8"));
    if (utf8)
        return "UTF-8";
    if (shiftJis) {
        Log(sender, KfLogWarning,
            TranslateProjectText("The file decodes cleanly as Shift_JIS: read character code as Shift_JIS"));
        return "Shift_JIS";
    }
    // The line to look at: the first that neither code reads, else the
    // first that each code fails on. A file that both codes read whole is in
    // another code throughout, and no line is named.
    const std::string code = Quoted(detected.empty() ? std::string("unknown") : detected);
    const TextPlace neither = FirstPlaceThat(
        content, [](const QByteArray& raw) { return !LineDecodes(raw, "UTF-8") && !LineDecodes(raw, "Shift_JIS"); });
    const TextPlace notUtf8 = FirstUndecodablePlace(content, "UTF-8", false);
    const TextPlace notShiftJis = FirstUndecodablePlace(content, "Shift_JIS", false);
    if (const std::size_t nulLine = LineOfFirstNul(content)) {
        ReportNul(path, nulLine, sender);
    } else if (neither.line != 0) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("%1, line %2, column %3: the text is neither UTF-8 nor Shift_JIS (the "
                                               "character code detected is %4, which the import cannot read). Save "
                                               "the file as UTF-8 or Shift_JIS. Nothing is imported."),
                          {Quoted(path), std::to_string(neither.line), std::to_string(neither.column), code}));
    } else if (notUtf8.line != 0 && notShiftJis.line != 0) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("%1, line %2, column %3: the text is not UTF-8, and line %4, column "
                                               "%5 is not Shift_JIS (the character code detected is %6, which the "
                                               "import cannot read). Save the file as UTF-8 or Shift_JIS. Nothing is "
                                               "imported."),
                          {Quoted(path), std::to_string(notUtf8.line), std::to_string(notUtf8.column),
                           std::to_string(notShiftJis.line), std::to_string(notShiftJis.column), code}));
    } else {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("The file %1 is in the character code %2, which the import cannot "
                                               "read. Save it as UTF-8 or Shift_JIS."),
                          {Quoted(path), code}));
    }
    return std::string();
}

namespace {

// The cells of a line as parts of it; see SplitCsvLine.
void SplitCsvCells(std::string_view line, std::vector<std::string_view>& cells,
                   std::vector<KfCsvQuoteProblem>* problems)
{
    cells.clear();
    // A line without quotes, as most are, is its text between the commas.
    if (line.find('"') == std::string_view::npos) {
        for (std::size_t from = 0;;) {
            const std::size_t next = line.find(',', from);
            cells.push_back(line.substr(from, next == line.npos ? line.npos : next - from));
            if (next == line.npos)
                return;
            from = next + 1;
        }
    }
    auto note = [&](std::size_t column, bool textAfterClosingQuote, std::string_view cell, bool strayQuote) {
        if (problems)
            problems->push_back({column, textAfterClosingQuote, std::string(cell), strayQuote});
    };
    std::size_t at = 0;
    while (true) {
        const std::size_t start = at;
        const std::size_t column = cells.size() + 1;
        if (at < line.size() && line[at] == '"') {
            // Inside the quotes a quote comes doubled; a single one closes
            // the cell, which then ends at the next comma.
            bool closed = false;
            for (++at; at < line.size(); ++at) {
                if (line[at] != '"')
                    continue;
                if (at + 1 < line.size() && line[at + 1] == '"') {
                    ++at;
                    continue;
                }
                closed = true;
                ++at;
                break;
            }
            if (!closed) {
                // Still open at the end of the line: the text is kept as plain
                // cells from the opening quote on, so the cells after it keep
                // their columns.
                const std::size_t comma = line.find(',', start);
                note(column, false, line.substr(start, comma == line.npos ? line.npos : comma - start), false);
                for (std::size_t from = start;;) {
                    const std::size_t next = line.find(',', from);
                    cells.push_back(line.substr(from, next == line.npos ? line.npos : next - from));
                    if (next == line.npos)
                        return;
                    from = next + 1;
                }
            }
            const std::size_t comma = line.find(',', at);
            const std::size_t end = comma == line.npos ? line.size() : comma;
            const std::string_view cell = line.substr(start, end - start);
            // The reader drops every quote: text after the closing one would
            // lose the quotes between without a word.
            if (end > at)
                note(column, true, cell, false);
            cells.push_back(cell);
            at = end;
        } else {
            // Cells are short, most of them empty: scanned here rather than
            // searched twice.
            std::size_t end = at;
            bool quote = false;
            for (; end < line.size() && line[end] != ','; ++end)
                quote = quote || line[end] == '"';
            const std::string_view cell = line.substr(start, end - start);
            if (quote)
                note(column, false, cell, true);
            cells.push_back(cell);
            at = end;
        }
        if (at >= line.size())
            return;
        ++at; // the comma
    }
}

bool AllEmpty(const std::vector<std::string_view>& cells)
{
    for (std::string_view cell : cells)
        if (!cell.empty())
            return false;
    return true;
}

// Where a file's columns go: the value columns in the order of their names,
// equal names in file order, and the path and type columns. Every row of a
// file has the same columns, so this is worked out once.
struct ColumnPlan {
    explicit ColumnPlan(const std::vector<std::string>& names) : columns(names)
    {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A column without a name is read by nobody.
            if (columns[i].empty())
                continue;
            if (columns[i] == kPathColumn)
                paths.push_back(i);
            else if (columns[i] == kTypeColumn)
                types.push_back(i);
            else
                sorted.push_back(i);
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [this](std::size_t a, std::size_t b) { return columns[a] < columns[b]; });
        for (std::size_t k = 0; k < sorted.size(); ++k)
            groups.push_back(k > 0 && columns[sorted[k]] == columns[sorted[k - 1]] ? groups.back() : k);
    }
    std::vector<std::string> columns;
    std::vector<std::size_t> sorted;
    // Per place in `sorted`, the first place of its name.
    std::vector<std::size_t> groups;
    std::vector<std::size_t> paths;
    std::vector<std::size_t> types;
};

// Fills the row from the cells, as FillCsvRow does, with the index given.
void FillRowFromCells(Selka2CsvRow& row, const std::vector<std::string_view>& cells, const ColumnPlan& plan,
                      int index)
{
    const std::vector<std::string>& columns = plan.columns;
    const std::size_t count = std::min(cells.size(), columns.size());
    // The last column of the name in the row decides.
    std::string_view path;
    for (std::size_t i : plan.paths)
        if (i < count)
            path = cells[i];
    row.path.assign(path);
    row.type.clear();
    for (std::size_t i : plan.types)
        if (i < count)
            row.type.assign(kCsvTypePrefix).append(cells[i]);
    row.depth = Selka::CountPathSeparators(row.path);
    row.index = index;
    // The last column of a name decides; an empty cell reads as no cell.
    thread_local std::vector<std::size_t> taken;
    taken.clear();
    std::size_t previousGroup = plan.sorted.size();
    for (std::size_t k = 0; k < plan.sorted.size(); ++k) {
        const std::size_t i = plan.sorted[k];
        if (i >= count)
            continue;
        if (plan.groups[k] == previousGroup)
            taken.pop_back();
        taken.push_back(i);
        previousGroup = plan.groups[k];
    }
    std::size_t filled = 0;
    for (std::size_t i : taken)
        filled += cells[i].empty() ? 0 : 1;
    row.values.clear();
    row.values.reserve(filled);
    for (std::size_t i : taken)
        if (!cells[i].empty())
            row.values.emplace_back(columns[i], cells[i]);
}

} // namespace

std::vector<std::string> KfCsvUtility::SplitCsvLine(std::string_view line, std::vector<KfCsvQuoteProblem>* problems)
{
    std::vector<std::string_view> views;
    SplitCsvCells(line, views, problems);
    return std::vector<std::string>(views.begin(), views.end());
}

void KfCsvUtility::FillCsvRow(Selka2CsvRow& row, std::vector<std::string> cells, Selka2CsvDeSerializer& reader)
{
    const std::vector<std::string_view> views(cells.begin(), cells.end());
    FillRowFromCells(row, views, ColumnPlan(reader.GetColumnNames()), static_cast<int>(reader.GetRows().size()));
}

// Names and types are judged before anything is built, so that a refused
// row leaves nothing behind.
bool KfCsvUtility::CheckRow(const Selka2CsvRow& row, int line, Object* target, const std::string& csvPath,
                            Sender* sender)
{
    const std::string lineText = std::to_string(line);
    // Rows of few types, mostly in turn: the type of the row before is
    // compared first.
    if (!row.type.empty() && row.type != lastType_) {
        auto found = typeVerdicts_.find(row.type);
        if (found == typeVerdicts_.end())
            found = typeVerdicts_.emplace(row.type, static_cast<int>(JudgeType(row.type))).first;
        lastType_ = row.type;
        lastTypeVerdict_ = found->second;
    }
    if (!row.type.empty() && lastTypeVerdict_ == static_cast<int>(TypeVerdict::Refused)) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("Failed to Import Read CSV. The type %1 in line %2 cannot be imported."),
                          {Quoted(row.type.substr(std::string(kCsvTypePrefix).size())), lineText}) +
                " " + Destination(csvPath, target));
        return false;
    }
    auto refuse = [&](const char* text, const std::string& value) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText(text), {Quoted(PrintableText(value)), lineText}) + " " +
                Destination(csvPath, target));
        return false;
    };
    std::string scratch;
    if (const std::string* name = row.Find(kNameColumn)) {
        const std::string& cleaned = CleanedName(*name, scratch);
        // An empty name becomes "(no name)".
        if (!cleaned.empty() && !IsValidFileObjectName(cleaned))
            return refuse("Failed to Import Read CSV. The name %1 in line %2 cannot be used.", *name);
    }
    if (!PathPartsValid(CleanedName(row.path, scratch), validPath_))
        return refuse("Failed to Import Read CSV. The path %1 in line %2 cannot be used.", row.path);
    // Imported, such a text would make the saved file unreadable.
    for (const auto& [column, value] : row.values)
        if (Selka::XmlText::HoldsUnwritableControl(value))
            return refuse("Failed to Import Read CSV. The %1 cell in line %2 holds a control character.", column);
    return true;
}

void KfCsvUtility::ReportQuoteProblems(const std::vector<KfCsvQuoteProblem>& problems, int line, bool columnNames,
                                       const std::string& csvPath, Sender* sender)
{
    for (const KfCsvQuoteProblem& quote : problems) {
        const char* text =
            quote.strayQuote
                ? (columnNames ? "%1, line %2, column %3: the column name %4 holds a quote but does not begin with "
                                 "one. Nothing is imported."
                               : "%1, line %2, column %3: the cell %4 holds a quote but does not begin with one. "
                                 "Nothing is imported.")
            : quote.textAfterClosingQuote
                ? (columnNames ? "%1, line %2, column %3: text follows the closing quote of the column name %4. "
                                 "Nothing is imported."
                               : "%1, line %2, column %3: text follows the closing quote of the cell %4. Nothing is "
                                 "imported.")
                : (columnNames ? "%1, line %2, column %3: the quote that opens the column name %4 is not closed. "
                                 "Nothing is imported."
                               : "%1, line %2, column %3: the quote that opens the cell %4 is not closed. Nothing is "
                                 "imported.");
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText(text), {Quoted(csvPath), std::to_string(line),
                                                       std::to_string(quote.column), PrintableText(quote.cell)}));
    }
}

// The column-name row (line 2) is split at commas, but its quoting and
// characters are held to the rules of a data row: a name the reader would
// never match, or one that would reach the saved file, is refused here
// rather than leaving its column silently unread. Without "Type", "Path"
// and "SelkaName" no row can be placed, so a file that misses one imports
// nothing.
bool KfCsvUtility::CheckColumnNames(std::string_view line, bool hasRows, const std::string& csvPath, Sender* sender)
{
    constexpr int kColumnNameLine = 2;
    const std::string where = Quoted(csvPath) + ", line " + std::to_string(kColumnNameLine);
    // Read at commas, a tab-separated line would be one name holding tabs.
    if (line.find('\t') != std::string_view::npos) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("%1: the column names are separated by tabs; an import file separates "
                                               "its cells with commas. Nothing is imported."),
                          {where}));
        return false;
    }
    std::vector<std::string_view> cells;
    std::vector<KfCsvQuoteProblem> problems;
    SplitCsvCells(line, cells, &problems);
    if (!problems.empty()) {
        ReportQuoteProblems(problems, kColumnNameLine, true, csvPath, sender);
        return false;
    }
    const std::vector<std::string> names = SplitColumnNames(line);
    bool hasType = false;
    bool hasPath = false;
    bool hasName = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
        if (std::any_of(name.begin(), name.end(), control)) {
            Log(sender, KfLogError,
                FillArguments(TranslateProjectText("%1, line %2, column %3: the column name %4 holds a control "
                                                   "character. Nothing is imported."),
                              {Quoted(csvPath), std::to_string(kColumnNameLine), std::to_string(i + 1),
                               Quoted(PrintableText(name))}));
            return false;
        }
        hasType = hasType || name == kTypeColumn;
        hasPath = hasPath || name == kPathColumn;
        hasName = hasName || name == kNameColumn;
    }
    const bool anyName = std::any_of(names.begin(), names.end(), [](const std::string& name) { return !name.empty(); });
    if ((anyName || hasRows) && (!hasType || !hasPath || !hasName)) {
        std::string missing;
        for (const auto& [present, column] :
             {std::pair{hasType, kTypeColumn}, std::pair{hasPath, kPathColumn}, std::pair{hasName, kNameColumn}})
            if (!present)
                missing += (missing.empty() ? "" : " and no ") + Quoted(column);
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("%1: the column names have no %2 column, without which no row can be "
                                               "placed. Nothing is imported."),
                          {where, missing}));
        return false;
    }
    // Each row is placed by its one "Type", "Path" and "SelkaName" cell: with
    // two columns of such a name, the one read could be the one not meant
    // (a column renamed by mistake), and rows would land elsewhere or
    // nowhere.
    for (const char* key : {kTypeColumn, kPathColumn, kNameColumn}) {
        std::string columns;
        int count = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != key)
                continue;
            columns += (count == 0 ? "" : ", ") + std::to_string(i + 1);
            ++count;
        }
        if (count > 1) {
            const std::size_t last = columns.rfind(", ");
            columns.replace(last, 2, " and ");
            Log(sender, KfLogError,
                FillArguments(TranslateProjectText("%1, line %2, columns %3: more than one column is named %4, "
                                                   "which a row may have only once. Nothing is imported."),
                              {Quoted(csvPath), std::to_string(kColumnNameLine), columns, Quoted(key)}));
            return false;
        }
    }
    // A later column of a name takes the place of an earlier one.
    std::vector<std::string> sorted;
    for (const std::string& name : names)
        if (!name.empty())
            sorted.push_back(name);
    std::stable_sort(sorted.begin(), sorted.end());
    std::string twice;
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1] && (i + 1 == sorted.size() || sorted[i + 1] != sorted[i]))
            twice += (twice.empty() ? "" : ", ") + Quoted(sorted[i]);
    if (!twice.empty())
        Log(sender, KfLogWarning,
            FillArguments(TranslateProjectText("%1: more than one column is named %2: each row is read from the "
                                               "last of them."),
                          {where, twice}));
    return true;
}

// A column that no row's class has a field for (nor an alias of one) is not
// read; one warning names every such column, so that a misspelt name is
// seen.
void KfCsvUtility::WarnOfIgnoredColumns(Selka2CsvDeSerializer& reader, const KfCsvFileKind& kind,
                                        const std::string& csvPath, Sender* sender)
{
    const std::vector<Selka2CsvRow>& rows = reader.GetRows();
    if (rows.empty())
        return;
    // A name deleted from line 2 leaves its column in place, unread.
    std::vector<std::string> unnamed;
    const std::vector<std::string>& names = reader.GetColumnNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].empty())
            unnamed.push_back(std::to_string(i + 1));
    if (!unnamed.empty()) {
        std::string list;
        for (const std::string& column : unnamed)
            list += (list.empty() ? "" : ", ") + column;
        Log(sender, KfLogWarning,
            FillArguments(TranslateProjectText(unnamed.size() == 1
                                                   ? "%1, line 2, column %2: the column has no name: the column is "
                                                     "ignored."
                                                   : "%1, line 2, columns %2: the columns have no name: the columns "
                                                     "are ignored."),
                          {Quoted(csvPath), list}));
    }
    std::vector<std::string> types;
    for (const Selka2CsvRow& row : rows)
        if (std::find(types.begin(), types.end(), row.type) == types.end())
            types.push_back(row.type);
    const auto& renames = kind.aliases.GetEntries();
    std::vector<std::string> ignored;
    for (const std::string& name : reader.GetColumnNames()) {
        if (name.empty() || name == kTypeColumn || name == kPathColumn || name == kNameColumn ||
            std::find(ignored.begin(), ignored.end(), name) != ignored.end())
            continue;
        bool used = false;
        for (const std::string& type : types) {
            bool known = false;
            const TypeInfo& info = GetTypeInfoByName(type);
            const ClassTypeInfo& record = GetClassTypeInfo(info, known);
            // A row of a class nobody registered is refused by the reader.
            if (!known) {
                used = true;
                break;
            }
            bool found = false;
            Selka::FindFieldWithRenames(record, info, name, renames, found);
            if (found) {
                used = true;
                break;
            }
        }
        if (!used)
            ignored.push_back(name);
    }
    if (ignored.empty())
        return;
    std::string list;
    for (const std::string& name : ignored)
        list += (list.empty() ? "" : ", ") + Quoted(name);
    Log(sender, KfLogWarning,
        FillArguments(TranslateProjectText(ignored.size() == 1
                                               ? "%1, line 2: no row's class has a field named %2: the column is "
                                                 "ignored."
                                               : "%1, line 2: no row's class has a field named %2: the columns are "
                                                 "ignored."),
                      {Quoted(csvPath), list}));
}

Selka2Object* KfCsvUtility::ReadObjects(Object* target, const std::string& csvPath, const KfCsvFileKind& kind,
                                        Sender* sender, const ReadCheck& check)
{
    readLinkedWithin_ = false;
    Log(sender, KfLogInfo, TranslateProjectText("import") + " " + Destination(csvPath, target));
    // A file that cannot be read is named, rather than taken silently for a
    // file of another kind.
    QByteArray content;
    std::string problem;
    if (!ReadWholeFile(csvPath, content, problem)) {
        Log(sender, KfLogError, TranslateProjectText("File error") + " " + Quoted(csvPath) + ": " + problem);
        return nullptr;
    }
    const char* kindName = kind.material ? "material-information" : "cue-sheet";
    if (OnlyWhiteSpace(content)) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("The file %1 is empty: a %2 CSV file begins with the line %3."),
                          {Quoted(csvPath), kindName, Quoted(kind.versionTag)}));
        return nullptr;
    }
    if (!FirstLineHolds(content, kind.kindTag)) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("The file %1 is not a %2 CSV file: its first line does not hold %3."),
                          {Quoted(csvPath), kindName, Quoted(kind.kindTag)}));
        return nullptr;
    }
    // No text file holds a NUL; the detector would name a code for it
    // instead of the line.
    if (const std::size_t nulLine = LineOfFirstNul(content)) {
        ReportNul(csvPath, nulLine, sender);
        return nullptr;
    }
    const std::string code = DetectCharacterCode(content, csvPath, sender);
    if (code.empty())
        return nullptr;
    const bool passesUnchanged = code != "Shift_JIS" && CsvReaderPassesUnchanged(content);
    if (const TextPlace undecodable = FirstUndecodablePlace(content, code, passesUnchanged); undecodable.line) {
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("%1, line %2, column %3: the text is not valid %4. Save the file as "
                                               "UTF-8 or Shift_JIS. Nothing is imported."),
                          {Quoted(csvPath), std::to_string(undecodable.line), std::to_string(undecodable.column),
                           code == "Shift_JIS" ? code : "UTF-8"}));
        return nullptr;
    }
    QByteArray decoded;
    const std::vector<std::string_view> lines = DecodedLines(content, code, passesUnchanged, decoded);

    Selka2CsvDeSerializer reader(core_ ? core_->GetSelka2Manager() : nullptr);
    reader.SetKeyAliases(kind.aliases.GetEntries());
    reader.SetErrorHandler([this, sender](const Selka::Selka2ErrorType& kind, const std::string& message, bool&) {
        ReportCsvReadError(core_, sender, static_cast<int>(kind), message);
    });
    reader.SetLineOffset(kCsvFirstDataLine);

    const std::string firstLine = lines.empty() ? std::string() : std::string(lines[0]);
    if (firstLine.find(kind.versionTag) == std::string::npos) {
        if (firstLine.find('\t') != std::string::npos) {
            Log(sender, KfLogError,
                FillArguments(TranslateProjectText("%1, line 1: the line is separated by tabs; an import file "
                                                   "separates its cells with commas. Nothing is imported."),
                              {Quoted(csvPath)}));
            return nullptr;
        }
        Log(sender, KfLogError,
            TranslateProjectText(kind.material ? "import version error (KestoMaterialInfoCSV,1.0.1.0)"
                                               : "import version error (KestoCueSheetCSV,1.0.1.0)") +
                Destination(csvPath, target) + " line:" + Quoted(firstLine));
        return nullptr;
    }
    if (lines.size() > 1) {
        if (!CheckColumnNames(lines[1], lines.size() > 2, csvPath, sender))
            return nullptr;
        reader.GetColumnNames() = SplitColumnNames(lines[1]);
    }
    std::vector<Selka2CsvRow>& rows = reader.GetRows();
    rows.reserve(lines.size());
    const ColumnPlan plan(reader.GetColumnNames());
    std::vector<std::string_view> cells;
    std::vector<KfCsvQuoteProblem> problems;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        problems.clear();
        SplitCsvCells(lines[i], cells, &problems);
        if (i + 1 == lines.size() && AllEmpty(cells))
            break;
        // Filled in place: a refused row ends the read.
        Selka2CsvRow& row = rows.emplace_back();
        FillRowFromCells(row, cells, plan, static_cast<int>(rows.size() - 1));
        const int line = row.index + kCsvFirstDataLine;
        // Imported, the cell would lose its quotes or take in its
        // neighbours: nothing is imported.
        if (!problems.empty()) {
            ReportQuoteProblems(problems, line, false, csvPath, sender);
            return nullptr;
        }
        WarnOfDoubledQuotes(cells, line, csvPath, sender);
        if (row.type == kCsvTypePrefix) {
            Log(sender, KfLogError,
                FillArguments(
                    TranslateProjectText("Failed to Import Read CSV. The \"Type\" column in line %1 is empty."),
                    {std::to_string(line)}) +
                    " " + Destination(csvPath, target));
            return nullptr;
        }
        if (kind.material && row.type == KfOoWaveformFolder::kTypeName)
            row.type = KfOoWaveformSubFolder::kTypeName;
        if (!CheckRow(row, line, target, csvPath, sender))
            return nullptr;
    }

    // An empty file is refused above; one that stops before its rows is
    // imported as the nothing it holds, but said.
    if (rows.empty())
        Log(sender, KfLogWarning,
            FillArguments(TranslateProjectText(lines.size() < 2 || lines[1].find_first_not_of(',') == std::string_view::npos
                                                   ? "%1 holds only its format line, no column names and "
                                                                  "no rows: nothing is imported."
                                                                : "%1 holds no rows below its column names: nothing "
                                                                  "is imported."),
                          {Quoted(csvPath)}));
    WarnOfIgnoredColumns(reader, kind, csvPath, sender);
    Selka2Object* root = reader.DeSerialize(target->GetPath());
    readLinkedWithin_ = root && reader.GetReferencesResolved() > 0;
    if (!root) {
        Log(sender, KfLogError, TranslateProjectText("Failed to Import Read") + " " + Destination(csvPath, target));
        return nullptr;
    }
    if (check && !check(root, reader.GetRows(), reader.GetRowObjects())) {
        Selka::DeleteTree(root);
        return nullptr;
    }
    return root;
}

// The spreadsheet's escape of a quote inside a quoted cell reads as two
// quotes, which go with the others: the text imported is not the text the
// spreadsheet showed, so it is said.
void KfCsvUtility::WarnOfDoubledQuotes(const std::vector<std::string_view>& cells, int line,
                                       const std::string& csvPath, Sender* sender)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string_view cell = cells[i];
        if (cell.size() < 4 || cell.front() != '"' || cell.substr(1, cell.size() - 2).find("\"\"") == cell.npos)
            continue;
        Log(sender, KfLogWarning,
            FillArguments(TranslateProjectText("%1, line %2, column %3: the cell %4 holds doubled quotes, and every "
                                               "quote of a cell is removed: it is read as %5."),
                          {Quoted(csvPath), std::to_string(line), std::to_string(i + 1),
                           PrintableText(std::string(cell)), Quoted(PrintableText(WithoutQuotes(std::string(cell))))}));
    }
}

bool KfCsvUtility::CheckRowsInside(Object* root, const std::vector<Selka2CsvRow>& rows,
                                   const std::vector<Object*>& rowObjects, const std::vector<Object*>& tops,
                                   const KfCsvFileKind& kind, const std::string& csvPath, Sender* sender)
{
    // The tree is walked past the tops, so that a file whose rows all lie
    // in them costs a look at the root's children.
    const std::unordered_set<const Object*> inside(tops.begin(), tops.end());
    std::unordered_set<const Object*> outside;
    std::vector<const Object*> pending;
    for (const Object* child = root->GetFirstChild(); child; child = child->GetNextSibling())
        pending.push_back(child);
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        if (inside.count(object))
            continue;
        outside.insert(object);
        for (const Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
    }
    for (std::size_t i = 0; !outside.empty() && i < rowObjects.size() && i < rows.size(); ++i) {
        const Object* object = rowObjects[i];
        if (!outside.count(object))
            continue;
        const Selka2CsvRow& row = rows[i];
        // A row without a type makes a plain object.
        const std::string type = row.type.empty() ? std::string("object")
                                                  : row.type.substr(std::min(row.type.size(), std::strlen(kCsvTypePrefix)));
        const std::string where = Quoted(csvPath) + ", line " + std::to_string(row.index + kCsvFirstDataLine);
        if (!kind.material) {
            Log(sender, KfLogError,
                FillArguments(TranslateProjectText("%1: the %2 %3 under %4 is in no cue sheet of the file, and only "
                                                   "cue sheets and what they hold are imported. Nothing is "
                                                   "imported."),
                              {where, type, Quoted(PrintableText(object->GetName())), Quoted(PrintableText(row.path))}));
        } else if (tops.empty()) {
            Log(sender, KfLogError,
                FillArguments(TranslateProjectText("%1: the %2 %3 under %4 is in no material folder, and the file "
                                                   "holds none: a file imports one material folder (\"WaveformFolder\" "
                                                   "or \"WaveformSubFolder\") and what it holds. Nothing is "
                                                   "imported."),
                              {where, type, Quoted(PrintableText(object->GetName())), Quoted(PrintableText(row.path))}));
        } else {
            Log(sender, KfLogError,
                FillArguments(TranslateProjectText("%1: the %2 %3 under %4 is not in the material folder %5 that the "
                                                   "file imports, and a file imports one material folder and what "
                                                   "it holds. Nothing is imported."),
                              {where, type, Quoted(PrintableText(object->GetName())), Quoted(PrintableText(row.path)),
                               Quoted(PrintableText(tops.front()->GetName()))}));
        }
        return false;
    }
    return true;
}

// Cue names are unique in a cue sheet in any letter case, as renaming and
// moving a cue keep them: the build would refuse two of one name, and the
// headers would give both one identifier.
bool KfCsvUtility::CheckCueNames(const std::vector<Object*>& rowObjects, const std::string& csvPath, Sender* sender)
{
    readRowObjects_.assign(rowObjects.begin(), rowObjects.end());
    // Per cue sheet, each upper-cased name with the row that gave it first.
    std::unordered_map<const KfOoCueSheet*, std::unordered_map<std::string, std::size_t>> named;
    const Object* lastParent = nullptr;
    const KfOoCueSheet* lastSheet = nullptr;
    // Whether a class is a cue depends on the class alone; a file holds few.
    std::vector<std::pair<const std::type_info*, bool>> cueClasses;
    const auto isCue = [&cueClasses](const Object* object) {
        const std::type_info* type = &typeid(*object);
        for (const auto& [known, cue] : cueClasses)
            if (known == type)
                return cue;
        const bool cue = dynamic_cast<const KfOoCueSynthCue*>(object) != nullptr;
        cueClasses.emplace_back(type, cue);
        return cue;
    };
    for (std::size_t i = 0; i < rowObjects.size(); ++i) {
        if (!rowObjects[i] || !isCue(rowObjects[i]))
            continue;
        const auto* cue = static_cast<const KfOoCueSynthCue*>(rowObjects[i]);
        if (cue->GetParent() != lastParent) {
            lastParent = cue->GetParent();
            lastSheet = nullptr;
            for (const Object* up = lastParent; up && !lastSheet; up = up->GetParent())
                lastSheet = dynamic_cast<const KfOoCueSheet*>(up);
        }
        if (!lastSheet)
            continue;
        const auto [at, added] = named[lastSheet].emplace(ToUpperCopy(cue->GetName()), i);
        if (added)
            continue;
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("%1, line %2: the cue %3 takes the name of the cue %4 in line %5: the "
                                               "cues of the cue sheet %6 need names that differ in any letter case. "
                                               "Nothing is imported."),
                          {Quoted(csvPath), std::to_string(i + kCsvFirstDataLine), Quoted(PrintableText(cue->GetName())),
                           Quoted(PrintableText(rowObjects[at->second]->GetName())),
                           std::to_string(at->second + kCsvFirstDataLine), Quoted(PrintableText(lastSheet->GetName()))}));
        readRowObjects_.clear();
        return false;
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
