// ZoDirList, an iterator over the directory entries that match a wildcard
// pattern, and ZoFileExists, which asks whether a name or pattern matches any.
//
// Patterns use "*" and "?" in their last step, "*.*" matching every name, and
// ignore letter case. Every kind of entry is listed (directories, hidden,
// read-only; "." and ".." of a subdirectory too), volume labels excepted.
// Nothing here throws: a missing directory or a pattern without matches
// gives a list that is not ok from the start.
#ifndef ZOUT_ZODIRLIS_H
#define ZOUT_ZODIRLIS_H

#include "str.h"
#include "zonocopy.h"

#include <cstdint>

// The directory-search record: the current entry of a search.
struct ffblk {
    void* ff_reserved;  // the search in progress; belongs to the search
    uint8_t ff_attrib;  // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory
    uint16_t ff_ftime;  // DOS time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours
    uint16_t ff_fdate;  // DOS date: bits 0-4 day, 5-8 month, 9-15 years since 1980
    int32_t ff_fsize;   // bytes, held at 2^31 - 1; 0 for directories
    char ff_name[256];  // the entry's full name
};

// A list owns the search it stands on and ends it when it reaches the end,
// restarts or is destroyed; so it cannot be copied.
class ZO_API ZoDirList : public ZoNoCopy {
public:
    explicit ZoDirList(const String& path);  // every entry of the directory path
    ZoDirList(const String& dir, const String& wildCard);
    ~ZoDirList();

    // With an empty wildCard, dir itself is the pattern (a name, or one with
    // wildcards of its own); otherwise dir and wildCard joined by "\".
    void init(const String& dir, const String& wildCard);

    bool ok() const { return okFlag != 0; }
    void next();

    String fileName() const;   // "" when not ok
    int32_t fileSize() const;  // 0 when not ok
    int32_t modTime() const;   // calendar seconds (as ZoTime counts); 0 when not ok

    ffblk fileInfo;
    int16_t okFlag;

private:
    void endSearch();
};

// 1 when a directory search for FileName finds an entry; a bare drive root
// such as "c:\" counts when it has any entry.
ZO_API int ZoFileExists(const String& FileName);

#endif
