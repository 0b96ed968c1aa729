#pragma once

#include <cstdint>
#include <string>

// Stand-in for the UUID functions of the system's RPC library: the same
// layout, text form and ordering, so identifiers in saved files read back
// equal on every platform.
namespace Qivx::Platform {

// A 32-bit and two 16-bit numbers in the machine's byte order, then 8 bytes.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
};

enum UuidStatus : int {
    UuidOk = 0,
    UuidInvalidText = 1,
    UuidNoRandomSource = 2,
};

// A new random identifier (version 4, RFC 4122 variant).
int UuidCreate(Guid& uuid);
void UuidCreateNil(Guid& uuid);
bool UuidIsNil(const Guid& uuid);
// -1, 0 or 1: the 32-bit number first, then the two 16-bit numbers, then the
// trailing bytes in order, each compared as unsigned.
int UuidCompare(const Guid& a, const Guid& b);
// 36 characters, lower-case hexadecimal, groups 8-4-4-4-12, no braces.
int UuidToString(const Guid& uuid, std::string& text);
// Accepts exactly the form that UuidToString writes, digits in either case;
// the identifier is left unchanged on failure.
int UuidFromString(const std::string& text, Guid& uuid);

// Fills `size` bytes from the system's random source; false when it cannot.
bool FillRandomBytes(void* bytes, std::size_t size);
// Fills `size` bytes from a per-thread stream cipher generator that the
// system's source seeds (again in a forked child): as unpredictable, without
// a system call per request. False when the source cannot seed it.
bool FillFastRandomBytes(void* bytes, std::size_t size);

} // namespace Qivx::Platform
