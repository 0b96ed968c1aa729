#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The exported profiler interface: a program that hosts a profiler (the
// windowed one, the console one) drives an instance through it.
namespace Qivx::Zel2::Profiler {

// The header of one received monitor record, as its bytes lie in the
// receive buffer: the record's parameters follow it.
struct QivTcpLogHeader {
    std::uint8_t size[4];
    std::uint8_t kind[2];
    std::uint8_t handleWidth;
    std::uint8_t category;
    std::uint8_t timeStamp[8];
    std::uint8_t code[2];
    std::uint8_t padding[2];
    std::uint8_t targetId[4];
    std::uint8_t threadId[8];

    // The whole record's length, header included.
    std::uint32_t Length() const
    {
        return std::uint32_t(size[0]) << 24 | std::uint32_t(size[1]) << 16 | std::uint32_t(size[2]) << 8 | size[3];
    }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};
static_assert(sizeof(QivTcpLogHeader) == 32);

// What an instance asks of its host.
enum ReceivedEventType : std::int32_t {
    LogStart = 0,
    LogStop = 1,
    SelectObject = 2,
    ConnectRequest = 3,
    DisconnectRequest = 4,
};

class Profiler {
public:
    // Untyped pointers whose pointed-to values the receiver reads during the
    // call only.
    using EventParameter = std::vector<void*>;
    using LogCallback = std::function<bool(ReceivedEventType, EventParameter)>;
    using StatusCallback = std::function<bool(std::int32_t, EventParameter)>;

    // Out of line, so a program that links the class exports its members
    // and dispatch table for a host to derive from.
    Profiler();
    Profiler(const Profiler&);
    virtual ~Profiler();
    Profiler& operator=(const Profiler&);

    // Records, each whole behind its header, copied before the call returns;
    // callable from any thread.
    virtual void PushRecords(const QivTcpLogHeader* const* records, std::uint64_t count) = 0;
    virtual void PushRecord(const QivTcpLogHeader* record) = 0;
    // A request by code, with its parameters (taken over; the pointed-to
    // values stay the caller's). See ProfilerImpl_v1_1::Notify.
    virtual bool Notify(unsigned code, std::vector<void*> parameters) = 0;
    virtual void SetLogCallback(LogCallback callback) = 0;
    // Kept; no instance of this version calls it.
    virtual void SetStatusCallback(StatusCallback callback) = 0;
};

} // namespace Qivx::Zel2::Profiler

extern "C" {
Qivx::Zel2::Profiler::Profiler* CreateProfilerInstance();
void DestroyProfilerInstance(Qivx::Zel2::Profiler::Profiler* profiler);
std::uint32_t GetProfilerInstanceVersion();
}
