// Platform layer: whole reads and writes on POSIX file descriptors, with
// interrupted calls retried, for the platform layer's own files.
#ifndef ZOUT_HOSTFD_H
#define ZOUT_HOSTFD_H

#include <string>

// All of s to fd; false when the host writes no more.
bool hostWriteAll(int fd, const std::string& s);
// The rest of the open file fd appended to *out; false when a read fails,
// errno saying why.
bool hostReadRest(int fd, std::string* out);
// The whole file at path (a host path) appended to *out. False when it
// cannot be opened or read; *missing then tells whether it does not exist.
// Running out of memory throws std::bad_alloc here and in hostReadRest, with
// the file closed.
bool hostReadAll(const std::string& path, std::string* out, bool* missing);

#endif
