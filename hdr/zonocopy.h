// The library's frame: the export marker every public declaration carries,
// the lifetime marker of parameters a result refers to, and ZoNoCopy, the empty base of classes that must never be copied.
#ifndef ZOUT_ZONOCOPY_H
#define ZOUT_ZONOCOPY_H

#if !defined(__cplusplus) || __cplusplus < 201703L
#error "the ZOUT headers need C++17 or later: compile with -std=c++17"
#endif

// The library is built with hidden visibility; ZO_API marks what it exports.
#define ZO_API __attribute__((visibility("default")))

// Marks a parameter whose object the result may refer to, so that a compiler
// that knows the attribute warns when that object is a temporary.
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define ZO_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#ifndef ZO_LIFETIMEBOUND
#define ZO_LIFETIMEBOUND
#endif

class ZO_API ZoNoCopy {
public:
    ZoNoCopy() = default;
    ZoNoCopy(const ZoNoCopy&) = delete;
    ZoNoCopy& operator=(const ZoNoCopy&) = delete;
};

#endif
