// Free functions on file names and the file system.
//
// Name text (no file-system access): names are DOS names, a drive such as
// "c:", "\" between steps and an extension after the last "." of the last
// step. The current directory comes back in that form ("c:\work\x").
//
// File-system operations: each does one host call or a short run of them and
// reports success as 1 or 0 (true or false), "" or 0 bytes; none throws for
// a failure of the file system. File times are ZoTime counts.
#ifndef ZOUT_H
#define ZOUT_H

#include "str.h"
#include "zodirlis.h"
#include "zotime.h"

#include <cstdint>

// ---- Names and path text ----

// Dir: the text before the last "\" ("c:\" for a file in a drive's root, ""
// when there is none); Fil: the text after it.
ZO_API void ZoSplitName(const String& InName, String& Dir, String& Fil);
// The same, then Fil is split at its last ".": Ext is what follows it.
ZO_API void ZoSplitName(const String& InName, String& Dir, String& Fil, String& Ext);
ZO_API String ZoExtension(const String& InName);
// Dir, "\" (unless Dir is empty or ends in "\" or Fil starts with "\"), Fil,
// and "." Ext when Ext is not empty.
ZO_API String ZoFullName(const String& Dir, const String& Fil, const String& Ext);
// 1 when the second character is ":" or the first "\".
ZO_API int ZoIsFullName(const String& path);
// Non-zero LastSlash: ends InPath with one "\"; zero: removes one trailing "\".
ZO_API void ZoLastSlash(int LastSlash, String& InPath);
// n in base 32, digits "0123456789abcdefghijklmnopqrstuv", no leading zeros.
ZO_API String ZoCode32(uint32_t n);
// The pointer as one token, upper-case hex: high half ":" low half
// ("00007FFD:1234ABCD").
ZO_API String ZoSeePtr(const void* ptr);
// Name ": @" ZoSeePtr(Ptr) " '" hex of the Len bytes at Ptr "'".
ZO_API String ZoDump(const String& Name, const void* Ptr, uint16_t Len);

// The current directory, "" when it cannot be read.
ZO_API String ZoCurDir();
ZO_API int ZoChDir(const String& dir);

// ---- File-system operations ----

// Size in bytes (held at 2^31 - 1); 0 for a bare drive root, a directory or
// a name that cannot be read.
ZO_API int32_t ZoFileSize(const String& FileName);
// The modification, access and creation times into each non-null pointer;
// false, with each of them 0, when the status cannot be read.
ZO_API bool ZoGetFileTimes(const String& fileName, ZoTime* modified, ZoTime* accessed, ZoTime* created);
// Sets the modification time and the access time (modified too when
// accessed is null); false when modified is null or the host refuses.
ZO_API bool ZoSetFileTimes(const String& fileName, const ZoTime* modified, const ZoTime* accessed);

// Buffer written (each LF without CR before it as CR LF) to a file created
// or emptied, or appended at its end (created when missing).
ZO_API int ZoCreateFile(const String& DestinationFileName, const String& Buffer);
ZO_API int ZoAppendToFile(const String& DestinationFileName, const String& Buffer);
// The whole text in LF form; "" when it cannot be opened.
ZO_API String ZoReadFile(const String& SourceFileName);
// Every byte unchanged. The destination is not touched when the source
// cannot be opened or is the destination itself.
ZO_API int ZoCopyFile(const String& SourceFileName, const String& DestinationFileName);
// Renames; fails when the destination exists.
ZO_API int ZoMoveFile(const String& SourceFileName, const String& DestinationFileName);
// Removes a file (a read-only one too); an empty directory.
ZO_API int ZoDeleteFile(const String& FileName);
ZO_API int ZoDeleteDir(const String& DirName);
// One level only.
ZO_API int ZoMakeDir(const String& DirName);

// The directory for temporary files ("c:\tmp").
ZO_API String ZoTempPath();
// A name in path (ZoTempPath() when empty) that does not exist yet: the
// first 8 - randLen characters of pfx, randLen random base-32 digits (a
// negative randLen counts as 1, one above 6 as 6, 0 gives none), and "."
// ext. Nothing is created; "" when 1000 tries all exist.
ZO_API String ZoTempName(const String& path, const String& pfx, const String& ext, int randLen);

// The debug settings file, a build setting.
ZO_API String ZoDebugIniName();

#endif
