// Platform layer: locked, atomic replacement of a file, over POSIX flock,
// fsync and rename. See hostsave.h for the protocol.
#include "hostsave.h"

#include "hostfd.h"
#include "hostfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct HostChange {
    std::string target;  // the file itself, links resolved
    std::string lock;    // target + ".lock"
    int fd = -1;         // the lock file, locked
    bool exists = false;
    struct stat st {};  // the target's status when the lock was taken
    bool committed = false;
};

namespace {

std::atomic<int64_t> failAfter{-1};

// path with every symbolic link along its last step followed; a link to a
// missing file gives the missing file's name.
bool resolveLinks(std::string path, std::string* out) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            *out = path;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *out = path;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        if (n < 0)
            return false;
        if (std::size_t(n) == sizeof buf) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(buf, std::size_t(n));
        if (next[0] != '/') {
            const std::size_t slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = next;
    }
    errno = ELOOP;
    return false;
}

// Removes the lock file of an uncommitted change (while still holding it, so
// no one else can have a file under that name) and lets go of it.
void release(HostChange* c) {
    const int saved = errno;
    if (c->fd != -1) {
        if (!c->committed)
            unlink(c->lock.c_str());
        close(c->fd);
    }
    delete c;
    errno = saved;
}

// The lock file opened and locked, once the name still leads to it.
int takeLock(const std::string& lock) {
    for (;;) {
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        int r;
        while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat held, named;
        if (r == 0 && fstat(fd, &held) != 0)
            r = -1;
        if (r == 0 && !S_ISREG(held.st_mode)) {
            errno = EINVAL;
            r = -1;
        }
        if (r != 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
        if (lstat(lock.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        // The holder before us renamed or removed the file we waited on.
        close(fd);
    }
}

// Whether the file at path may be replaced: a regular file (st and exists
// then tell its status), or none at all. EISDIR or EINVAL for anything else,
// which is never opened: opening a FIFO would wait for its writer.
bool replaceable(const std::string& path, struct stat* st, bool* exists) {
    *exists = stat(path.c_str(), st) == 0;
    if (!*exists)
        return errno == ENOENT;
    if (!S_ISREG(st->st_mode)) {
        errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
        return false;
    }
    return true;
}

}  // namespace

HostChange* hostBeginChange(const char* name) {
    HostChange* c = new (std::nothrow) HostChange;
    if (!c) {
        errno = ENOMEM;
        return nullptr;
    }
    bool named;
    try {
        std::string mapped;
        named = hostFindName(name, &mapped) && resolveLinks(mapped, &c->target);
        if (named)
            c->lock = c->target + ".lock";
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        named = false;
    }
    // Looked at before the lock file is made, and again once it is held.
    if (!named || !replaceable(c->target, &c->st, &c->exists)) {
        release(c);
        return nullptr;
    }
    c->fd = takeLock(c->lock);
    if (c->fd == -1 || !replaceable(c->target, &c->st, &c->exists)) {
        release(c);
        return nullptr;
    }
    // Renaming over the file would bypass its own permissions.
    if (c->exists && access(c->target.c_str(), W_OK) != 0) {
        release(c);
        return nullptr;
    }
    return c;
}

bool hostChangeRead(HostChange* c, std::string* text) {
    text->clear();
    // Without waiting: a FIFO put in the file's place since is refused.
    const int fd = open(c->target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    try {
        ok = ok && hostReadRest(fd, text);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        ok = false;
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

namespace {

// Writes n bytes at offset off of the new text, honouring the test switch.
bool writeAt(HostChange* c, const char* text, std::size_t n, std::size_t off) {
    const int64_t limit = failAfter.load();
    std::size_t done = 0;
    while (done < n) {
        std::size_t want = n - done;
        if (limit >= 0) {
            const std::size_t at = off + done;
            const std::size_t room = std::size_t(limit) > at ? std::size_t(limit) - at : 0;
            if (room == 0) {
                errno = ENOSPC;
                return false;
            }
            want = want < room ? want : room;
        }
        const ssize_t w = pwrite(c->fd, text + done, want, off_t(off + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0)
            errno = EIO;  // no progress and no reason given
        if (w <= 0)
            return false;
        done += std::size_t(w);
    }
    return true;
}

bool startCommit(HostChange* c) {
    if (c->committed) {
        errno = EINVAL;
        return false;
    }
    return ftruncate(c->fd, 0) == 0;
}

// The new text is complete: to the disk, the old file's owner and mode, and
// renamed over the name.
bool finishCommit(HostChange* c) {
    if (fsync(c->fd) != 0)
        return false;
    if (c->exists) {
        // The owner first: changing it may clear the set-id bits set after it.
        if (c->st.st_uid != geteuid() || c->st.st_gid != getegid()) {
            if (fchown(c->fd, c->st.st_uid, c->st.st_gid) != 0) {
            }
        }
        if (fchmod(c->fd, c->st.st_mode & 07777) != 0)
            return false;
    }
    if (rename(c->lock.c_str(), c->target.c_str()) != 0)
        return false;
    c->committed = true;
    return true;
}

}  // namespace

bool hostChangeCommit(HostChange* c, const char* text, std::size_t n) {
    return startCommit(c) && writeAt(c, text, n, 0) && finishCommit(c);
}

bool hostChangeCommitFrom(HostChange* c, int fh) {
    if (!startCommit(c))
        return false;
    char block[65536];
    std::size_t off = 0;
    for (;;) {
        const long n = hostReadFile(fh, block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            return finishCommit(c);
        if (!writeAt(c, block, std::size_t(n), off))
            return false;
        off += std::size_t(n);
    }
}

void hostEndChange(HostChange* c) {
    if (c)
        release(c);
}

void hostFailCommitsAfter(int64_t bytes) { failAfter = bytes; }
