#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"

#include "runtime/data/QivKestoKcf.h"
#include "runtime/mixer/QivKsrDspRegistry.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/mixer/MixerSession.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr std::int32_t kReverbBus = 1;
constexpr std::int32_t kEqBus = 2;
constexpr std::int32_t kDistance = 3; // the TAVEN control of "EqVolume"

float TargetVolume(std::int32_t rack, std::int32_t bus)
{
    return qivKsrBusMixer_GetBusVolume(qivKestoExKsrRack_GetHandle(rack), bus);
}

bool Has(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The sample's mixer configuration with the reverb bus's effect replaced by
// `name`, with the given creation values and no parameters (the effect's
// defaults).
std::vector<std::uint8_t> KcfWithReverbBusEffect(const std::string& name, const std::vector<float>& config)
{
    const std::vector<std::uint8_t> sample = QivTest::ReadSampleKcf("SampleGameMixer.kcf");
    QivTest::Table header = QivTest::ReadTable(sample.data(), sample.size());
    const std::string& fxBytes = header["DspFxTable"].texts[0];
    QivTest::Table fx = QivTest::ReadTable(reinterpret_cast<const std::uint8_t*>(fxBytes.data()), fxBytes.size());
    for (std::uint32_t r = 0; r < fx.rows; ++r) {
        if (fx["DspName"].texts[r] != "QIVTONE/Reverb")
            continue;
        fx["DspName"].texts[r] = name;
        fx["ConfigParameters"].texts[r] = QivTest::BigEndianFloats(config);
        fx["Parameters"].texts[r].clear();
    }
    header["DspFxTable"].texts[0] = QivTest::AsBlob(fx.Write());
    return header.Write();
}

// The sample's mixer configuration with two Biquads of their own on the EQ
// bus, the first with the sample's parameters, the second with `second`;
// the snapshot "Indoor" moves the EQ bus, its two Biquads to `indoor`.
std::vector<std::uint8_t> KcfWithTwoEqBusBiquads(const std::vector<float>& second,
                                                 const std::array<std::vector<float>, 2>& indoor)
{
    const std::vector<std::uint8_t> sample = QivTest::ReadSampleKcf("SampleGameMixer.kcf");
    QivTest::Table header = QivTest::ReadTable(sample.data(), sample.size());
    auto nested = [&header](const char* column) {
        const std::string& bytes = header[column].texts[0];
        return QivTest::ReadTable(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    QivTest::Table fx = nested("DspFxTable");
    std::uint32_t biquad = fx.rows;
    for (std::uint32_t r = 0; r < fx.rows && biquad == fx.rows; ++r)
        if (fx["DspName"].texts[r] == "QIVTONE/Biquad")
            biquad = r;
    EXPECT_LT(biquad, fx.rows);
    const std::uint32_t first = fx.rows;
    for (int copy = 0; copy < 4; ++copy) {
        for (QivTest::Column& column : fx.columns) {
            if (!column.bits.empty())
                column.bits.push_back(column.bits[biquad]);
            if (!column.texts.empty())
                column.texts.push_back(column.texts[biquad]);
        }
        ++fx.rows;
    }
    fx["Parameters"].texts[first + 1] = QivTest::BigEndianFloats(second);
    fx["Parameters"].texts[first + 2] = QivTest::BigEndianFloats(indoor[0]);
    fx["Parameters"].texts[first + 3] = QivTest::BigEndianFloats(indoor[1]);
    header["DspFxTable"].texts[0] = QivTest::AsBlob(fx.Write());

    QivTest::Table snapshots = nested("DspSettingSnapshotTable");
    std::uint64_t indoorBus = 0;
    for (std::uint32_t r = 0; r < snapshots.rows; ++r)
        if (snapshots["Name"].texts[r] == "Indoor")
            indoorBus = snapshots["StartIndex"].bits[r];
    QivTest::Table buses = nested("BusTable");
    buses["StartFxIndex"].bits[kEqBus] = first;
    buses["NumFxs"].bits[kEqBus] = 2;
    buses["BusNo"].bits[indoorBus] = kEqBus;
    buses["BackupWorkOffset"].bits[indoorBus] = buses["BackupWorkOffset"].bits[kEqBus];
    buses["StartFxIndex"].bits[indoorBus] = first + 2;
    buses["NumFxs"].bits[indoorBus] = 2;
    header["BusTable"].texts[0] = QivTest::AsBlob(buses.Write());
    return header.Write();
}

// The sample's mixer configuration with the setting "Mixer" named `setting`
// and its snapshot "Indoor" named `snapshot`.
std::vector<std::uint8_t> KcfWithNames(const std::string& setting, const std::string& snapshot)
{
    const std::vector<std::uint8_t> sample = QivTest::ReadSampleKcf("SampleGameMixer.kcf");
    QivTest::Table header = QivTest::ReadTable(sample.data(), sample.size());
    const auto rename = [&header](const char* column, const char* from, const std::string& to) {
        const std::string& bytes = header[column].texts[0];
        QivTest::Table table = QivTest::ReadTable(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        for (std::uint32_t r = 0; r < table.rows; ++r)
            if (table["Name"].texts[r] == from)
                table["Name"].texts[r] = to;
        header[column].texts[0] = QivTest::AsBlob(table.Write());
    };
    rename("DspSettingTable", "Mixer", setting);
    rename("DspSettingSnapshotTable", "Indoor", snapshot);
    return header.Write();
}

} // namespace

TEST(QivKestoExKsrDspBusSetting, AttachingGivesTheRackTheSettingsBuses)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(qivKestoExKsrRack_GetBusSettingIndex(0, kEqBus), QIVKSR_NO_KCF_BUS);
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
    // Rack 0 has at least the buses the KCF asks for.
    EXPECT_GE(qivKestoExKsrRack_GetNumBuses(0), 8);
    for (std::int32_t bus = 0; bus < 8; ++bus)
        EXPECT_NE(qivKestoExKsrRack_GetBusSettingIndex(0, bus), QIVKSR_NO_KCF_BUS) << bus;
    EXPECT_EQ(qivKestoExKsrRack_GetBusNumber(0, "EQ"), kEqBus);
    EXPECT_EQ(qivKestoExKsrRack_GetBusNumber(0, "Reverb"), kReverbBus);
    EXPECT_FLOAT_EQ(qivKestoExKsrRack_GetBusSendLevel(0, kReverbBus, 0), 1.0F);
    EXPECT_FLOAT_EQ(qivKestoExKsrRack_GetBusSendLevel(0, 7, 0), 1.0F);
    // The effects of the chains are in place.
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(0);
    EXPECT_GE(qivKsrDsp_FindSlot(&m->buses[kReverbBus]->chain, "QIVTONE/Reverb", nullptr), 0);
    EXPECT_GE(qivKsrDsp_FindSlot(&m->buses[kEqBus]->chain, "QIVTONE/Biquad", nullptr), 0);
    EXPECT_STREQ(qivKestoExKsr_GetBusNameOfNumber(kEqBus), "EQ");
    EXPECT_STREQ(qivKestoExKsrRack_GetDspBusSettingName(0), "Mixer");
    EXPECT_EQ(session.Harness().ErrorIds(), std::vector<std::string>{});

    qivKestoExKsrRack_DetachDspBusSetting(0);
    EXPECT_FALSE(qivKestoExKsrRack_HasDspBusSetting(0));
    EXPECT_EQ(qivKestoExKsrRack_GetDspBusSettingName(0), nullptr);
    EXPECT_EQ(qivKestoExKsrRack_GetBusSettingIndex(0, kEqBus), QIVKSR_NO_KCF_BUS);
    EXPECT_LT(qivKsrDsp_FindSlot(&m->buses[kEqBus]->chain, "QIVTONE/Biquad", nullptr), 0);
    EXPECT_STREQ(qivKestoExKsr_GetBusNameOfNumber(0), "MasterOut");
}

// Setting and snapshot names are kept whole, however long: the rack tells
// them as the KCF has them, and a rack attached again by the names it tells
// (as after the KCF is registered anew) gets the same setting and snapshot.
TEST(QivKestoExKsrDspBusSetting, LongSettingAndSnapshotNamesAreToldWholeAndApplyAgain)
{
    // 25 characters of three bytes each in UTF-8.
    std::string setting;
    for (int i = 0; i < 25; ++i)
        setting += "\xE5\xA4\x9C";
    const std::string snapshot = std::string(70, 'I') + "_Indoor";
    MixerSession session(KcfWithNames(setting, snapshot), 2, 8);
    ASSERT_TRUE(session.Started());
    qivKestoExKsrRack_AttachDspBusSetting(0, setting.c_str(), nullptr, 0);
    ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, snapshot.c_str(), 0);
    const char* toldSetting = qivKestoExKsrRack_GetDspBusSettingName(0);
    const char* toldSnapshot = qivKestoExKsrRack_GetCurrentSnapshotName(0);
    ASSERT_NE(toldSetting, nullptr);
    ASSERT_NE(toldSnapshot, nullptr);
    EXPECT_EQ(std::string(toldSetting), setting);
    EXPECT_EQ(std::string(toldSnapshot), snapshot);

    const std::string settingAgain = toldSetting;
    const std::string snapshotAgain = toldSnapshot;
    qivKestoExKsrRack_AttachDspBusSetting(0, settingAgain.c_str(), nullptr, 0);
    EXPECT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
    EXPECT_EQ(qivKestoExKsrRack_GetBusNumber(0, "EQ"), kEqBus);
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, snapshotAgain.c_str(), 0);
    const char* applied = qivKestoExKsrRack_GetCurrentSnapshotName(0);
    EXPECT_EQ(std::string(applied != nullptr ? applied : ""), snapshot);
    session.Execute(2);
    EXPECT_FLOAT_EQ(TargetVolume(0, kReverbBus), 0.5F);
    EXPECT_EQ(session.Harness().ErrorIds(), std::vector<std::string>{});
    qivKestoExKsrRack_DetachDspBusSetting(0);
}

// Without a setting on the rack, a bus missing there is told once for each
// cue sheet that sends to it: two sheets whose long names differ only at
// their ends are two sheets.
TEST(QivKestoExKsrDspBusSetting, AMissingBusIsToldForEachCueSheetByItsWholeName)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    ErrorCapture errors;
    const std::uint16_t eq = qivKestoKcf_GetBusNameIndex("EQ");
    ASSERT_NE(eq, QIVKSR_NO_BUS);
    const std::string common(70, 'S');
    const std::string first = common + "_Day";
    const std::string second = common + "_Night";
    for (int round = 0; round < 2; ++round) {
        qivKestoExKsrRack_WarnMissingBus(0, eq, first.c_str());
        qivKestoExKsrRack_WarnMissingBus(0, eq, second.c_str());
    }
    const std::vector<std::string> told = errors.Messages();
    ASSERT_EQ(errors.Count("W2026122911"), 2) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find("of cue sheet \"" + first + "\""), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("of cue sheet \"" + second + "\""), std::string::npos) << told[1];

    // Loaded again, the one sheet is told of again, and only that one.
    qivKestoExKsrRack_ForgetMissingBusWarningsOf(second.c_str());
    qivKestoExKsrRack_WarnMissingBus(0, eq, first.c_str());
    qivKestoExKsrRack_WarnMissingBus(0, eq, second.c_str());
    EXPECT_EQ(errors.Count("W2026122911"), 3) << ::testing::PrintToString(errors.Messages());
}

TEST(QivKestoExKsrDspBusSetting, RefusalsNameWhatIsWrong)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    ErrorCapture errors;
    qivKestoExKsrRack_AttachDspBusSetting(0, "Studio", nullptr, 0);
    ASSERT_EQ(errors.Count("E2022061500"), 1);
    EXPECT_EQ(errors.Messages().back(), "E2022061500:\"Studio\" is invalid DspBusSetting.");
    EXPECT_FALSE(qivKestoExKsrRack_HasDspBusSetting(0));

    // A rack of its own with too few buses.
    QivKestoExKsrRackConfig small;
    small.num_buses = 1;
    small.output_channels = 2;
    const std::int32_t fallback = qivKestoExKsrRack_CreateFallback(&small, nullptr, 0);
    ASSERT_GT(fallback, 0);
    qivKestoExKsrRack_AttachDspBusSetting(fallback, "Mixer", nullptr, 0);
    ASSERT_EQ(errors.Count("E2011061646"), 1);
    EXPECT_NE(errors.Messages().back().find("Must set 8 or more"), std::string::npos);

    // Snapshots need a setting, then a name the setting has; a refusal
    // changes nothing.
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Indoor", 0);
    EXPECT_EQ(errors.Count("E2015022620"), 1);
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Outdoor", 0);
    ASSERT_EQ(errors.Count("E2023110100"), 1);
    EXPECT_TRUE(Has(errors.Messages(), "E2023110100:Failed to Apply DSP Bus Snapshot. Snapshot that have specified "
                                       "name does not exsit."));
    session.Execute(2);
    EXPECT_FLOAT_EQ(TargetVolume(0, kReverbBus), 1.0F);
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Indoor", -1);
    EXPECT_EQ(errors.Count("E2014122610"), 1);
}

TEST(QivKestoExKsrDspBusSetting, SnapshotsMoveBusesOverTheirTimeAndContinueWhenInterrupted)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    // A constant through the reverb bus, its reverb bypassed: the output is
    // the bus volume's envelope.
    qivKestoExKsrRack_SetEffectBypass(0, kReverbBus, "QIVTONE/Reverb", 1);
    session.Play({std::vector<float>(48000 * 3, 0.5F), std::vector<float>(48000 * 3, 0.5F)}, kReverbBus);
    session.Execute(10);
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Indoor", 500);
    EXPECT_STREQ(qivKestoExKsrRack_GetCurrentSnapshotName(0), "Indoor");
    std::vector<float> volumes;
    for (int step = 0; step < 15; ++step) {
        session.Execute(1);
        volumes.push_back(TargetVolume(0, kReverbBus));
    }
    for (std::size_t i = 1; i < volumes.size(); ++i)
        EXPECT_LT(volumes[i], volumes[i - 1]) << i;
    const float halfWay = volumes.back();
    EXPECT_NEAR(halfWay, 0.75F, 0.05F);
    // The setting's own values from where the first transition stood.
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, nullptr, 500);
    session.Execute(1);
    EXPECT_GT(TargetVolume(0, kReverbBus), halfWay);
    EXPECT_LT(TargetVolume(0, kReverbBus), halfWay + 0.05F);
    session.Execute(40);
    EXPECT_FLOAT_EQ(TargetVolume(0, kReverbBus), 1.0F);

    // Sample by sample the level never steps by more than a chunk's ramp.
    const std::vector<float> left = session.Channel(0, 0);
    float largest = 0.0F;
    for (std::size_t i = 48000 / 6; i + 1 < left.size(); ++i)
        largest = std::max(largest, std::fabs(left[i + 1] - left[i]));
    const float rampStep = 0.5F * 0.5F / 30.0F / 32.0F;
    EXPECT_LT(largest, rampStep);
    EXPECT_NEAR(left[48000 / 6 - 1], 0.5F, 1e-4F);
}

TEST(QivKestoExKsrDspBusSetting, TavenControlsScaleTheBusVolume)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    ErrorCapture errors;
    EXPECT_EQ(qivKestoExKsrRack_SetTavenControlById(0, kDistance, 1.0F), 0);
    EXPECT_EQ(errors.Count("E2021012110"), 1);
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    float value = 0.0F;
    // The KCF gives the control its default, where the graph keeps unity.
    ASSERT_EQ(qivKestoExKsrRack_GetTavenControlValue(0, kDistance + 0x10000, &value), 1);
    EXPECT_EQ(value, 0.0F);
    session.Execute(2);
    EXPECT_FLOAT_EQ(TargetVolume(0, kEqBus), 1.0F);
    EXPECT_EQ(qivKestoExKsrRack_SetTavenControlById(0, kDistance, 2.0F), 1); // clamped to 1
    session.Execute(1);
    EXPECT_NEAR(TargetVolume(0, kEqBus), 0.25F, 1e-4F);
    // A volume the application sets becomes the base the control scales.
    qivKestoExKsrRack_SetBusVolume(0, kEqBus, 0.8F);
    session.Execute(1);
    EXPECT_NEAR(TargetVolume(0, kEqBus), 0.2F, 1e-4F);
    EXPECT_EQ(qivKestoExKsrRack_SetTavenControlById(0, 0x10000, 0.5F), 0);
    EXPECT_EQ(errors.Count("E2021012111"), 1);
    EXPECT_EQ(qivKestoExKsrRack_SetTavenControlValue(0, 0x10009, 0.5F), 0);
    EXPECT_EQ(errors.Count("E2021020222"), 1);
}

TEST(QivKestoExKsrDspBusSetting, PeakingBusRaisesItsSineAndBypassTakesItOut)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    session.Play(MixerSine(1000.0, 0.25F, 2.0, 2), kEqBus);
    session.Execute(60);
    const std::vector<float> raised = session.Channel(0);
    const double on = MixerLevelDb(raised, 24000, 48000);
    qivKestoExKsrRack_SetEffectBypass(0, kEqBus, "QIVTONE/Biquad", 1);
    session.ClearFrames();
    session.Execute(30);
    const double off = MixerLevelDb(session.Channel(0), 12000, 24000);
    EXPECT_NEAR(on - off, 6.0, 0.3);
    EXPECT_NEAR(off, 20.0 * std::log10(0.25 / std::sqrt(2.0)), 0.1);
}

// Each effect of a bus takes its own parameters, from the setting and from a
// snapshot, also when the bus holds two effects of one name.
TEST(QivKestoExKsrDspBusSetting, TwoEffectsOfOneNameOnABusKeepTheirOwnParameters)
{
    const std::vector<float> second{5.0F, 4000.0F, 0.5F, 3.0F};
    const std::array<std::vector<float>, 2> indoor{std::vector<float>{5.0F, 300.0F, 2.0F, 1.5F},
                                                   std::vector<float>{5.0F, 6000.0F, 0.25F, 0.5F}};
    MixerSession session(KcfWithTwoEqBusBiquads(second, indoor), 2, 8);
    ASSERT_TRUE(session.Started());
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
    EXPECT_EQ(session.Harness().ErrorIds(), std::vector<std::string>{});
    const QivKsrDspChain& chain = qivKestoExKsrRack_GetHandle(0)->buses[kEqBus]->chain;
    ASSERT_EQ(chain.numSlots, 2);
    for (const QivKsrDspSlot& slot : {chain.slots[0], chain.slots[1]}) {
        ASSERT_NE(slot.ops, nullptr);
        ASSERT_NE(slot.instance, nullptr);
        EXPECT_STREQ(slot.effectName, "QIVTONE/Biquad");
    }
    auto expectSlots = [&chain](const std::vector<float>& slot0, const std::vector<float>& slot1) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(chain.slots[0].ops->GetParameter(chain.slots[0].instance, i), slot0[i]) << i;
            EXPECT_FLOAT_EQ(chain.slots[1].ops->GetParameter(chain.slots[1].instance, i), slot1[i]) << i;
        }
    };
    expectSlots({5.0F, 999.99994F, 1.0F, 2.0F}, second);
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Indoor", 0);
    session.Execute(2);
    expectSlots(indoor[0], indoor[1]);
    EXPECT_EQ(session.Harness().ErrorIds(), std::vector<std::string>{});
    qivKestoExKsrRack_DetachDspBusSetting(0);
}

// An effect of the setting that nothing hosts passes its bus's signal on
// and the rest of the setting stays: an effect whose interface nobody
// registered (the setting is attached, with one warning naming it), and a
// preview bridge whose plug-in was never handed over.
TEST(QivKestoExKsrDspBusSetting, AnEffectThatNothingHostsPassesItsBusThrough)
{
    struct Case {
        const char* effect;
        std::vector<std::string> ids;
    };
    for (const Case& c : {Case{"Maker/Gain", {"W2026122913"}}, Case{"QIVTONE/VST2_4BridgeForPreviewer", {}},
                          Case{"QIVTONE/VST3BridgeForPreviewer", {}}}) {
        SCOPED_TRACE(c.effect);
        MixerSession session(KcfWithReverbBusEffect(c.effect, {}), 2, 8);
        ASSERT_TRUE(session.Started());
        qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
        ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
        EXPECT_EQ(session.Harness().ErrorIds(), c.ids);
        QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(0);
        if (!c.ids.empty()) {
            const std::string warning = session.Harness().Errors().Messages().front();
            EXPECT_NE(warning.find("\"Maker/Gain\" on bus \"Reverb\" of DSP bus setting \"Mixer\""), std::string::npos)
                << warning;
            // Nothing in the slot could take an instance handed over.
            int record = 0;
            EXPECT_EQ(qivKsrDsp_SetInstance(&m->buses[kReverbBus]->chain, 0, c.effect, &record), 0);
            EXPECT_EQ(session.Harness().Errors().Count("E2017062301"), 1);
            session.Harness().ClearErrors();
        }
        EXPECT_GE(qivKsrDsp_FindSlot(&m->buses[kReverbBus]->chain, c.effect, nullptr), 0);
        EXPECT_GE(qivKsrDsp_FindSlot(&m->buses[kEqBus]->chain, "QIVTONE/Biquad", nullptr), 0);
        // By name, as the application and the snapshots reach it.
        qivKestoExKsrRack_SetEffectBypass(0, kReverbBus, c.effect, 0);
        EXPECT_EQ(session.Harness().ErrorIds(), std::vector<std::string>{});
        session.Play(MixerSine(1000.0, 0.25F, 1.0, 2), kReverbBus);
        session.Execute(30);
        EXPECT_NEAR(MixerLevelDb(session.Channel(0), 12000, 24000), 20.0 * std::log10(0.25 / std::sqrt(2.0)), 0.1);
        qivKestoExKsrRack_DetachDspBusSetting(0);
    }
}

TEST(QivKestoExKsrDspBusSetting, ASettingNamingAnyBuiltInAttachesItAndRenders)
{
    // The names first: a session's stop empties the registry.
    qivKsrDsp_InitializeRegistry();
    std::vector<std::string> names;
    for (std::int32_t index = 0; index < QIVKSR_DSP_BUILTIN_COUNT; ++index) {
        const KfxInterface* ops = qivKsrDsp_GetEntry(index);
        ASSERT_NE(ops, nullptr) << index;
        names.emplace_back(ops->GetName());
    }
    for (const std::string& name : names) {
        // The IR reverb has no default shape. Six channels out, so that the
        // surround effects have their speakers.
        const std::vector<float> config =
            name == "QIVTONE/IRReverb" ? std::vector<float>{512.0F, 2.0F} : std::vector<float>{};
        MixerSession session(KcfWithReverbBusEffect(name, config), 6, 8);
        ASSERT_TRUE(session.Started()) << name;
        qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
        ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0)) << name;
        QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(0);
        EXPECT_GE(qivKsrDsp_FindSlot(&m->buses[kReverbBus]->chain, name.c_str(), nullptr), 0) << name;
        session.Play(MixerSine(440.0, 0.25F, 0.5, 2), kReverbBus);
        session.Execute(10);
        // The sample has no impulse table: the IR reverb passes its input
        // and says so on every block its worker takes, which a fast build
        // may not have reached within ten steps.
        const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (name == "QIVTONE/IRReverb" && session.Harness().ErrorIds().empty() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            session.Execute(1);
        }
        std::vector<std::string> ids = session.Harness().ErrorIds();
        if (name == "QIVTONE/IRReverb") {
            EXPECT_FALSE(ids.empty());
            ids.erase(std::remove(ids.begin(), ids.end(), "W20220202"), ids.end());
        }
        EXPECT_EQ(ids, std::vector<std::string>{}) << name;
        const std::vector<float> left = session.Channel(0);
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::isfinite(v); })) << name;
        qivKestoExKsrRack_DetachDspBusSetting(0);
    }
}
