#include "tests/preview/manager/PreviewManagerTestSupport.h"

#include <algorithm>

#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewCallbacks.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/transport/HostConnector_PC.h"
#include "project/KfModelIncludes.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "tests/project/ProjectTestSupport.h"

namespace QivPreviewManagerTest {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfPreview::KfPreviewConnection;
using KfPreview::KfPreviewManager;

void RecordingListener::OnLog(std::int32_t level, std::string text)
{
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back({level, std::move(text), std::this_thread::get_id()});
}

void RecordingListener::OnProgress(const KfProgressEventArgs& progress)
{
    std::lock_guard<std::mutex> guard(lock_);
    progress_.push_back({progress.GetCode(), progress.GetMessage()});
}

void RecordingListener::OnPreviewEvent(const KfPreviewEventArgs& event)
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event.GetCode());
}

void RecordingListener::OnPreviewCode(std::int32_t code)
{
    std::lock_guard<std::mutex> guard(lock_);
    codes_.push_back(code);
}

std::vector<RecordingListener::Line> RecordingListener::Lines()
{
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

bool RecordingListener::Has(std::int32_t level, const std::string& text)
{
    const std::vector<Line> lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& l) { return l.level == level && l.text == "[Preview]" + text; });
}

std::size_t RecordingListener::Count(const std::string& text)
{
    const std::vector<Line> lines = Lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.text.find(text) != std::string::npos; }));
}

std::vector<std::pair<std::int32_t, std::string>> RecordingListener::Progress()
{
    std::lock_guard<std::mutex> guard(lock_);
    return progress_;
}

std::vector<std::int32_t> RecordingListener::Codes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return codes_;
}

std::vector<std::int32_t> RecordingListener::Events()
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

void RecordingListener::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
    progress_.clear();
    codes_.clear();
    events_.clear();
}

void PreviewManagerTest::SetUp()
{
    SampleBuildTest::SetUp();
    if (HasFatalFailure())
        return;
    // The report queues are the process's: nothing of an earlier test.
    Qivx::Zel2::QivKestoForge::KfPreview::TakeTargetErrorTexts();
    Qivx::Zel2::QivKestoForge::KfPreview::TakeDroppedTargetErrorCount();
    Qivx::Zel2::QivKestoForge::KfPreview::TakeSequenceCallbackTexts();
    Qivx::Zel2::QivKestoForge::KfPreview::TakeSnapshotReports();
    manager_ = std::make_unique<KfPreviewManager>();
    manager_->SetCoreManager(&context_.Core());
    manager_->AddListener(&listener_);
    KfPreviewConnection::SetPingCheckForTest([this](KfPreviewConnection&, const std::string&) {
        ++pings_;
        return true;
    });
    // The PC target is previewed at an address of its own.
    auto* folder = new KfOoTargetPreviewSettingFolder();
    folder->SetName("PreviewSetting");
    auto* setting = QivTest::AddChild<KfOoTargetPreviewSettingPc>(folder, "PC");
    setting->SetIsConnectInteriorLibrary(false);
    setting->SetIpAddress(kRemoteAddress);
    qiv_uuid id;
    qiv_uuid::Create(id);
    setting->SetOoUniqId(id);
    context_.Core().SetPreviewSettings(folder);
    auto* maps = QivTest::AddChild<KfOoTargetPreviewSettingMapFolder>(Settings(), "Maps");
    auto* map = QivTest::AddChild<KfOoTargetPreviewSettingMap>(maps, "PC");
    map->SetTargetConfig(pc_);
    map->SetTargetConfigUniqId(pc_->GetOoUniqId());
    map->SetPreviewSettingsUniqId(id);
    Settings()->SetCurrentPreviewTargetConfig(pc_);
}

void PreviewManagerTest::TearDown()
{
    if (manager_ != nullptr)
        manager_->RemoveListener(&listener_);
    manager_.reset();
    KfPreviewConnection::SetPingCheckForTest(nullptr);
    HostConnector_PC::SetPortOverrideForTest(0);
    if (KfOoTargetPreviewSettingFolder* folder = context_.Core().GetPreviewSettings()) {
        context_.Core().SetPreviewSettings(nullptr);
        delete folder;
    }
    SampleBuildTest::TearDown();
}

KfOoSoundProgramBank* PreviewManagerTest::AddSoundProgramBank(const std::string& name, std::int32_t index)
{
    auto* folder = FindChildObject<KfOoSoundInstrumentFolder>(root_, false, false);
    if (folder == nullptr)
        folder = QivTest::AddChild<KfOoSoundInstrumentFolder>(root_, "Instruments");
    auto* bank = QivTest::AddChild<KfOoSoundProgramBank>(folder, name);
    bank->SetBankIndex(index);
    QivTest::AddChild<KfOoSoundProgram>(bank, name + "Program");
    return bank;
}

KfOoUserSettings* PreviewManagerTest::Settings() { return FindChildObject<KfOoUserSettings>(root_, false, false); }

void PreviewManagerTest::SetMode(ConnectionMode mode) { Settings()->SetCurrentConnectionMode(mode); }

void PreviewManagerTest::RouteTo(QivPreviewTest::FakeTarget& target)
{
    HostConnector_PC::SetPortOverrideForTest(target.Port());
}

bool PreviewManagerTest::WaitServing(const std::function<bool()>& condition)
{
    return QivPreviewTest::WaitUntil([&] {
        manager_->RunPendingMainThreadSteps();
        return condition();
    });
}

bool PreviewManagerTest::WaitUntilSentPacketsArrived(QivPreviewTest::FakeTarget& target)
{
    const auto requests = [&] {
        const std::vector<Bytes> packets = target.Packets();
        return std::count_if(packets.begin(), packets.end(),
                             [](const Bytes& packet) { return QivPreviewTest::HeaderOf(packet).kind == QIVKESTO_PACKET_VERSION; });
    };
    const auto before = requests();
    bool sent = false;
    for (QivKestoPreviewSlot* slot : manager_->GetClient()->connectionSlots) {
        if (slot != nullptr && slot->connector != nullptr && slot->connector->IsConnected())
            sent = slot->connector->RequestVersion() != 0 || sent;
    }
    return sent && WaitServing([&] { return requests() > before; });
}

std::int64_t IntegerOf(const Bytes& packet, std::uint16_t id)
{
    const QivKestoPacketReader reader(packet.data(), static_cast<std::int64_t>(packet.size()));
    std::int64_t value = -1;
    reader.Integer(id, &value);
    return value;
}

std::vector<int> KindsAndCodes(const std::vector<Bytes>& packets)
{
    std::vector<int> out;
    for (const Bytes& packet : packets) {
        const QivKestoPacketHeader h = QivPreviewTest::HeaderOf(packet);
        out.push_back(h.kind == QIVKESTO_PACKET_COMMAND || h.kind == QIVKESTO_PACKET_FILE_SYSTEM ? h.kind * 10000 + h.code
                                                                                                 : h.kind);
    }
    return out;
}

} // namespace QivPreviewManagerTest
