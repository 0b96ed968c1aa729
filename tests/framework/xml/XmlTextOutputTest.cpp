#include "framework/xml/XmlTextOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Qivx::Selka::XmlText::CopyBytes;
using Qivx::Selka::XmlText::MaxEscapedSize;
using Qivx::Selka::XmlText::WriteEscapedValue;

// The escaped text one character at a time, and whether it is writable.
std::string Expected(std::string_view value, bool& writable)
{
    std::string out;
    writable = true;
    for (const char c : value) {
        switch (c) {
        case '\0': return out;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                writable = false;
            else
                out += c;
        }
    }
    return out;
}

// Source and room of exactly their sizes on the heap, so that the sanitizer
// build reports any byte read or written beyond them.
std::string Escaped(std::string_view value, bool& writable)
{
    auto source = std::make_unique<char[]>(value.size());
    value.copy(source.get(), value.size());
    auto room = std::make_unique<char[]>(MaxEscapedSize(value.size()));
    writable = true;
    const char* end = WriteEscapedValue(room.get(), std::string_view(source.get(), value.size()), writable);
    return std::string(static_cast<const char*>(room.get()), end);
}

// Every length up to past two blocks of sixteen, with one character or two
// at every place: plain texts are written in blocks, the rest one by one.
TEST(XmlTextOutputTest, EscapingDependsOnNeitherLengthNorPlace)
{
    const std::string special = std::string("<>&\"\n\r\t\x01\x1f", 9) + std::string(1, '\0');
    const std::string plain = std::string(" ~\x7f\x80\xff", 5);
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string base;
        for (std::size_t i = 0; i < size; ++i)
            base += static_cast<char>('a' + i % 26);
        for (const char c : special + plain) {
            for (std::size_t at = 0; at < size; ++at) {
                for (std::size_t second = at; second < size; second += 7) {
                    std::string value = base;
                    value[at] = c;
                    value[second] = c;
                    bool expectedWritable = true;
                    const std::string expected = Expected(value, expectedWritable);
                    bool writable = true;
                    EXPECT_EQ(Escaped(value, writable), expected) << "size " << size << " at " << at;
                    EXPECT_EQ(writable, expectedWritable) << "size " << size << " at " << at;
                }
            }
        }
        bool writable = false;
        EXPECT_EQ(Escaped(base, writable), base);
        EXPECT_TRUE(writable);
    }
}

// Short copies take other paths by size: each copies exactly its bytes.
TEST(XmlTextOutputTest, ShortCopiesWriteExactlyTheirBytes)
{
    for (std::size_t size = 0; size <= 80; ++size) {
        std::vector<char> from(size);
        for (std::size_t i = 0; i < size; ++i)
            from[i] = static_cast<char>('A' + i % 50);
        std::string to(size + 2, '#');
        CopyBytes(to.data() + 1, from.data(), size);
        EXPECT_EQ(to, '#' + std::string(from.begin(), from.end()) + '#') << "size " << size;
    }
}

} // namespace
