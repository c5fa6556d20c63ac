#pragma once

// Whether AddressSanitizer or ThreadSanitizer instruments this build, which
// changes frames and address space: the worker's stack and some tests
// depend on it. GCC says so by macros, Clang by __has_feature, which makes
// SUPERB_SANITIZED fit for #if alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SUPERB_SANITIZED 1
#elif defined(__has_feature)
#define SUPERB_SANITIZED (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer))
#else
#define SUPERB_SANITIZED 0
#endif
