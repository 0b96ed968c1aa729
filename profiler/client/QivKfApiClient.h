#pragma once
// The script client that the windowed profiler loads by path: one connection
// to the authoring program's script server, over which it sends framed JSON
// requests and waits for each reply. Calls are expected from one thread.
#include <cstdint>

#if defined(_WIN32)
#define QIV_KFAPI_CLIENT_EXPORT __declspec(dllexport)
#else
#define QIV_KFAPI_CLIENT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Prepares the client; 0 on success. Calling it again does nothing.
QIV_KFAPI_CLIENT_EXPORT std::int32_t qivKfApiClient_Initialize();
// Closes any connection and releases the client.
QIV_KFAPI_CLIENT_EXPORT std::int32_t qivKfApiClient_Finalize();
// Connects to the server at a dotted address; 0 on success, non-zero when
// the client is not initialised, the address is missing or nobody answers.
QIV_KFAPI_CLIENT_EXPORT std::int32_t qivKfApiClient_Connect(const char* address, std::uint16_t port);
QIV_KFAPI_CLIENT_EXPORT std::int32_t qivKfApiClient_Disconnect();
// Sends one request of `length` bytes and waits for its reply; 0 when the
// reply arrived whole.
QIV_KFAPI_CLIENT_EXPORT std::int32_t qivKfApiClient_Call(const char* request, std::uint32_t length);
// Non-zero while connected.
QIV_KFAPI_CLIENT_EXPORT std::int32_t qivKfApiClient_GetStatus();
// Copies as much of the last reply's body as fits (no terminator) and
// returns the body's whole length; 0 when no reply arrived.
QIV_KFAPI_CLIENT_EXPORT std::uint32_t qivKfApiClient_GetReply(char* buffer, std::uint32_t capacity);

} // extern "C"
