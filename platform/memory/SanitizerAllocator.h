#pragma once

// 1 in a build whose sanitizer brings its own allocator in place of the C
// library's (AddressSanitizer, ThreadSanitizer, MemorySanitizer), else 0.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QIV_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifndef QIV_SANITIZER_ALLOCATOR
#define QIV_SANITIZER_ALLOCATOR 0
#endif
