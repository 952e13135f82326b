// The library's frame: the export marker every public declaration carries,
// and ZoNoCopy, the empty base of classes that must never be copied.
#ifndef ZOUT_ZONOCOPY_H
#define ZOUT_ZONOCOPY_H

#if !defined(__cplusplus) || __cplusplus < 201703L
#error "the ZOUT headers need C++17 or later: compile with -std=c++17"
#endif

// The library is built with hidden visibility; ZO_API marks what it exports.
#define ZO_API __attribute__((visibility("default")))

class ZO_API ZoNoCopy {
public:
    ZoNoCopy() = default;
    ZoNoCopy(const ZoNoCopy&) = delete;
    ZoNoCopy& operator=(const ZoNoCopy&) = delete;
};

#endif
