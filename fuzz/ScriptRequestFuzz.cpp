// The script server's request path on any bytes, with the sample project
// loaded: the bytes are cut into frames as a connection's stream is, and
// each body (and the whole input as one body) is answered by the script
// component. Only functions that change nothing are dispatched, so no input
// can write a file. Each body's JSON must read as Qt reads it.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/KfScriptComponent.h"
#include "app/KfScriptServerFrame.h"
#include "fuzz/FuzzSupport.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiJson.h"
#include "script/KfScriptPluginHost.h"

using namespace Qivx::Zel2::QivKestoForge;

namespace {

KfScript::KfScriptPluginHost* host = nullptr;
KfScript::KfScriptComponent* component = nullptr;

const std::set<std::string> kReadOnlyFunctions = {
    "", "ping", "get_tool_version", "get_script_argument", "get_script_file_path", "stdin", "log", "stdout",
    "warning", "stderr", "not_a_function",
};

std::string Frame(const std::string& body)
{
    const auto header = KfScript::MakeFrameHeader(static_cast<std::uint32_t>(body.size()));
    return std::string(header.data(), header.size()) + body;
}

void WriteSeeds(const std::string& folder)
{
    const std::string ping = R"({"request":{"module":"t","function":"ping"}})";
    const std::string version = R"({"request":{"module":"t","function":"get_tool_version","arguments":{}}})";
    QivFuzz::WriteSeed(folder, Frame(ping));
    QivFuzz::WriteSeed(folder, Frame(ping) + Frame(version));
    QivFuzz::WriteSeed(folder, Frame(R"({"req\u0075est":{"module":"a\"b","function":"stdin"}})"));
    QivFuzz::WriteSeed(folder, Frame(R"({"request":{"module":"m","function":"log","arguments":{"message":"x"}}})"));
    QivFuzz::WriteSeed(folder, Frame(""));
    QivFuzz::WriteSeed(folder, ping);
}

void Answer(const std::string& body)
{
    // Requests are read in one pass where they can be: always as Qt reads them.
    const KfApi::KfApiJsonObject document = KfApi::ParseJsonObject(body.c_str());
    if (KfApi::DescribeJsonObject(document) !=
        KfApi::DescribeJsonObject(QJsonDocument::fromJson(QByteArray(body.c_str())).object()))
        std::abort();
    const KfApi::KfApiJsonObject request = KfApi::GetJsonObject(document, "request");
    if (!kReadOnlyFunctions.count(KfApi::GetJsonString(request, "function")))
        return;
    std::vector<char> reply(64 * 1024);
    int size = 0;
    component->notifyReceiveJsonApiBuffer(body.c_str(), static_cast<int>(body.size()) + 1, reply.data(),
                                          static_cast<int>(reply.size()), size, true);
    if (size < 0 || size >= static_cast<int>(reply.size()) || reply[static_cast<std::size_t>(size)] != '\0')
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    const std::string seeds = QivFuzz::SeedFolder();
    if (!seeds.empty()) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    if (!QivFuzz::LoadProject(QivFuzz::WriteProjectFolder(QivFuzz::ScratchPath("SampleGame"), "", ""))) {
        std::fprintf(stderr, "the sample project does not load\n");
        std::abort();
    }
    host = new KfScript::KfScriptPluginHost;
    component = new KfScript::KfScriptComponent;
    QivFuzz::Core().SetScriptPluginHost(host);
    host->Setup(QivFuzz::Core());
    QivFuzz::Core().RegisterComponent(component);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    KfScript::ScriptServerFrameState state;
    std::size_t offset = 0;
    while (offset <= size) {
        std::size_t used = 0;
        std::size_t bodySize = 0;
        const KfScript::FrameStep step = KfScript::TakeNextFrame(bytes + offset, size - offset, state, used, bodySize);
        if (used > size - offset || bodySize > used)
            std::abort();
        offset += used;
        if (step != KfScript::FrameStep::Request)
            break;
        Answer(std::string(bytes + offset - bodySize, bodySize));
    }
    Answer(std::string(bytes, size));
    return 0;
}
