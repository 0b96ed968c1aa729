#include "runtime/base/QivMem.h"

#include "runtime/base/QivErr.h"

#include <cstdio>
#include <cstring>

void qivMem_Clear(void* area, std::size_t size)
{
    if (area != nullptr && size != 0)
        std::memset(area, 0, size);
}

void qivMem_Fill(void* area, int value, std::size_t size)
{
    if (area != nullptr && size != 0)
        std::memset(area, value, size);
}

void qivMem_Copy(void* destination, std::size_t destinationSize, const void* source,
                 std::size_t sourceSize)
{
    if (sourceSize == 0)
        return;
    if (destination == nullptr || source == nullptr || sourceSize > destinationSize) {
        qivMem_Clear(destination, destinationSize);
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024010301", -2);
        return;
    }
    std::memmove(destination, source, sourceSize);
}

void qivStr_Copy(char* destination, std::size_t size, const char* text)
{
    if (destination == nullptr || size == 0)
        return;
    if (text == nullptr) {
        destination[0] = '\0';
        return;
    }
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(destination, text, length);
    destination[length] = '\0';
}

int qivStr_Format(char* buffer, std::size_t size, const char* format, ...)
{
    if (buffer == nullptr || size == 0 || format == nullptr)
        return -1;
    va_list values;
    va_start(values, format);
    const int written = std::vsnprintf(buffer, size, format, values);
    va_end(values);
    if (written < 0 || static_cast<std::size_t>(written) >= size)
        return -1;
    return written;
}

std::int32_t qivStr_Length(const char* text)
{
    if (text == nullptr)
        return 0;
    const std::size_t length = std::strlen(text);
    return length >= 0x80000000u ? -1 : static_cast<std::int32_t>(length);
}
