// Platform layer: files, directories and file status under DOS-form names.
//
// The library names files the DOS way (a drive such as "c:", "\" between
// steps); this layer maps such a name onto the Linux file system:
// - "\" becomes "/". A drive "X:" (letter in any case) is the directory named
//   by the environment variable ZOUT_DRIVE_X; drive C defaults to "/"; a drive
//   without a mapping fails like a missing one. "X:name" (no "\" after the
//   drive) is relative to the current directory when that lies on the drive,
//   else to the drive's root. A name without a drive is used as Linux would.
// - Letter case is ignored: when the exact spelling of an existing name does
//   not exist, each step is matched without regard to case, the first match
//   in directory order winning. A new entry gets the spelling it was given.
// - Names handed back (current and temporary directory) are in DOS form on
//   the drive whose root holds them, so that they map back to the same place.
// Handles are small non-negative numbers, -1 for failure; they are not
// inherited by programs the process starts.
#ifndef ZOUT_HOSTFILE_H
#define ZOUT_HOSTFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

// DOS attribute bits of the directory search record.
enum : uint8_t {
    HostAttrReadOnly = 0x01,
    HostAttrHidden = 0x02,
    HostAttrSystem = 0x04,
    HostAttrVolume = 0x08,
    HostAttrDirectory = 0x10,
    HostAttrArchive = 0x20
};

// ---- Names ----

// On (the default): names are DOS names, mapped as above. Off: every name is
// a host path used exactly as written (no drive, "\" an ordinary character,
// no case matching). Process-wide.
void hostSetDosNames(bool on);
bool hostDosNames();

// The host path of name, case-insensitive lookup included; false (errno set)
// when name is null or empty or its drive has no mapping.
bool hostFindName(const char* name, std::string* path);
// The DOS form of an absolute host path, on the drive whose root holds it
// (the longest such root); "\..." with no drive when none does.
std::string hostDosName(const std::string& path);

// ---- Handles ----

// What hostOpenFile does when the file exists or is missing.
enum HostOpenWay {
    HostOpenExisting,       // opens an existing file only
    HostOpenCreateMissing,  // creates a missing one for reading and writing; an
                            // existing one, even one that appears meanwhile, is
                            // opened, never emptied
    HostOpenTruncate        // creates it, or empties it when it exists
};
// mode: 0 read, 1 write, 2 read and write. Directories are not opened. The
// name is looked up once, whatever the way.
int hostOpenFile(const char* name, int mode, HostOpenWay way = HostOpenExisting);
// Created for reading and writing only when no entry of that name exists;
// -1 with EEXIST when one does.
int hostCreateNewFile(const char* name);
// Count read (0 at the end), or -1.
long hostReadFile(int fh, void* buf, std::size_t n);
// Count written, which may be short, or -1.
long hostWriteFile(int fh, const void* buf, std::size_t n);
// Test hook: every later host write transfers at most cap bytes, as a
// device that takes data in small pieces would. 0 switches it off.
void hostCapWrites(std::size_t cap);
// origin: 0 start, 1 current position, 2 end. The new position, or -1.
int64_t hostSeekFile(int fh, int64_t offset, int origin);
void hostCloseFile(int fh);
// Copies up to n bytes from the position of from to the position of to,
// moving both, inside the host. The count copied (0 at the end of from), -1
// for a failure, or -2 when the host cannot copy between these two handles
// (then nothing was copied and the caller reads and writes itself).
long hostCopyFileData(int from, int to, std::size_t n);

// ---- Status ----

struct HostFileStatus {
    int64_t size;   // 0 for directories
    int64_t mtime;  // modification, access and creation (or, where the
    int64_t atime;  // file system keeps no creation time, status change)
    int64_t ctime;  // times in seconds since 1970 UTC
    uint8_t attrib;
};
bool hostFileStatus(const char* name, HostFileStatus* st);
bool hostSetFileTimes(const char* name, int64_t mtime, int64_t atime);
// True when both names reach one and the same existing file.
bool hostSameFile(const char* a, const char* b);

// ---- Directory search ----

struct HostFindRecord {
    uint8_t attrib;
    uint16_t time;  // DOS time and date of the modification time, local time
    uint16_t date;
    int32_t size;  // held at 2^31 - 1; 0 for directories
    char name[256];
};
struct HostFind;  // a search in progress

// Entries matching pattern (a name whose last step may hold "*" and "?";
// "*.*" matches every name; letter case is ignored), of the attribute kinds
// that attribMask admits (hidden, system and directory entries only when
// their bit is in the mask). Null when nothing matches; otherwise *rec holds
// the first match and the search must be ended with hostFindClose.
HostFind* hostFindFirst(const char* pattern, int attribMask, HostFindRecord* rec);
// The next match into *rec; false at the end.
bool hostFindNext(HostFind* f, HostFindRecord* rec);
void hostFindClose(HostFind* f);

// ---- File-system changes (true for success) ----

// Removes a file. A regular file without its owner's write permission gets
// it first (unless it has further links, which keep it as it is); when the
// removal fails the permissions are put back.
bool hostDeleteFile(const char* name);
// Removes an empty directory, with the same care for its permissions.
bool hostDeleteDir(const char* name);
bool hostMakeDir(const char* name);
// Fails, changing nothing, when the destination exists (unless it is the
// source itself under another spelling, which renames to the new spelling).
bool hostRename(const char* from, const char* to);

// ---- Directories of the process ----

// The current directory in DOS form into buf (size bytes with the zero);
// false when it cannot be read or does not fit.
bool hostCurrentDir(char* buf, std::size_t size);
bool hostChangeDir(const char* name);
// The directory for temporary files (TMPDIR when it names a directory, else
// /tmp), in DOS form.
std::string hostTempDir();

#endif
