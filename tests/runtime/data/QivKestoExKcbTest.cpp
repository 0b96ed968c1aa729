#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/utf/QivUtf.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/voice/QivKestoKwbToc.h"
#include "tests/runtime/BankHeaderCopies.h"
#include "tests/runtime/DamagedTables.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cue-sheet binaries of the sample project, made by the build (a build test
// keeps them current), at the three format versions the build's tests use.
const char* const kVersions[] = {"1.30", "1.42", "newest"};

Bytes ReadFixture(const std::string& name)
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const std::string path = std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcb/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void* KcbTestAllocate(void*, std::uint32_t size)
{
    return std::malloc(size);
}

void KcbTestFree(void*, void* block)
{
    std::free(block);
}

class QivKestoExKcbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qivKesto_SetUserMallocFunction(KcbTestAllocate, nullptr);
        qivKesto_SetUserFreeFunction(KcbTestFree, nullptr);
        qivKestoExKcb_InitializeRegistry();
    }

    void TearDown() override
    {
        qivKestoExKcb_FinalizeRegistry();
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
    }

    QivKestoExKcbHn Load(Bytes& bytes)
    {
        return qivKestoExKcb_LoadKcbData(bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr, nullptr,
                                         nullptr, 0);
    }
};

struct Expected {
    const char* sheet;
    std::vector<std::uint32_t> cueIds;
    std::vector<std::string> cueNames; // by cue index
    std::int32_t waveforms;
    std::int32_t trackEvents;
    std::int32_t loopedWaveform = -1; // loops over samples 1024 to 4096
    std::int32_t loopingCue = -1;     // plays the looped waveform: no length
    // BGM's materials are read and encoded by the build (22,050 Hz); the
    // others are described as one second at 44,100 Hz.
    std::uint32_t samplingRate = 44100;
    std::vector<std::uint32_t> numSamples = {}; // by waveform, 44100 when absent
    std::vector<std::uint32_t> cueLengths = {}; // ms by cue, 1000 when absent
};

TEST_F(QivKestoExKcbTest, EveryCueSheetOfTheSampleLoadsWithItsCuesAndWaveforms)
{
    const Expected sheets[] = {
        {"BGM",
         {1, 2, 3, 4, 5, 6, 7, 8},
         {"Title", "ForestAmbience", "TitleMemory", "TitlePcm", "TitleLoop", "Solo", "Limited", "LimitedFirst"},
         5,
         9,
         4,
         4,
         22050,
         {5512, 44100, 5512, 5512, 4096},
         {249, 2000, 249, 249, 0, 249, 249, 249}},
        {"ForestSE", {1}, {"Footstep"}, 2, 2},
        {"HeroLines", {1}, {"Hello"}, 1, 1},
    };
    for (const Expected& expected : sheets) {
        for (const char* version : kVersions) {
            SCOPED_TRACE(std::string(expected.sheet) + " " + version);
            Bytes bytes = ReadFixture(std::string(expected.sheet) + "-" + version + ".kcb");
            ErrorCapture errors;
            QivKestoExKcbHn kcb = Load(bytes);
            ASSERT_NE(kcb, nullptr) << ::testing::PrintToString(errors.Messages());
            EXPECT_STREQ(qivKestoExKcb_GetName(kcb), expected.sheet);
            EXPECT_EQ(qivKestoExKcb_GetData(kcb), bytes.data());
            const std::uint32_t format = qivKestoExKcb_GetFormatVersion(kcb);
            EXPECT_EQ(format, std::string(version) == "1.30"   ? 0x01300000u
                              : std::string(version) == "1.42" ? 0x01420000u
                                                               : 0xFFFFFFFFu);
            EXPECT_EQ(kcb->CuePriorityType, 255);
            EXPECT_EQ(kcb->NumCueLimit, 0);

            const auto cues = static_cast<std::int32_t>(expected.cueIds.size());
            ASSERT_EQ(qivKestoExKcb_GetNumCues(kcb), cues);
            EXPECT_EQ(qivKestoExKcb_GetSequenceCount(kcb), cues);
            for (std::int32_t i = 0; i < cues; ++i) {
                QivKestoExKcbCueRow cue{};
                ASSERT_EQ(qivKestoExKcb_GetCueRow(kcb, i, &cue), 1);
                EXPECT_EQ(cue.cueId, expected.cueIds[static_cast<std::size_t>(i)]);
                EXPECT_EQ(cue.referenceType, 3);
                EXPECT_EQ(cue.referenceIndex, i);
                const auto at = static_cast<std::size_t>(i);
                EXPECT_EQ(cue.length, i == expected.loopingCue      ? 0xFFFFFFFFu
                                      : at < expected.cueLengths.size() ? expected.cueLengths[at]
                                                                        : 1000u);
                const char* name = expected.cueNames[static_cast<std::size_t>(i)].c_str();
                EXPECT_STREQ(qivKestoExKcb_GetCueNameByIndex(kcb, i), name);
                EXPECT_STREQ(qivKestoExKcb_GetCueNameById(kcb, static_cast<std::int32_t>(cue.cueId)), name);
                EXPECT_EQ(qivKestoExKcb_FindCueIndexByName(kcb, name), i);
                EXPECT_EQ(qivKestoExKcb_GetCueIndexById(kcb, static_cast<std::int32_t>(cue.cueId)), i);
                std::int32_t id = -1;
                ASSERT_EQ(qivKestoExKcb_FindCueByReference(kcb, 3, i, &id), 1);
                EXPECT_EQ(id, static_cast<std::int32_t>(cue.cueId));

                QivKestoExKcbSequenceRow sequence{};
                ASSERT_EQ(qivKestoExKcb_GetSequenceRow(kcb, i, &sequence), 1);
                ASSERT_GE(sequence.numTracks, 1);
                ASSERT_EQ(sequence.trackIndexes.size, 2u * sequence.numTracks);
                QivKestoExKcbTrackRow track{};
                const std::int32_t trackIndex = sequence.trackIndexes.data[0] << 8 | sequence.trackIndexes.data[1];
                ASSERT_EQ(qivKestoExKcb_GetTrackRow(kcb, trackIndex, &track), 1);
                QivKestoExKcbBytes stream{};
                ASSERT_EQ(qivKestoExKcb_GetCommandStream(kcb, QIVKESTOEX_KCB_TABLE_TRACK_EVENT, track.eventIndex,
                                                         &stream),
                          format >= 0x01300000u ? 1 : 0);
                EXPECT_GT(stream.size, 0u);
            }
            EXPECT_EQ(qivKestoExKcb_GetCueRow(kcb, cues, nullptr), 0);
            QivKestoExKcbCueRow beyond{};
            EXPECT_EQ(qivKestoExKcb_GetCueRow(kcb, cues, &beyond), 0);
            EXPECT_EQ(qivKestoExKcb_GetCueIndexById(kcb, 99), 0xFFFF);
            EXPECT_EQ(qivKestoExKcb_HasCueIndex(kcb, 0x10000), 0);

            QivUtfHn events = nullptr;
            ASSERT_EQ(qivKestoExKcb_HasTable(kcb, QIVKESTOEX_KCB_TABLE_TRACK_EVENT, &events), 1);
            EXPECT_EQ(qivUtf_GetNumRows(events), expected.trackEvents);
            EXPECT_EQ(qivKestoExKcb_HasTable(kcb, QIVKESTOEX_KCB_TABLE_BLOCK, nullptr), 0);

            for (std::int32_t w = 0; w < expected.waveforms; ++w) {
                QivKestoExKcbWaveformRow waveform{};
                ASSERT_EQ(qivKestoExKcb_GetWaveformRow(kcb, w, &waveform), 1);
                EXPECT_EQ(waveform.numChannels, 1);
                EXPECT_EQ(waveform.samplingRate, expected.samplingRate);
                if (w == expected.loopedWaveform) {
                    EXPECT_EQ(waveform.numSamples, 4096u) << "the samples after the loop are not kept";
                    EXPECT_NE(waveform.extensionIndex, 0xFFFF);
                    EXPECT_EQ(waveform.loopStart, 1024u);
                    EXPECT_EQ(waveform.loopEnd, 4096u);
                } else {
                    const auto at = static_cast<std::size_t>(w);
                    EXPECT_EQ(waveform.numSamples, at < expected.numSamples.size() ? expected.numSamples[at] : 44100u);
                    EXPECT_EQ(waveform.loopFlag, 1);
                    EXPECT_EQ(waveform.extensionIndex, 0xFFFF);
                    EXPECT_EQ(waveform.loopEnd, 0u);
                }
            }
            EXPECT_TRUE(errors.Messages().empty()) << ::testing::PrintToString(errors.Messages());
            qivKestoExKcb_Release(kcb);
        }
    }
}

TEST_F(QivKestoExKcbTest, TheMemoryBankComesFromTheKwbFileCell)
{
    for (const char* version : kVersions) {
        SCOPED_TRACE(version);
        Bytes bytes = ReadFixture(std::string("BGM-") + version + ".kcb");
        QivKestoExKcbHn kcb = Load(bytes);
        ASSERT_NE(kcb, nullptr);
        QivKestoKwbHn bank = qivKestoExKcb_GetMemoryBank(kcb);
        ASSERT_NE(bank, nullptr);
        // The ambience's head, and the title in memory as ZEL, as PCM and as
        // looped PCM: each content is the encoded file of one waveform.
        ASSERT_EQ(qivKestoKwb_GetNumContents(bank), 4);
        std::vector<std::int32_t> named;
        for (std::int32_t w = 0; w < 5; ++w) {
            QivKestoExKcbWaveformRow row{};
            ASSERT_EQ(qivKestoExKcb_GetWaveformRow(kcb, w, &row), 1);
            if (row.streaming == 1)
                continue;
            named.push_back(row.memoryKwbId);
            const void* data = nullptr;
            std::int64_t size = 0;
            ASSERT_EQ(qivKestoKwb_GetContentById(bank, row.memoryKwbId, &data, &size), 1);
            ASSERT_GT(size, 64);
            const auto* content = static_cast<const std::uint8_t*>(data);
            const bool wave = std::memcmp(content, "RIFF", 4) == 0;
            const bool zel = content[0] == 0x80 && content[1] == 0x00;
            EXPECT_TRUE(wave != zel) << "waveform " << w;
        }
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::int32_t>{0, 1, 2, 3}));
        // The waveform played from memory names its content.
        QivKestoExKcbWaveformRow waveform{};
        ASSERT_EQ(qivKestoExKcb_GetWaveformRow(kcb, 1, &waveform), 1);
        EXPECT_EQ(waveform.memoryKwbId, 0);
        EXPECT_EQ(waveform.streaming, 2);
        EXPECT_EQ(waveform.encodeType, 20);
        qivKestoExKcb_Release(kcb);
    }
    Bytes hero = ReadFixture("HeroLines-newest.kcb");
    QivKestoExKcbHn kcb = Load(hero);
    ASSERT_NE(kcb, nullptr);
    EXPECT_EQ(qivKestoExKcb_GetMemoryBank(kcb), nullptr);
}

TEST_F(QivKestoExKcbTest, ACurrentIndexWrittenBackLastsUntilTheDataAreLoadedAgain)
{
    const Bytes stored = ReadFixture("BGM-newest.kcb");
    Bytes bytes = stored;
    QivKestoExKcbHn kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);
    ASSERT_EQ(qivKestoExKcb_WriteCurrentIndex(kcb, QIVKESTOEX_KCB_TABLE_SEQUENCE, 1, 0x1234), 1);
    QivKestoExKcbSequenceRow sequence{};
    ASSERT_EQ(qivKestoExKcb_GetSequenceRow(kcb, 1, &sequence), 1);
    EXPECT_EQ(sequence.currentIndex, 0x1234);
    ASSERT_EQ(qivKestoExKcb_GetSequenceRow(kcb, 0, &sequence), 1);
    EXPECT_EQ(sequence.currentIndex, 0xFFFF) << "the other row has made no choice yet";
    // Out of range, a table without the column, or a cell that all rows
    // share (the sheet's synth types) are not written.
    EXPECT_EQ(qivKestoExKcb_WriteCurrentIndex(kcb, QIVKESTOEX_KCB_TABLE_SEQUENCE, qivKestoExKcb_GetSequenceCount(kcb), 1),
              0);
    EXPECT_EQ(qivKestoExKcb_WriteCurrentIndex(kcb, QIVKESTOEX_KCB_TABLE_CUE, 0, 1), 0);
    EXPECT_EQ(qivKestoExKcb_WriteCurrentIndex(kcb, QIVKESTOEX_KCB_TABLE_BLOCK, 0, 1), 0);
    qivKestoExKcb_Release(kcb);

    bytes = stored;
    kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);
    // The build stores each row's own index there; a loaded sheet starts
    // every selection before its first choice.
    ASSERT_EQ(qivKestoExKcb_GetSequenceRow(kcb, 1, &sequence), 1);
    EXPECT_EQ(sequence.currentIndex, 0xFFFF);
}

TEST_F(QivKestoExKcbTest, LookupsReportTheirIds)
{
    Bytes bytes = ReadFixture("BGM-newest.kcb");
    QivKestoExKcbHn kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);
    struct Case {
        const char* what;
        std::int32_t (*call)(QivKestoExKcbHn);
        const char* id;
    };
    const Case cases[] = {
        {"negative id", [](QivKestoExKcbHn k) { return qivKestoExKcb_FindCueIndexById(k, -1); }, "E2010053107"},
        {"null name", [](QivKestoExKcbHn k) { return qivKestoExKcb_FindCueIndexByName(k, nullptr); }, "E2010053103"},
        {"no cue sheet has the id",
         [](QivKestoExKcbHn) { return qivKestoExKcb_FindCueIndexById(nullptr, 77); }, "E2010053106"},
        {"no cue sheet has the name",
         [](QivKestoExKcbHn) { return qivKestoExKcb_FindCueIndexByName(nullptr, "Nope"); }, "E2010053102"},
        {"name of a negative id",
         [](QivKestoExKcbHn k) { return qivKestoExKcb_GetCueNameById(k, -5) == nullptr ? -1 : 0; }, "E2010053105"},
        {"name of an unknown id",
         [](QivKestoExKcbHn) { return qivKestoExKcb_GetCueNameById(nullptr, 77) == nullptr ? -1 : 0; },
         "E2010053104"},
        {"name of an index beyond 16 bits",
         [](QivKestoExKcbHn k) { return qivKestoExKcb_GetCueNameByIndex(k, 0x10000) == nullptr ? -1 : 0; },
         "E2010052813"},
        {"name of an index no cue sheet has",
         [](QivKestoExKcbHn) { return qivKestoExKcb_GetCueNameByIndex(nullptr, 500) == nullptr ? -1 : 0; },
         "E2010052812"},
        {"null callback", [](QivKestoExKcbHn) { return qivKestoExKcb_ForEachRegistered(nullptr, nullptr); },
         "E2014120501"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorCapture errors;
        EXPECT_EQ(c.call(kcb), -1);
        EXPECT_EQ(errors.Ids(), std::vector<std::string>{c.id});
    }
    // With no handle the registered cue sheets are searched.
    EXPECT_EQ(qivKestoExKcb_FindCueIndexByName(nullptr, "ForestAmbience"), 1);
    EXPECT_EQ(qivKestoExKcb_FindByCueId(2), kcb);
    EXPECT_EQ(qivKestoExKcb_FindByCueIndex(1), kcb);
    EXPECT_EQ(qivKestoExKcb_FindByCueIndex(qivKestoExKcb_GetNumCues(kcb)), nullptr);
    std::int32_t cueIndex = -5;
    EXPECT_EQ(qivKestoExKcb_FindByName("BGM", 2, &cueIndex), kcb);
    EXPECT_EQ(cueIndex, 1);
    EXPECT_EQ(qivKestoExKcb_HasCueName(nullptr, "Title"), 1);
    EXPECT_EQ(qivKestoExKcb_HasCueId(kcb, 9), 0);

    // A cue sheet that has cues but no cue names says so.
    const Bytes named = ReadFixture("HeroLines-newest.kcb");
    QivTest::Table header = QivTest::ReadTable(named.data(), named.size());
    header["CueNameTable"].texts[0].clear();
    Bytes nameless = header.Write();
    QivKestoExKcbHn hero = Load(nameless);
    ASSERT_NE(hero, nullptr);
    ErrorCapture errors;
    EXPECT_EQ(qivKestoExKcb_FindCueByName(hero, "Hello", nullptr), 0);
    EXPECT_EQ(errors.Messages(),
              std::vector<std::string>{"E2015121605:The cuesheet(HeroLines) has no cue name information."});
}

TEST_F(QivKestoExKcbTest, TheRegistryListsLoadedCueSheetsUntilReleased)
{
    Bytes first = ReadFixture("BGM-1.42.kcb");
    Bytes second = ReadFixture("ForestSE-1.42.kcb");
    QivKestoExKcbHn bgm = Load(first);
    // A caller's work area holds the second.
    std::vector<unsigned char> work(
        static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(second.data(), static_cast<std::int64_t>(second.size()))));
    ASSERT_FALSE(work.empty());
    QivKestoExKcbHn forest = qivKestoExKcb_LoadKcbData(second.data(), static_cast<std::int64_t>(second.size()), nullptr,
                                                       "ForestSE_streamfiles.kwb", work.data(),
                                                       static_cast<std::int32_t>(work.size()));
    ASSERT_TRUE(bgm && forest);
    std::vector<QivKestoExKcbHn> seen;
    auto collect = [](void* user, QivKestoExKcbHn kcb) -> std::int32_t {
        static_cast<std::vector<QivKestoExKcbHn>*>(user)->push_back(kcb);
        return 1;
    };
    EXPECT_EQ(qivKestoExKcb_ForEachRegistered(collect, &seen), 2);
    EXPECT_EQ(seen, (std::vector<QivKestoExKcbHn>{bgm, forest}));
    EXPECT_EQ(qivKestoExKcb_ForEachRegistered([](void*, QivKestoExKcbHn) -> std::int32_t { return 0; }, nullptr), 1);
    EXPECT_EQ(qivKestoExKcb_FindByName("ForestSE", -1, nullptr), forest);

    // A cue sheet still played from is released once its players leave.
    bgm->users = 1;
    qivKestoExKcb_Release(bgm);
    EXPECT_EQ(qivKestoExKcb_FindByName("BGM", -1, nullptr), nullptr);
    qivKestoExKcb_ExecuteFrame();
    seen.clear();
    EXPECT_EQ(qivKestoExKcb_ForEachRegistered(collect, &seen), 2);
    bgm->users = 0;
    qivKestoExKcb_ExecuteFrame();
    seen.clear();
    EXPECT_EQ(qivKestoExKcb_ForEachRegistered(collect, &seen), 1);

    qivKestoExKcb_ReleaseWhenIdle(forest);
    EXPECT_EQ(qivKestoExKcb_ForEachRegistered(collect, &seen), 0);
    ErrorCapture errors;
    qivKestoExKcb_Release(nullptr);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2022030205"});
}

TEST_F(QivKestoExKcbTest, StreamBanksAreAttachedByName)
{
    Bytes bytes = ReadFixture("ForestSE-newest.kcb");
    QivKestoExKcbHn kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);
    // The sample streams from no bank.
    EXPECT_EQ(qivKestoExKcb_GetStreamBankName(kcb, 0), nullptr);
    EXPECT_EQ(qivKestoExKcb_IsStreamBankAttached(kcb, 0), 0);
    Bytes old = ReadFixture("ForestSE-1.30.kcb");
    QivKestoExKcbHn older = Load(old);
    ASSERT_NE(older, nullptr);
    // Before format 1.26 the one stream bank carries the cue sheet's name.
    older->formatVersion = 0x01250000;
    EXPECT_STREQ(qivKestoExKcb_GetStreamBankName(older, 0), "ForestSE");
    EXPECT_EQ(qivKestoExKcb_GetStreamBankName(older, 1), nullptr);
    EXPECT_EQ(qivKestoExKcb_IsStreamBankAttached(older, 0), 0);
    const std::string forest = WriteTempFile("forest.kwb", MakeKwb({1}, {Bytes(40, 1)}));
    ASSERT_EQ(qivKestoExKcb_AttachKwbFile(older, nullptr, forest.c_str(), "ForestSE", nullptr, 0), 1);
    EXPECT_EQ(qivKestoExKcb_IsStreamBankAttached(older, 0), 1);

    ErrorCapture errors;
    EXPECT_EQ(qivKestoExKcb_AttachKwbFile(older, nullptr, forest.c_str(), "ForestSE", nullptr, 0), 0);
    EXPECT_EQ(qivKestoExKcb_AttachKwbFile(older, nullptr, "", "Other", nullptr, 0), 0);
    EXPECT_EQ(qivKestoExKcb_AttachKwbFile(older, nullptr, "x.kwb", nullptr, nullptr, 0), 0);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2022030207", "E2022030206", "E2022030206"}));
    EXPECT_EQ(qivKestoExKcb_DetachKwbFile(older, "ForestSE"), 1);
    EXPECT_EQ(qivKestoExKcb_IsStreamBankAttached(older, 0), 0);
    EXPECT_EQ(qivKestoExKcb_DetachKwbFile(older, "ForestSE"), 0);
}

namespace {

// A data cell of a table's first row (row `row` for a nested one).
Bytes DataCell(const std::uint8_t* table, std::size_t size, std::int32_t row, const char* column)
{
    std::vector<unsigned char> work(std::size_t(std::max(qivUtf_CalculateWorkSize(table, std::int64_t(size)), 0)));
    QivUtfHn t = qivUtf_Open(table, std::int64_t(size), work.data(), std::int32_t(work.size()));
    std::uint32_t length = 0;
    const std::uint8_t* at = t != nullptr ? qivUtf_GetData(t, row, qivUtf_FindColumn(t, column), &length) : nullptr;
    return at != nullptr ? Bytes(at, at + length) : Bytes{};
}

} // namespace

// A cue sheet keeps a copy of its stream bank's header and table of
// contents: a bank file that begins otherwise (another build's, or another
// cue sheet's under this one's name) is refused, naming the file and the
// cue sheet, whether its table is read at once or in the background.
// Each bank attached to the cue sheet as its "BGM", its table read at once
// in the caller's work or in the background: one that belongs is read; one
// that does not is refused naming its path and the cue sheet (at the attach
// when read at once or when a wave's head, read there, disagrees; else by
// the wait).
struct BankCase {
    const char* what;
    Bytes file;
    bool belongs;
    bool byItsHeads = false;
    // What the refusal says besides, when given.
    const char* says = nullptr;
};

void ExpectBanksBelongOrAreRefused(QivKestoExKcbHn kcb, const std::vector<BankCase>& cases)
{
    for (const BankCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteTempFile("bgm-check.kwb", c.file);
        for (const bool ownWork : {false, true}) {
            SCOPED_TRACE(ownWork ? "in the caller's work" : "read in the background");
            std::vector<unsigned char> work(ownWork ? 4 * 1024 * 1024 : 0);
            ErrorCapture errors;
            const std::int32_t attached = qivKestoExKcb_AttachKwbFile(
                kcb, nullptr, path.c_str(), "BGM", ownWork ? work.data() : nullptr, std::int32_t(work.size()));
            const std::int32_t readable = attached != 0 ? qivKestoExKcb_AwaitStreamBanks(kcb, nullptr) : 0;
            if (c.belongs) {
                EXPECT_EQ(attached, 1);
                EXPECT_EQ(readable, 1);
                EXPECT_TRUE(errors.Ids().empty()) << ::testing::PrintToString(errors.Messages());
            } else {
                EXPECT_EQ(attached, ownWork || c.byItsHeads ? 0 : 1);
                EXPECT_EQ(readable, 0);
                ASSERT_EQ(errors.Ids(), std::vector<std::string>{"E2027010101"});
                EXPECT_NE(errors.Messages()[0].find("'" + path + "' does not belong to the cuesheet(BGM)"),
                          std::string::npos)
                    << errors.Messages()[0];
                if (c.says != nullptr) {
                    EXPECT_NE(errors.Messages()[0].find(c.says), std::string::npos) << errors.Messages()[0];
                }
            }
            qivKestoExKcb_DetachKwbFile(kcb, "BGM");
        }
    }
}

TEST_F(QivKestoExKcbTest, AStreamBankThatIsNotTheOneBuiltWithTheCueSheetIsRefused)
{
    Bytes bytes = ReadFixture("BGM-newest.kcb");
    QivKestoExKcbHn kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);
    ASSERT_STREQ(qivKestoExKcb_GetStreamBankName(kcb, 0), "BGM");
    const Bytes copies = DataCell(bytes.data(), bytes.size(), 0, "StreamKwbAfs2Header");
    const Bytes header = DataCell(copies.data(), copies.size(), 0, "Header");
    ASSERT_GE(header.size(), 16u);
    ASSERT_EQ(std::memcmp(header.data(), "AFS2", 4), 0);
    // The bank as built: its table (the copy may run a little past it),
    // then its contents (zeros here) as far as the table's last offset.
    const std::int64_t tocSize = qivKestoKwbToc_GetHeaderSize(header.data(), std::int64_t(header.size()));
    ASSERT_GT(tocSize, 16);
    ASSERT_LE(tocSize, std::int64_t(header.size()));
    const std::size_t offsetWidth = header[5];
    std::uint64_t end = 0;
    for (std::size_t b = 0; b < offsetWidth; ++b)
        end |= std::uint64_t(header[std::size_t(tocSize) - offsetWidth + b]) << (8 * b);
    ASSERT_LT(end, 64u << 20);
    Bytes built = header;
    built.resize(std::max<std::size_t>(built.size(), std::size_t(end) + 16));
    Bytes otherBuild = built;
    otherBuild[std::size_t(tocSize) - offsetWidth] ^= 0x01; // the last content ends elsewhere
    ExpectBanksBelongOrAreRefused(kcb, {{"the bank built with it", built, true},
                                        {"another build's bank", otherBuild, false},
                                        {"another cue sheet's bank",
                                         MakeKwb({0, 1}, {Bytes(64, 1), Bytes(32, 2)}), false}});
    qivKestoExKcb_Release(kcb);
}

// A cue sheet without a copy of its bank's header (an in-game preview's)
// still checks the bank against the waves it streams from it: a bank that
// lists other waves, or more, is another cue sheet's or build's and is
// refused naming both.
TEST_F(QivKestoExKcbTest, WithoutACopyOfItsHeaderABankMustListTheWavesTheCueSheetStreams)
{
    QivTest::Table header = QivTest::ReadTable(ReadFixture("BGM-newest.kcb").data(),
                                               ReadFixture("BGM-newest.kcb").size());
    header["StreamKwbAfs2Header"].texts = {std::string()};
    Bytes bytes = header.Write();
    QivKestoExKcbHn kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);
    ASSERT_STREQ(qivKestoExKcb_GetStreamBankName(kcb, 0), "BGM");
    // The head of each wave it streams from the bank, as the waveform table
    // describes it.
    std::map<std::uint32_t, QivKestoExKcbWaveformRow> waves;
    QivKestoExKcbWaveformRow row{};
    for (std::int32_t r = 0; qivKestoExKcb_GetWaveformRow(kcb, r, &row) != 0; ++r)
        if ((row.streaming == 1 || row.streaming == 2) && row.streamKwbPortNo == 0)
            waves.emplace(row.streamKwbId, row);
    ASSERT_TRUE(std::any_of(waves.begin(), waves.end(), [](const auto& w) { return w.second.encodeType == 0; }));
    const auto head = [](const QivKestoExKcbWaveformRow& wave, std::uint32_t samples) {
        Bytes bytes(64, 0);
        const auto big = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
        };
        const auto little = [&](std::size_t at, std::uint32_t v, int width) {
            for (int i = 0; i < width; ++i)
                bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        };
        if (wave.encodeType == 0) {
            bytes[0] = 0x80;
            bytes[7] = wave.numChannels;
            big(8, wave.samplingRate);
            big(12, samples);
        } else {
            std::memcpy(bytes.data(), "RIFF", 4);
            std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
            little(22, wave.numChannels, 2);
            little(24, wave.samplingRate, 4);
            little(32, 2u * wave.numChannels, 2);
            std::memcpy(bytes.data() + 36, "data", 4);
            little(40, samples * 2u * wave.numChannels, 4);
        }
        return bytes;
    };
    const auto bank = [&](std::uint32_t extraId, std::int32_t longer) {
        std::vector<std::uint32_t> ids;
        std::vector<Bytes> contents;
        for (const auto& [id, wave] : waves) {
            ids.push_back(id);
            contents.push_back(head(wave, wave.numSamples + std::uint32_t(wave.encodeType == 0 ? longer : 0)));
        }
        if (extraId != 0) {
            ids.push_back(extraId);
            contents.push_back(Bytes(64, 1));
        }
        return MakeKwb(ids, contents);
    };
    const std::uint32_t past = waves.rbegin()->first + 1;
    std::vector<std::uint32_t> others;
    for (const auto& entry : waves)
        others.push_back(entry.first + 100);
    // Its waves listed last first: the bank's lookups would not find them.
    ASSERT_GE(waves.size(), 2u);
    std::vector<std::uint32_t> backwards;
    std::vector<Bytes> backwardContents;
    for (auto it = waves.rbegin(); it != waves.rend(); ++it) {
        backwards.push_back(it->first);
        backwardContents.push_back(head(it->second, it->second.numSamples));
    }
    const std::string inAnotherOrder = "lists the " + std::to_string(waves.size()) +
                                       " wave(s) the cuesheet streams from the stream bank 'BGM' in another order";
    ExpectBanksBelongOrAreRefused(kcb, {{"a bank of its waves in another order", MakeKwb(backwards, backwardContents),
                                         false, false, inAnotherOrder.c_str()}});
    ExpectBanksBelongOrAreRefused(kcb, {{"a bank of its waves", bank(0, 0), true},
                                        {"a bank of one wave more", bank(past, 0), false},
                                        {"a bank of other waves",
                                         MakeKwb(others, std::vector<Bytes>(others.size(), Bytes(64, 1))), false},
                                        {"another build's bank, its ZEL wave longer", bank(0, 32), false, true}});
    qivKestoExKcb_Release(kcb);
}

// A damaged copy of the stream bank's header is no missing copy: the load
// refuses the cue sheet naming the table and the column, so no bank check
// goes without what it compares with. A copy emptied to size 0 leaves the
// bank's waves to be checked instead.
TEST_F(QivKestoExKcbTest, ADamagedCopyOfTheBanksHeaderIsRefusedAndAnEmptiedOneChecksTheWaves)
{
    const Bytes intact = ReadFixture("BGM-newest.kcb");
    for (QivTest::DamagedBankHeaderCopy& damaged : QivTest::DamagedBankHeaderCopies(intact)) {
        SCOPED_TRACE(damaged.what);
        ErrorCapture errors;
        EXPECT_EQ(Load(damaged.bytes), nullptr);
        ASSERT_EQ(errors.Ids(), std::vector<std::string>{"E2022030203"});
        EXPECT_EQ(errors.Messages()[0], "E2022030203:The cuesheet(BGM) cannot be loaded: " + damaged.said + ".");
    }
    Bytes emptied = QivTest::WithEmptiedBankHeaderCopy(intact);
    QivKestoExKcbHn kcb = Load(emptied);
    ASSERT_NE(kcb, nullptr);
    ExpectBanksBelongOrAreRefused(kcb, {{"a bank of other waves",
                                         MakeKwb({40, 41}, {Bytes(64, 1), Bytes(32, 2)}), false}});
    qivKestoExKcb_Release(kcb);
}

// A column that the file's format version always has, lost to one changed
// character of its name, would leave the cues silent: the load refuses the
// file, naming it and the column. The check holds from the first version
// on: a 1.30 file that claims 1.26 lacks the columns 1.26 had.
TEST_F(QivKestoExKcbTest, AColumnItsFormatVersionRequiresIsMissingOnlyInADamagedFile)
{
    for (const char* version : kVersions) {
        const Bytes intact = ReadFixture(std::string("HeroLines-") + version + ".kcb");
        for (const std::string column : {"SeqCommandTable", "StringValueTable", "EventIndex", "NumTracks",
                                         "ReferenceItems"}) {
            SCOPED_TRACE(std::string(version) + ": " + column);
            Bytes damaged = intact;
            const std::string name = std::string(1, '\0') + column + std::string(1, '\0');
            const auto at = std::search(damaged.begin(), damaged.end(), name.begin(), name.end());
            ASSERT_NE(at, damaged.end());
            at[std::ptrdiff_t(column.size())] ^= 0x20; // its last letter's case
            ErrorCapture errors;
            EXPECT_EQ(Load(damaged), nullptr);
            ASSERT_EQ(errors.Ids(), std::vector<std::string>{"E2022030203"});
            EXPECT_NE(errors.Messages()[0].find("(HeroLines)"), std::string::npos) << errors.Messages()[0];
            EXPECT_NE(errors.Messages()[0].find("has no column \"" + column + "\""), std::string::npos)
                << errors.Messages()[0];
        }
    }
    QivTest::Table older = QivTest::ReadTable(ReadFixture("HeroLines-1.30.kcb").data(),
                                              ReadFixture("HeroLines-1.30.kcb").size());
    older["Version"].bits = {0x01260000};
    Bytes bytes = older.Write();
    ErrorCapture errors;
    EXPECT_EQ(Load(bytes), nullptr);
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_NE(errors.Messages()[0].find("has no column \"R"), std::string::npos) << errors.Messages()[0];
}

// A cell naming a row of another table, set one past that table's rows or
// far past them, and a first row or count run past: refused at load naming
// the cue sheet, the table, the row and the column; a count the readers
// clamp to its list, and the last row of a table, load.
TEST_F(QivKestoExKcbTest, AnIndexOrCountPastItsTableIsRefusedAtLoadNamingIt)
{
    struct Case {
        const char* sheet;
        const char* table;
        const char* column;
        std::uint32_t value;
        const char* said; // null: it loads
    };
    const Case cases[] = {
        // One track event and one sequence command.
        {"HeroLines", "TrackTable", "EventIndex", 1,
         "row 0 of \"TrackTable\": \"EventIndex\" names a row its table does not have"},
        {"HeroLines", "TrackTable", "EventIndex", 16384,
         "row 0 of \"TrackTable\": \"EventIndex\" names a row its table does not have"},
        {"HeroLines", "SequenceTable", "CommandIndex", 128,
         "row 0 of \"SequenceTable\": \"CommandIndex\" names a row its table does not have"},
        {"HeroLines", "CueTable", "ReferenceIndex", 1,
         "row 0 of \"CueTable\": \"ReferenceIndex\" names a row its table does not have"},
        // One global TAVEN reference, two tracks listed.
        {"ForestSE", "SequenceTable", "GlobalTavenNumRefs", 2,
         "row 0 of \"SequenceTable\": \"GlobalTavenStartIndex\" and \"GlobalTavenNumRefs\" run past"},
        {"ForestSE", "SequenceTable", "GlobalTavenStartIndex", 1, "\"GlobalTavenStartIndex\" and"},
        {"ForestSE", "SequenceTable", "NumTracks", 3, nullptr},
        // One stream bank, listing waves 0 to 4; nine track events, the last
        // row 8.
        {"BGM", "WaveformTable", "StreamKwbPortNo", 1,
         "row 0 of \"WaveformTable\": \"StreamKwbPortNo\" names a stream bank the cue sheet does not have"},
        {"BGM", "WaveformTable", "StreamKwbId", 0xFFFE,
         "row 0 of \"WaveformTable\": \"StreamKwbId\" names a wave the stream bank 'BGM' does not list"},
        {"BGM", "ActionTrackTable", "CommandIndex", 9,
         "row 0 of \"ActionTrackTable\": \"CommandIndex\" names a row its table does not have"},
        {"BGM", "ActionTrackTable", "CommandIndex", 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + c.table + "." + c.column + " = " + std::to_string(c.value));
        Bytes bytes = ReadFixture(std::string(c.sheet) + "-newest.kcb");
        QivTest::Patch(bytes, c.table, 0, c.column, c.value);
        ErrorCapture errors;
        QivKestoExKcbHn kcb = Load(bytes);
        if (c.said == nullptr) {
            EXPECT_NE(kcb, nullptr) << ::testing::PrintToString(errors.Messages());
            qivKestoExKcb_Release(kcb);
            continue;
        }
        EXPECT_EQ(kcb, nullptr);
        ASSERT_EQ(errors.Ids(), std::vector<std::string>{"E2022030203"});
        EXPECT_NE(errors.Messages()[0].find("cuesheet(" + std::string(c.sheet) + ")"), std::string::npos);
        EXPECT_NE(errors.Messages()[0].find(c.said), std::string::npos) << errors.Messages()[0];
    }
}

// A nested table whose magic is damaged is no table the sheet lacks: the
// load fails naming it. The build's placeholder for a sheet without stream
// banks, 16 zero bytes, is no damage.
TEST_F(QivKestoExKcbTest, ACellThatHoldsNoTableIsADamagedTableUnlessItIsTheBanksPlaceholder)
{
    Bytes bytes = ReadFixture("HeroLines-newest.kcb");
    const std::string magic = "@UTF";
    const auto nested = std::search(bytes.begin() + 4, bytes.end(), magic.begin(), magic.end());
    ASSERT_NE(nested, bytes.end());
    nested[3] ^= 1;
    ErrorCapture errors;
    EXPECT_EQ(Load(bytes), nullptr);
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_NE(errors.Messages()[0].find("The cuesheet(HeroLines) cannot be loaded: its table \""), std::string::npos)
        << errors.Messages()[0];
    EXPECT_NE(errors.Messages()[0].find("\" is damaged"), std::string::npos) << errors.Messages()[0];

    Bytes intact = ReadFixture("HeroLines-newest.kcb");
    QivTest::Table header = QivTest::ReadTable(intact.data(), intact.size());
    ASSERT_EQ(header["StreamKwbHash"].texts.at(0), std::string(16, '\0'));
    errors.Clear();
    QivKestoExKcbHn kcb = Load(intact);
    EXPECT_NE(kcb, nullptr) << ::testing::PrintToString(errors.Messages());
    qivKestoExKcb_Release(kcb);
}

// Data whose header does not open (a column before the name retyped to
// another width, the file cut short) are still refused by the sheet's name.
TEST_F(QivKestoExKcbTest, AHeaderThatDoesNotOpenStillNamesItsCueSheet)
{
    Bytes retyped = ReadFixture("HeroLines-newest.kcb");
    ASSERT_TRUE(QivTest::RetypeColumn(retyped, "", "Size", QIVUTF_TYPE_U8));
    Bytes cut = ReadFixture("HeroLines-newest.kcb");
    cut.resize(cut.size() / 2);
    const std::pair<Bytes*, const char*> cases[] = {
        {&retyped, "its table \"Header\" has column \"Size\" of type U8, not U32"},
        {&cut, "its table \"Header\" is cut short"},
    };
    for (const auto& [bytes, said] : cases) {
        SCOPED_TRACE(said);
        ErrorCapture errors;
        EXPECT_EQ(Load(*bytes), nullptr);
        ASSERT_EQ(errors.Messages().size(), 1u);
        EXPECT_EQ(errors.Messages()[0],
                  std::string("E2022030203:The cuesheet(HeroLines) cannot be loaded: ") + said + ".");
    }
}

TEST_F(QivKestoExKcbTest, LoadingNeedsTheInitialisedLibraryAndSoundData)
{
    Bytes bytes = ReadFixture("HeroLines-1.42.kcb");
    qivKestoExKcb_FinalizeRegistry();
    {
        ErrorCapture errors;
        EXPECT_EQ(Load(bytes), nullptr);
        EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2022030201"});
    }
    qivKestoExKcb_InitializeRegistry();

    // A nested table cut short: the load fails naming the cue sheet.
    Bytes broken = bytes;
    const std::string magic = "@UTF";
    auto nested = std::search(broken.begin() + 4, broken.end(), magic.begin(), magic.end());
    ASSERT_NE(nested, broken.end());
    nested[7] = 0xFF; // its size now reaches past the cell
    ErrorCapture errors;
    EXPECT_EQ(Load(broken), nullptr);
    ASSERT_EQ(errors.Ids(), std::vector<std::string>{"E2022030203"});
    EXPECT_NE(errors.Messages()[0].find("(HeroLines)"), std::string::npos) << errors.Messages()[0];

    // Every cut of the bytes either loads or fails cleanly; nothing reads
    // past the cut.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 61) {
        Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(part.data(), static_cast<std::int64_t>(part.size()), nullptr,
                                                        nullptr, nullptr, 0);
        if (kcb != nullptr)
            qivKestoExKcb_Release(kcb);
    }
    std::vector<unsigned char> small(64);
    errors.Clear();
    EXPECT_EQ(qivKestoExKcb_LoadKcbData(bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr, nullptr,
                                        small.data(), 64),
              nullptr);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2022030204"});
}

// Fills a row with a pattern, asks the reader for it and says whether the
// reader refused and left every byte of the row as it was.
template <class Row, class Read>
::testing::AssertionResult RefusesAndLeavesTheRow(Read read)
{
    Row row;
    std::memset(static_cast<void*>(&row), 0xA5, sizeof row);
    Row before;
    std::memcpy(static_cast<void*>(&before), &row, sizeof row);
    if (read(&row) != 0)
        return ::testing::AssertionFailure() << "the reader gave a row";
    if (std::memcmp(&row, &before, sizeof row) != 0)
        return ::testing::AssertionFailure() << "the refused row was written";
    if (read(nullptr) != 0)
        return ::testing::AssertionFailure() << "the reader gave a row for no row";
    return ::testing::AssertionSuccess();
}

// A row reader under test: its table, and its check at one index.
struct RowReader {
    const char* name;
    std::int32_t table;
    std::function<::testing::AssertionResult(QivKestoExKcbHn, std::int32_t)> refuses;
};

template <class Row>
RowReader Reader(const char* name, std::int32_t table, std::int32_t (*reader)(QivKestoExKcbHn, std::int32_t, Row*))
{
    return {name, table, [reader](QivKestoExKcbHn kcb, std::int32_t index) {
                return RefusesAndLeavesTheRow<Row>([&](Row* row) { return reader(kcb, index, row); });
            }};
}

TEST_F(QivKestoExKcbTest, ReadersRefuseRowsOutsideTheirTablesAndLeaveTheRowAsItWas)
{
    const RowReader readers[] = {
        Reader("cue", QIVKESTOEX_KCB_TABLE_CUE, qivKestoExKcb_GetCueRow),
        Reader("synth", QIVKESTOEX_KCB_TABLE_SYNTH, qivKestoExKcb_GetSynthRow),
        Reader("sequence", QIVKESTOEX_KCB_TABLE_SEQUENCE, qivKestoExKcb_GetSequenceRow),
        Reader("block sequence", QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE, qivKestoExKcb_GetBlockSequenceRow),
        Reader("block", QIVKESTOEX_KCB_TABLE_BLOCK, qivKestoExKcb_GetBlockRow),
        Reader("track", QIVKESTOEX_KCB_TABLE_TRACK, qivKestoExKcb_GetTrackRow),
        Reader("action track", QIVKESTOEX_KCB_TABLE_ACTION_TRACK, qivKestoExKcb_GetActionTrackRow),
        Reader("waveform", QIVKESTOEX_KCB_TABLE_WAVEFORM, qivKestoExKcb_GetWaveformRow),
        Reader("instrument track", QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_TRACK, qivKestoExKcb_GetInstrumentTrackRow),
        Reader("MIDI track", QIVKESTOEX_KCB_TABLE_MIDI_TRACK, qivKestoExKcb_GetMidiTrackRow),
        Reader("sound generator", QIVKESTOEX_KCB_TABLE_SOUND_GENERATOR, qivKestoExKcb_GetSoundGeneratorRow),
        Reader("outside link", QIVKESTOEX_KCB_TABLE_OUTSIDE_LINK, qivKestoExKcb_GetOutsideLinkRow),
        Reader("beat sync", QIVKESTOEX_KCB_TABLE_BEAT_SYNC_INFO, qivKestoExKcb_GetBeatSyncInfo),
        Reader("comparison", QIVKESTOEX_KCB_TABLE_CONDITION, qivKestoExKcb_GetComparison),
        Reader("condition", QIVKESTOEX_KCB_TABLE_PARAMETER_ACTION, qivKestoExKcb_GetCondition),
        Reader("auto modulation", QIVKESTOEX_KCB_TABLE_AUTO_MODULATION, qivKestoExKcb_GetAutoModulation),
        Reader("TAVEN", QIVKESTOEX_KCB_TABLE_TAVEN, qivKestoExKcb_GetTavenRow),
        Reader("graph", QIVKESTOEX_KCB_TABLE_GRAPH, qivKestoExKcb_GetGraphRow),
        {"command stream", QIVKESTOEX_KCB_TABLE_TRACK_EVENT,
         [](QivKestoExKcbHn kcb, std::int32_t index) {
             return RefusesAndLeavesTheRow<QivKestoExKcbBytes>([&](QivKestoExKcbBytes* stream) {
                 return qivKestoExKcb_GetCommandStream(kcb, QIVKESTOEX_KCB_TABLE_TRACK_EVENT, index, stream);
             });
         }},
    };
    Bytes bytes = ReadFixture("BGM-newest.kcb");
    QivKestoExKcbHn loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    // Where a table is missing its first row is out of reach too.
    const auto pastTheEnd = [&](std::int32_t table) {
        QivUtfHn handle = nullptr;
        return qivKestoExKcb_HasTable(loaded, table, &handle) != 0 ? qivUtf_GetNumRows(handle) : 0;
    };
    for (QivKestoExKcbHn kcb : {loaded, static_cast<QivKestoExKcbHn>(nullptr)}) {
        for (const RowReader& reader : readers)
            for (const std::int32_t index : {-1, pastTheEnd(reader.table), 0x7FFFFFFF})
                EXPECT_TRUE(reader.refuses(kcb, index)) << reader.name << " row " << index;
        for (const std::int32_t index : {-1, pastTheEnd(QIVKESTOEX_KCB_TABLE_STRING_VALUE)})
            EXPECT_EQ(qivKestoExKcb_GetString(kcb, index), nullptr);
        EXPECT_EQ(qivKestoExKcb_GetGlobalTavenReference(kcb, -1), nullptr);
    }
    // A table that holds no command streams gives none, whatever the row.
    QivKestoExKcbBytes stream{};
    EXPECT_EQ(qivKestoExKcb_GetCommandStream(loaded, QIVKESTOEX_KCB_TABLE_CUE, 0, &stream), 0);
    qivKestoExKcb_Release(loaded);
}

} // namespace
