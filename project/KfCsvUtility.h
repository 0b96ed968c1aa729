#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QByteArray;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2CsvDeSerializer;
class Selka2Object;
struct Selka2CsvRow;
} // namespace Qivx::Selka

namespace Qivx::Zel2::QivKestoForge::KfCore {

class FieldAliasTable;
class KfCoreManager;
class KfOoCueSheet;
class KfOoWaveformSubFolder;
struct KfCsvFileKind;

// A cell whose quoting is broken, at `column` (counted from 1): a quoted
// cell still open at the end of its line (its text is then kept as plain
// cells from there on), one whose quote closes before its end, or a cell
// that holds a quote without beginning with one.
struct KfCsvQuoteProblem {
    std::size_t column = 0;
    // The cell's quote was closed, but text follows it.
    bool textAfterClosingQuote = false;
    // The text from the opening quote to the next comma, or the whole cell.
    std::string cell;
    // A quote in a cell that does not begin with one.
    bool strayQuote = false;
};

// Imports cue sheets and material folders from CSV files: a tag line, a line
// of column names and one object per further line. The objects are built
// apart from the project by the framework's CSV reader and then placed under
// the import target, appended, merged into a same-named object or put in its
// place. Every message goes through the core manager's log with the sender
// the caller passed.
class KfCsvUtility {
public:
    using Object = Selka::Selka2Object;
    using Sender = Core::ComponentBase;

    explicit KfCsvUtility(KfCoreManager* core);

    // Reading the files.
    // Whether the first line of the file holds the tag of that kind.
    static bool IsCueSheetCsvFile(const std::string& path);
    static bool IsMaterialInfoCsvFile(const std::string& path);
    // "UTF-8", "ascii" or "Shift_JIS"; false, with "File error", when the
    // file cannot be read, and false, with the file and the code named, when
    // it is in a code the import cannot read.
    bool ReadCharacterCode(std::string& codeName, const std::string& path, Sender* sender);
    // Cells of one line; a quoted cell keeps its quotes and may hold commas
    // and doubled quotes. One still open at the end of the line is kept as
    // plain cells. Cells whose quoting is broken are listed in `problems`
    // when it is given.
    static std::vector<std::string> SplitCsvLine(std::string_view line,
                                                 std::vector<KfCsvQuoteProblem>* problems = nullptr);
    // Pairs the cells with the reader's column names, taking their texts; the
    // row's index is the number of rows the reader holds.
    static void FillCsvRow(Selka::Selka2CsvRow& row, std::vector<std::string> cells,
                           Selka::Selka2CsvDeSerializer& reader);

    // Cue sheets. `merge` false replaces same-named cue sheets.
    bool ImportCueSheetCsv(Object* target, const std::string& csvPath, bool merge, Sender* sender);
    // The imported cue sheets are free and belong to the caller.
    bool ReadCueSheetCSV(Object* target, const std::string& csvPath, std::vector<KfOoCueSheet*>& imported,
                         Sender* sender);
    // Takes the imported cue sheet over: it enters the tree, or is freed
    // after a merge or a failure.
    bool ConnectImportedCueSheet(Object* target, const std::string& csvPath, KfOoCueSheet* imported, bool merge,
                                 Sender* sender);
    // Brings the imported objects into the existing cue sheet; the objects
    // they replace are listed for deletion and stay in place until then.
    static void MergeCueSheet(KfOoCueSheet* existing, KfOoCueSheet* imported, std::vector<Object*>& toDelete);
    static void TakeOverUniqueId(KfOoCueSheet* existing, KfOoCueSheet* imported);

    // Material folders.
    bool ImportMaterialInfoCsv(Object* target, const std::string& csvPath, bool merge, Sender* sender);
    // The imported folder is free and belongs to the caller; null when
    // nothing was imported.
    bool ReadMaterialInfoCsv(Object* target, const std::string& csvPath, KfOoWaveformSubFolder*& imported,
                             Sender* sender);
    // Takes the imported folder over, as ConnectImportedCueSheet does.
    bool ConnectImportedMaterialFolder(Object* target, const std::string& csvPath, KfOoWaveformSubFolder* imported,
                                       bool merge, Sender* sender);
    static void MergeMaterialFolder(Object* existing, KfOoWaveformSubFolder* imported, std::vector<Object*>& toDelete);
    static void CopyMaterialFolderSettings(Object* destination, const Object* source);

private:
    // Judges the tree read from the rows, each row's object given by its
    // index, before anything of it is taken; false, with the refusal
    // reported, refuses the file.
    using ReadCheck = std::function<bool(Object* root, const std::vector<Selka::Selka2CsvRow>& rows,
                                         const std::vector<Object*>& rowObjects)>;
    // The temporary root holding what the file describes; null after a
    // failure, which has been reported.
    Object* ReadObjects(Object* target, const std::string& csvPath, const KfCsvFileKind& kind, Sender* sender,
                        const ReadCheck& check);
    // False, reported, when a row's object lies in none of `tops`: it would
    // be dropped.
    bool CheckRowsInside(Object* root, const std::vector<Selka::Selka2CsvRow>& rows,
                         const std::vector<Object*>& rowObjects, const std::vector<Object*>& tops,
                         const KfCsvFileKind& kind, const std::string& csvPath, Sender* sender);
    // False, reported, when two cues of one cue sheet of the file share a
    // name in any letter case. Keeps the rows' objects for CheckMergedCueNames.
    bool CheckCueNames(const std::vector<Object*>& rowObjects, const std::string& csvPath, Sender* sender);
    // False, reported, when a merge would leave a cue of the file beside a
    // kept cue of that name in any letter case.
    bool CheckMergedCueNames(Object* target, const std::vector<KfOoCueSheet*>& imported, const std::string& csvPath,
                             Sender* sender);
    void WarnOfDoubledQuotes(const std::vector<std::string_view>& cells, int line, const std::string& csvPath,
                             Sender* sender);
    // Empty, reported, for a code the import cannot read.
    std::string DetectCharacterCode(const QByteArray& content, const std::string& path, Sender* sender);
    bool CheckRow(const Selka::Selka2CsvRow& row, int line, Object* target, const std::string& csvPath, Sender* sender);
    // One error line per broken quote of the line.
    void ReportQuoteProblems(const std::vector<KfCsvQuoteProblem>& problems, int line, bool columnNames,
                             const std::string& csvPath, Sender* sender);
    // False, reported, when the column-name row is refused.
    bool CheckColumnNames(std::string_view line, bool hasRows, const std::string& csvPath, Sender* sender);
    void WarnOfIgnoredColumns(Selka::Selka2CsvDeSerializer& reader, const KfCsvFileKind& kind,
                              const std::string& csvPath, Sender* sender);
    // False, with the refusal reported, when the objects cannot be deleted.
    bool CanDeleteAll(const std::vector<Object*>& objects, Object* target, const std::string& csvPath, Sender* sender);
    void Log(Sender* sender, int level, const std::string& text);
    void ReportNul(const std::string& csvPath, std::size_t line, Sender* sender);
    std::string Destination(const std::string& csvPath, Object* target) const;

    KfCoreManager* core_;
    // Whether a type may be imported, judged once per type name.
    std::unordered_map<std::string, int> typeVerdicts_;
    // The type of the last row checked and its verdict.
    std::string lastType_;
    int lastTypeVerdict_ = 0;
    // The last row path found valid.
    std::string validPath_;
    // Whether the last ReadObjects bound a reference of the file to an
    // object the file itself made.
    bool readLinkedWithin_ = false;
    // The object of each row of the cue sheets read, by the row's index,
    // while they wait to be connected.
    std::vector<const Object*> readRowObjects_;
    // Cue sheets read whose file gave no wave-bank hash, so that the read
    // drew one: a replacement keeps the hash of the cue sheet it replaces
    // instead, and importing the same file again builds the same banks.
    std::unordered_set<const KfOoCueSheet*> drawnKwbHashes_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
