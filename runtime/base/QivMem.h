#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Memory and text helpers with the size checks the runtime relies on.

void qivMem_Clear(void* area, std::size_t size);
void qivMem_Fill(void* area, int value, std::size_t size);
// Copies when the source fits; otherwise clears the destination and reports
// "E2024010301" with code -2. A source size of 0 copies nothing.
void qivMem_Copy(void* destination, std::size_t destinationSize, const void* source,
                 std::size_t sourceSize);

// Copies the text, cut to fit `size` bytes with its terminator.
void qivStr_Copy(char* destination, std::size_t size, const char* text);
// printf-style formatting bounded by the buffer; the length written, or -1
// on a format error or when the text did not fit (the buffer then holds the
// cut text).
int qivStr_Format(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The length, -1 from 2^31 on.
std::int32_t qivStr_Length(const char* text);
