#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Qivx::Zel2::QivKestoForge::KfApi {

// Writes one JSON text without white space straight into a caller's buffer.
// Keys and texts are escaped as JSON strings. Nothing is ever written past
// the capacity: once a write does not fit (the closing NUL counted), the
// writer stops writing and reports the overflow; a mark taken earlier can
// undo everything after it.
class KfApiJsonWriter {
public:
    // A position to go back to: the bytes written and the open containers.
    struct Mark {
        std::size_t length = 0;
        std::string open;
        bool needComma = false;
    };

    KfApiJsonWriter() = default;
    KfApiJsonWriter(char* buffer, int capacity) { Start(buffer, capacity); }

    void Start(char* buffer, int capacity);

    void BeginObject();
    void BeginObject(std::string_view key);
    void BeginArray(std::string_view key);
    void Write(std::string_view key, std::string_view text);
    void WriteArrayItem(std::string_view text);
    void EndArray();
    void EndObject();
    // Closes every container still open and ends the text with a NUL that the
    // length does not count.
    void Close();

    // Bytes written so far, without the NUL.
    int GetLength() const { return static_cast<int>(length_); }
    int GetCapacity() const { return static_cast<int>(capacity_); }
    // True once a write did not fit; the text then stops at the last write
    // that did.
    bool HasOverflowed() const { return overflowed_; }

    Mark GetMark() const;
    // Drops everything written after the mark and clears the overflow.
    void Rewind(const Mark& mark);

private:
    void BeginMember();
    // As every write: all of it or, when it does not fit with the closing
    // NUL, nothing and the overflow.
    void PutByte(char byte);
    void PutString(std::string_view text);
    void Open(char bracket);
    void Shut(char bracket);

    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
    // The closing brackets of the open containers, innermost last (a
    // string, whose few bytes need no allocation).
    std::string open_;
    bool needComma_ = false;
    bool overflowed_ = false;
};

// A whole reply that says only its status and message; an empty text when
// it does not fit. Returns its length.
int WriteStatusReply(char* buffer, int capacity, std::string_view module, std::string_view function, bool success,
                     std::string_view message);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
