#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

using QivTest::SampleProjectBuild;
using QivTest::SampleSession;
using Bytes = std::vector<std::uint8_t>;

std::size_t Big(const Bytes& bytes, std::size_t at, int width)
{
    std::size_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// A column's name where it lies in a binary.
struct ColumnName {
    std::size_t at;
    std::string name;
};

// The names of every column of every "@UTF" table in the bytes, nested
// tables included; a name that several columns share is listed once.
std::vector<ColumnName> ColumnNames(const Bytes& bytes)
{
    static const std::size_t kWidths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
    std::vector<ColumnName> names;
    std::set<std::size_t> seen;
    const std::string magic = "@UTF";
    for (auto at = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), magic.begin(), magic.end())) {
        const auto table = static_cast<std::size_t>(at - bytes.begin());
        if (table + 32 > bytes.size() || table + 8 + Big(bytes, table + 4, 4) > bytes.size())
            continue;
        const std::size_t strings = table + 8 + Big(bytes, table + 12, 4);
        std::size_t cursor = table + 32;
        for (std::size_t c = Big(bytes, table + 24, 2); c > 0 && cursor < bytes.size(); --c) {
            const std::uint8_t flags = bytes[cursor++];
            if ((flags & 0x10) != 0) {
                const std::size_t name = strings + Big(bytes, cursor, 4);
                cursor += 4;
                if (name < bytes.size() && seen.insert(name).second)
                    names.push_back({name, reinterpret_cast<const char*>(&bytes[name])});
            }
            if ((flags & 0x20) != 0)
                cursor += kWidths[std::min<std::size_t>(flags & 0x0F, 12)];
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

bool NamesColumn(const std::vector<std::string>& messages, const std::string& column)
{
    const std::string wanted = "has no column \"" + column + "\"";
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& text) { return text.find(wanted) != std::string::npos; });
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

// Every column of the sample's built cue sheets and configuration renamed in
// turn: the runtime refuses the file naming the column, or the file plays as
// the undamaged one does.
TEST(SampleDamagedColumns, EachRenamedColumnIsRefusedByNameOrPlaysAsTheWholeFile)
{
    const SampleProjectBuild& build = SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    std::vector<std::string> files{"SampleGame.kcf"};
    std::vector<std::string> sheets;
    for (const auto& entry : std::filesystem::directory_iterator(build.outputs)) {
        if (entry.path().extension() == ".kcb") {
            files.push_back(entry.path().filename().string());
            sheets.push_back(entry.path().stem().string());
        }
    }
    std::sort(sheets.begin(), sheets.end());
    ASSERT_EQ(sheets.size(), 4u);

    std::vector<float> whole;
    {
        SampleSession session(build);
        ASSERT_TRUE(session.Started()) << ::testing::PrintToString(session.ErrorIds());
        whole = RenderEveryCue(session, sheets);
    }
    ASSERT_TRUE(std::any_of(whole.begin(), whole.end(), [](float v) { return v != 0.0F; }));

    // The files the runtime took, by the column they lack.
    std::vector<std::pair<std::string, std::pair<std::string, Bytes>>> loaded;
    std::size_t renames = 0;
    {
        // The loads need the library started.
        SampleSession probe(build);
        ASSERT_TRUE(probe.Started());
        for (const std::string& file : files) {
            const Bytes bytes = build.Read(file);
            for (const ColumnName& column : ColumnNames(bytes)) {
                ++renames;
                const Bytes damaged = Renamed(bytes, column);
                std::vector<std::string> messages;
                if (Refused(file, damaged, messages))
                    EXPECT_TRUE(NamesColumn(messages, column.name))
                        << file << " without \"" << column.name << "\": " << ::testing::PrintToString(messages);
                else
                    loaded.push_back({file, {column.name, damaged}});
            }
        }
    }
    EXPECT_GT(renames, 500u);

    for (const auto& [file, copy] : loaded) {
        SCOPED_TRACE(file + " without \"" + copy.first + "\"");
        SampleSession session(build, 8, nullptr, {{file, copy.second}});
        ASSERT_TRUE(session.Started()) << ::testing::PrintToString(session.ErrorIds());
        EXPECT_TRUE(RenderEveryCue(session, sheets) == whole);
    }
}

} // namespace
