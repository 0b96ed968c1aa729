#include "profiler/window/ScriptClientBridge.h"

#include "platform/uuid/Uuid.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <utility>

namespace Qivx::Zel2::Profiler {

QByteArray MakeSelectObjectRequest(const std::uint8_t* guid)
{
    // The build writes a cue's unique id as its 16 bytes in memory, so the
    // same bytes read back as the id and give the project's id text.
    Platform::Guid id;
    std::memcpy(&id, guid, sizeof id);
    std::string text;
    Platform::UuidToString(id, text);
    QJsonObject arguments;
    arguments.insert("target", QString::fromStdString(text));
    QJsonObject request;
    request.insert("version", "1.0.0");
    request.insert("module", "project");
    request.insert("function", "select_object");
    request.insert("arguments", arguments);
    request.insert("argments", arguments);
    QJsonObject outer;
    outer.insert("request", request);
    return QJsonDocument(outer).toJson(QJsonDocument::Indented);
}

std::uint16_t ScriptServerPort(const std::string& text)
{
    return static_cast<std::uint16_t>(QString::fromStdString(text).toULongLong() & 0xFFFF);
}

bool ScriptClientBridge::Load(const QString& path, QString& error)
{
    library_.setFileName(path);
    if (!library_.load()) {
        error = library_.errorString();
        return false;
    }
    loaded_ = true;
    initialize_ = reinterpret_cast<Simple>(library_.resolve("qivKfApiClient_Initialize"));
    finalize_ = reinterpret_cast<Simple>(library_.resolve("qivKfApiClient_Finalize"));
    connect_ = reinterpret_cast<ConnectFunction>(library_.resolve("qivKfApiClient_Connect"));
    disconnect_ = reinterpret_cast<Simple>(library_.resolve("qivKfApiClient_Disconnect"));
    call_ = reinterpret_cast<CallFunction>(library_.resolve("qivKfApiClient_Call"));
    getStatus_ = reinterpret_cast<Simple>(library_.resolve("qivKfApiClient_GetStatus"));
    if (initialize_)
        initialize_();
    return true;
}

void ScriptClientBridge::Connect(const std::optional<std::string>& address, const std::optional<std::string>& port)
{
    if (!loaded_ || connected_ || !address || !port || !connect_)
        return;
    if (connect_(address->c_str(), ScriptServerPort(*port)) != 0)
        return;
    connected_ = getStatus_ && getStatus_() != 0;
}

void ScriptClientBridge::SelectObject(const Profiler::EventParameter& parameters)
{
    if (!connected_ || !call_ || parameters.empty() || parameters[0] == nullptr)
        return;
    // The element holds the address of the cue's 16-byte id.
    const std::uint64_t address = *static_cast<const std::uint64_t*>(parameters[0]);
    if (address == 0)
        return;
    const QByteArray request =
        MakeSelectObjectRequest(reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address)));
    call_(request.constData(), static_cast<std::uint32_t>(request.size()));
}

void ScriptClientBridge::Shutdown()
{
    if (!loaded_ || std::exchange(shutDown_, true))
        return;
    if (connected_ && disconnect_)
        disconnect_();
    connected_ = false;
    if (finalize_)
        finalize_();
}

} // namespace Qivx::Zel2::Profiler
