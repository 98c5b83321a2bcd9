#ifndef testsupport_sanitized_build_h__
#define testsupport_sanitized_build_h__

// Whether this build runs under AddressSanitizer or ThreadSanitizer, whose
// shadow memory and quarantine make the memory a program holds no measure
// of its own, and which make large cases slow: tests scale down with it.

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace testsupport

#endif  // testsupport_sanitized_build_h__
