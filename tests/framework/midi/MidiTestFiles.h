#pragma once

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

// Builds Standard MIDI Files byte by byte and writes them where the reader
// can load them.
namespace MidiTestFiles {

inline std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

inline std::string BigEndian(std::uint32_t value, int width)
{
    std::string out;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    return out;
}

inline std::string VariableLength(std::uint32_t value)
{
    std::string out(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0)
        out.insert(out.begin(), static_cast<char>((value & 0x7F) | 0x80));
    return out;
}

// One event: its delta time and its bytes.
inline std::string Event(std::uint32_t delta, std::initializer_list<int> bytes)
{
    return VariableLength(delta) + Bytes(bytes);
}

inline std::string Meta(std::uint32_t delta, int type, const std::string& body)
{
    return VariableLength(delta) + Bytes({0xFF, type}) + VariableLength(static_cast<std::uint32_t>(body.size())) + body;
}

inline std::string Header(int format, int trackCount, int division)
{
    return "MThd" + BigEndian(6, 4) + BigEndian(format, 2) + BigEndian(trackCount, 2) + BigEndian(division, 2);
}

inline std::string Chunk(const std::string& id, const std::string& body)
{
    return id + BigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// A track chunk closed by End of Track.
inline std::string Track(const std::string& events)
{
    return Chunk("MTrk", events + Event(0, {0xFF, 0x2F, 0x00}));
}

inline std::string FixturePath(const std::string& name)
{
    const char* root = std::getenv("QIV_TEST_FIXTURES");
    return std::string(root != nullptr ? root : "tests/fixtures") + "/midi/" + name;
}

class Folder {
public:
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = dir_.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    QTemporaryDir dir_;
};

} // namespace MidiTestFiles
