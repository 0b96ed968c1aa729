// The script bridge with the real script-client library against a script
// server stand-in that frames its replies as the script server does.
#include "platform/socket/TcpSocket.h"
#include "platform/uuid/Uuid.h"
#include "profiler/window/ScriptClientBridge.h"
#include "tests/profiler/window/WidgetShot.h"
#include "tests/support/Patience.h"
#include "tests/support/RefusingPort.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace P = Qivx::Platform;
using namespace Qivx::Zel2::Profiler;

constexpr int kPatienceMs = static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count());

constexpr char kFixedHeader[12] = {'Q', 'i', 'v', 'P', 'k', 'x', 1, 0, 's', 'i', 'z', 'e'};

std::string Frame(const std::string& body)
{
    std::string frame(kFixedHeader, sizeof kFixedHeader);
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(char((body.size() >> shift) & 0xFF));
    return frame + body;
}

bool ReceiveExactly(P::SocketHandle socket, char* data, std::size_t size)
{
    for (std::size_t got = 0; got < size;) {
        const long n = P::ReceiveFromSocketWithin(socket, data + got, size - got, kPatienceMs);
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

// Takes one client (coming within the time given), records each request
// body, answers each with success and notes when the client closes.
class FakeScriptServer {
public:
    explicit FakeScriptServer(int acceptWithinMs = kPatienceMs) : acceptWithinMs_(acceptWithinMs)
    {
        P::StartSocketLibrary();
        listener_ = P::OpenTcpSocket();
        P::BindSocket(listener_, "127.0.0.1", 0);
        P::ListenOnSocket(listener_, 1);
        port = P::GetSocketPort(listener_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeScriptServer()
    {
        thread_.join();
        P::CloseSocket(listener_);
        P::EndSocketLibrary();
    }

    std::vector<std::string> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits for the server's thread: the client closed or never came.
    void Finish() { thread_.join(), thread_ = std::thread([] {}); }
    // A connection waits that the server's thread did not take.
    bool ConnectionPending() { return P::WaitSocketReadable(listener_, 0) > 0; }
    bool accepted = false;
    bool closedByClient = false;
    std::uint16_t port = 0;

private:
    void Serve()
    {
        if (P::WaitSocketReadable(listener_, acceptWithinMs_) <= 0)
            return;
        char peer[P::kIPv4TextSize] = {};
        const P::SocketHandle client = P::AcceptConnection(listener_, peer);
        if (client == P::kNoSocket)
            return;
        accepted = true;
        for (;;) {
            std::array<char, 16> header{};
            if (!ReceiveExactly(client, header.data(), header.size())) {
                closedByClient = true;
                break;
            }
            const auto* size = reinterpret_cast<const unsigned char*>(header.data()) + 12;
            const std::size_t length = size[0] | size[1] << 8 | size[2] << 16 | std::size_t(size[3]) << 24;
            std::string body(length, '\0');
            if (!ReceiveExactly(client, body.data(), length))
                break;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(body);
            }
            const std::string reply = Frame(R"({"response": {"status": "success"}})");
            P::SendAllToSocket(client, reply.data(), reply.size());
        }
        P::CloseSocket(client);
    }

    int acceptWithinMs_;
    P::SocketHandle listener_ = P::kNoSocket;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A cue's unique id as the build writes it: the 16 bytes of the id in memory.
std::array<std::uint8_t, 16> CueGuid(const char* text)
{
    P::Guid id;
    EXPECT_EQ(P::UuidFromString(text, id), P::UuidOk);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &id, bytes.size());
    return bytes;
}

TEST(ScriptClientBridgeTest, PortUsesTheLowSixteenBits)
{
    const struct {
        const char* text;
        std::uint16_t port;
    } cases[] = {{"9000", 9000}, {"70000", 4464}, {"65536", 0}, {"65535", 65535}, {"x", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ScriptServerPort(c.text), c.port) << c.text;
}

TEST(ScriptClientBridgeTest, TheRequestNamesTheCueByItsIdTextUnderBothArgumentKeys)
{
    const auto guid = CueGuid("0123abcd-4567-89ef-0011-223344556677");
    const QByteArray text = MakeSelectObjectRequest(guid.data());
    // Qt's indented form, keys in order.
    EXPECT_TRUE(text.startsWith("{\n    \"request\": {\n        \"argments\": {")) << text.toStdString();
    const QJsonObject request = QJsonDocument::fromJson(text).object()["request"].toObject();
    EXPECT_EQ(request["version"].toString(), "1.0.0");
    EXPECT_EQ(request["module"].toString(), "project");
    EXPECT_EQ(request["function"].toString(), "select_object");
    EXPECT_EQ(request["arguments"].toObject()["target"].toString(), "0123abcd-4567-89ef-0011-223344556677");
    EXPECT_EQ(request["argments"].toObject(), request["arguments"].toObject());
}

TEST(ScriptClientBridgeTest, ConnectsOnceSendsTheSelectionAndDisconnectsAtShutdown)
{
    FakeScriptServer server;
    ScriptClientBridge bridge;
    QString error;
    ASSERT_TRUE(bridge.Load(QIV_SCRIPT_CLIENT_PATH, error)) << error.toStdString();
    bridge.Connect(std::string("127.0.0.1"), std::to_string(server.port));
    ASSERT_TRUE(bridge.IsConnected());

    const auto guid = CueGuid("89abcdef-0123-4567-8899-aabbccddeeff");
    std::uint64_t address = reinterpret_cast<std::uintptr_t>(guid.data());
    std::uint64_t unused = 0;
    bridge.SelectObject({&address, &unused});
    // Without an address nothing goes out.
    bridge.SelectObject({});
    std::uint64_t none = 0;
    bridge.SelectObject({&none});
    bridge.Shutdown();
    server.Finish();

    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], MakeSelectObjectRequest(guid.data()).toStdString());
    EXPECT_TRUE(server.closedByClient);
    EXPECT_FALSE(bridge.IsConnected());
}

TEST(ScriptClientBridgeTest, WithoutBothOptionsOrAServerNothingIsSent)
{
    {
        // It takes no connection, but would see one waiting.
        FakeScriptServer server(0);
        server.Finish();
        ScriptClientBridge bridge;
        QString error;
        ASSERT_TRUE(bridge.Load(QIV_SCRIPT_CLIENT_PATH, error));
        bridge.Connect(std::string("127.0.0.1"), std::nullopt);
        bridge.Connect(std::nullopt, std::to_string(server.port));
        EXPECT_FALSE(bridge.IsConnected());
        bridge.Shutdown();
        EXPECT_FALSE(server.ConnectionPending());
    }
    const QivTest::RefusingPort nobody;
    ScriptClientBridge bridge;
    QString error;
    ASSERT_TRUE(bridge.Load(QIV_SCRIPT_CLIENT_PATH, error));
    bridge.Connect(std::string("127.0.0.1"), std::to_string(nobody.Port()));
    EXPECT_FALSE(bridge.IsConnected());
    const auto guid = CueGuid("89abcdef-0123-4567-8899-aabbccddeeff");
    std::uint64_t address = reinterpret_cast<std::uintptr_t>(guid.data());
    bridge.SelectObject({&address});
    bridge.Shutdown();
}

TEST(ScriptClientBridgeTest, AMissingLibraryGivesTheLoadersTextAndIsNeverCalled)
{
    ScriptClientBridge bridge;
    QString error;
    EXPECT_FALSE(bridge.Load("/nonexistent/QivKfApiClient", error));
    EXPECT_FALSE(error.isEmpty());
    const QivTest::RefusingPort nobody;
    bridge.Connect(std::string("127.0.0.1"), std::to_string(nobody.Port()));
    EXPECT_FALSE(bridge.IsConnected());
    bridge.Shutdown();
}

} // namespace

namespace {

// The authoring program's script server on a copy of the sample project.
TEST(ScriptClientBridgeServerTest, TheRequestSelectsTheObjectInTheAuthoringProgram)
{
    namespace fs = std::filesystem;
    QTemporaryDir folder;
    fs::copy(fs::path(QIV_SOURCE_DIR) / "examples/SampleGame", fs::path(folder.path().toStdString()) / "SampleGame",
             fs::copy_options::recursive);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", folder.path() + "/home");
    env.insert("XDG_DATA_HOME", folder.path() + "/home/data");
    env.insert("XDG_CONFIG_HOME", folder.path() + "/home/config");
    // A port free a moment ago may be taken meanwhile by a parallel run: a
    // server that says it cannot listen there is started on another.
    P::StartSocketLibrary();
    std::uint16_t port = 0;
    QProcess server;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const P::SocketHandle probe = P::OpenTcpSocket();
        P::BindSocket(probe, "127.0.0.1", 0);
        const std::uint16_t free = P::GetSocketPort(probe);
        P::CloseSocket(probe);
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QIV_KESTOFORGE_PATH, {folder.path() + "/SampleGame/SampleGame.ksfgproject", "-workunitall",
                                           "-nobuild", "-runrobotserver", "127.0.0.1", QString::number(free)});
        QByteArray said;
        while (!said.contains("To exit, enter -serverexit") && server.waitForReadyRead(kPatienceMs))
            said += server.readAll();
        if (said.contains("To exit, enter -serverexit"))
            port = free;
        else
            server.waitForFinished(kPatienceMs);
    }
    ASSERT_NE(port, 0) << "the server could listen on none of five free ports";
    // The raw connection that reads the selection back.
    P::SocketHandle reader = P::ConnectSocket("127.0.0.1", port);
    ASSERT_NE(reader, P::kNoSocket);

    ScriptClientBridge bridge;
    QString error;
    ASSERT_TRUE(bridge.Load(QIV_SCRIPT_CLIENT_PATH, error)) << error.toStdString();
    bridge.Connect(std::string("127.0.0.1"), std::to_string(port + 65536));
    ASSERT_TRUE(bridge.IsConnected());
    // The sample's cue sheet "BGM", by the unique id its file holds.
    const char* sheet = "3f6c2d81-7a4e-4b19-9c0d-5e2a8b7f1c34";
    const auto guid = CueGuid(sheet);
    std::uint64_t address = reinterpret_cast<std::uintptr_t>(guid.data());
    bridge.SelectObject({&address});

    const std::string ask =
        Frame(R"({"request":{"module":"t","function":"get_selected_objects","arguments":{"type":"CueSheet"}}})");
    ASSERT_TRUE(P::SendAllToSocket(reader, ask.data(), ask.size()));
    std::array<char, 16> header{};
    ASSERT_TRUE(ReceiveExactly(reader, header.data(), header.size()));
    const auto* size = reinterpret_cast<const unsigned char*>(header.data()) + 12;
    std::string reply(size[0] | size[1] << 8 | size[2] << 16 | std::size_t(size[3]) << 24, '\0');
    ASSERT_TRUE(ReceiveExactly(reader, reply.data(), reply.size()));
    const QJsonObject response = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object()["response"].toObject();
    ASSERT_EQ(response["data"].toArray().size(), 1) << reply;
    EXPECT_EQ(response["data"].toArray()[0].toString().toStdString(), sheet);

    P::CloseSocket(reader);
    bridge.Shutdown();
    server.write("-serverexit\n");
    if (!server.waitForFinished(kPatienceMs))
        server.kill();
    server.waitForFinished(5000);
    P::EndSocketLibrary();
}

} // namespace

namespace {

// The program's start-up with the script-server options, as the probe runs it.
int RunProbe(const QStringList& arguments)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QIV_PROBE_WAIT_MS", "300");
    env.insert("QIV_SCREENSHOT_DIR", QivTest::ScreenshotFolder());
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QIV_PROFILER_PROBE_PATH, arguments);
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished();
        return -1;
    }
    return probe.exitCode();
}

TEST(ScriptClientBridgeProgramTest, StartUpConnectsOnlyWithBothOptionsAndDisconnectsAtExit)
{
    {
        FakeScriptServer server;
        EXPECT_EQ(RunProbe({"--scriptServerIP", "127.0.0.1", "--scriptServerPort",
                            QString::number(server.port + 65536)}),
                  0);
        server.Finish();
        EXPECT_TRUE(server.accepted);
        EXPECT_TRUE(server.closedByClient);
        EXPECT_TRUE(server.Requests().empty());
    }
    // This one takes no connection but would see one waiting.
    FakeScriptServer server(0);
    server.Finish();
    EXPECT_EQ(RunProbe({"--scriptServerIP", "127.0.0.1"}), 0);
    EXPECT_FALSE(server.ConnectionPending());
}

} // namespace
