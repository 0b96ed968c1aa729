#pragma once

#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A preview command executed by the game's own monitor.
struct LocalPacket {
    std::uint16_t code = 0;
    std::uint32_t target = 0;
    std::vector<std::pair<std::uint16_t, std::uint64_t>> integers;
    std::vector<std::pair<std::uint16_t, std::string>> texts;

    int Execute() const
    {
        std::int64_t bytes = 0;
        for (const auto& [id, value] : integers)
            bytes += qivKestoPacket_ItemBytes(id);
        for (const auto& [id, text] : texts)
            bytes += qivKestoPacket_TextItemBytes(static_cast<std::int32_t>(text.size() + 1));
        const std::int64_t size = qivKestoPacket_SizeFor(bytes);
        std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
        QivKestoPacketWriter writer(packet.data(), size);
        for (const auto& [id, value] : integers)
            writer.Integer(id, value);
        for (const auto& [id, text] : texts)
            writer.Text(id, text.c_str(), static_cast<std::int32_t>(text.size() + 1));
        writer.Finish(qivKestoPacket_ParameterHeader(QIVKESTO_PACKET_COMMAND, 0, 0, code, target, 0));
        // The game's own, not a peer's: what it sets up is the application's.
        QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor();
        return monitor != nullptr ? qivKestoMonitor_ExecutePacket(monitor, packet.data(), size, false) : 0;
    }
};

// The game's own runtime through the monitor's preview set-up (the device
// the monitor was given), with a wave and a ZEL voice pool of `voices`.
inline bool SetUpOwnRuntime(std::int32_t voices)
{
    constexpr std::uint16_t kSetUp = 1000, kZelPool = 1003, kWavePool = 1047;
    if (LocalPacket{kSetUp, 0, {}, {}}.Execute() == 0)
        return false;
    LocalPacket{kWavePool, QIVKESTO_ITEM_BIT | 0x7FFF0011u, {{QIVKESTO_PARAM_NUM_VOICES, std::uint64_t(voices)}}, {}}.Execute();
    LocalPacket{kZelPool, QIVKESTO_ITEM_BIT | 0x7FFF0012u, {{QIVKESTO_PARAM_NUM_VOICES, std::uint64_t(voices)}}, {}}.Execute();
    return true;
}
