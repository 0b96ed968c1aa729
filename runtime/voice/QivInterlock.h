#pragma once

#include <cstdint>

// Sequentially consistent operations on a naturally aligned 32-bit integer
// shared between the application threads and the server thread.

// 1 when the target held *expected and now holds `value`, else 0; either
// way *expected receives what the target held.
int qivInterlock_CompareExchange(std::int32_t* target, std::int32_t* expected,
                                 std::int32_t value);
// The value before the change.
std::int32_t qivInterlock_Add(std::int32_t* target, std::int32_t amount);
std::int32_t qivInterlock_Sub(std::int32_t* target, std::int32_t amount);
void qivInterlock_Exchange(std::int32_t* target, std::int32_t value);
