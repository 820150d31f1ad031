// Whether this build has the vector scans: PATTERN_VECTOR_SCANS is defined
// where it does. Aligned block loads may read bytes around the text that the
// text does not own, which the sanitizers rightly report; their builds scan
// plainly.
#pragma once

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define PATTERN_VECTOR_SCANS 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#undef PATTERN_VECTOR_SCANS
#endif
#endif
