#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/KfScriptComponent.h"
#include "app/KfScriptServer.h"
#include "app/KfScriptServerFrame.h"
#include "platform/socket/TcpSocket.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "script/KfScriptPluginHost.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/Patience.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfScript;

const std::string kPing = R"({"request":{"module":"t","function":"ping"}})";
const std::string kPingReply = R"({"response":{"module":"t","function":"ping","version":"1.0.0","status":"success"}})";
const std::string kParseError = R"({"response":{"module":"err","function":"err","version":"1.0.0","status":"error",)"
                                R"("message":"Failed to parse request."}})";

std::string Frame(const std::string& body, std::uint32_t length)
{
    const auto header = MakeFrameHeader(length);
    return std::string(header.data(), header.size()) + body;
}
std::string Frame(const std::string& body) { return Frame(body, static_cast<std::uint32_t>(body.size())); }

std::string ErrorReply(const std::string& message)
{
    return R"({"response":{"module":"err","function":"err","version":"1.0.0","status":"error","message":")" + message +
           "\"}}";
}

// The header rules themselves are the runtime packet server's.
TEST(ScriptServerFrame, RecognisesWhatCanStillBeginAHeader)
{
    const std::string good = Frame("", 10000);
    std::string version2 = good;
    version2[6] = 2;
    EXPECT_TRUE(CanBeginFrameHeader(good.data(), 5));
    EXPECT_TRUE(CanBeginFrameHeader(good.data(), 0));
    EXPECT_TRUE(CanBeginFrameHeader(good.data(), 15));
    EXPECT_FALSE(CanBeginFrameHeader("hello", 5));
    EXPECT_FALSE(CanBeginFrameHeader(version2.data(), 7));
}

TEST(ScriptServerFrame, AcceptsOnlyDottedIPv4Addresses)
{
    for (const char* good : {"127.0.0.1", "0.0.0.0", "192.168.10.255"})
        EXPECT_TRUE(IsDottedIPv4Address(good)) << good;
    for (const char* bad : {"", "localhost", "127.1", "127.0.0.1.5", "256.0.0.1", "1.2.3.", "::1", "1.2.3.4 ",
                            "0127.0.0.1", "1..2.3"})
        EXPECT_FALSE(IsDottedIPv4Address(bad)) << bad;
}

// Answers as the test scripts it and records what was asked.
class ScriptedPrompt final : public KfCore::IKfQuestionPrompt {
public:
    KfCore::KfPromptAnswer Ask(const KfCore::KfPromptQuestion& question) override
    {
        asked.push_back(question.title);
        return {};
    }
    bool AskText(const std::string& title, const std::string& label, std::string& text) override
    {
        asked.push_back(title + "|" + label);
        text = answer;
        return true;
    }
    std::string answer;
    std::vector<std::string> asked;
};

class ScriptComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetLogSink([this](int level, const std::string& text) { logs.emplace_back(level, text); });
        manager.SetScriptPluginHost(&host);
        host.Setup(manager);
        manager.RegisterComponent(&component);
        component.SetProgressReceiver([this](const std::string& text) { progress.push_back(text); });
    }
    void TearDown() override
    {
        component.StopServer();
        manager.SetPrompt(nullptr);
        manager.SetLogSink({});
        manager.Shutdown();
        manager.SetScriptPluginHost(nullptr);
    }

    std::string Request(const std::string& text)
    {
        std::vector<char> reply(4096);
        int size = -1;
        component.notifyReceiveJsonApiBuffer(text.c_str(), static_cast<int>(text.size()) + 1, reply.data(),
                                             static_cast<int>(reply.size()), size, false);
        return std::string(reply.data(), static_cast<std::size_t>(size));
    }

    std::vector<std::string> LinesOfLevel(int level) const
    {
        std::vector<std::string> lines;
        for (const auto& [each, text] : logs)
            if (each == level)
                lines.push_back(text);
        return lines;
    }

    KfCore::KfCoreManager manager;
    KfScriptPluginHost host;
    KfScriptComponent component;
    std::vector<std::pair<int, std::string>> logs;
    std::vector<std::string> progress;
};

TEST_F(ScriptComponentTest, AnswersRequestsThroughTheDispatcher)
{
    EXPECT_EQ(Request(kPing), kPingReply);
    // Escapes are decoded by the parser: in member names, and an escaped
    // quotation mark stays inside its string.
    EXPECT_EQ(Request(R"({"req\u0075est":{"module":"a\"b\\","function":"\u0070ing"}})"),
              R"({"response":{"module":"a\"b\\","function":"ping","version":"1.0.0","status":"success"}})");
    // Only "stdin" exactly is the input function.
    for (const char* function : {"STDIN", "stdin "}) {
        const std::string reply = Request(std::string(R"({"request":{"module":"m","function":")") + function + "\"}}");
        EXPECT_NE(reply.find(R"("status":"error","message":"API name [)" + std::string(function) + "] is not found."),
                  std::string::npos)
            << reply;
    }
    // A failed request of this component marks the script run as failed.
    EXPECT_TRUE(host.IsErrorFlagSet());
    ASSERT_EQ(progress.size(), 0u);
}

TEST_F(ScriptComponentTest, AnswersTheParseErrorToWhatIsNoRequest)
{
    for (const char* text : {"hello", "{}", "", "[1,2]", R"({"request":{}})", R"({"request":{"module":"m"}})",
                             R"({"request":{"module":"m","function":7}})", R"({"request":"ping"})"})
        EXPECT_EQ(Request(text), kParseError) << text;
    EXPECT_FALSE(host.IsErrorFlagSet());
}

TEST_F(ScriptComponentTest, AsksForStandardInputThroughThePrompt)
{
    // The console's prompt answers an empty text at once and logs the question.
    EXPECT_EQ(Request(R"({"request":{"module":"m","function":"stdin"}})"),
              R"({"response":{"module":"m","function":"stdin","version":"1.0.0","status":"success","message_in":""}})");
    EXPECT_EQ(LinesOfLevel(3), std::vector<std::string>{"Script requests inputs. (answered with an empty text)"});

    ScriptedPrompt prompt;
    prompt.answer = "line \"two\"";
    manager.SetPrompt(&prompt);
    EXPECT_EQ(Request(R"({"request":{"module":"any text","function":"stdin"}})"),
              R"({"response":{"module":"any text","function":"stdin","version":"1.0.0","status":"success",)"
              R"("message_in":"line \"two\""}})");
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"Script requests inputs.|"});
}

TEST_F(ScriptComponentTest, AnswersAPlugInRequestFromAnotherThreadOnTheMainThread)
{
    std::vector<char> reply(4096, 'x');
    std::atomic<int> length{-1};
    std::atomic<bool> done{false};
    std::thread engine([&] {
        length = KfScriptView::ScriptExecThread::RequestCallback(&component.GetScriptThread(), kPing.c_str(), 0,
                                                                 reply.data(), static_cast<int>(reply.size()));
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < std::chrono::milliseconds(QivTest::kPatience).count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    engine.join();
    ASSERT_EQ(length.load(), static_cast<int>(kPingReply.size()));
    EXPECT_EQ(std::string(reply.data()), kPingReply);
    EXPECT_EQ(KfScriptView::ScriptExecThread::RequestCallback(nullptr, kPing.c_str(), 0, reply.data(), 10), 0);
}

// Runs the event loop until `done` holds, or for as long as a hang takes.
template <class Done>
void SpinUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < std::chrono::milliseconds(QivTest::kPatience).count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A client on the test's own thread; waiting spins the event loop so that
// the server answers meanwhile.
class Client {
public:
    explicit Client(std::uint16_t port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        Wait([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    void Send(const std::string& bytes) { socket_.write(bytes.data(), static_cast<qint64>(bytes.size())); }
    // The socket reads no more than this ahead of Reply.
    void ReadAtMost(qint64 bytes) { socket_.setReadBufferSize(bytes); }
    // The next reply's body; empty when none came in time.
    std::string Reply()
    {
        Wait([this] { return HasFrame(); });
        if (!HasFrame())
            return {};
        ScriptServerFrameState state;
        qivPkxServer_ParseHeader(received_.data(), received_.size(), state);
        const std::string body = received_.substr(16, static_cast<std::size_t>(state.expected));
        received_.erase(0, 16 + body.size());
        return body;
    }
    bool IsClosedByServer()
    {
        Wait([this] { return socket_.state() == QAbstractSocket::UnconnectedState; });
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }

private:
    bool HasFrame()
    {
        received_ += socket_.readAll().toStdString();
        ScriptServerFrameState state;
        return qivPkxServer_ParseHeader(received_.data(), received_.size(), state) &&
               received_.size() >= 16 + static_cast<std::size_t>(state.expected);
    }
    template <class Done>
    void Wait(Done done)
    {
        SpinUntil(done);
    }

    QTcpSocket socket_;
    std::string received_;
};

class ScriptServerTest : public ScriptComponentTest {
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        component.StartServer("127.0.0.1", 0);
        ASSERT_TRUE(component.IsServerListening());
        ASSERT_EQ(host.GetServerState(), 1);
        port = component.GetServerPort();
    }
    std::uint16_t port = 0;
};

TEST_F(ScriptServerTest, AssemblesFramesAcrossReadsAndSplitsJoinedOnes)
{
    Client client(port);
    // 10,000 bytes in three parts: one reply, after the last part.
    std::string request = R"({"request":{"module":")" + std::string(9950, 'm') + R"(","function":"ping"}})";
    request.resize(10000 - 0, ' ');
    const std::string frame = Frame(request);
    client.Send(frame.substr(0, 7));
    client.Send(frame.substr(7, 5000));
    client.Send(frame.substr(5007));
    const std::string reply = client.Reply();
    EXPECT_NE(reply.find(R"("status":"success")"), std::string::npos);
    // Two frames in one send: two replies, in order.
    client.Send(Frame(kPing) + Frame(R"({"request":{"module":"u","function":"ping"}})"));
    EXPECT_EQ(client.Reply(), kPingReply);
    EXPECT_EQ(client.Reply(), R"({"response":{"module":"u","function":"ping","version":"1.0.0","status":"success"}})");
    // A length of 0 is an empty request.
    client.Send(Frame(""));
    EXPECT_EQ(client.Reply(), kParseError);
    // The frame's length, not a NUL inside it, ends the body: what follows
    // a valid request there makes the whole body no request.
    client.Send(Frame(kPing + std::string(1, '\0') + "garbage"));
    EXPECT_EQ(client.Reply(), kParseError);
    client.Send(Frame(std::string(1, '\0') + kPing));
    EXPECT_EQ(client.Reply(), kParseError);
}

TEST_F(ScriptServerTest, KeepsTheRepliesOfAClientThatReadsLateInOrder)
{
    // More replies than the connection holds while the client reads little:
    // they wait in the server, its next requests wait too, and everything
    // leaves in order as the client reads. The first request is larger than
    // one read.
    Client client(port);
    client.ReadAtMost(1024);
    std::vector<std::string> modules;
    for (int i = 0; i < 100; ++i) {
        modules.push_back(std::to_string(i) + std::string(i == 0 ? 200000 : 100000, 'm'));
        client.Send(Frame(R"({"request":{"module":")" + modules.back() + R"(","function":"ping"}})"));
    }
    for (const std::string& module : modules)
        ASSERT_EQ(client.Reply(), R"({"response":{"module":")" + module +
                                      R"(","function":"ping","version":"1.0.0","status":"success"}})");
}

// Sends every request and ends its sending side as `nc -N` does; reads only
// once the server has nothing left to do without the client reading (it
// has taken the end of the input), then reads until the server closes. The
// client's small receive buffer keeps replies waiting in the server.
std::string SendAllThenHalfClose(std::uint16_t port, const std::string& requests)
{
    namespace Platform = Qivx::Platform;
    const Platform::SocketHandle socket = Platform::OpenTcpSocket();
    std::uint32_t address = 0;
    const bool connected = socket != Platform::kNoSocket && Platform::SetSocketReceiveBuffer(socket, 65536) &&
                           Platform::ParseIPv4Address("127.0.0.1", &address) == 1 &&
                           Platform::ConnectSocketTo(socket, address, port);
    EXPECT_TRUE(connected);
    if (!connected)
        return {};
    std::string received;
    std::atomic<bool> sent{false};
    std::atomic<bool> mayRead{false};
    std::atomic<bool> done{false};
    std::thread client([&] {
        if (Platform::SendAllToSocket(socket, requests.data(), requests.size()) &&
            Platform::ShutdownSocketSending(socket)) {
            sent = true;
            while (!mayRead)
                std::this_thread::yield();
            char bytes[65536];
            long read;
            while ((read = Platform::ReceiveFromSocket(socket, bytes, sizeof bytes)) > 0)
                received.append(bytes, static_cast<std::size_t>(read));
        }
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    const auto patience = std::chrono::milliseconds(QivTest::kPatience).count();
    while (!sent && !done && clock.elapsed() < patience)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Idle: several turns in a row found no event to handle.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int idle = 0; idle < 3 && clock.elapsed() < patience;)
        idle = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
    mayRead = true;
    while (!done && clock.elapsed() < patience)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(done) << "the server never closed the connection";
    if (!done)
        Platform::ShutdownSocket(socket);
    client.join();
    Platform::CloseSocket(socket);
    return received;
}

// The bodies of the whole frames in `bytes`; `rest` gets what follows them.
std::vector<std::string> SplitFrames(const std::string& bytes, std::size_t& rest)
{
    std::vector<std::string> bodies;
    std::size_t at = 0;
    ScriptServerFrameState state;
    while (qivPkxServer_ParseHeader(bytes.data() + at, bytes.size() - at, state) &&
           bytes.size() - at >= 16 + static_cast<std::size_t>(state.expected)) {
        bodies.push_back(bytes.substr(at + 16, static_cast<std::size_t>(state.expected)));
        at += 16 + bodies.back().size();
    }
    rest = bytes.size() - at;
    return bodies;
}

std::string PingOf(const std::string& module)
{
    return R"({"request":{"module":")" + module + R"(","function":"ping"}})";
}
std::string PingReplyOf(const std::string& module)
{
    return R"({"response":{"module":")" + module + R"(","function":"ping","version":"1.0.0","status":"success"}})";
}

TEST_F(ScriptServerTest, AnswersEveryRequestOfAClientThatEndsItsSendingSide)
{
    struct Case {
        const char* name;
        int requests;
        std::size_t moduleSize;
    };
    // Replies far larger than the socket buffers, which the client reads only
    // after its half-close; and many small pipelined ones.
    for (const Case& c : {Case{"large", 3, 3000000}, Case{"pipelined", 20000, 250}}) {
        std::vector<std::string> modules;
        std::string requests;
        for (int i = 0; i < c.requests; ++i) {
            modules.push_back(std::to_string(i) + std::string(c.moduleSize, 'm'));
            requests += Frame(PingOf(modules.back()));
        }
        // A partial frame at the end gets no reply.
        requests += Frame(kPing).substr(0, 20);
        std::size_t rest = 0;
        const std::vector<std::string> replies = SplitFrames(SendAllThenHalfClose(port, requests), rest);
        EXPECT_EQ(replies.size(), modules.size()) << c.name;
        EXPECT_EQ(rest, 0u) << c.name;
        for (std::size_t i = 0; i < std::min(replies.size(), modules.size()); ++i)
            ASSERT_EQ(replies[i], PingReplyOf(modules[i])) << c.name << " reply " << i;
    }
}

TEST_F(ScriptServerTest, ClosesOnlyTheConnectionThatBreaksTheRules)
{
    Client idle(port);
    idle.Send(Frame("").substr(0, 9));
    struct Case {
        std::string bytes;
        std::string message;
    };
    std::string version2 = Frame(kPing);
    version2[6] = 2;
    const std::vector<Case> cases = {
        {version2, "Failed to analyze the received data."},
        {"hello", "Failed to analyze the received data."},
        {Frame("", kScriptServerBufferSize + 1), "Request is too large."},
    };
    for (const Case& c : cases) {
        Client client(port);
        client.Send(c.bytes);
        EXPECT_EQ(client.Reply(), ErrorReply(c.message));
        EXPECT_TRUE(client.IsClosedByServer());
        EXPECT_EQ(LinesOfLevel(3).back(), "[ERROR] " + c.message + " Close the connection.");
        // The server goes on for everyone else.
        Client next(port);
        next.Send(Frame(kPing));
        EXPECT_EQ(next.Reply(), kPingReply);
    }
    // The half-sent header of the idle client still waits for its rest.
    idle.Send(Frame(kPing).substr(9));
    EXPECT_EQ(idle.Reply(), kPingReply);
}

TEST_F(ScriptServerTest, RefusesClientsBeyondTheLimitWithAReply)
{
    component.SetServerConnectionLimit(2);
    Client first(port);
    Client second(port);
    first.Send(Frame(kPing));
    EXPECT_EQ(first.Reply(), kPingReply);
    Client third(port);
    EXPECT_NE(third.Reply().find(R"("module":"err","function":"err")"), std::string::npos);
    EXPECT_TRUE(third.IsClosedByServer());
    second.Send(Frame(kPing));
    EXPECT_EQ(second.Reply(), kPingReply);
}

// A server of its own with a handler that the test drives: "spin" runs an
// event loop of its own, "hold" is held while `holding` is set; every call
// is logged with the module it names.
class HeldRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;
    }
    static std::string Request(const std::string& module, const std::string& function)
    {
        return Frame(R"({"request":{"module":")" + module + R"(","function":")" + function + R"("}})");
    }
    int Handle(std::uint64_t client, const std::string& request, char* reply, int capacity)
    {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        const auto module = request.substr(request.find("module") + 9);
        log.push_back(module.substr(0, module.find('"')));
        if (request.find("spin") != std::string::npos)
            SpinUntil(spinDone);
        --depth;
        if (request.find("hold") != std::string::npos && holding) {
            heldClients.push_back(client);
            heldOf[log.back()] = client;
            return KfScriptServer::kReplyHeld;
        }
        const std::string text = "reply " + log.back();
        std::copy(text.begin(), text.end(), reply);
        return std::min(capacity, static_cast<int>(text.size()));
    }
    bool Saw(const std::string& module) { return std::count(log.begin(), log.end(), module) > 0; }
    template <class Done>
    void Wait(Done done)
    {
        SpinUntil(done);
    }
    // Turns of the event loop, in which bytes sent on this thread arrive.
    static void Turns(int count)
    {
        for (int turn = 0; turn < count; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    KfScriptServer server{[this](std::uint64_t client, const std::string& request, char* reply, int capacity) {
                              return Handle(client, request, reply, capacity);
                          },
                          nullptr};
    std::vector<std::string> log;
    std::vector<std::uint64_t> heldClients;
    // The client of each held request, by its module.
    std::map<std::string, std::uint64_t> heldOf;
    int depth = 0;
    int maxDepth = 0;
    bool holding = true;
    std::function<bool()> spinDone = [] { return true; };
};

TEST_F(HeldRequestTest, NoRequestRunsInsideAnotherOnesEventLoop)
{
    Client spinner(server.GetPort());
    Client other(server.GetPort());
    // The other client's requests arrive while the first one spins.
    int turns = 0;
    spinDone = [this, &turns] { return server.GetConnectionCount() == 2 && ++turns > 50; };
    spinner.Send(Request("a", "spin"));
    other.Send(Request("b1", "ping") + Request("b2", "ping"));
    EXPECT_EQ(spinner.Reply(), "reply a");
    EXPECT_EQ(other.Reply(), "reply b1");
    EXPECT_EQ(other.Reply(), "reply b2");
    EXPECT_EQ(maxDepth, 1);
}

TEST_F(HeldRequestTest, AHeldRequestsClientWaitsWhileOthersAreServed)
{
    Client held(server.GetPort());
    Client other(server.GetPort());
    held.Send(Request("h", "hold") + Request("h2", "ping"));
    Wait([this] { return Saw("h"); });
    ASSERT_TRUE(server.HasHeldRequest());
    other.Send(Request("o", "ping"));
    EXPECT_EQ(other.Reply(), "reply o");
    EXPECT_FALSE(Saw("h2")) << "the held client's next request ran before its reply";

    // A gate that keeps requests waiting holds them until it opens.
    bool open = false;
    server.SetGate([&open](const std::function<void()>& answer) {
        if (open)
            answer();
        return open;
    });
    other.Send(Request("o2", "ping"));
    Turns(50);
    EXPECT_FALSE(Saw("o2"));
    open = true;
    server.ServeWaiting();
    EXPECT_EQ(other.Reply(), "reply o2");

    // Run again, the request is answered, then the one behind it.
    holding = false;
    ASSERT_TRUE(server.AnswerHeld(heldClients.back()));
    EXPECT_EQ(held.Reply(), "reply h");
    EXPECT_EQ(held.Reply(), "reply h2");
    EXPECT_EQ(log, (std::vector<std::string>{"h", "o", "o2", "h", "h2"}));
}

// Several clients' requests held at once, each answered when its own wait
// ends, in any order: every client's next request waits behind its own held
// one only, and a client without one is served throughout.
TEST_F(HeldRequestTest, ManyRequestsAreHeldAtOnceEachInItsClientsOrder)
{
    Client first(server.GetPort());
    Client second(server.GetPort());
    Client third(server.GetPort());
    Client other(server.GetPort());
    first.Send(Request("a", "hold") + Request("a2", "ping"));
    second.Send(Request("b", "hold") + Request("b2", "ping"));
    third.Send(Request("c", "hold"));
    Wait([this] { return heldClients.size() == 3; });
    other.Send(Request("o", "ping"));
    EXPECT_EQ(other.Reply(), "reply o");
    EXPECT_FALSE(Saw("a2") || Saw("b2"));

    // The second's wait ends first: only its client goes on.
    holding = false;
    ASSERT_TRUE(server.AnswerHeld(heldOf["b"]));
    EXPECT_EQ(second.Reply(), "reply b");
    EXPECT_EQ(second.Reply(), "reply b2");
    EXPECT_FALSE(Saw("a2"));
    EXPECT_TRUE(server.IsHeld(heldOf["a"]) && server.IsHeld(heldOf["c"]));
    // Another wait, answered without running again.
    server.AnswerHeldWith(heldOf["c"], "given up");
    EXPECT_EQ(third.Reply(), "given up");
    other.Send(Request("o2", "ping"));
    EXPECT_EQ(other.Reply(), "reply o2");
    ASSERT_TRUE(server.AnswerHeld(heldOf["a"]));
    EXPECT_EQ(first.Reply(), "reply a");
    EXPECT_EQ(first.Reply(), "reply a2");
    EXPECT_FALSE(server.HasHeldRequest());
}

TEST_F(HeldRequestTest, AStopAnswersWhatWaitsBehindAHeldRequestAfterItsReply)
{
    Client held(server.GetPort());
    held.Send(Request("h", "hold") + Request("h2", "ping"));
    // Both frames came in one read.
    Wait([this] { return Saw("h"); });
    server.Stop("The script server is restarting.");
    server.AnswerHeldWith(heldClients.back(), "canceled");
    EXPECT_EQ(held.Reply(), "canceled");
    // The request's own module and function, with the server's end.
    EXPECT_EQ(held.Reply(), R"({"response":{"module":"h2","function":"ping","version":"1.0.0","status":"error",)"
                            R"("message":"The script server is restarting."}})");
    EXPECT_FALSE(server.HasHeldRequest());
}

// What a client sent before the server stops is more than one read takes:
// every whole request in it, those still in the socket included, is told
// that the server ends, none of them runs, and the partial frame at the end
// gets no reply.
TEST_F(HeldRequestTest, AStopAnswersEveryWholeRequestStillInTheSocket)
{
    namespace Platform = Qivx::Platform;
    struct Case {
        const char* name;
        std::vector<std::string> modules;
    };
    std::vector<std::string> pipelined;
    for (int i = 0; i < 150; ++i)
        pipelined.push_back(std::to_string(i) + std::string(150, 'm'));
    const std::vector<Case> cases = {
        {"pipelined", pipelined},
        {"one larger than a read", {std::string(40000, 'm'), "after"}},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;
        std::string requests;
        for (const std::string& module : c.modules)
            requests += Request(module, "ping");
        requests += Request("partial", "ping").substr(0, 30);
        // On this machine's loopback the bytes are in the server's socket
        // once the send returns; the server reads nothing before its stop.
        const Platform::SocketHandle socket = Platform::ConnectSocket("127.0.0.1", server.GetPort());
        ASSERT_NE(socket, Platform::kNoSocket);
        ASSERT_TRUE(Platform::SendAllToSocket(socket, requests.data(), requests.size()));
        server.Stop("The script server is restarting.");
        std::string received;
        char bytes[65536];
        long read;
        while ((read = Platform::ReceiveFromSocket(socket, bytes, sizeof bytes)) > 0)
            received.append(bytes, static_cast<std::size_t>(read));
        Platform::CloseSocket(socket);
        std::size_t rest = 0;
        const std::vector<std::string> replies = SplitFrames(received, rest);
        EXPECT_EQ(rest, 0u) << c.name;
        ASSERT_EQ(replies.size(), c.modules.size()) << c.name;
        for (std::size_t i = 0; i < replies.size(); ++i)
            ASSERT_EQ(replies[i], R"({"response":{"module":")" + c.modules[i] +
                                      R"(","function":"ping","version":"1.0.0","status":"error",)"
                                      R"("message":"The script server is restarting."}})")
                << c.name << " reply " << i;
        EXPECT_TRUE(log.empty()) << c.name;
    }
}

TEST_F(ScriptServerTest, ReportsAnAddressItCannotListenOn)
{
    // The port is taken by the running server.
    KfScriptComponent other;
    manager.RegisterComponent(&other);
    other.StartServer("127.0.0.1", port);
    EXPECT_FALSE(other.IsServerListening());
    ASSERT_FALSE(LinesOfLevel(4).empty());
    const std::string taken = "127.0.0.1:" + std::to_string(port) + " : The bound address is already in use";
    EXPECT_NE(LinesOfLevel(4).back().find(taken), std::string::npos) << LinesOfLevel(4).back();
    other.StartServer("localhost", 9000);
    EXPECT_NE(LinesOfLevel(4).back().find("\"localhost\" is not a dotted IPv4 address"), std::string::npos);
    EXPECT_EQ(host.GetServerState(), 0);

    component.StopServer();
    EXPECT_FALSE(component.IsServerListening());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(socket.waitForConnected(2000));
}

} // namespace
