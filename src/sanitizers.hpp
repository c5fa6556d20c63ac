#pragma once

// Whether AddressSanitizer or ThreadSanitizer instruments this build (GCC
// says so by macros, Clang by __has_feature), which changes frames and
// address space: the worker's stack and some tests depend on it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUPERB_ADDRESS_SANITIZED 1
#endif
#if __has_feature(thread_sanitizer)
#define SUPERB_THREAD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SUPERB_ADDRESS_SANITIZED)
#define SUPERB_ADDRESS_SANITIZED 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(SUPERB_THREAD_SANITIZED)
#define SUPERB_THREAD_SANITIZED 1
#endif
#if defined(SUPERB_ADDRESS_SANITIZED) || defined(SUPERB_THREAD_SANITIZED)
#define SUPERB_SANITIZED 1
#else
#define SUPERB_SANITIZED 0
#endif
