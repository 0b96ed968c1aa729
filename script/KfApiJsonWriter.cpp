#include "script/KfApiJsonWriter.h"

#include <array>
#include <cstring>

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

// The JSON form of a text: quotes, backslashes and control characters
// escaped, everything else (UTF-8 included) as it is. The bytes each byte
// of the text takes there:
constexpr std::array<unsigned char, 256> kEscapedSizes = [] {
    std::array<unsigned char, 256> sizes{};
    for (std::size_t byte = 0; byte < sizes.size(); ++byte)
        sizes[byte] = byte < 0x20 ? 6 : 1;
    for (const unsigned char shortForm : {'"', '\\', '\b', '\f', '\n', '\r', '\t'})
        sizes[shortForm] = 2;
    return sizes;
}();

char* PutEscaped(char* out, std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (kEscapedSizes[byte] == 1) {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '"': *out++ = '"'; break;
        case '\\': *out++ = '\\'; break;
        case '\b': *out++ = 'b'; break;
        case '\f': *out++ = 'f'; break;
        case '\n': *out++ = 'n'; break;
        case '\r': *out++ = 'r'; break;
        case '\t': *out++ = 't'; break;
        default:
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 0xF];
        }
    }
    return out;
}

} // namespace

void KfApiJsonWriter::Start(char* buffer, int capacity)
{
    buffer_ = buffer;
    capacity_ = buffer && capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    length_ = 0;
    open_.clear();
    needComma_ = false;
    overflowed_ = capacity_ == 0;
    if (capacity_ > 0)
        buffer_[0] = '\0';
}

void KfApiJsonWriter::PutString(std::string_view text)
{
    if (overflowed_)
        return;
    std::size_t size = 2;
    for (const char c : text)
        size += kEscapedSizes[static_cast<unsigned char>(c)];
    // The whole string or nothing, one byte kept for the NUL.
    if (size >= capacity_ - length_) {
        overflowed_ = true;
        return;
    }
    char* out = buffer_ + length_;
    *out++ = '"';
    if (size == text.size() + 2) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    } else {
        out = PutEscaped(out, text);
    }
    *out++ = '"';
    length_ += size;
    buffer_[length_] = '\0';
}

void KfApiJsonWriter::PutByte(char byte)
{
    if (overflowed_)
        return;
    if (capacity_ - length_ < 2) {
        overflowed_ = true;
        return;
    }
    buffer_[length_++] = byte;
    buffer_[length_] = '\0';
}

void KfApiJsonWriter::BeginMember()
{
    if (needComma_)
        PutByte(',');
    needComma_ = true;
}

void KfApiJsonWriter::Open(char bracket)
{
    PutByte(bracket);
    open_.push_back(bracket == '{' ? '}' : ']');
    needComma_ = false;
}

void KfApiJsonWriter::Shut(char bracket)
{
    if (open_.empty() || open_.back() != bracket)
        return;
    open_.pop_back();
    PutByte(bracket);
    needComma_ = true;
}

void KfApiJsonWriter::BeginObject()
{
    BeginMember();
    Open('{');
}

void KfApiJsonWriter::BeginObject(std::string_view key)
{
    BeginMember();
    PutString(key);
    PutByte(':');
    Open('{');
}

void KfApiJsonWriter::BeginArray(std::string_view key)
{
    BeginMember();
    PutString(key);
    PutByte(':');
    Open('[');
}

void KfApiJsonWriter::Write(std::string_view key, std::string_view text)
{
    BeginMember();
    PutString(key);
    PutByte(':');
    PutString(text);
}

void KfApiJsonWriter::WriteArrayItem(std::string_view text)
{
    BeginMember();
    PutString(text);
}

void KfApiJsonWriter::EndArray() { Shut(']'); }

void KfApiJsonWriter::EndObject() { Shut('}'); }

void KfApiJsonWriter::Close()
{
    while (!open_.empty())
        Shut(open_.back());
    if (capacity_ > 0)
        buffer_[length_] = '\0';
}

KfApiJsonWriter::Mark KfApiJsonWriter::GetMark() const { return Mark{length_, open_, needComma_}; }

void KfApiJsonWriter::Rewind(const Mark& mark)
{
    if (mark.length > length_)
        return;
    length_ = mark.length;
    open_ = mark.open;
    needComma_ = mark.needComma;
    overflowed_ = capacity_ == 0;
    if (capacity_ > 0)
        buffer_[length_] = '\0';
}

int WriteStatusReply(char* buffer, int capacity, std::string_view module, std::string_view function, bool success,
                     std::string_view message)
{
    KfApiJsonWriter writer(buffer, capacity);
    writer.BeginObject();
    writer.BeginObject("response");
    writer.Write("module", module);
    writer.Write("function", function);
    writer.Write("version", "1.0.0");
    writer.Write("status", success ? "success" : "error");
    writer.Write("message", message);
    writer.Close();
    if (writer.HasOverflowed())
        writer.Start(buffer, capacity);
    return writer.GetLength();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
