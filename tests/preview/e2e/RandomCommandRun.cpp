#include "tests/preview/e2e/RandomCommandRun.h"

#include "preview/transport/HostConnector.h"
#include "preview/transport/HostConnector_PC.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <utility>

namespace QivPreviewE2e {

namespace fs = std::filesystem;

namespace {

// The sample's names the commands may carry.
constexpr const char* kSettings[] = {"Mixer", "NoSuchSetting"};
constexpr const char* kSnapshots[] = {"Indoor", "NoSuchSnapshot"};
constexpr const char* kCategories[] = {"BGM", "SE", "Voice", "Limited"};
constexpr const char* kGameVariables[] = {"Weather", "NoSuchVariable"};
constexpr const char* kTavenControls[] = {"Distance"};
constexpr const char* kSelectors[] = {"Surface"};
constexpr const char* kLabels[] = {"Grass", "Stone"};
constexpr const char* kCueNames[] = {"Title", "TitleMemory", "TitlePcm", "TitleLoop", "Solo", "Footstep", "Hello"};

// The playback ids the peers learnt of, as the connectors report them on
// their dispatching threads (a callback has no user pointer).
std::mutex gPlaybacksLock;
std::vector<std::uint32_t> gPlaybacks;

bool RecordPlayback(const PlaybackEventRecord& record)
{
    if (record.event == 1) {
        std::lock_guard<std::mutex> guard(gPlaybacksLock);
        if (gPlaybacks.size() >= 64)
            gPlaybacks.erase(gPlaybacks.begin());
        gPlaybacks.push_back(record.playbackId);
    }
    return true;
}

std::uint32_t SomePlayback(std::mt19937& random)
{
    std::lock_guard<std::mutex> guard(gPlaybacksLock);
    if (gPlaybacks.empty() || random() % 8 == 0)
        return random();
    return gPlaybacks[random() % gPlaybacks.size()];
}

class Run {
public:
    Run(HostConnector* c, std::uint32_t seed, const RandomRunMaterial& m) : c_(c), random_(seed), m_(m) {}

    // What every session of a tool begins with: the set-up, voice pools, the
    // configuration, a cue sheet and a player.
    void Begin()
    {
        SetUp();
        if (!setUp_)
            return;
        // Small pools: their voices are taken over while they still stop.
        Remember(pools_, c_->AllocateWaveVoicePool(Number(1, 4)));
        Remember(pools_, c_->AllocateZelVoicePool(Number(1, 4)));
        Remember(pools_, c_->AllocateXpaVoicePool(Number(1, 4)));
        c_->SendConfigurationData(Size(m_.kcf), m_.kcf.data());
        for (std::size_t i = 0; i < m_.kcbs.size(); ++i)
            Remember(data_, c_->SendCueSheetData(Size(m_.kcbs[i]), m_.kcbs[i].data(), 0));
        Remember(players_, c_->CreatePlayer());
        Remember(players_, c_->CreatePlayer());
    }

    void Next()
    {
        // The runtime takes nothing but a set-up before one.
        if (!setUp_) {
            Begin();
            return;
        }
        using Command = std::pair<int, std::function<void()>>;
        // Weights: what a user does most (set a cue, start, stop) comes
        // most often; what ends everything comes seldom.
        const Command commands[] = {
            {1, [&] { Begin(); }},
            {1, [&] { setUp_ = c_->FinalizePreview() == 0; }},
            {1, [&] { c_->ReleaseAllData(); }},
            {4, [&] { Remember(pools_, AllocatePool()); }},
            {3, [&] { c_->FreeVoicePool(Pick(pools_)); }},
            {3, [&] { Remember(players_, Chance(4) ? c_->CreatePlayerWithout3d() : c_->CreatePlayer()); }},
            {1, [&] { c_->DestroyPlayer(Pick(players_)); }},
            {3, [&] { c_->SendConfigurationData(Size(m_.kcf), m_.kcf.data()); }},
            {1, [&] { c_->UpdateConfigurationData(m_.kcf.data(), Size(m_.kcf)); }},
            {4, [&] { SendCueSheet(); }},
            {1, [&] { UpdateCueSheet(); }},
            {1, [&] { c_->ReleaseCueSheetData(Pick(data_)); }},
            {1, [&] { AttachWaveBank(); }},
            {1, [&] { c_->DetachWaveBank(Pick(data_), WaveBankName().c_str()); }},
            {8, [&] { c_->SetPlayerCueById(Pick(players_), Pick(data_), Number(0, 9)); }},
            {2, [&] { c_->SetPlayerCueByIndex(Pick(players_), Pick(data_), static_cast<std::uint16_t>(Number(0, 9))); }},
            {1, [&] { Command1012(); }},
            {1, [&] { PlayerCommand(1014, {HostPacketItem::Int(QIVKESTO_PARAM_CUE_SHEET_ID, Item(Pick(data_))),
                                           HostPacketItem::Int(QIVKESTO_PARAM_INDEX, Number(0, 9))}); }},
            {6, [&] { c_->StartPlayer(Pick(players_)); }},
            {14, [&] { Play(); }},
            {6, [&] { c_->StopPlayer(Pick(players_)); }},
            {3, [&] { c_->StopPlayerWithoutReleaseTime(Pick(players_)); }},
            {3, [&] { c_->StopPlayback(SomePlayback(random_)); }},
            {2, [&] { c_->PausePlayback(SomePlayback(random_), Chance(2)); }},
            {2, [&] { c_->PausePlayer(Pick(players_), Chance(2)); }},
            {2, [&] { c_->SetPlayerVolume(Pick(players_), Real(0.0, 2.0)); }},
            {1, [&] { c_->SetPlayerStartTime(Pick(players_), Number(0, 5000)); }},
            {1, [&] { c_->SetPlayerFirstBlock(Pick(players_), Chance(2) ? "Intro" : nullptr); }},
            {1, [&] { c_->ResetPlayerParameters(Pick(players_)); }},
            {1, [&] { c_->SetPlayerTavenControl(Pick(players_), Number(0, 3), Real(0.0, 1.0)); }},
            {1, [&] { c_->SetPlayerSelectorLabel(Pick(players_), Of(kSelectors), Of(kLabels)); }},
            {1, [&] { c_->SetPreviewTrackNo(static_cast<std::uint16_t>(Number(0, 3))); }},
            {2, [&] { c_->AttachDspBusSetting(Of(kSettings)); }},
            {1, [&] { c_->DetachDspBusSetting(); }},
            {1, [&] { c_->ApplyDspBusSnapshot(Number(0, 2), Of(kSnapshots), Number(0, 1000)); }},
            {1, [&] { c_->SetRackTavenControl(0, Number(0, 3), Real(0.0, 1.0)); }},
            {1, [&] { c_->SetCategoryTavenControl(Number(0, 4), Number(0, 3), Real(0.0, 1.0)); }},
            {1, [&] { NoneCommand(1030, {HostPacketItem::Text(QIVKESTO_PARAM_CATEGORY_NAME, Of(kCategories)),
                                         HostPacketItem::Text(QIVKESTO_PARAM_TAVEN_CONTROL_NAME, Of(kTavenControls)),
                                         HostPacketItem::Float(QIVKESTO_PARAM_TAVEN_CONTROL, Real(0.0, 1.0))}); }},
            {1, [&] { c_->SetGameVariableById(Number(0, 3), Real(0.0, 1.0)); }},
            {1, [&] { c_->SetGameVariableByName(Of(kGameVariables), Real(0.0, 1.0)); }},
            {2, [&] { c_->SetCategoryVolume(Number(0, 4), Real(0.0, 1.5)); }},
            {1, [&] { NoneCommand(1058, {HostPacketItem::Text(QIVKESTO_PARAM_CATEGORY_NAME, Of(kCategories)),
                                         HostPacketItem::Float(QIVKESTO_PARAM_VOLUME, Real(0.0, 1.5))}); }},
            {2, [&] { c_->StopCategory(Number(0, 4)); }},
            {1, [&] { NoneCommand(1060, {HostPacketItem::Text(QIVKESTO_PARAM_CATEGORY_NAME, Of(kCategories))}); }},
            {1, [&] { Vector([&](const float* v) { c_->Set3dSourcePosition(Pick(players_), v); }); }},
            {1, [&] { Vector([&](const float* v) { c_->Set3dSourceVelocity(Pick(players_), v); }); }},
            {1, [&] { Vector([&](const float* v) { c_->Set3dSourceConeOrientation(Pick(players_), v); }); }},
            {1, [&] { c_->Update3dSource(Pick(players_)); }},
            {1, [&] { Vector([&](const float* v) { c_->Set3dListenerPosition(v); }); }},
            {1, [&] { Vector([&](const float* v) { c_->Set3dListenerVelocity(v); }); }},
            {1, [&] { Vector([&](const float* v) { c_->Set3dListenerOrientation(v, v); }); }},
            {1, [&] { c_->Update3dListener(); }},
            {1, [&] { c_->AttachPlayer3dSource(Pick(players_)); }},
            {1, [&] { c_->DetachPlayer3dSource(Pick(players_)); }},
            {1, [&] { c_->AttachPlayer3dListener(Pick(players_)); }},
            {1, [&] { c_->DetachPlayer3dListener(Pick(players_)); }},
            {2, [&] { c_->AttachPlayerFader(Pick(players_)); }},
            {1, [&] { c_->DetachPlayerFader(Pick(players_)); }},
            {1, [&] { c_->SetPlayerFadeInTime(Pick(players_), Number(0, 2000)); }},
            {1, [&] { c_->SetPlayerFadeOutTime(Pick(players_), Number(0, 2000)); }},
            {1, [&] { SpeakerAngles(); }},
            {1, [&] { c_->ChangeDefaultPanSpeakerType(static_cast<std::uint8_t>(Number(0, 12))); }},
            {1, [&] { c_->SetPlayerFormat(Pick(players_), Number(0, 8)); }},
            {1, [&] { c_->SetPlayerSamplingRate(Pick(players_), Chance(2) ? 48000 : 44100); }},
            {1, [&] { c_->SetPlayerNumChannels(Pick(players_), static_cast<std::uint8_t>(Number(1, 2))); }},
            {1, [&] { c_->SetPlayerFile(Pick(players_), m_.waveFile.string().c_str()); }},
            {1, [&] { c_->SetPlayerMaterialPreviewOutputPort(Pick(players_)); }},
            {1, [&] { c_->SetPlayerAmbisonicsOutputPort(Pick(players_)); }},
            {1, [&] { c_->EnableBinauralizer(Chance(2)); }},
            {1, [&] { c_->RegisterSoundxR(Chance(2)); }},
            {1, [&] { c_->SetAudioOutputSwitch(static_cast<std::uint8_t>(Number(0, 1))); }},
            {1, [&] { c_->CreatePlayerNoteOn(Pick(players_)); }},
            {1, [&] { PlayerCommand(1078, {}); }},
            {1, [&] { PlayerCommand(1079, {HostPacketItem::Int(QIVKESTO_PARAM_CUE_SHEET_ID, Item(Pick(data_)))}); }},
            {1, [&] { PlayerCommand(1080, {HostPacketItem::Int(QIVKESTO_PARAM_PROGRAM_NO, Number(0, 127))}); }},
            {2, [&] { PlayerCommand(1081, {HostPacketItem::Int(QIVKESTO_PARAM_KEY_NO, Number(0, 127)),
                                           HostPacketItem::Int(QIVKESTO_PARAM_VELOCITY, Number(1, 127))}); }},
            {1, [&] { PlayerCommand(1082, {HostPacketItem::Int(QIVKESTO_PARAM_KEY_NO, Number(0, 127))}); }},
            {1, [&] { PlayerCommand(1083, {HostPacketItem::Int(QIVKESTO_PARAM_PITCH_BEND,
                                                                static_cast<std::uint32_t>(Number(-8192, 8191)))}); }},
            {1, [&] { PlayerCommand(1074, {HostPacketItem::Int(QIVKESTO_PARAM_CUE_SHEET_ID, Item(Pick(data_))),
                                           HostPacketItem::Int(QIVKESTO_PARAM_PROGRAM_NO, Number(0, 127)),
                                           HostPacketItem::Int(QIVKESTO_PARAM_KEY_NO, Number(0, 127))}); }},
            {1, [&] { c_->SetCueSheetKey(Pick(data_), random_()); }},
            {1, [&] { c_->StartLogging(static_cast<std::uint32_t>(Number(0, 0x1FFF))); }},
            {1, [&] { c_->StopLogging(); }},
            {1, [&] { c_->InitializeFileSystem(Number(1, 8)); }},
            {1, [&] { c_->FinalizeFileSystem(); }},
            {1, [&] { Bounce(); }},
            {1, [&] { c_->StopBounce(); }},
        };
        int total = 0;
        for (const Command& command : commands)
            total += command.first;
        int draw = Number(0, total - 1);
        for (const Command& command : commands) {
            if (draw < command.first) {
                command.second();
                return;
            }
            draw -= command.first;
        }
    }

private:
    bool Chance(int n) { return random_() % static_cast<std::uint32_t>(n) == 0; }
    int Number(int low, int high)
    {
        return low + static_cast<int>(random_() % static_cast<std::uint32_t>(high - low + 1));
    }
    float Real(double low, double high)
    {
        return static_cast<float>(low + (high - low) * (random_() % 10001) / 10000.0);
    }
    template <std::size_t N>
    const char* Of(const char* const (&names)[N])
    {
        return names[random_() % N];
    }
    static std::int64_t Size(const std::vector<std::uint8_t>& bytes) { return static_cast<std::int64_t>(bytes.size()); }
    static std::uint64_t Item(std::uint32_t id) { return QIVKESTO_ITEM_BIT | id; }
    // What the run made, now and then something it did not.
    std::uint32_t Pick(const std::vector<std::uint32_t>& made)
    {
        if (made.empty() || Chance(20))
            return static_cast<std::uint32_t>(Number(1, 40));
        return made[random_() % made.size()];
    }
    static void Remember(std::vector<std::uint32_t>& made, std::uint32_t id)
    {
        if (id != 0)
            made.push_back(id);
    }

    // Set-up starts a session anew: what the peer made is gone, though
    // its ids may still be sent.
    void SetUp()
    {
        players_.clear();
        pools_.clear();
        data_.clear();
        KfPreviewRuntimeConfig config;
        config.thread_model = m_.threadModels.empty() ? 0 : m_.threadModels[random_() % m_.threadModels.size()];
        config.max_virtual_voices = static_cast<std::uint16_t>(Number(8, 128));
        config.max_categories = static_cast<std::uint16_t>(Number(4, 32));
        config.max_sequences = static_cast<std::uint16_t>(Number(4, 32));
        config.max_faders = static_cast<std::uint16_t>(Number(1, 8));
        config.output_channels = Chance(2) ? 2 : 6;
        setUp_ = c_->SetupPreview(config) != 0;
    }
    void Play()
    {
        const std::uint32_t player = Pick(players_);
        // Every cue sheet of the sample has a cue 1; only BGM has eight.
        c_->SetPlayerCueById(player, Pick(data_), Chance(2) ? 1 : Number(1, 8));
        c_->StartPlayer(player);
    }
    std::uint32_t AllocatePool()
    {
        const std::int32_t voices = Number(1, 4);
        switch (Number(0, 4)) {
        case 0: return c_->AllocateZelVoicePool(voices);
        case 1: return c_->AllocateXpaVoicePool(voices);
        case 2: return c_->AllocateXpaMxVoicePool(voices);
        case 3: return c_->AllocateWaveVoicePool(voices);
        default: return c_->AllocateInstrumentVoicePool(voices);
        }
    }
    void SendCueSheet()
    {
        if (m_.kcbs.empty())
            return;
        const std::vector<std::uint8_t>& kcb = m_.kcbs[random_() % m_.kcbs.size()];
        Remember(data_, c_->SendCueSheetData(Size(kcb), kcb.data(), 0));
    }
    void UpdateCueSheet()
    {
        if (m_.kcbs.empty())
            return;
        const std::vector<std::uint8_t>& kcb = m_.kcbs[random_() % m_.kcbs.size()];
        c_->UpdateCueSheetData(Pick(data_), kcb.data(), Size(kcb));
    }
    std::string WaveBankName()
    {
        return m_.waveBanks.empty() ? std::string("None") : m_.waveBanks[random_() % m_.waveBanks.size()].stem().string();
    }
    void AttachWaveBank()
    {
        if (m_.waveBanks.empty())
            return;
        const fs::path& bank = m_.waveBanks[random_() % m_.waveBanks.size()];
        c_->AttachWaveBank(Pick(data_), bank.string().c_str(), bank.stem().string().c_str());
    }
    void Vector(const std::function<void(const float*)>& send)
    {
        const float v[3] = {Real(-50.0, 50.0), Real(-50.0, 50.0), Real(-50.0, 50.0)};
        send(v);
    }
    void SpeakerAngles()
    {
        float angles[8];
        for (float& a : angles)
            a = Real(-180.0, 180.0);
        c_->SetSpeakerAngles(static_cast<std::uint8_t>(Number(0, 1)), angles);
    }
    void Bounce()
    {
        const std::string path = (m_.scratch / ("bounce" + std::to_string(Number(0, 3)) + ".wav")).string();
        c_->StartBounce(path.c_str(), Number(1, 2));
    }
    void Command1012()
    {
        PlayerCommand(1012, {HostPacketItem::Int(QIVKESTO_PARAM_CUE_SHEET_ID, Item(Pick(data_))),
                             HostPacketItem::Text(QIVKESTO_PARAM_CUE_NAME, Of(kCueNames))});
    }
    void Send(std::uint16_t code, std::uint32_t target, const std::vector<HostPacketItem>& items)
    {
        std::int64_t bytes = 0;
        for (const HostPacketItem& item : items)
            bytes += item.Bytes();
        c_->BuildAndSendPacket(QIVKESTO_PACKET_COMMAND, 0, target, 0, 0, code, bytes,
                               static_cast<std::int32_t>(items.size()), items.data());
    }
    // Codes that only the runtime handles travel as the packets a peer
    // would build for them.
    void PlayerCommand(std::uint16_t code, const std::vector<HostPacketItem>& items)
    {
        Send(code, static_cast<std::uint32_t>(Item(Pick(players_))), items);
    }
    void NoneCommand(std::uint16_t code, const std::vector<HostPacketItem>& items) { Send(code, 0, items); }

    HostConnector* c_;
    std::mt19937 random_;
    const RandomRunMaterial& m_;
    std::vector<std::uint32_t> players_;
    std::vector<std::uint32_t> pools_;
    std::vector<std::uint32_t> data_;
    bool setUp_ = false;
};

} // namespace

RandomRunMaterial SampleMaterial()
{
    const QivTest::SampleProjectBuild& build = QivTest::SampleProjectBuild::Get();
    RandomRunMaterial m;
    m.kcf = build.Read("SampleGame.kcf");
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(build.outputs, error)) {
        if (entry.path().extension() == ".kcb")
            m.kcbs.push_back(build.Read(entry.path().filename().string()));
        else if (entry.path().extension() == ".kwb")
            m.waveBanks.push_back(entry.path());
    }
    std::sort(m.waveBanks.begin(), m.waveBanks.end());
    m.waveFile = build.project / "Materials" / "SE" / "footstep_stone.wav";
    m.scratch = build.folder;
    m.threadModels = {0, 1, 2, 3, 4};
    return m;
}

PumpedConnector::PumpedConnector(std::uint16_t port)
{
    HostConnector* c = HostConnector::Create(HostConnectorConfig{1, 0, port == kInProcess ? 1 : 0});
    if (c == nullptr)
        return;
    if (port != kInProcess) {
        c->SetAddress("127.0.0.1");
        static_cast<HostConnector_PC*>(c)->SetPortForTest(port);
    }
    c->SetPlaybackEventCallback(RecordPlayback);
    if (!c->Connect()) {
        c->Destroy();
        return;
    }
    c->RequestVersion();
    if (!QivPreviewTest::WaitUntil([&] { return c->ReceiveAndDispatch() && c->IsCompatible(); })) {
        c->Destroy();
        return;
    }
    c->SendConnect();
    connector_ = c;
    pump_ = std::thread([this] {
        while (!stop_.load()) {
            connector_->ReceiveAndDispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    });
}

PumpedConnector::~PumpedConnector() { Close(); }

void PumpedConnector::Close()
{
    if (connector_ == nullptr)
        return;
    stop_ = true;
    pump_.join();
    connector_->Disconnect();
    connector_->Destroy();
    connector_ = nullptr;
}

void SendRandomCommands(HostConnector* connector, std::uint32_t seed, int count, const RandomRunMaterial& material)
{
    Run run(connector, seed, material);
    run.Begin();
    std::mt19937 pauses(seed ^ 0x5EEDu);
    for (int i = 0; i < count; ++i) {
        run.Next();
        // Now and then a while for what the commands started to play.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauses() % 4 == 0 ? pauses() % 60 : 0));
    }
}

} // namespace QivPreviewE2e
