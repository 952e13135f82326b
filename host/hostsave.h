// Platform layer: changing one file safely, whatever other processes do.
//
// A change takes the file's lock, reads the file, and may replace it:
// - The lock is the file NAME.lock beside the file (beside the target of a
//   symbolic link), held with flock. Whoever takes it checks that the name
//   still leads to the very file it locked, else tries again; a lock file
//   left by a killed process blocks nobody.
// - The new text is written into the lock file itself, flushed to the disk
//   and renamed over the name: readers see the old file or the new one, never
//   a part. (The directory is not flushed: after a crash the name may still
//   lead to the old file, whole.) The new file keeps the old one's permission bits (and owner, as
//   far as the process may set it); a link stays a link to the new file.
// - A change that is not committed removes its lock file and leaves the file
//   exactly as it was.
// Names are DOS-form names, mapped as hostfile.h says. Every failure leaves
// errno set by the host call that failed, and ending a change keeps it.
#ifndef ZOUT_HOSTSAVE_H
#define ZOUT_HOSTSAVE_H

#include <cstdint>
#include <string>

struct HostChange;  // a change in progress, holding the lock

// Takes the lock of the file name maps to, waiting for it; null (errno set)
// when the name does not map, its directory refuses the lock file, an
// existing file may not be written, memory runs out (ENOMEM), or the name is
// no regular file nor a link to one (EINVAL, EISDIR for a directory: looked
// at before anything is opened, so a FIFO is refused at once).
HostChange* hostBeginChange(const char* name);
// The file's whole contents (empty for a missing file); false (errno set) on
// a failure, EINVAL when the name no longer leads to a regular file.
bool hostChangeRead(HostChange* c, std::string* text);
// Replaces the file by n bytes at text; false (the file untouched, errno set)
// when any step fails. At most one commit per change (EINVAL for another).
bool hostChangeCommit(HostChange* c, const char* text, std::size_t n);
// The same with the rest of the file open as handle fh (hostfile.h) as the
// new text, read in blocks.
bool hostChangeCommitFrom(HostChange* c, int fh);
// Releases the lock (and removes the lock file when nothing was committed);
// errno is left as it was.
void hostEndChange(HostChange* c);

// Test hook: the writes of each later commit fail with ENOSPC once they
// have written bytes bytes, as on a full disk. Negative switches it off.
void hostFailCommitsAfter(int64_t bytes);

#endif
