#pragma once

#include <cstddef>
#include <cstdint>

// The runtime's packet server: listens on one IPv4 address and port, takes
// one connection and reads it in pieces of at most 4,096 bytes, each on a
// thread of its own. The owner polls the state, takes each read, starts the
// next one and sends replies framed by a 16-byte header.
//
// The control calls (StartWaitForConnection, StartReadThread, Send, Close,
// Destroy) are serialised among themselves; the state and the last read may
// be asked from any thread.

struct QivPkxServer;

// States, as qivPkxServer_GetStatus reports them.
inline constexpr int QIV_PKX_STATE_IDLE = 0;
inline constexpr int QIV_PKX_STATE_ERROR = 1;
inline constexpr int QIV_PKX_STATE_WAITING = 2;
inline constexpr int QIV_PKX_STATE_READING = 3;
inline constexpr int QIV_PKX_STATE_RECEIVED = 4;

// The most bytes one read delivers.
inline constexpr int QIV_PKX_READ_SIZE = 4096;

// A frame, both ways: "QivPkx", version byte 1, byte 0, "size", the body
// length as 32-bit little-endian, then the body.
inline constexpr std::size_t QIV_PKX_HEADER_SIZE = 16;

// The frame being received on a connection; all 0 when none is.
struct QivPkxServerFrameState {
    std::int32_t headerValid = 0;
    std::int32_t version = 0;
    std::int32_t headerSize = 0;
    std::int32_t expected = 0;
};

// The bytes one server needs: its record, its sockets and two read buffers.
std::int32_t qivPkxServer_CalculateWorkSize();
// The server placed in the work area, idle, without threads or sockets;
// null when the area is missing or too small.
QivPkxServer* qivPkxServer_Create(void* work, std::int32_t workSize);
// Keeps the address when it is shorter than 64 characters (else the one
// kept before) and the port, then starts the thread that listens and takes
// one connection. A server that still holds threads or sockets is closed
// first, so one listening socket exists at a time. An address that is not
// a dotted IPv4 address ends in the error state: the server listens only
// where it is told to.
void qivPkxServer_StartWaitForConnection(QivPkxServer* server, const char* address, std::uint16_t port);
// After data was received, starts the next read and returns 1; 0 in any
// other state. The state becomes "reading" at once, so a poll never takes
// the same read twice.
int qivPkxServer_StartReadThread(QivPkxServer* server);
int qivPkxServer_GetStatus(QivPkxServer* server);
// The byte count of the last read (0 when the client closed).
int qivPkxServer_GetReceivedSize(QivPkxServer* server);
// Zeros the buffer, then copies the last read into it when data was
// received and it fits.
bool qivPkxServer_GetReceivedData(QivPkxServer* server, void* buffer, int bufferSize);
// The peer's dotted address with a closing NUL, while connected, when it
// fits: 1, else 0.
int qivPkxServer_GetPeerAddress(QivPkxServer* server, char* buffer, int bufferSize);
// Sends the data, after the frame header when asked, only after data was
// received: the data's length, or -1 (a failed send sets the error state).
int qivPkxServer_Send(QivPkxServer* server, const void* data, int length, bool withHeader);
// Closes both sockets and ends both threads: idle and true when the sockets
// closed cleanly, else the error state and false.
bool qivPkxServer_Close(QivPkxServer* server);
// Ends the read thread and closes the connection but keeps the listener,
// which holds on to a peer that connects meanwhile: idle and still
// listening; true when the connection closed cleanly.
bool qivPkxServer_CloseConnection(QivPkxServer* server);
// With a kept listener, starts the thread that takes its next connection (a
// peer that waits already is taken at once), the state "waiting" on return;
// without one, as qivPkxServer_StartWaitForConnection with the address and
// port kept.
void qivPkxServer_StartWaitForNextConnection(QivPkxServer* server);
// Waits until the state is no longer `status`, at most the time given; the
// state then.
int qivPkxServer_WaitWhileStatus(QivPkxServer* server, int status, int timeoutMilliseconds);
// Whether the listener listens (bound, and until the server closes), and
// its port.
bool qivPkxServer_IsListening(QivPkxServer* server);
std::uint16_t qivPkxServer_GetListeningPort(QivPkxServer* server);
// Sends raw bytes to the connected peer whether or not a read is pending
// (a stream of its own, not a reply): the length, or -1 when no peer is
// connected or the send failed (which sets the error state).
int qivPkxServer_SendToPeer(QivPkxServer* server, const void* data, int length);
void qivPkxServer_Destroy(QivPkxServer* server);

// Reads a frame header from the first `size` bytes: false (valid flag
// cleared) unless there are at least 16 bytes, the fixed parts match and the
// length is not negative as a signed 32-bit number. Never reads past `size`.
bool qivPkxServer_ParseHeader(const void* data, std::size_t size, QivPkxServerFrameState& state);
// Writes the header in front of a body of `length` bytes.
void qivPkxServer_MakeHeader(std::uint32_t length, unsigned char (&header)[QIV_PKX_HEADER_SIZE]);
