#pragma once

// VORQ_TEST_SANITIZED is 1 when AddressSanitizer or ThreadSanitizer instruments
// this build, else 0. g++ says so with macros of its own, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VORQ_TEST_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VORQ_TEST_SANITIZED 1
 #endif
#endif

#ifndef VORQ_TEST_SANITIZED
 #define VORQ_TEST_SANITIZED 0
#endif
