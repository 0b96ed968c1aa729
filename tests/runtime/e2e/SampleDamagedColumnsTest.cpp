#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExTableColumns.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "tests/runtime/BigEndianBytes.h"
#include "tests/runtime/DamagedTables.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

using QivTest::SampleProjectBuild;
using QivTest::SampleSession;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWidths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
constexpr std::uint8_t kString = 10;
constexpr std::uint8_t kData = 11;

// A named column where it lies in a binary: its name, its description's
// first byte (the type in the low four bits), the first row's value (or the
// constant one), when the table has any.
struct ColumnName {
    std::size_t at;
    std::string name;
    std::size_t flags = 0;
    std::uint8_t type = 0;
    std::size_t value = 0; // 0 for none
    std::size_t table = 0;
};

// Every named column of every "@UTF" table in the bytes, nested tables
// included; a name that several columns share is listed once.
std::vector<ColumnName> ColumnNames(const Bytes& bytes)
{
    std::vector<ColumnName> names;
    std::set<std::size_t> seen;
    const std::string magic = "@UTF";
    for (auto at = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), magic.begin(), magic.end())) {
        const auto table = static_cast<std::size_t>(at - bytes.begin());
        if (table + 32 > bytes.size() || table + 8 + QivTest::BigAt(bytes, table + 4, 4) > bytes.size())
            continue;
        const std::size_t strings = table + 8 + QivTest::BigAt(bytes, table + 12, 4);
        const std::size_t rows = table + 8 + QivTest::BigAt(bytes, table + 10, 2);
        const bool hasRow = QivTest::BigAt(bytes, table + 28, 4) > 0;
        std::size_t cursor = table + 32;
        std::size_t inRow = 0;
        for (std::size_t c = QivTest::BigAt(bytes, table + 24, 2); c > 0 && cursor < bytes.size(); --c) {
            ColumnName column{0, {}, cursor, static_cast<std::uint8_t>(bytes[cursor] & 0x0F)};
            column.table = table;
            const std::uint8_t flags = bytes[cursor++];
            bool named = false;
            if ((flags & 0x10) != 0) {
                column.at = strings + QivTest::BigAt(bytes, cursor, 4);
                cursor += 4;
                named = column.at < bytes.size() && seen.insert(column.at).second;
                if (named)
                    column.name = reinterpret_cast<const char*>(&bytes[column.at]);
            }
            const std::size_t width = kWidths[std::min<std::size_t>(flags & 0x0F, 12)];
            if ((flags & 0x20) != 0) {
                column.value = cursor;
                cursor += width;
            } else if ((flags & 0x40) != 0) {
                column.value = hasRow ? rows + inRow : 0;
                inRow += width;
            }
            if (named)
                names.push_back(column);
        }
    }
    return names;
}

// The bytes with one column's name changed in one letter's case, every
// other byte as it was.
Bytes Renamed(const Bytes& bytes, const ColumnName& column)
{
    Bytes damaged = bytes;
    for (std::size_t i = column.name.size(); i > 0; --i) {
        auto& c = damaged[column.at + i - 1];
        if (std::isalpha(c) != 0) {
            c = static_cast<std::uint8_t>(c ^ 0x20);
            break;
        }
    }
    return damaged;
}

// The types a column's description can be changed to without moving a
// byte: every other type of its width.
std::vector<std::uint8_t> OtherTypesOfItsWidth(std::uint8_t type)
{
    std::vector<std::uint8_t> types;
    for (std::uint8_t other = 0; other <= 12; ++other)
        if (other != type && kWidths[other] == kWidths[type])
            types.push_back(other);
    return types;
}

Bytes Retyped(const Bytes& bytes, const ColumnName& column, std::uint8_t type)
{
    Bytes damaged = bytes;
    damaged[column.flags] = static_cast<std::uint8_t>((damaged[column.flags] & 0xF0) | type);
    return damaged;
}

void PutBig(Bytes& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value);
}

// A string or data cell pointed just past the end of its table.
Bytes PointedPast(const Bytes& bytes, const ColumnName& column)
{
    Bytes damaged = bytes;
    const std::size_t end = column.table + 8 + QivTest::BigAt(bytes, column.table + 4, 4);
    const std::size_t pool = column.table + 8 + QivTest::BigAt(bytes, column.table + (column.type == kString ? 12 : 16), 4);
    PutBig(damaged, column.value, end - pool, 4);
    if (column.type == kData && QivTest::BigAt(bytes, column.value + 4, 4) == 0)
        PutBig(damaged, column.value + 4, 1, 4);
    return damaged;
}

// Every cue of every cue sheet, one after another, a few server frames
// each, on the session's output.
std::vector<float> RenderEveryCue(SampleSession& session, const std::vector<std::string>& sheets)
{
    for (const std::string& name : sheets) {
        QivKestoExKcbHn kcb = session.CueSheet(name);
        for (std::int32_t cue = 0; kcb != nullptr && cue < qivKestoExKcb_GetNumCues(kcb); ++cue) {
            QivKestoExPlayerHn player = session.NewPlayer();
            qivKestoExPlayer_SetCueIndex(player, kcb, cue);
            qivKestoExPlayer_Start(player);
            session.Execute(6);
            qivKestoExPlayer_StopImmediately(player, 0);
            session.Execute(1);
            session.DestroyPlayer(player);
        }
    }
    return session.Frames();
}

bool Says(const std::vector<std::string>& messages, const std::string& wanted)
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& text) { return text.find(wanted) != std::string::npos; });
}

bool NamesColumn(const std::vector<std::string>& messages, const std::string& column)
{
    return Says(messages, "has no column \"" + column + "\"");
}

// Whether the runtime refuses the damaged binary by itself (a cue sheet is
// loaded beside the session's, without its stream bank; a configuration is
// read), with what it said.
bool Refused(const std::string& file, Bytes damaged, std::vector<std::string>& messages)
{
    ErrorCapture errors;
    bool refused = false;
    if (std::filesystem::path(file).extension() == ".kcf") {
        auto reader = std::make_unique<QivKestoExKcfReader>();
        refused = qivKestoExKcf_OpenReader(reader.get(), damaged.data(), static_cast<std::int64_t>(damaged.size())) == 0;
    } else {
        const auto size = static_cast<std::int64_t>(damaged.size());
        std::vector<unsigned char> work(
            static_cast<std::size_t>(std::max(qivKestoExKcb_CalculateWorkSize(damaged.data(), size), 0)));
        QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(damaged.data(), size, nullptr, nullptr, work.data(),
                                                        static_cast<std::int32_t>(work.size()));
        refused = kcb == nullptr;
        if (kcb != nullptr)
            qivKestoExKcb_Release(kcb);
    }
    messages = errors.Messages();
    return refused;
}

// The sample built for PC, each of its binaries and cue sheets, and what
// every cue plays of the undamaged files.
class SampleDamagedColumns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const SampleProjectBuild& build = SampleProjectBuild::Get();
        if (!build.ok)
            return;
        files_ = {"SampleGame.kcf"};
        sheets_.clear();
        for (const auto& entry : std::filesystem::directory_iterator(build.outputs)) {
            if (entry.path().extension() == ".kcb") {
                files_.push_back(entry.path().filename().string());
                sheets_.push_back(entry.path().stem().string());
            }
        }
        std::sort(sheets_.begin(), sheets_.end());
        {
            SampleSession session(build);
            if (session.Started())
                whole_ = RenderEveryCue(session, sheets_);
        }
        wholeBySheet_.clear();
        for (const std::string& sheet : sheets_) {
            SampleSession alone(build);
            if (alone.Started())
                wholeBySheet_[sheet] = RenderEveryCue(alone, {sheet});
        }
    }

    void SetUp() override
    {
        const SampleProjectBuild& build = SampleProjectBuild::Get();
        ASSERT_TRUE(build.ok) << build.log;
        ASSERT_EQ(sheets_.size(), 4u);
        ASSERT_TRUE(std::any_of(whole_.begin(), whole_.end(), [](float v) { return v != 0.0F; }));
    }

    // Each damaged copy that `damage` makes of each binary: the runtime
    // refuses it in a way that `named` accepts, or every cue plays as from
    // the undamaged files (every cue of a damaged cue sheet, which a damage
    // of its tables alone can change; every cue of all of them for the
    // configuration). Answers how many copies there were, and in `played`
    // how many played.
    std::size_t ExpectRefusedOrWhole(
        const std::function<std::vector<std::pair<std::string, Bytes>>(const std::string&, const Bytes&)>& damage,
        const std::function<bool(const std::vector<std::string>&, const std::string&)>& named,
        std::size_t* played = nullptr)
    {
        const SampleProjectBuild& build = SampleProjectBuild::Get();
        std::vector<std::pair<std::string, std::pair<std::string, Bytes>>> loaded;
        std::size_t copies = 0;
        {
            // The loads need the library started.
            SampleSession probe(build);
            EXPECT_TRUE(probe.Started());
            for (const std::string& file : files_) {
                for (auto& [what, damaged] : damage(file, build.Read(file))) {
                    ++copies;
                    std::vector<std::string> messages;
                    if (Refused(file, damaged, messages)) {
                        EXPECT_TRUE(named(messages, what))
                            << file << " " << what << ": " << ::testing::PrintToString(messages);
                    } else {
                        loaded.push_back({file, {what, std::move(damaged)}});
                    }
                }
            }
        }
        if (played != nullptr)
            *played = loaded.size();
        for (const auto& [file, copy] : loaded) {
            SCOPED_TRACE(file + " " + copy.first);
            SampleSession session(build, 8, nullptr, {{file, copy.second}});
            EXPECT_TRUE(session.Started()) << ::testing::PrintToString(session.ErrorIds());
            const std::string sheet = std::filesystem::path(file).stem().string();
            if (session.Started() && wholeBySheet_.count(sheet) != 0) {
                EXPECT_TRUE(RenderEveryCue(session, {sheet}) == wholeBySheet_.at(sheet));
            } else if (session.Started()) {
                EXPECT_TRUE(RenderEveryCue(session, sheets_) == whole_);
            }
        }
        return copies;
    }

    static std::vector<std::string> files_;
    static std::vector<std::string> sheets_;
    static std::vector<float> whole_;
    static std::map<std::string, std::vector<float>> wholeBySheet_;
};

std::vector<std::string> SampleDamagedColumns::files_;
std::vector<std::string> SampleDamagedColumns::sheets_;
std::vector<float> SampleDamagedColumns::whole_;
std::map<std::string, std::vector<float>> SampleDamagedColumns::wholeBySheet_;

// Every column of the sample's built cue sheets and configuration renamed in
// turn: the runtime refuses the file naming the column, or the file plays as
// the undamaged one does.
TEST_F(SampleDamagedColumns, EachRenamedColumnIsRefusedByNameOrPlaysAsTheWholeFile)
{
    const std::size_t renames = ExpectRefusedOrWhole(
        [](const std::string&, const Bytes& bytes) {
            std::vector<std::pair<std::string, Bytes>> copies;
            for (const ColumnName& column : ColumnNames(bytes))
                copies.push_back({column.name, Renamed(bytes, column)});
            return copies;
        },
        NamesColumn);
    EXPECT_GT(renames, 500u);
}

// Every column retyped in turn to each other type of its width (text and
// data among them where they fit): the runtime refuses the file naming the
// column and both types, or the file plays as the undamaged one does.
TEST_F(SampleDamagedColumns, EachRetypedColumnIsRefusedByNameOrPlaysAsTheWholeFile)
{
    ExpectRefusedOrWhole(
        [](const std::string&, const Bytes& bytes) {
            std::vector<std::pair<std::string, Bytes>> copies;
            for (const ColumnName& column : ColumnNames(bytes))
                for (const std::uint8_t type : OtherTypesOfItsWidth(column.type))
                    copies.push_back({column.name + "\" of type " + qivKestoEx_TypeName(type) + ", not " +
                                          qivKestoEx_TypeName(column.type),
                                      Retyped(bytes, column, type)});
            return copies;
        },
        [](const std::vector<std::string>& messages, const std::string& what) {
            return Says(messages, "has column \"" + what);
        });
}

// Every column of the cue sheets retyped in turn to each type of another
// width, its description alone changed (its rows no longer add up to their
// width): the runtime refuses the file naming the column and both types,
// whichever table holds it, the top "Header" table among them.
TEST_F(SampleDamagedColumns, EachColumnRetypedToAnotherWidthIsRefusedNamingIt)
{
    const std::size_t copies = ExpectRefusedOrWhole(
        [](const std::string& file, const Bytes& bytes) {
            std::vector<std::pair<std::string, Bytes>> damaged;
            if (std::filesystem::path(file).extension() != ".kcb")
                return damaged;
            for (const ColumnName& column : ColumnNames(bytes))
                for (std::uint8_t type = 0; type <= 12; ++type)
                    if (kWidths[type] != kWidths[column.type])
                        damaged.push_back({column.name + "\" of type " + qivKestoEx_TypeName(type) + ", not " +
                                               qivKestoEx_TypeName(column.type),
                                           Retyped(bytes, column, type)});
            return damaged;
        },
        [](const std::vector<std::string>& messages, const std::string& what) {
            return Says(messages, "has column \"" + what) && !Says(messages, "no cue-sheet table");
        });
    EXPECT_GT(copies, 1000u);
}

// Every string and data cell's first value pointed past its table: refused
// naming the column, or (for a cell no reader checks) played as before.
TEST_F(SampleDamagedColumns, EachStringAndDataCellOutOfItsTableIsRefused)
{
    const std::size_t cells = ExpectRefusedOrWhole(
        [](const std::string&, const Bytes& bytes) {
            std::vector<std::pair<std::string, Bytes>> copies;
            for (const ColumnName& column : ColumnNames(bytes))
                if ((column.type == kString || column.type == kData) && column.value != 0)
                    copies.push_back({column.name, PointedPast(bytes, column)});
            return copies;
        },
        [](const std::vector<std::string>& messages, const std::string& column) {
            return Says(messages, "\"" + column + "\" is a text out of reach") ||
                Says(messages, "\"" + column + "\" is data out of reach");
        });
    EXPECT_GT(cells, 50u);
}

// The copies as the harness takes them, each refusal it accepts being one
// that names every one of the copy's names after `prefix`, and the sheet or
// configuration by its name.
std::vector<std::pair<std::string, Bytes>> Named(const std::string& file, std::vector<QivTest::DamagedCopy> copies,
                                                 const std::string& prefix,
                                                 std::map<std::string, std::vector<std::string>>& said)
{
    const std::string stem = std::filesystem::path(file).stem().string();
    const std::string owner = std::filesystem::path(file).extension() == ".kcf" ? "KCF(" + stem + ")"
                                                                                : "cuesheet(" + stem + ")";
    std::vector<std::pair<std::string, Bytes>> named;
    for (QivTest::DamagedCopy& copy : copies) {
        const std::string what = file + ": " + copy.what;
        said[what] = {owner};
        for (const std::string& name : copy.named)
            said[what].push_back(prefix + name);
        named.push_back({what, std::move(copy.bytes)});
    }
    return named;
}

// Each table nested in a header cell of the cue sheets and the configuration
// whose magic is damaged, or whose cell points 4 bytes on: refused naming
// the file and the table, by its header column or its own name, never taken
// for a table the file lacks; or, for a copy no reader reads as a table
// (the configuration's work areas), every cue plays as before.
TEST_F(SampleDamagedColumns, EachNestedTableWithADamagedMagicOrAMovedCellIsRefusedNamingIt)
{
    std::map<std::string, std::vector<std::string>> said;
    const std::size_t copies = ExpectRefusedOrWhole(
        [&](const std::string& file, const Bytes& bytes) {
            return Named(file, QivTest::DamagedNestedTables(bytes), "its table ", said);
        },
        [&](const std::vector<std::string>& messages, const std::string& what) {
            const std::vector<std::string>& names = said.at(what);
            return Says(messages, names[0]) &&
                   std::any_of(names.begin() + 1, names.end(), [&](const std::string& n) { return Says(messages, n); });
        });
    EXPECT_GT(copies, 100u);
}

// Each 16-bit cell of the first row of each table of the cue sheets set past
// any table (an index, a first row, a count), and the first row each list
// of rows names likewise: refused naming the file, the table and the
// column, or (a value no cue reads as a row) every cue plays as before.
TEST_F(SampleDamagedColumns, EachIndexAndCountPastItsTableIsRefusedNamingItOrPlaysAsTheWholeFile)
{
    std::map<std::string, std::vector<std::string>> said;
    std::size_t played = 0;
    const std::size_t copies = ExpectRefusedOrWhole(
        [&](const std::string& file, const Bytes& bytes) {
            if (std::filesystem::path(file).extension() != ".kcb")
                return std::vector<std::pair<std::string, Bytes>>{};
            return Named(file, QivTest::IndexesPastTheirTables(bytes), "", said);
        },
        [&](const std::vector<std::string>& messages, const std::string& what) {
            const std::vector<std::string>& names = said.at(what);
            return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return Says(messages, n); });
        },
        &played);
    EXPECT_GT(copies, 100u);
    EXPECT_LT(played, copies);
}

// The Version cell set to each version the runtime knows and one past the
// newest, with every column and without one that every version has: a
// version past the newest is refused naming it, a lost column is refused
// naming a column, every other claim loads and plays, or is refused naming
// a column that the claimed version has and the file lacks.
TEST_F(SampleDamagedColumns, EachClaimedVersionIsCheckedFromTheFirstVersionOn)
{
    const std::uint32_t kcb[] = {0x01130000, 0x01240000, 0x01260000, 0x01300000, 0x01310000, 0x01320000,
                                 0x01350000, 0x01370000, 0x01400000, 0x01400100, 0x01410000, 0x01420000,
                                 0x01420100, 0x01430000, QIVKESTOEX_KCB_VERSION_NEWEST, QIVKESTOEX_VERSION_UNSET};
    const std::uint32_t kcf[] = {0x01000000, 0x01090000, 0x01190000, 0x01200100, 0x01230000, 0x01260000,
                                 0x01270000, 0x01280000, 0x01310300, QIVKESTOEX_KCF_VERSION_NEWEST,
                                 QIVKESTOEX_VERSION_UNSET};
    // Columns every version of each binary has, by file.
    const auto everyVersion = [](const std::string& file) {
        return std::string(file == "SampleGame.kcf" ? "BusTable" : "CueTable");
    };
    ExpectRefusedOrWhole(
        [&](const std::string& file, const Bytes& bytes) {
            std::vector<std::pair<std::string, Bytes>> copies;
            const std::vector<ColumnName> columns = ColumnNames(bytes);
            const auto version = std::find_if(columns.begin(), columns.end(), [&](const ColumnName& c) {
                return c.name == "Version" && c.table == 0;
            });
            const auto every = std::find_if(columns.begin(), columns.end(), [&](const ColumnName& c) {
                return c.name == everyVersion(file) && c.table == 0;
            });
            EXPECT_TRUE(version != columns.end() && every != columns.end()) << file;
            if (version == columns.end() || every == columns.end())
                return copies;
            const bool config = file == "SampleGame.kcf";
            std::vector<std::uint32_t> claims(config ? std::begin(kcf) : std::begin(kcb),
                                              config ? std::end(kcf) : std::end(kcb));
            claims.push_back((config ? QIVKESTOEX_KCF_VERSION_NEWEST : QIVKESTOEX_KCB_VERSION_NEWEST) + 1);
            for (const std::uint32_t claim : claims) {
                Bytes claimed = bytes;
                PutBig(claimed, version->value, claim, 4);
                char text[16];
                std::snprintf(text, sizeof text, "%08X", claim);
                copies.push_back({std::string("version ") + text, claimed});
                copies.push_back({std::string("version ") + text + " without " + every->name, Renamed(claimed, *every)});
            }
            return copies;
        },
        [&](const std::vector<std::string>& messages, const std::string& what) {
            if (what.rfind("version 01440101", 0) == 0 || what.rfind("version 01330001", 0) == 0)
                return Says(messages, "is newer than this runtime reads");
            if (what.find(" without ") != std::string::npos)
                return Says(messages, "has no column \"");
            return Says(messages, "has no column \"") || Says(messages, "older format");
        });
}

} // namespace
