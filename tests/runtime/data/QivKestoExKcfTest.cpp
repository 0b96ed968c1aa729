#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/DamagedTables.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/SampleKcf.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void* KcfTestAllocate(void*, std::uint32_t size)
{
    return std::malloc(size);
}

void KcfTestFree(void*, void* block)
{
    std::free(block);
}

using QivTest::Patch;

class QivKestoExKcfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qivKesto_SetUserMallocFunction(KcfTestAllocate, nullptr);
        qivKesto_SetUserFreeFunction(KcfTestFree, nullptr);
    }

    void TearDown() override
    {
        qivKestoEx_UnregisterKcfCore();
        qivKestoExKcf_ResetRegistration();
        qivKestoExKcf_SetLibraryRunning(0);
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
    }

    // Registers the bytes as the library does at start.
    bool Register(Bytes& bytes)
    {
        QivKestoExKcfLocation location{};
        location.type = QIVKESTOEX_KCF_LOCATION_MEMORY;
        location.data = bytes.data();
        location.size = static_cast<std::int64_t>(bytes.size());
        void* data = nullptr;
        std::int64_t size = 0;
        return qivKestoExKcf_LoadForInitialize(&location, &data, &size) && data == bytes.data() &&
               qivKestoExKcf_RegisterLoaded(nullptr, 0) && qivKestoExKcf_ApplyLoaded();
    }
};

std::string NameOfCategory(std::int32_t index)
{
    QivKestoExKcfCategoryRow row{};
    return qivKestoExKcf_GetCategoryRow(index, &row) != 0 ? row.name : "(none)";
}

TEST_F(QivKestoExKcfTest, TheSampleConfigurationRegistersAndReadsBackWhatItHeld)
{
    struct Version {
        const char* file;
        std::uint32_t format;
        std::uint32_t kavunParameter; // control 1005 of the KAVUN rule
        float graphAtOne;             // older formats keep volumes in units of 1/10000
    };
    for (const Version& version : {Version{"SampleGame-1.22.kcf", 0x01220000, 0x10005, 5000.0f},
                                   Version{"SampleGame-1.33.kcf", 0x01330000, 0x10000 + 1005, 0.5f}}) {
        SCOPED_TRACE(version.file);
        Bytes bytes = QivTest::ReadSampleKcf(version.file);
        ErrorCapture errors;
        ASSERT_TRUE(Register(bytes));
        EXPECT_EQ(qivKestoExKcf_IsRegistered(1), 1);
        EXPECT_EQ(qivKestoExKcf_GetFormatVersion(), version.format);
        EXPECT_EQ(qivKestoKcf_GetData(), bytes.data());

        // Categories: ids 0 to 3 in id order, found by id and name.
        const std::uint16_t bgm = qivKestoExKcf_FindCategoryByName("BGM");
        const std::uint16_t se = qivKestoExKcf_FindCategoryById(1);
        const std::uint16_t voice = qivKestoExKcf_FindCategoryById(2);
        EXPECT_EQ(NameOfCategory(bgm), "BGM");
        EXPECT_EQ(NameOfCategory(se), "SE");
        EXPECT_EQ(NameOfCategory(voice), "Voice");
        QivKestoExKcfCategoryRow category{};
        ASSERT_EQ(qivKestoExKcf_GetCategoryRow(voice, &category), 1);
        EXPECT_EQ(category.id, 2u);
        EXPECT_EQ(category.groupIndex, 0);
        EXPECT_GE(category.commandIndex, 0);
        QivKestoExKcbBytes command{};
        ASSERT_EQ(qivKestoExKcf_GetCommand(category.commandIndex, &command), 1);
        EXPECT_GT(command.size, 0u);
        const std::uint16_t limited = qivKestoExKcf_FindCategoryByName("Limited");
        ASSERT_EQ(qivKestoExKcf_GetCategoryRow(limited, &category), 1);
        EXPECT_EQ(category.id, 3u);
        EXPECT_EQ(qivKestoExKcf_FindCategoryById(3), limited);
        EXPECT_EQ(qivKestoExKcf_GetCategoryRow(4, &category), 0);

        // The game variable and the selector with its labels.
        QivKestoExKcfGameVariable weather{-1, -1.0f};
        ASSERT_EQ(qivKestoExKcf_GetGameVariableByName("Weather", &weather), 1);
        std::uint32_t weatherId = 0;
        float value = -1.0f;
        ASSERT_EQ(qivKestoEx_GetGameVariableInfo(weather.index, &weatherId, &value), 1);
        EXPECT_EQ(value, weather.value);
        EXPECT_EQ(qivKestoEx_GetNumGameVariables(), 1);
        std::int32_t selector = -1;
        std::int32_t label = -1;
        ASSERT_EQ(qivKestoExKcf_FindSelectorLabel("Surface", "Stone", &selector, &label), 1);
        EXPECT_EQ(label, 1);
        QivKestoExKcfSelectorRow surface{};
        ASSERT_EQ(qivKestoExKcf_GetSelectorRow(selector, &surface), 1);
        EXPECT_EQ(surface.numLabels, 2);
        EXPECT_EQ(surface.currentLabel, 0); // the default label, Grass
        const char* selectorName = nullptr;
        const char* labelName = nullptr;
        ASSERT_EQ(qivKestoExKcf_GetSelectorNames(selector, 0, &selectorName, &labelName), 1);
        EXPECT_STREQ(selectorName, "Surface");
        EXPECT_STREQ(labelName, "Grass");

        // The KAVUN rule: voices duck the music through the "Duck" control.
        ASSERT_EQ(qivKestoExKcf_GetNumKavunRules(), 1);
        QivKestoExKcfKavunRule rule{};
        ASSERT_EQ(qivKestoExKcf_GetKavunRule(0, &rule), 1);
        EXPECT_EQ(rule.sourceCategory, voice);
        EXPECT_EQ(rule.targetCategory, bgm);
        EXPECT_EQ(rule.entryValue, 250);
        EXPECT_FLOAT_EQ(rule.duckerLevel, 0.5f);
        EXPECT_EQ(rule.parameterId, version.kavunParameter);

        // The global TAVEN, its control and its graph at two control values.
        const std::uint16_t fade = qivKestoExKcf_FindGlobalTaven("FootstepFade");
        ASSERT_NE(fade, 0xFFFF);
        QivKestoExKcfTavenInfo taven{};
        ASSERT_EQ(qivKestoExKcf_GetTaven(0x8000 | fade, &taven), 1);
        EXPECT_EQ(taven.controlId, 3);
        EXPECT_EQ(taven.autoModulationIndex, -1);
        EXPECT_EQ(qivKestoExKcf_FindControlIdByName(nullptr, "Distance"), 3);
        EXPECT_STREQ(qivKestoExKcf_GetTavenControlName(nullptr, 1005), "Duck");
        QivKestoExKcbTavenRow global{};
        ASSERT_EQ(qivKestoExKcf_GetGlobalTaven(fade, &global), 1);
        ASSERT_EQ(global.graphCount, 1);
        QivKestoExKcbGraphRow graph{};
        ASSERT_EQ(qivKestoExKcf_GetGraphRow((global.graphIndexes.data[0] << 8) | global.graphIndexes.data[1], &graph),
                  1);
        float atOne = 0.0f;
        ASSERT_EQ(qivKestoExKcb_EvaluateCurve(&graph, 1.0f, &atOne), 1);
        EXPECT_NEAR(atOne, version.graphAtOne, 1e-3f);

        // Voice-limit groups, built once.
        EXPECT_EQ(qivKestoExKcf_FindVoiceLimitGroup("Footsteps"), 0);
        EXPECT_EQ(qivKestoExKcf_FindVoiceLimitGroup("Solo"), 1);
        std::int32_t groups = 0;
        const std::uint32_t* limits = qivKestoExKcf_GetVoiceLimitGroupTable(&groups);
        ASSERT_EQ(groups, 2);
        EXPECT_EQ(limits[0], 3u);
        EXPECT_EQ(limits[1], 1u);
        EXPECT_EQ(qivKestoExKcf_GetVoiceLimitGroupTable(nullptr), limits);

        // Buses by name, the mixer's DSP setting with its snapshot, effects.
        const std::int32_t master = qivKestoExKcf_GetBusIndexByName("MasterOut");
        ASSERT_GE(master, 0);
        EXPECT_EQ(qivKestoExKcf_GetDefaultBusIndex(), master);
        EXPECT_EQ(qivKestoKcf_GetBusNameIndex("Reverb"), qivKestoExKcf_GetBusIndexByName("Reverb"));
        EXPECT_EQ(qivKestoKcf_GetBusNameIndex("NoSuchBus"), 0xFFFF);
        QivKestoKcfDspBusSetting mixer{};
        ASSERT_EQ(qivKestoKcf_FindDspBusSetting("Mixer", &mixer), 1);
        EXPECT_EQ(mixer.numBuses, 3);
        EXPECT_EQ(qivKestoExKcf_FindDspSetting("Mixer"), mixer.settingIndex);
        QivKestoKcfSnapshot indoor{};
        ASSERT_EQ(qivKestoKcf_FindSnapshot(&mixer, "Indoor", &indoor), 1);
        EXPECT_GE(indoor.numBuses, 1);
        std::int32_t effects = 0;
        for (std::int32_t b = 0; b < mixer.numBuses; ++b) {
            QivKestoKcfBus bus{};
            ASSERT_EQ(qivKestoKcf_GetBus(mixer.busIndexes[b], &bus), 1);
            for (std::int32_t e = 0; e < bus.numEffects; ++e, ++effects) {
                const char* name = qivKestoKcf_GetEffectName(bus.firstEffect + e);
                ASSERT_NE(name, nullptr);
                EXPECT_TRUE(std::strstr(name, "Reverb") != nullptr || std::strstr(name, "Biquad") != nullptr) << name;
                std::uint8_t parameters[8];
                std::int32_t total = 0;
                std::int32_t configuration = 0;
                std::int32_t bypass = -1;
                const std::int32_t copied = qivKestoKcf_ReadEffectParameters(
                    bus.firstEffect + e, nullptr, 0, parameters, sizeof parameters, 0, &configuration, &total, &bypass);
                EXPECT_GT(total, 0);
                EXPECT_EQ(copied, total < 8 ? total : 8);
                EXPECT_EQ(qivKestoKcf_ReadEffectParameters(bus.firstEffect + e, nullptr, 0, parameters, 8, total,
                                                           nullptr, nullptr, nullptr),
                          0);
            }
        }
        EXPECT_EQ(effects, 2);
        qivKestoEx_UnregisterKcfCore();
        EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 0);
        // Read without the voice layer, only that layer's absence is told.
        for (const std::string& message : errors.Messages())
            EXPECT_EQ(message.rfind("E2010022710", 0), 0U) << message;
    }
}

TEST_F(QivKestoExKcfTest, WithoutAConfigurationTheLookupsWarnAndFindNothing)
{
    ErrorCapture errors;
    EXPECT_EQ(qivKestoExKcf_FindCategoryById(1), 0xFFFF);
    EXPECT_EQ(qivKestoExKcf_FindCategoryByName("SE"), 0xFFFF);
    EXPECT_EQ(qivKestoExKcf_GetGameVariableValueById(0), 0.0f);
    std::uint16_t index = 7;
    EXPECT_EQ(qivKestoExKcf_FindSelector("Surface", &index), -1);
    EXPECT_EQ(index, 7);
    std::int32_t selector = 0;
    std::int32_t label = 0;
    EXPECT_EQ(qivKestoExKcf_FindSelectorLabel("Surface", "Grass", &selector, &label), 0);
    EXPECT_EQ(selector, -1);
    EXPECT_EQ(label, -1);
    EXPECT_EQ(qivKestoExKcf_GetNumKavunRules(), 0xFFFF);
    EXPECT_EQ(qivKestoEx_GetNumGameVariables(), -1);
    EXPECT_EQ(errors.Count("W2023051001"), 7);
    EXPECT_EQ(qivKestoExKcf_IsRegistered(1), 0);
    EXPECT_EQ(errors.Count("E2010091600"), 1);
    // Without a bus-name table the buses go by their fixed names.
    EXPECT_EQ(qivKestoExKcf_GetBusIndexByName("MasterOut"), 0);
    EXPECT_EQ(qivKestoExKcf_GetBusIndexByName("BUS7"), 7);
    EXPECT_EQ(qivKestoExKcf_GetBusIndexByName("BUS8"), -1);
    EXPECT_EQ(qivKestoKcf_GetBusNameMapSize(), 0);
    EXPECT_EQ(qivKestoExKcf_GetSendParameterBus(106), 0xFFFF);
}

// A send to a bus the configuration lacks takes a bus of its own for each
// name, told by the whole name: two long names that differ only at their
// ends are two buses.
TEST_F(QivKestoExKcfTest, SendsToBusesTheConfigurationLacksKeepEachWholeName)
{
    Bytes bytes = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
    ASSERT_TRUE(Register(bytes));
    const std::string common(70, 'B');
    const std::string near = common + "_Near";
    const std::string far = common + "_Far";
    const std::int32_t first = qivKestoExKcf_GetSendBusIndexByName(near.c_str());
    const std::int32_t second = qivKestoExKcf_GetSendBusIndexByName(far.c_str());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(qivKestoExKcf_GetSendBusIndexByName(near.c_str()), first);
    const char* firstName = qivKestoExKcf_GetUnknownBusName(std::uint32_t(first));
    const char* secondName = qivKestoExKcf_GetUnknownBusName(std::uint32_t(second));
    EXPECT_EQ(std::string(firstName != nullptr ? firstName : ""), near);
    EXPECT_EQ(std::string(secondName != nullptr ? secondName : ""), far);
}

TEST_F(QivKestoExKcfTest, GameVariablesAndSelectorLabelsAreWrittenBackIntoTheRegisteredBytes)
{
    Bytes bytes = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
    ASSERT_TRUE(Register(bytes));
    ErrorCapture errors;
    QivKestoExKcfGameVariable weather{};
    ASSERT_EQ(qivKestoExKcf_GetGameVariableByName("Weather", &weather), 1);
    std::uint32_t id = 0;
    ASSERT_EQ(qivKestoEx_GetGameVariableInfo(weather.index, &id, nullptr), 1);
    EXPECT_EQ(qivKestoExKcf_SetGameVariableById(id, 0.75f), 1);
    EXPECT_EQ(qivKestoExKcf_GetGameVariableValueByName("Weather"), 0.75f);
    // An unknown id changes nothing.
    EXPECT_EQ(qivKestoExKcf_SetGameVariableById(id + 100, 0.25f), 0);
    EXPECT_EQ(errors.Count("E2012091302"), 1);
    EXPECT_EQ(qivKestoExKcf_GetGameVariableValueById(id), 0.75f);

    std::int32_t selector = -1;
    QivKestoExKcfSelectorRow row{};
    ASSERT_EQ(qivKestoExKcf_FindSelectorByName("Surface", &selector, &row), 1);
    row.currentLabel = 1;
    EXPECT_EQ(qivKestoExKcf_SetSelectorCurrentLabel(selector, &row), 1);
    QivKestoExKcfSelectorRow stored{};
    ASSERT_EQ(qivKestoExKcf_GetSelectorRow(selector, &stored), 1);
    EXPECT_EQ(stored.currentLabel, 1);
    row.currentLabel = 2; // the selector has two labels
    EXPECT_EQ(qivKestoExKcf_SetSelectorCurrentLabel(selector, &row), 0);
    EXPECT_EQ(errors.Count("E2019040803"), 1);
    ASSERT_EQ(qivKestoExKcf_GetSelectorRow(selector, &stored), 1);
    EXPECT_EQ(stored.currentLabel, 1);
}

// One changed character of a column name: the column is gone from its table.
void RenameColumn(Bytes& bytes, const std::string& column)
{
    const std::string name = std::string(1, '\0') + column + std::string(1, '\0');
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end()) << column;
    at[std::ptrdiff_t(column.size())] ^= 0x20;
}

TEST_F(QivKestoExKcfTest, AConfigurationWhoseTablesFailTheChecksIsRefusedWhole)
{
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        const char* told = nullptr;
    };
    const Damage damages[] = {
        {"KAVUN source category", [](Bytes& b) { Patch(b, "KavunTable", 0, "Src", 4); }},
        {"category name index", [](Bytes& b) { Patch(b, "CategoryNameTable", 0, "Index", 9); }},
        {"selector labels", [](Bytes& b) { Patch(b, "SelectorTable", 0, "LabelStartIndex", 40); }},
        {"selector current label", [](Bytes& b) { Patch(b, "SelectorTable", 0, "GlobalLabelIndex", 2); }},
        {"global TAVEN name", [](Bytes& b) { Patch(b, "GlobalTavenNameTable", 0, "Index", 5); }},
        {"DSP setting buses", [](Bytes& b) { Patch(b, "DspSettingTable", 0, "StartIndex", 40); }},
        // Columns every configuration of the format has: the buses' sends,
        // the effects' values.
        {"bus sends column", [](Bytes& b) { RenameColumn(b, "NumBusLinks"); },
         "its table \"BusTable\" has no column \"NumBusLinks\""},
        {"effect values column", [](Bytes& b) { RenameColumn(b, "Parameters"); },
         "its table \"DspFxTable\" has no column \"Parameters\""},
        {"truncated", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"format too old", [](Bytes&) {}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        Bytes bytes = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
        damage.apply(bytes);
        if (std::strcmp(damage.what, "format too old") == 0) {
            std::vector<unsigned char> work(8192);
            QivUtfHn header = qivUtf_OpenWritable(bytes.data(), static_cast<std::int64_t>(bytes.size()), work.data(),
                                                  static_cast<std::int32_t>(work.size()));
            std::uint8_t* version = qivUtf_GetWritableCell(header, 0, qivUtf_FindColumn(header, "Version"));
            ASSERT_NE(version, nullptr);
            version[0] = 0;
        }
        ErrorCapture errors;
        EXPECT_FALSE(Register(bytes));
        EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 0);
        EXPECT_EQ(qivKestoExKcf_GetFormatVersion(), 0u);
        EXPECT_EQ(errors.Count("E2015042303") + errors.Count("E2010031601"), 1) << errors.Messages().size();
        if (damage.told != nullptr) {
            const std::vector<std::string> messages = errors.Messages();
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
                return m.find(damage.told) != std::string::npos;
            })) << ::testing::PrintToString(messages);
        }
        auto reader = std::make_unique<QivKestoExKcfReader>();
        EXPECT_EQ(qivKestoExKcf_OpenReader(reader.get(), bytes.data(), static_cast<std::int64_t>(bytes.size())), 0);
        QivKestoExKcfSummary summary{};
        EXPECT_EQ(qivKestoExKcf_GetSummary(reader.get(), &summary), 0);
        qivKestoExKcf_ResetRegistration();
    }
}

// The counts by which a configuration raises the library's limits, at the
// largest the library takes and past it: refused when opened, naming the
// file, the table and the column; the largest is read as it stands.
TEST_F(QivKestoExKcfTest, ARegistrationCountOutOfRangeIsRefusedNamingItsColumn)
{
    const char* const columns[] = {"MaxVirtualVoices", "MaxParameterBlocks", "MaxSequences",
                                   "MaxTracks",        "MaxTrackItems",      "MaxFaders"};
    for (const char* column : columns) {
        for (const std::uint32_t value : {0x20000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 32768u, 32767u}) {
            SCOPED_TRACE(std::string(column) + " " + std::to_string(static_cast<std::int32_t>(value)));
            Bytes bytes = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
            Patch(bytes, "RegistrationOption", 0, column, value);
            ErrorCapture errors;
            auto reader = std::make_unique<QivKestoExKcfReader>();
            const std::int32_t opened =
                qivKestoExKcf_OpenReader(reader.get(), bytes.data(), static_cast<std::int64_t>(bytes.size()));
            QivKestoExKcfInitRecord record{};
            if (value == 32767u) {
                EXPECT_EQ(opened, 1) << ::testing::PrintToString(errors.Messages());
                ASSERT_EQ(qivKestoExKcf_ReadConfiguration(bytes.data(), static_cast<std::int64_t>(bytes.size()),
                                                          &record),
                          1);
                const std::int32_t read = std::string(column) == "MaxVirtualVoices" ? record.maxVirtualVoices
                                          : std::string(column) == "MaxSequences"   ? record.maxSequences
                                          : std::string(column) == "MaxTracks"      ? record.maxTracks
                                          : std::string(column) == "MaxTrackItems"  ? record.maxTrackItems
                                          : std::string(column) == "MaxFaders"      ? record.maxFaders
                                                                                    : record.maxParameterBlocks;
                EXPECT_EQ(read, 32767);
                continue;
            }
            EXPECT_EQ(opened, 0);
            ASSERT_EQ(errors.Messages().size(), 1u);
            EXPECT_NE(errors.Messages()[0].find("E2015042303:The KCF(SampleGame) cannot be read: row 0 of "
                                                "\"RegistrationOption\": \"" + std::string(column) + "\" is " +
                                                std::to_string(static_cast<std::int32_t>(value)) + ", not 0 to 32767"),
                      std::string::npos)
                << errors.Messages()[0];
            EXPECT_EQ(qivKestoExKcf_ReadConfiguration(bytes.data(), static_cast<std::int64_t>(bytes.size()), &record),
                      0);
        }
    }
}

// A column of the header or of a nested table retyped to another width (its
// rows no longer add up): refused naming the table, the column and both
// types, and the configuration by its name, as a cue sheet's is.
TEST_F(QivKestoExKcfTest, AColumnRetypedToAnotherWidthIsNamedWithBothTypes)
{
    struct Case {
        const char* table; // null: the header
        const char* column;
        const char* said;
    };
    const Case cases[] = {
        // Before its name in the row: the name is still found.
        {nullptr, "Size", "its table \"Header\" has column \"Size\" of type U8, not U32"},
        {"BusTable", "Volume", "its table \"BusTable\" has column \"Volume\" of type U8, not FLOAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Bytes bytes = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
        ASSERT_TRUE(QivTest::RetypeColumn(bytes, c.table != nullptr ? c.table : "", c.column, QIVUTF_TYPE_U8));
        ErrorCapture errors;
        auto reader = std::make_unique<QivKestoExKcfReader>();
        EXPECT_EQ(qivKestoExKcf_OpenReader(reader.get(), bytes.data(), static_cast<std::int64_t>(bytes.size())), 0);
        ASSERT_EQ(errors.Messages().size(), 1u);
        EXPECT_NE(errors.Messages()[0].find(std::string("The KCF(SampleGame) cannot be read: ") + c.said),
                  std::string::npos)
            << errors.Messages()[0];
    }
}

// A header of the format version and one KAVUN table whose rows all share
// their cells, so the rows take no bytes.
Bytes MakeKcfWithKavunRows(std::uint32_t rows)
{
    using QivTest::Column;
    const Bytes kavun = QivTest::WriteTable("Kavun", {Column{"Src", QIVUTF_TYPE_U16, true, {0xFFFF}, {}}}, rows);
    return QivTest::WriteTable("Header",
                               QivTest::CompleteHeader(
                                   {Column{"Version", QIVUTF_TYPE_U32, false, {0x01330000}, {}},
                                    Column{"KavunTable", QIVUTF_TYPE_DATA, false, {}, {QivTest::AsBlob(kavun)}}},
                                   false),
                               1);
}

TEST_F(QivKestoExKcfTest, ATableWithMoreRowsThanSixteenBitIndexesReachIsRefused)
{
    auto reader = std::make_unique<QivKestoExKcfReader>();
    Bytes small = MakeKcfWithKavunRows(2);
    ASSERT_EQ(qivKestoExKcf_OpenReader(reader.get(), small.data(), static_cast<std::int64_t>(small.size())), 1);
    QivKestoExKcfSummary summary{};
    ASSERT_EQ(qivKestoExKcf_GetSummary(reader.get(), &summary), 1);
    EXPECT_EQ(summary.numKavunRules, 2);
    ErrorCapture errors;
    Bytes huge = MakeKcfWithKavunRows(0x10000);
    EXPECT_EQ(qivKestoExKcf_OpenReader(reader.get(), huge.data(), static_cast<std::int64_t>(huge.size())), 0);
    EXPECT_EQ(errors.Count("E2015042303"), 1);
}

std::uint64_t FloatBits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string BigFloats(std::initializer_list<float> values)
{
    std::string bytes;
    for (float value : values) {
        const std::uint64_t bits = FloatBits(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(bits >> shift));
    }
    return bytes;
}

TEST_F(QivKestoExKcfTest, MixerGraphsAreEvaluatedOnceForEachControlValue)
{
    using QivTest::Column;
    // One mixer TAVEN with one graph from (0, 0) to (1, 2) driving bus 3;
    // the work cells start at a value no control takes.
    const Bytes taven = QivTest::WriteTable(
        "MixerTaven", {Column{"ControlId", QIVUTF_TYPE_U16, false, {40}, {}},
                       Column{"GraphIndexes", QIVUTF_TYPE_DATA, false, {}, {std::string("\0\0", 2)}},
                       Column{"DefaultControl", QIVUTF_TYPE_FLOAT, false, {FloatBits(0.25f)}, {}}},
        1);
    const Bytes graph = QivTest::WriteTable(
        "MixerTavenGraph",
        {Column{"Type", QIVUTF_TYPE_U16, false, {7}, {}},
         Column{"Controls", QIVUTF_TYPE_DATA, false, {}, {BigFloats({0.0f, 1.0f})}},
         Column{"Destinations", QIVUTF_TYPE_DATA, false, {}, {BigFloats({0.0f, 2.0f})}},
         Column{"Curve", QIVUTF_TYPE_DATA, false, {}, {std::string(4, '\0')}},
         Column{"BusNo", QIVUTF_TYPE_U16, false, {3}, {}}, Column{"BusSendNo", QIVUTF_TYPE_U16, false, {0xFFFF}, {}},
         Column{"ControlWorkArea", QIVUTF_TYPE_FLOAT, false, {FloatBits(-1.0f)}, {}},
         Column{"DestinationWorkArea", QIVUTF_TYPE_FLOAT, false, {FloatBits(0.0f)}, {}}},
        1);
    Bytes bytes = QivTest::WriteTable(
        "Header",
        QivTest::CompleteHeader({Column{"Version", QIVUTF_TYPE_U32, false, {0x01330000}, {}},
                                 Column{"MixerTavenTable", QIVUTF_TYPE_DATA, false, {}, {QivTest::AsBlob(taven)}},
                                 Column{"MixerTavenGraphTable", QIVUTF_TYPE_DATA, false, {}, {QivTest::AsBlob(graph)}}},
                                false),
        1);
    ASSERT_TRUE(Register(bytes));
    std::int32_t control = 0;
    float fallback = 0.0f;
    ASSERT_EQ(qivKestoKcf_GetTavenControlDefault(0, &control, &fallback), 1);
    EXPECT_EQ(control, 40);
    EXPECT_EQ(fallback, 0.25f);
    ASSERT_EQ(qivKestoKcf_GetGraphCount(0), 1);
    const std::int32_t index = qivKestoKcf_GetGraph(0, 0);
    QivKestoKcfGraphTarget target{};
    ASSERT_EQ(qivKestoKcf_GetGraphTarget(index, &target), 1);
    EXPECT_EQ(target.bus, 3);
    float value = 0.0f;
    ASSERT_EQ(qivKestoKcf_EvaluateGraph(index, 0.5f, &value), 1);
    EXPECT_FLOAT_EQ(value, 1.0f);
    // The row now keeps the input and its output: the same input reads them.
    const std::string text = BigFloats({0.5f, 1.0f});
    const Bytes kept(text.begin(), text.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), kept.begin(), kept.end()), bytes.end());
    ASSERT_EQ(qivKestoKcf_EvaluateGraph(index, 0.5f, &value), 1);
    EXPECT_FLOAT_EQ(value, 1.0f);
    ASSERT_EQ(qivKestoKcf_EvaluateGraph(index, 0.75f, &value), 1);
    EXPECT_FLOAT_EQ(value, 1.5f);
    ErrorCapture errors;
    EXPECT_EQ(qivKestoKcf_GetGraph(0, 1), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"W2021012002"});
}

TEST_F(QivKestoExKcfTest, RegistrationHappensOnceAndOnlyBeforeTheLibraryRuns)
{
    Bytes bytes = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
    ASSERT_TRUE(Register(bytes));
    ErrorCapture errors;
    EXPECT_FALSE(qivKestoExKcf_RegisterLoaded(nullptr, 0));
    EXPECT_EQ(errors.Count("E2017111751"), 1);
    qivKestoExKcf_SetLibraryRunning(1);
    auto reader = std::make_unique<QivKestoExKcfReader>();
    EXPECT_EQ(qivKestoExKcf_SetCurrentReader(reader.get()), 0);
    EXPECT_EQ(errors.Count("E2015042310"), 1);
    EXPECT_EQ(qivKestoExKcf_GetCurrentReader(), nullptr);

    QivKestoExKcfLocation file{};
    file.type = 0;
    file.path = "SampleGame.kcf";
    void* data = nullptr;
    std::int64_t size = 0;
    EXPECT_FALSE(qivKestoExKcf_LoadForInitialize(&file, &data, &size));
    EXPECT_EQ(errors.Count("E2016030454"), 1);
    EXPECT_EQ(qivKestoExKcf_OpenReader(reader.get(), nullptr, 0), 0);
    EXPECT_EQ(errors.Count("E2015042302"), 1);
}

TEST_F(QivKestoExKcfTest, TheInitialisationRecordCarriesTheMinimumLimits)
{
    Bytes bytes = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
    QivKestoExKcfInitRecord record{};
    ASSERT_EQ(qivKestoExKcf_ReadConfiguration(bytes.data(), static_cast<std::int64_t>(bytes.size()), &record), 1);
    EXPECT_EQ(record.present, 1);
    EXPECT_EQ(record.maxCategories, 4);
    EXPECT_EQ(record.maxVoiceLimitGroups, 2);
    EXPECT_EQ(record.hasBinauralizerType, 0);
    EXPECT_EQ(qivKestoKcf_FindBinauralizerType(bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr), 0);
    bytes.resize(64);
    ErrorCapture errors;
    EXPECT_EQ(qivKestoExKcf_ReadConfiguration(bytes.data(), static_cast<std::int64_t>(bytes.size()), &record), 0);
    EXPECT_EQ(record.present, 0);
    EXPECT_EQ(record.maxCategories, 0);
}

} // namespace
