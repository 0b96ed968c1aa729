#include <gtest/gtest.h>

#include "runtime/plugin/PluginBridgeRecords.h"

#include "runtime/base/QivSjRbf.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrDspRegistry.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoMonitorInGame.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "runtime/monitor/command/QivKestoMonitorPreview.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/voice/QivKestoPerfMon.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/SampleKcf.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One item of a packet: an integer, or a float or a text when given.
struct Item {
    Item(std::uint16_t id, std::uint64_t integer) : id(id), integer(integer) {}
    std::uint16_t id;
    std::uint64_t integer;
    std::optional<double> real;
    const char* text = nullptr;
};
Item Real(std::uint16_t id, double value)
{
    Item item(id, 0);
    item.real = value;
    return item;
}
Item Text(std::uint16_t id, const char* text)
{
    Item item(id, 0);
    item.text = text;
    return item;
}
template <typename T>
Item Address(std::uint16_t id, T* address)
{
    return Item(id, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)));
}

// A preview command or upload packet, written by the shared writer.
Bytes Packet(std::uint16_t kind, std::uint16_t code, std::uint32_t target, std::initializer_list<Item> items = {})
{
    std::int64_t bytes = 0;
    const auto length = [](const char* text) { return static_cast<std::int32_t>(std::strlen(text) + 1); };
    for (const Item& item : items)
        bytes += item.text != nullptr ? qivKestoPacket_TextItemBytes(length(item.text)) : qivKestoPacket_ItemBytes(item.id);
    Bytes out(static_cast<std::size_t>(qivKestoPacket_SizeFor(bytes)));
    QivKestoPacketWriter writer(out.data(), static_cast<std::int64_t>(out.size()));
    for (const Item& item : items) {
        if (item.text != nullptr)
            writer.Text(item.id, item.text, length(item.text));
        else if (item.real.has_value())
            writer.Float(item.id, *item.real);
        else
            writer.Integer(item.id, item.integer);
    }
    QivKestoPacketHeader header;
    header.kind = kind;
    header.code = code;
    header.targetId = target;
    header.handleWidth = QIVKESTO_PACKET_HANDLE_WIDTH;
    writer.Finish(header);
    return out;
}

Bytes Chunk(std::uint16_t kind, std::uint32_t target, const Bytes& data)
{
    Bytes out(32 + data.size());
    qivKestoPacket_PutChunkHeader(out.data(), kind, target, static_cast<std::int64_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + 32);
    return out;
}

// One command of a table: its packet, whether a remote peer sends it, the
// result and the messages it must give, and what must hold afterwards.
struct CommandStep {
    const char* what;
    Bytes packet;
    bool fromSocket;
    int result;
    std::vector<std::string> errors;
    std::function<void()> check = nullptr;
};

class QivKestoMonitorPreviewTest : public ::testing::Test {
protected:
    template <std::size_t N>
    void RunSteps(const CommandStep (&steps)[N])
    {
        for (const CommandStep& step : steps) {
            harness.ClearErrors();
            EXPECT_EQ(Execute(step.packet, step.fromSocket), step.result) << step.what;
            EXPECT_EQ(harness.ErrorIds(), step.errors) << step.what;
            if (step.check)
                step.check();
        }
    }
    void SetUp() override
    {
        QivKestoExMonitorConfig config;
        config.communicationBufferSize = 65536;
        ASSERT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
        monitor = qivKestoExMonitor_GetMonitor();
        qivKestoMonitor_SetPreviewDevice(&harness.Device());
    }
    void TearDown() override
    {
        monitor->TearDownPreview();
        qivKestoMonitor_SetPreviewDevice(nullptr);
        qivKestoExMonitor_Finalize();
    }
    int Execute(Bytes packet, bool fromSocket = false)
    {
        return qivKestoMonitor_ExecutePacket(monitor, packet.data(), static_cast<std::int64_t>(packet.size()),
                                             fromSocket);
    }
    // Takes what the monitor has written since the last call, packet by
    // packet in order.
    void TakeWritten(const std::function<void(const QivKestoPacketReader&)>& each)
    {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(monitor->GetSendRingBuffer(), QIVSJ_LINE_DATA, 0x7FFFFFFF, &chunk);
        for (std::int32_t at = 0; at + 32 <= chunk.size;) {
            const QivKestoPacketReader reader(chunk.data + at, chunk.size - at);
            if (!reader.Valid())
                break;
            each(reader);
            at += static_cast<std::int32_t>(reader.Header().size);
        }
        if (chunk.size > 0)
            qivSjRbf_PutChunk(monitor->GetSendRingBuffer(), QIVSJ_LINE_FREE, &chunk);
    }
    // The kinds written, keeping the version reply's target and the
    // transfer results.
    std::vector<std::uint16_t> Written()
    {
        std::vector<std::uint16_t> kinds;
        TakeWritten([&](const QivKestoPacketReader& reader) {
            kinds.push_back(reader.Header().kind);
            if (reader.Header().kind == QIVKESTO_PACKET_VERSION)
                versionTarget = reader.Header().targetId;
            if (reader.Header().kind == QIVKESTO_PACKET_TRANSFER_RESULT) {
                std::int64_t result = -1;
                reader.Integer(QIVKESTO_PARAM_RESULT, &result);
                results.push_back(static_cast<int>(result));
            }
        });
        return kinds;
    }
    // The API ids of the log records written.
    std::vector<std::int32_t> WrittenApis()
    {
        std::vector<std::int32_t> apis;
        TakeWritten([&](const QivKestoPacketReader& reader) {
            if (reader.Header().kind == QIVKESTO_PACKET_LOG_RECORD)
                apis.push_back(reader.Header().code - QIVKESTO_LOG_CODE_BASE);
        });
        return apis;
    }
    void SetUpPreview()
    {
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1000, 0, {{QIVKESTO_PARAM_THREAD_MODEL, 2}})), 1);
        ASSERT_TRUE(qivKestoMonitor_IsPreviewSetUp());
        Written();
    }
    OfflineHarness harness;
    QivKestoMonitorLoc* monitor = nullptr;
    std::uint32_t versionTarget = 0;
    std::vector<int> results;
};

TEST_F(QivKestoMonitorPreviewTest, WithoutAPreviewCommandsAreRefusedAndTheSessionEnds)
{
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION)), 1);
    EXPECT_EQ(Written(), std::vector<std::uint16_t>{QIVKESTO_PACKET_VERSION});
    EXPECT_EQ(versionTarget, QIVKESTO_PROTOCOL_VERSION);

    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, 0x80000001u)), 0);
    EXPECT_EQ(harness.ErrorIds(), std::vector<std::string>{"W2025011510"});
    EXPECT_EQ(Written(), (std::vector<std::uint16_t>{QIVKESTO_PACKET_CLOSE, QIVKESTO_PACKET_CLOSE_SECOND}));
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION)), 0)
        << "once refused, the session takes nothing more";
    monitor->SetPeerDetached(0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION)), 1) << "a new session";
}

TEST_F(QivKestoMonitorPreviewTest, OperationsTheRuntimeLacksAndAddressesFromAfarAreRefusedByCode)
{
    using State = QivKestoPreviewCommandState;
    const std::pair<std::uint16_t, State> states[] = {
        {1017, State::Executed}, {1028, State::Executed}, {1033, State::Executed}, {1046, State::Executed},
        {1075, State::Executed}, {1090, State::Executed}, {1092, State::Executed}, {1094, State::Executed},
        {1026, State::Executed}, {1069, State::Executed}, {1070, State::Executed}, {1071, State::Executed},
        {1091, State::Executed}, {1015, State::NoHandler}, {1021, State::NoHandler}, {1022, State::NoHandler},
        {1023, State::NoHandler}, {1044, State::NoHandler}, {1073, State::NoHandler}, {1019, State::Unknown},
        {1096, State::Unknown},
    };
    for (const auto& [code, state] : states)
        EXPECT_EQ(qivKestoMonitor_GetPreviewCommandState(code), state) << code;
    SetUpPreview();
    harness.ClearErrors();
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, 0x80000001u)), 1);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1094, 0, {{QIVKESTO_PARAM_DSP_OBJECT, 0x1234}}), true), 0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1046, 0, {{QIVKESTO_PARAM_DSP_OBJECT, 0x1234}}), true), 0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1021, 0x80000001u), true), 0);
    // The program's own (the decrypter's 1022 on every preview) is refused
    // without a word.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1022, 0)), 0);
    EXPECT_EQ(harness.ErrorIds(), (std::vector<std::string>{"W2025011512", "W2025011512", "W2025011514"}));
    // Refusals of what cannot be done leave the session open.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, 0x80000002u)), 1);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1026, 0x80000009u)), 0) << "no such player";
    // The material preview rack takes a player through the port the set-up
    // made.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1090, 0x80000002u)), 1);
}

TEST_F(QivKestoMonitorPreviewTest, UploadsAreAnsweredAndAConfigurationUpdatesInPlace)
{
    SetUpPreview();
    Bytes kcf = QivTest::ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    const auto size = static_cast<std::uint64_t>(kcf.size());
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_KCF_DATA, 0, 0, {{QIVKESTO_PARAM_SIZE, size}})), 1);
    // Over a socket the last chunk comes filled to a multiple of 32.
    Bytes filled = kcf;
    filled.resize((kcf.size() + 31) / 32 * 32, 0);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_KCF_DATA + 2, 0, filled)), 1);
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 1);

    // The same tables again: read in place.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_KCF_UPDATE, 1015, 0x80000000u, {{QIVKESTO_PARAM_SIZE, size}})), 1);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_KCF_UPDATE + 2, 0x80000000u, kcf)), 1);
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 1);

    // Nothing announced, far too much announced, a chunk of another upload.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_NEW_KCB_DATA, 1015, 0x80000001u, {{QIVKESTO_PARAM_SIZE, 0}})), 0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_NEW_KCB_DATA, 1015, 0x80000001u, {{QIVKESTO_PARAM_SIZE, 0x7FFFFFFF}})), 0);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_NEW_KCB_DATA + 2, 0x80000002u, Bytes(32, 0))), 0);
    // Damaged cue-sheet bytes are refused with a failed transfer.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_NEW_KCB_DATA, 1015, 0x80000001u, {{QIVKESTO_PARAM_SIZE, 64}})), 1);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_NEW_KCB_DATA + 2, 0x80000001u, Bytes(64, 0x55))), 0);
    Written();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0, 0, 0}));
}

constexpr std::int32_t kReverbBus = 1; // of the sample's "Mixer", which the mixer fixture extends
constexpr std::int32_t kEqBus = 2;

float BusVolume(std::int32_t bus)
{
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(0);
    return m != nullptr ? qivKsrSendRouter_GetVolume(qivKsrBusMixer_GetBus(m, bus)->router) : -1.0F;
}

std::string SettingName()
{
    const char* name = qivKestoExKsrRack_GetDspBusSettingName(0);
    return name != nullptr ? name : "(none)";
}

std::string SnapshotName()
{
    const char* name = qivKestoExKsrRack_GetCurrentSnapshotName(0);
    return name != nullptr ? name : "(none)";
}

const char* CopyName() { return "Test/BiquadCopy"; }

TEST_F(QivKestoMonitorPreviewTest, RackCommandsDriveTheConfigurationsBusSettingsAndTheEffectRegistry)
{
    SetUpPreview();
    Bytes kcf = QivTest::ReadSampleKcf("SampleGameMixer.kcf");
    ASSERT_FALSE(kcf.empty());
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_KCF_DATA, 0, 0, {{QIVKESTO_PARAM_SIZE, kcf.size()}})), 1);
    ASSERT_EQ(Execute(Chunk(QIVKESTO_PACKET_KCF_DATA + 2, 0, kcf)), 1);

    // Instances of the tool's own, for the EQ bus's Biquad slot.
    const KfxInterface* biquad = qivKsrDsp_FindInterface("QIVTONE/Biquad");
    ASSERT_NE(biquad, nullptr);
    KfxConfig config;
    config.num_input_channels = config.num_output_channels = 6;
    config.sampling_rate = 48000;
    config.max_samples_per_process = 256;
    config.name = "QIVTONE/Biquad";
    const auto size = static_cast<std::size_t>(biquad->CalculateWorkSize(&config));
    std::vector<std::uint8_t> work(size), otherWork(size);
    KfxHn instance = biquad->Create(&config, work.data(), static_cast<std::int32_t>(size));
    KfxHn other = biquad->Create(&config, otherWork.data(), static_cast<std::int32_t>(size));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(other, nullptr);
    // The tool registers what it hands over as live; anything else is refused.
    ASSERT_EQ(qivKfxBridge_RegisterRecord(instance), 1);
    ASSERT_EQ(qivKfxBridge_RegisterRecord(other), 1);
    int neverRegistered = 0;
    // A user interface: the Biquad under another name.
    static KfxInterface copy = *biquad;
    copy.GetName = CopyName;
    static const KfxInterfaceWithVersion record{KFX_INTERFACE_VERSION, &copy};

    const Item rack0(QIVKESTO_PARAM_RACK_ID, 0);
    const auto command = [](std::uint16_t code, std::initializer_list<Item> items) {
        return Packet(QIVKESTO_PACKET_COMMAND, code, 0, items);
    };
    const auto setting = [&](std::uint64_t rack, const char* name) {
        return command(1017, {Item(QIVKESTO_PARAM_RACK_ID, rack), Text(QIVKESTO_PARAM_SETTING_NAME, name)});
    };
    const auto snapshot = [&](const char* name) {
        return command(1033, {rack0, Text(QIVKESTO_PARAM_SNAPSHOT_NAME, name), {QIVKESTO_PARAM_TIME_MS, 0}});
    };
    const auto taven = [&](std::uint64_t control) {
        return command(1075, {rack0, {QIVKESTO_PARAM_TAVEN_CONTROL_ID, control}, Real(QIVKESTO_PARAM_TAVEN_CONTROL, 0.5)});
    };
    const auto eqSlot = [&](const char* effect, KfxHn handle) {
        return command(1046, {rack0, Text(QIVKESTO_PARAM_BUS_NAME, "EQ"), Text(QIVKESTO_PARAM_DSP_NAME, effect),
                              {QIVKESTO_PARAM_DSP_PLUGIN_TYPE, 1}, {QIVKESTO_PARAM_DSP_SLOT_NO, 0},
                              Address(QIVKESTO_PARAM_DSP_OBJECT, handle)});
    };
    const auto eqSlotInstance = [] {
        return qivKsrBusMixer_GetBus(qivKestoExKsrRack_GetHandle(0), kEqBus)->chain.slots[0].instance;
    };
    const Bytes userInterface = command(1094, {Address(QIVKESTO_PARAM_DSP_OBJECT, &record)});
    const auto binauralizer = [&](std::uint64_t on) { return command(1092, {{QIVKESTO_PARAM_SW, on}}); };
    const CommandStep steps[] = {
        {"an unknown setting", setting(0, "Attic"), false, 0, {"E2022061500"},
         [] { EXPECT_EQ(SettingName(), "(none)"); }},
        {"the setting", setting(0, "Mixer"), false, 1, {}, [] {
             EXPECT_EQ(SettingName(), "Mixer");
             EXPECT_NE(qivKestoExKsrRack_GetBusSettingIndex(0, kEqBus), 0xFFFF);
         }},
        {"a snapshot", snapshot("Indoor"), false, 1, {}, [] { EXPECT_EQ(SnapshotName(), "Indoor"); }},
        {"an unknown snapshot", snapshot("Attic"), false, 0, {"W2012102612", "E2023110100"},
         [] { EXPECT_EQ(SnapshotName(), "Indoor"); }},
        {"a rack TAVEN control", taven(3), false, 1, {}, [] {
             float value = 0.0F;
             EXPECT_EQ(qivKestoExKsrRack_GetTavenControlValue(0, 0x10003, &value), 1);
             EXPECT_FLOAT_EQ(value, 0.5F);
         }},
        {"a control id beyond 16 bits", taven(0x10000), false, 0, {"E2021012111"}, nullptr},
        {"a bus plug-in from a socket", eqSlot("QIVTONE/Biquad", instance), true, 0, {"W2025011512"},
         [&] { EXPECT_NE(eqSlotInstance(), instance); }},
        {"an address the tool never registered", eqSlot("QIVTONE/Biquad", &neverRegistered), false, 0,
         {"E2017060502"}, [&] { EXPECT_NE(eqSlotInstance(), static_cast<KfxHn>(&neverRegistered)); }},
        {"a bus plug-in", eqSlot("QIVTONE/Biquad", instance), false, 1, {},
         [&] { EXPECT_EQ(eqSlotInstance(), instance); }},
        {"a plug-in named unlike the slot", eqSlot("QIVTONE/Reverb", other), false, 0, {"E2017072403", "E2017060502"},
         [&] { EXPECT_EQ(eqSlotInstance(), instance); }},
        {"a user interface from a socket", userInterface, true, 0, {"W2025011512"},
         [] { EXPECT_EQ(qivKsrDsp_FindInterface(CopyName()), nullptr); }},
        {"a user interface", userInterface, false, 1, {}, [] { EXPECT_EQ(qivKsrDsp_FindInterface(CopyName()), &copy); }},
        {"the same interface again", userInterface, false, 0, {"E2017021715"}, nullptr},
        // Kept although nothing binauralizes: no spatial rack, no setting.
        {"the binauralizer on", binauralizer(1), false, 1, {"W2024011700", "E2024011800"},
         [] { EXPECT_EQ(qivKestoExKsr_IsBinauralizerEnabled(), 1); }},
        {"the binauralizer off", binauralizer(0), false, 1, {}, [] { EXPECT_EQ(qivKestoExKsr_IsBinauralizerEnabled(), 0); }},
        {"the detach", command(1028, {rack0}), false, 1, {}, [] { EXPECT_EQ(SettingName(), "(none)"); }},
        {"a snapshot without a setting", snapshot("Indoor"), false, 0, {"E2015022620"}, nullptr},
        {"a setting on a rack that does not exist", setting(200, "Mixer"), false, 0, {"E2013040401"}, nullptr},
    };
    RunSteps(steps);
    qivKfxBridge_UnregisterRecord(instance);
    qivKfxBridge_UnregisterRecord(other);
    biquad->Destroy(other);
}

TEST_F(QivKestoMonitorPreviewTest, AConfigurationUpdateGivesTheAttachedSettingsTheirValuesAgainAndKeepsTheSnapshot)
{
    SetUpPreview();
    Bytes kcf = QivTest::ReadSampleKcf("SampleGameMixer.kcf");
    ASSERT_FALSE(kcf.empty());
    const auto upload = [&](std::uint16_t kind, const Bytes& bytes) {
        const std::uint32_t target = kind == QIVKESTO_PACKET_KCF_UPDATE ? 0x80000000u : 0;
        EXPECT_EQ(Execute(Packet(kind, 1015, target, {{QIVKESTO_PARAM_SIZE, bytes.size()}})), 1);
        EXPECT_EQ(Execute(Chunk(static_cast<std::uint16_t>(kind + 2), target, bytes)), 1);
    };
    upload(QIVKESTO_PACKET_KCF_DATA, kcf);
    const Item rack0(QIVKESTO_PARAM_RACK_ID, 0);
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1017, 0, {rack0, Text(QIVKESTO_PARAM_SETTING_NAME, "Mixer")})), 1);
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1033, 0,
                             {rack0, Text(QIVKESTO_PARAM_SNAPSHOT_NAME, "Indoor"), {QIVKESTO_PARAM_TIME_MS, 0}})),
              1);
    harness.Execute(2);
    const float eq = BusVolume(kEqBus);
    const float indoorReverb = BusVolume(kReverbBus);
    ASSERT_GT(eq, 0.0F);
    ASSERT_GT(indoorReverb, 0.0F);

    // The application moved a bus; the update puts the configuration's value
    // back, and the snapshot's bus keeps the snapshot's value.
    qivKestoExKsrRack_SetBusVolume(0, kEqBus, eq * 0.25F);
    harness.ClearErrors();
    upload(QIVKESTO_PACKET_KCF_UPDATE, kcf);
    harness.Execute(2);
    EXPECT_EQ(harness.ErrorIds(), std::vector<std::string>{});
    EXPECT_EQ(SettingName(), "Mixer");
    EXPECT_EQ(SnapshotName(), "Indoor");
    EXPECT_FLOAT_EQ(BusVolume(kEqBus), eq);
    EXPECT_FLOAT_EQ(BusVolume(kReverbBus), indoorReverb);

    // A configuration with other tables is registered anew: its own "Mixer"
    // is attached and the snapshot applied again.
    upload(QIVKESTO_PACKET_KCF_UPDATE, QivTest::ReadSampleKcf());
    harness.Execute(2);
    EXPECT_EQ(SettingName(), "Mixer");
    EXPECT_EQ(SnapshotName(), "Indoor");
    const QivKestoKcfDspBusSetting* setting = qivKestoExKsrRack_GetDspBusSetting(0);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->numBuses, 3) << "the sample's mixer: master, reverb and EQ";
    Written();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1}));
}

TEST_F(QivKestoMonitorPreviewTest, AReleasedCueSheetLeavesNoSelectionBehindForAStartOrAStateDump)
{
    const Bytes kcf = QivTest::ReadSampleKcf();
    const Bytes kcb = QivTest::ReadSampleKcb();
    ASSERT_FALSE(kcf.empty());
    ASSERT_FALSE(kcb.empty());
    constexpr std::uint32_t kSheet = 0x80000001u;
    constexpr std::uint32_t kPlayer = 0x80000001u;
    const auto upload = [&](std::uint16_t kind, std::uint32_t target, const Bytes& bytes) {
        EXPECT_EQ(Execute(Packet(kind, 1015, target, {{QIVKESTO_PARAM_SIZE, bytes.size()}})), 1);
        EXPECT_EQ(Execute(Chunk(static_cast<std::uint16_t>(kind + 2), target, bytes)), 1);
    };
    struct Way {
        const char* what;
        std::function<void()> release;
    };
    const Way ways[] = {
        {"1011", [&] { EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1011, kSheet)), 1); }},
        {"1002", [&] { EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1002, 0)), 1); }},
        {"a new upload to the item", [&] { upload(QIVKESTO_PACKET_NEW_KCB_DATA, kSheet, kcb); }},
    };
    const std::int32_t setCueId = qivKestoMonitor_FindApiId("ExPlayer_SetCueId");
    ASSERT_NE(setCueId, 0);
    for (const Way& way : ways) {
        for (const bool dump : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (dump ? ", then a state dump" : ", then a start"));
            SetUpPreview();
            upload(QIVKESTO_PACKET_KCF_DATA, 0, kcf);
            upload(QIVKESTO_PACKET_NEW_KCB_DATA, kSheet, kcb);
            QivKestoExKcbCueRow cue{};
            ASSERT_EQ(qivKestoExKcb_GetCueRow(qivKestoMonitor_GetPreviewKcb(kSheet), 0, &cue), 1);
            ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, kPlayer)), 1);
            ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1013, kPlayer,
                                     {{QIVKESTO_PARAM_CUE_SHEET_ID, kSheet}, {QIVKESTO_PARAM_CUE_ID, cue.cueId}})),
                      1);
            // The selections a state dump writes, with the sheet's name.
            const auto dumpedSelections = [&] {
                WrittenApis();
                EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_START, 0, 0, {{QIVKESTO_PARAM_LOG_RECORD_MODE, 0x1FFF}})),
                          1);
                const std::vector<std::int32_t> apis = WrittenApis();
                EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_STOP, 0, 0)), 1);
                return std::count(apis.begin(), apis.end(), setCueId);
            };
            if (dump) {
                ASSERT_EQ(dumpedSelections(), 1);
            }
            way.release();
            harness.ClearErrors();
            if (dump) {
                EXPECT_EQ(dumpedSelections(), 0) << "the dump names no released sheet";
            } else {
                EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1026, kPlayer)), 0);
                EXPECT_EQ(harness.ErrorIds(), std::vector<std::string>{"W2010021604"});
            }
            monitor->TearDownPreview();
            Written();
        }
    }
}

TEST_F(QivKestoMonitorPreviewTest, APeerThatLogsGetsPerformanceRecordsOnlyFromAnAttachedMonitorAndNoErrorForIt)
{
    // A remote peer: the performance records are for the socket's peer.
    monitor->SetInProcessMode(false);
    monitor->serverPeer = true;
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "with a preview set up" : "with the application's own runtime");
        if (preview) {
            SetUpPreview();
        } else {
            const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
            harness.StartPlatform(&config);
        }
        harness.ClearErrors();
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_START, 0, 0, {{QIVKESTO_PARAM_LOG_RECORD_MODE, 0x1FFF}})), 1);
        Written();
        // Two seconds of server steps on the harness's clock.
        harness.Execute(120);
        const std::vector<std::uint16_t> kinds = Written();
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), QIVKESTO_PACKET_PERFORMANCE) > 0, preview);
        EXPECT_EQ(harness.Errors().Count("E2010030802"), 0);
        EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_STOP, 0, 0)), 1);
        if (preview)
            monitor->TearDownPreview();
        else
            harness.StopPlatform();
    }
    monitor->serverPeer = false;
}

// A logging peer's meters: every 100 ms a bus-analysis record for each bus
// of rack 0's DSP bus setting, by its number and name with the rack's
// channels, and the rack's loudness; without a setting the master bus alone.
TEST_F(QivKestoMonitorPreviewTest, APeerThatLogsGetsTheLevelsOfEachBusOfRackZeroAndItsLoudness)
{
    monitor->SetInProcessMode(false);
    monitor->serverPeer = true;
    SetUpPreview();
    const Bytes kcf = QivTest::ReadSampleKcf();
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_KCF_DATA, 0, 0, {{QIVKESTO_PARAM_SIZE, kcf.size()}})), 1);
    ASSERT_EQ(Execute(Chunk(QIVKESTO_PACKET_KCF_DATA + 2, 0, kcf)), 1);
    const Item rack0(QIVKESTO_PARAM_RACK_ID, 0);
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1017, 0, {rack0, Text(QIVKESTO_PARAM_SETTING_NAME, "Mixer")})), 1);
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_START, 0, 0, {{QIVKESTO_PARAM_LOG_RECORD_MODE, 0x1FFF}})), 1);
    Written();
    // Half a second of server steps on the harness's clock, with and
    // without the setting.
    for (const bool attached : {true, false}) {
        SCOPED_TRACE(attached ? "with the mixer" : "without a setting");
        if (!attached) {
            ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1028, 0, {rack0})), 1);
        }
        Written();
        harness.Execute(30);
        std::map<std::string, int> buses;
        std::vector<std::string> order;
        int loudness = 0;
        TakeWritten([&](const QivKestoPacketReader& reader) {
            const std::uint16_t code = reader.Header().code;
            std::int64_t rack = -1;
            if (code == QIVKESTO_LOG_CODE_BASE + 191 && reader.Integer(QIVKESTO_PARAM_RACK_ID, &rack) && rack == 0)
                ++loudness;
            if (code != QIVKESTO_LOG_CODE_BASE + 192)
                return;
            char name[64] = {};
            std::int64_t number = -1;
            std::int64_t channels = -1;
            ASSERT_TRUE(reader.Text(QIVKESTO_PARAM_BUS_NAME, name, sizeof name));
            ASSERT_TRUE(reader.Integer(160, &number));
            ASSERT_TRUE(reader.Integer(QIVKESTO_PARAM_NUM_CH, &channels));
            EXPECT_EQ(number, attached ? qivKestoExKsrRack_GetBusNumber(0, name) : 0) << name;
            EXPECT_EQ(channels, qivKestoKsr_GetRackChannels(0)) << name;
            ++buses[name];
            order.emplace_back(name);
        });
        EXPECT_GE(loudness, 4);
        EXPECT_LE(loudness, 6);
        if (attached) {
            EXPECT_EQ(buses.size(), 3u);
            for (const char* name : {"MasterOut", "Reverb", "EQ"})
                EXPECT_EQ(buses[name], loudness) << name;
            // Each round ends with the master bus, the one the master-bus
            // pane shows as the newest record.
            for (std::size_t i = 2; i < order.size(); i += 3)
                EXPECT_EQ(order[i], "MasterOut") << i;
        } else {
            EXPECT_EQ(buses, (std::map<std::string, int>{{"MasterOut", loudness}}));
        }
    }
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_STOP, 0, 0)), 1);
    monitor->serverPeer = false;
}

// The meters' and the performance records' periods are a grid of the log's
// time stamps from the first record: each record is written at the first
// server step at or after its point. The application's own runtime at
// 60 Hz steps the harness's clock by 16,666 µs, so six steps fall 4 µs
// short of 100 ms: ten meter rounds a second, not one every seventh step.
TEST_F(QivKestoMonitorPreviewTest, APeersMeterAndPerformanceRecordsFallOnAGridOfTheServersTime)
{
    monitor->SetInProcessMode(false);
    monitor->serverPeer = true;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    ASSERT_EQ(config.kesto_ex.server_frequency, 60.0F);
    harness.StartPlatform(&config);
    qivKestoPerfMon_Attach();
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_START, 0, 0, {{QIVKESTO_PARAM_LOG_RECORD_MODE, 0x1FFF}})), 1);
    Written();
    // Two seconds of server steps.
    harness.Execute(120);
    std::vector<std::uint64_t> loudness;
    std::vector<std::uint64_t> buses;
    std::vector<std::uint64_t> performance;
    TakeWritten([&](const QivKestoPacketReader& reader) {
        const QivKestoPacketHeader& header = reader.Header();
        if (header.kind == QIVKESTO_PACKET_PERFORMANCE)
            performance.push_back(header.timeStamp);
        else if (header.code == QIVKESTO_LOG_CODE_BASE + 191)
            loudness.push_back(header.timeStamp);
        else if (header.code == QIVKESTO_LOG_CODE_BASE + 192)
            buses.push_back(header.timeStamp);
    });
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_STOP, 0, 0)), 1);
    qivKestoPerfMon_Detach();
    harness.StopPlatform();
    monitor->serverPeer = false;

    const std::uint64_t step = 16666;
    const auto onGrid = [&](const std::vector<std::uint64_t>& times, std::uint64_t interval, std::size_t count) {
        ASSERT_EQ(times.size(), count);
        for (std::size_t k = 0; k < times.size(); ++k) {
            const std::uint64_t point = times[0] + k * interval;
            EXPECT_GE(times[k], point) << k;
            EXPECT_LT(times[k], point + step) << k;
        }
    };
    {
        SCOPED_TRACE("loudness, every 100 ms");
        onGrid(loudness, 100000, 20);
    }
    {
        SCOPED_TRACE("performance, every 500 ms");
        onGrid(performance, 500000, 4);
    }
    // Without a DSP bus setting each round has the master bus's record, at
    // its loudness record's time.
    EXPECT_EQ(buses, loudness);
}

TEST_F(QivKestoMonitorPreviewTest, ADisconnectEndsThePeersLoggingAndThePreviewItsSideSetUp)
{
    struct Case {
        bool setUpBySocket;
        bool disconnectBySocket;
        bool previewStays;
    };
    // The program's own runtime, set up through the preview, outlives a
    // remote peer, which may neither replace nor end it.
    const Case cases[] = {{true, true, false}, {false, false, false}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setUpBySocket ? "set up by a remote peer" : "set up by the program") +
                     (c.disconnectBySocket ? ", a remote disconnect" : ", the program's disconnect"));
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1000, 0, {{QIVKESTO_PARAM_THREAD_MODEL, 2}}), c.setUpBySocket),
                  1);
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_LOG_START, 0, 0, {{QIVKESTO_PARAM_LOG_RECORD_MODE, 0x1FFF}})), 1);
        harness.ClearErrors();
        if (c.previewStays) {
            EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1000, 0), true), 0);
            EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1001, 0), true), 0);
            EXPECT_EQ(harness.ErrorIds(), (std::vector<std::string>{"W2025011520", "W2025011516"}));
        }
        EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_DISCONNECT, 0, 0), c.disconnectBySocket), 1);
        EXPECT_FALSE(qivKestoMonitor_IsLogging());
        EXPECT_EQ(qivKestoMonitor_IsPreviewSetUp(), c.previewStays);
        EXPECT_TRUE(qivKestoExMonitor_TakeDisconnectRequest());
        monitor->TearDownPreview();
        Written();
    }
}

TEST_F(QivKestoMonitorPreviewTest, TheKeyTheInstrumentAndTheAmbisonicsCommandsActOnTheRuntime)
{
    const Bytes kcf = QivTest::ReadSampleKcf();
    const Bytes kcb = QivTest::ReadSampleKcb();
    constexpr std::uint32_t kSheet = 0x80000001u;
    constexpr std::uint32_t kPlayer = 0x80000001u;
    SetUpPreview();
    for (const auto& [kind, target, bytes] :
         {std::tuple{QIVKESTO_PACKET_KCF_DATA, 0u, &kcf}, std::tuple{QIVKESTO_PACKET_NEW_KCB_DATA, kSheet, &kcb}}) {
        ASSERT_EQ(Execute(Packet(kind, 1015, target, {{QIVKESTO_PARAM_SIZE, bytes->size()}})), 1);
        ASSERT_EQ(Execute(Chunk(static_cast<std::uint16_t>(kind + 2), target, *bytes)), 1);
    }
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, kPlayer)), 1);
    harness.ClearErrors();
    static int host = 0;
    const auto callback = +[](void*, std::int32_t, const void*, std::uint64_t, std::uint64_t, void*) {};
    const CommandStep steps[] = {
        // The data item travels in "CueSheetId".
        {"the cue sheet's key",
         Packet(QIVKESTO_PACKET_COMMAND, 1069, 0,
                {{QIVKESTO_PARAM_CUE_SHEET_ID, kSheet}, {QIVKESTO_PARAM_KEY, 0x0123456789ABCDEFull}}),
         false, 1, {}},
        {"a key for no cue sheet",
         Packet(QIVKESTO_PACKET_COMMAND, 1069, 0, {{QIVKESTO_PARAM_CUE_SHEET_ID, 0x80000009u}, {QIVKESTO_PARAM_KEY, 1}}),
         false, 0, {}},
        {"the instrument callback",
         Packet(QIVKESTO_PACKET_COMMAND, 1070, 0,
                {Address(QIVKESTO_PARAM_INSTRUMENT_INSTANCE_CALLBACK, reinterpret_cast<void*>(callback)),
                 Address(QIVKESTO_PARAM_INSTRUMENT_INSTANCE_CALLBACK_OBJ, &host)}),
         false, 1, {}},
        {"the instrument callback from afar",
         Packet(QIVKESTO_PACKET_COMMAND, 1070, 0, {{QIVKESTO_PARAM_INSTRUMENT_INSTANCE_CALLBACK, 0x1234}}), true, 0,
         {"W2025011512"}},
        // The instance reaches the instrument player the request named.
        {"an instance for no player",
         Packet(QIVKESTO_PACKET_COMMAND, 1071, 0,
                {{QIVKESTO_PARAM_INSTRUMENT_INSTANCE_ATTACH_PLAYER, 0}, Address(QIVKESTO_PARAM_INSTRUMENT_INSTANCE, &host)}),
         false, 1, {"E2019100104"}},
        {"an instance from afar", Packet(QIVKESTO_PACKET_COMMAND, 1071, 0), true, 0, {"W2025011512"}},
        // The sample's configuration has no ambisonics rack, nor its port.
        {"the ambisonics port", Packet(QIVKESTO_PACKET_COMMAND, 1091, kPlayer), false, 0, {"E2017053101"}},
    };
    RunSteps(steps);
    EXPECT_EQ(qivKestoExKcb_GetKey(qivKestoMonitor_GetPreviewKcb(kSheet)), 0x0123456789ABCDEFull);

    // With the configuration's reserved port the player is routed to it.
    QivKestoExOutputPortConfig config;
    config.name = "_ambisonics";
    QivKestoExOutputPortHn port = qivKestoExOutputPort_Create(&config, nullptr, 0);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(qivKestoExOutputPort_AddGlobal(port));
    harness.ClearErrors();
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1091, kPlayer)), 1);
    EXPECT_EQ(harness.ErrorIds(), std::vector<std::string>{});
    monitor->TearDownPreview();
    qivKestoExOutputPort_ClearGlobal();
    qivKestoExOutputPort_Destroy(port);
}

// A session whose peer sets the preview up, starts a cue and goes before
// anything ran the server (the game's loop for the models it drives, or a
// server thread woken only on request): the teardown runs the server itself
// until the cue's sequences end, as it does for the other models.
TEST_F(QivKestoMonitorPreviewTest, ATeardownBeforeTheServerRanEndsTheSessionsSequencesAtOnce)
{
    const Bytes kcf = QivTest::ReadSampleKcf();
    const Bytes kcb = QivTest::ReadSampleKcb();
    constexpr std::uint32_t kSheet = 0x80000001u;
    constexpr std::uint32_t kPool = 0x80000001u;
    constexpr std::uint32_t kPlayer = 0x80000001u;
    for (const std::uint64_t model : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE("thread model " + std::to_string(model));
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1000, 0, {{QIVKESTO_PARAM_THREAD_MODEL, model}})), 1);
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1047, kPool, {{QIVKESTO_PARAM_NUM_VOICES, 8}})), 1);
        for (const auto& [kind, target, bytes] :
             {std::tuple{QIVKESTO_PACKET_KCF_DATA, 0u, &kcf}, std::tuple{QIVKESTO_PACKET_NEW_KCB_DATA, kSheet, &kcb}}) {
            ASSERT_EQ(Execute(Packet(kind, 1015, target, {{QIVKESTO_PARAM_SIZE, bytes->size()}})), 1);
            ASSERT_EQ(Execute(Chunk(static_cast<std::uint16_t>(kind + 2), target, *bytes)), 1);
        }
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, kPlayer)), 1);
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1084, kPlayer,
                                 {{QIVKESTO_PARAM_CUE_SHEET_ID, kSheet}, {QIVKESTO_PARAM_INDEX, 0}})),
                  1);
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1026, kPlayer)), 1);
        // The peer is told of the start in every thread model, also where a
        // server thread may end the playback at once.
        const std::vector<std::uint16_t> told = Written();
        EXPECT_NE(std::find(told.begin(), told.end(), QIVKESTO_PACKET_PLAYBACK_STARTED), told.end());
        // Where nothing ran the server yet, the cue's sequence waits for it.
        qivKestoEx_EnterLock();
        const bool running = qivKestoExSequencer_GetFirstRunning() != nullptr;
        qivKestoEx_LeaveLock();
        if (model >= 1 && model <= 3) {
            ASSERT_TRUE(running) << "the cue's sequence";
        }
        harness.ClearErrors();
        monitor->TearDownPreview();
        EXPECT_EQ(harness.Errors().Count("W2025011517"), 0);
        EXPECT_FALSE(qivKestoMonitor_IsPreviewSetUp());
        Written();
    }
}

// A capture a peer started and never stopped ends with its preview: the
// file is complete, its header counting every byte after it.
TEST_F(QivKestoMonitorPreviewTest, ACaptureEndsWithThePreviewAndItsFileIsComplete)
{
    SetUpPreview();
    const std::string path = ::testing::TempDir() + "capture-" + std::to_string(::getpid()) + ".wav";
    ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_START_BOUNCE, 0, 0,
                             {{QIVKESTO_PARAM_RACK_ID, 0}, Text(QIVKESTO_PARAM_PATH, path.c_str()),
                              {QIVKESTO_PARAM_NUM_CH, 2}})),
              1);
    harness.Execute(30);
    harness.ClearErrors();
    monitor->TearDownPreview();
    EXPECT_EQ(harness.ErrorIds(), std::vector<std::string>{});
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(file.size(), 44u);
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 | std::uint32_t(file[at + 2]) << 16 |
               std::uint32_t(file[at + 3]) << 24;
    };
    EXPECT_EQ(le32(4), file.size() - 8);
    std::remove(path.c_str());
}

}  // namespace
