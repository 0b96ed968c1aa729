#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

// Looks among this process's descriptors for a connected IPv4 TCP socket
// with the local and peer ports named (0: any) and tells whether it sends
// each write at once; nothing when there is no such socket.
inline std::optional<bool> SendsWithoutDelay(std::uint16_t localPort, std::uint16_t peerPort)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t size = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
            continue;
        size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
            continue;
        if ((localPort != 0 && ntohs(local.sin_port) != localPort) || (peerPort != 0 && ntohs(peer.sin_port) != peerPort))
            continue;
        int on = 0;
        size = sizeof on;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) != 0)
            return std::nullopt;
        return on != 0;
    }
    return std::nullopt;
}
