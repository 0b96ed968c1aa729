#pragma once
// The bridge to the script-client library: loaded by path at start, six
// functions resolved one by one (a missing one is never called), connected
// once when both script-server options are given, and asked to select the
// cue behind a picked playback.
#include "profiler/core/Profiler.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace Qivx::Zel2::Profiler {

// The request that selects the object with that 16-byte unique id, as the
// script server reads it: the id's text under "target", the arguments under
// "arguments" and, for a peer that reads only that key, "argments".
QByteArray MakeSelectObjectRequest(const std::uint8_t* guid);

// The port a "--scriptServerPort" text names: its low 16 bits.
std::uint16_t ScriptServerPort(const std::string& text);

class ScriptClientBridge {
public:
    ScriptClientBridge() = default;
    ScriptClientBridge(const ScriptClientBridge&) = delete;
    ScriptClientBridge& operator=(const ScriptClientBridge&) = delete;

    // Loads the library (the platform's suffix is added) and initialises it;
    // false with the loader's error text.
    bool Load(const QString& path, QString& error);
    bool IsLoaded() const { return loaded_; }
    // Connects only when the library loaded and both options are given.
    void Connect(const std::optional<std::string>& address, const std::optional<std::string>& port);
    bool IsConnected() const { return connected_; }
    // The instance's select-object request; dropped unless connected.
    void SelectObject(const Profiler::EventParameter& parameters);
    // After the instance is gone: disconnect when connected, then finalise.
    // Later calls do nothing.
    void Shutdown();

private:
    using Simple = std::int32_t (*)();
    using ConnectFunction = std::int32_t (*)(const char*, std::uint16_t);
    using CallFunction = std::int32_t (*)(const char*, std::uint32_t);

    QLibrary library_;
    bool loaded_ = false;
    bool connected_ = false;
    bool shutDown_ = false;
    Simple initialize_ = nullptr;
    Simple finalize_ = nullptr;
    ConnectFunction connect_ = nullptr;
    Simple disconnect_ = nullptr;
    CallFunction call_ = nullptr;
    Simple getStatus_ = nullptr;
};

} // namespace Qivx::Zel2::Profiler
