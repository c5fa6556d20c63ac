#pragma once

// Whether AddressSanitizer instruments this build, which makes frames
// larger and reserves address space: some tests depend on it. GCC says so
// by a macro, Clang by __has_feature, which makes SUPERB_SANITIZED fit for
// #if alone.
#if defined(__SANITIZE_ADDRESS__)
#define SUPERB_SANITIZED 1
#elif defined(__has_feature)
#define SUPERB_SANITIZED __has_feature(address_sanitizer)
#else
#define SUPERB_SANITIZED 0
#endif
