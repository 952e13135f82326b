// Part of zout.h, which includes it: the free functions on file names and
// path text, and the current directory. Kept apart so that the facilities
// below zout.h (paths, directory listings) can use them.
//
// Name text (no file-system access): names are DOS names, a drive such as
// "c:", "\" between steps and an extension after the last "." of the last
// step; "/" separates steps wherever "\" does, so native names ("/tmp/a.txt")
// work alike, and a separator these functions add is the last one the name
// already uses ("\" when it has none). The current directory comes back in
// DOS form ("c:\work\x").
#ifndef ZOUT_ZONAME_H
#define ZOUT_ZONAME_H

#include "str.h"

#include <cstdint>

// ---- Names and path text ----

// Dir: the text before the last separator ("c:\" for a file in a drive's
// root, "" when there is none); Fil: the text after it.
ZO_API void ZoSplitName(const String& InName, String& Dir, String& Fil);
// The same, then Fil is split at its last ".": Ext is what follows it.
ZO_API void ZoSplitName(const String& InName, String& Dir, String& Fil, String& Ext);
ZO_API String ZoExtension(const String& InName);
// Dir, a separator (unless Dir is empty or ends in one or Fil starts with
// one), Fil, and "." Ext when Ext is not empty.
ZO_API String ZoFullName(const String& Dir, const String& Fil, const String& Ext);
// 1 when the second character is ":" or the first a separator.
ZO_API int ZoIsFullName(const String& path);
// Non-zero LastSlash: ends InPath with a separator; zero: removes one
// trailing separator.
ZO_API void ZoLastSlash(int LastSlash, String& InPath);
// n in base 32, digits "0123456789abcdefghijklmnopqrstuv", no leading zeros.
ZO_API String ZoCode32(uint32_t n);
// The pointer as one token, upper-case hex: high half ":" low half
// ("00007FFD:1234ABCD").
ZO_API String ZoSeePtr(const void* ptr);
// Name ": @" ZoSeePtr(Ptr) " '" hex of the Len bytes at Ptr "'".
ZO_API String ZoDump(const String& Name, const void* Ptr, uint16_t Len);

// Whether names are DOS names (on by default, for the whole process): on,
// every file function maps a drive, "\" and letter case onto the host's
// file system as docs/platform.md says; off, a name is a host path used
// exactly as written.
ZO_API void ZoSetDosNames(bool on);
ZO_API bool ZoDosNames();
// The host path that name stands for, as the file functions would use it
// now: "" when it stands for none (a drive without a mapping, an empty name)
// or the path would be longer than a String holds.
ZO_API String ZoHostPath(const String& name);

// The current directory, "" when it cannot be read.
ZO_API String ZoCurDir();
ZO_API int ZoChDir(const String& dir);

#endif
