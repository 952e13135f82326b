// Platform layer: files, directories and file status under DOS-form names,
// over POSIX. See hostfile.h for how names are mapped.
#include "hostfile.h"

#include "hosttext.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps DOS-form names to host paths and runs POSIX file, directory and search calls on them. A
// name passes through mapName, which puts the drive's root in place of its letter and turns the
// backslashes, then through lookUp, which finds steps that exist under another letter case; Found
// carries the result to callers such as hostOpenFile and hostDeleteFile. hostDosName goes the
// other way and picks the drive with the longest matching root. A wildcard search keeps its
// directory open in a HostFind from hostFindFirst through hostFindNext to hostFindClose.
constexpr int MaxHandle = 32767;  // handles travel in 16 bits

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool sameIgnoringCase(const char* a, const char* b) {
    const std::size_t n = std::strlen(a);
    return std::strlen(b) == n && hostMemICmp(a, b, n) == 0;
}

// "*" any run, "?" any one character, letter case ignored.
bool wildMatch(const char* pat, const char* name) {
    const char* starPat = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pat == '*') {
            starPat = ++pat;
            starName = name;
        } else if (*pat == '?' || (*pat && hostLowerAscii(*pat) == hostLowerAscii(*name))) {
            ++pat;
            ++name;
        } else if (starPat) {
            pat = starPat;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pat == '*')
        ++pat;
    return *pat == 0;
}

bool hasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string currentDir() {
    std::string out;
    // Given no buffer, getcwd allocates one of the needed length, which has to be freed here. An
    // empty result means failure.
    if (char* p = getcwd(nullptr, 0)) {
        out = p;
        std::free(p);
    }
    return out;
}

// "/" becomes empty too, so that a tail beginning with a slash can be added without doubling it.
// Whoever needs the directory itself has to put "/" back.
void stripTrailingSlashes(std::string& s) {
    while (!s.empty() && s.back() == '/')
        s.pop_back();
}

// The host directory of drive letter, without trailing "/" ("" for "/").
bool driveRoot(char letter, std::string* root) {
    char var[] = "ZOUT_DRIVE_X";
    var[sizeof var - 2] = upperAscii(letter);
    const char* value = std::getenv(var);
    if (!value || !*value) {
        var[sizeof var - 2] = hostLowerAscii(letter);
        value = std::getenv(var);
    }
    if (value && *value) {
        *root = value;
    } else if (upperAscii(letter) == 'C') {
        *root = "/";
    } else {
        return false;
    }
    for (char& c : *root)
        if (c == '\\')
            c = '/';
    if ((*root)[0] != '/') {
        std::string cwd = currentDir();
        if (cwd.empty())
            return false;
        *root = cwd + "/" + *root;
    }
    stripTrailingSlashes(*root);
    return true;
}

// Length of the root prefix when path lies under root (on a step boundary),
// trying the root as written and with its links resolved; -1 otherwise.
long rootPrefix(const std::string& path, const std::string& root) {
    // Root "/data" holds "/data/x" (result 5) but not "/database", because a slash or the end must
    // follow. An empty root, which stands for "/", gives 0 for an absolute path.
    auto under = [&](const std::string& r) -> long {
        if (path.compare(0, r.size(), r) != 0)
            return -1;
        if (path.size() == r.size() || path[r.size()] == '/')
            return long(r.size());
        return -1;
    };
    long n = under(root);
    if (n >= 0)
        return n;
    // getcwd reports paths with links resolved, so a root that goes through a link would not match
    // as written. The length returned is then that of the resolved root, the one that is really in
    // path.
    if (char* real = realpath(root.empty() ? "/" : root.c_str(), nullptr)) {
        std::string r(real);
        std::free(real);
        stripTrailingSlashes(r);
        if (r != root)
            n = under(r);
    }
    return n;
}

// Off: names are host paths as written (hostSetDosNames).
std::atomic<bool> dosNames{true};

// The host path a DOS-form name stands for, before any case lookup.
bool mapName(const char* name, std::string* out) {
    if (!name || !*name) {
        errno = ENOENT;
        return false;
    }
    if (!dosNames.load(std::memory_order_relaxed)) {
        *out = name;
        return true;
    }
    std::string rest;
    if (isLetter(name[0]) && name[1] == ':') {
        std::string root;
        if (!driveRoot(name[0], &root)) {
            errno = ENOENT;
            return false;
        }
        const char* tail = name + 2;
        if (*tail == '\\' || *tail == '/') {
            rest = root;
        } else {
            // Relative to the drive's current directory: ours when it lies
            // on this drive, else the drive's root.
            std::string cwd = currentDir();
            rest = !cwd.empty() && rootPrefix(cwd, root) >= 0 ? cwd : root;
            stripTrailingSlashes(rest);
            if (*tail)
                rest += '/';
            else if (rest.empty())
                rest = "/";
        }
        rest += tail;
    } else {
        rest = name;
    }
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    *out = rest;
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as an existing entry.
    return lstat(path.c_str(), &st) == 0;
}

// The first entry of dir whose name equals step but for letter case.
bool findStep(const std::string& dir, const std::string& step, std::string* found) {
    // An empty dir is the start of a relative path. A directory that cannot be opened counts as
    // one without a match.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool ok = false;
    while (dirent* e = readdir(d)) {
        if (sameIgnoringCase(e->d_name, step.c_str())) {
            *found = e->d_name;
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

// path itself when it exists; otherwise each step that does not exist as
// written is replaced by its first case-insensitive match, and the steps
// from the first one without a match on are kept as written.
std::string lookUp(const std::string& path) {
    if (path.empty() || !dosNames.load(std::memory_order_relaxed) || exists(path))
        return path;
    std::string out;
    std::size_t i = 0;
    if (path[0] == '/') {
        out = "/";
        i = 1;
    }
    bool missing = false;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string step = path.substr(i, j - i);
        if (!step.empty() && !missing && step != "." && step != ".." && !exists(out + step)) {
            std::string found;
            if (findStep(out, step, &found))
                step = found;
            else
                missing = true;
        }
        out += step;
        if (j < path.size())
            out += '/';
        i = j + 1;
    }
    return out;
}

int retryOpen(const char* path, int flags, mode_t mode) {
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    // A larger descriptor would not fit a signed 16-bit handle, so it is given up and reported as
    // too many open files.
    if (fd > MaxHandle) {
        close(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

// Read-only follows the owner's write bit, not whether this process may write. A leading dot means
// hidden, except for "." and "..".
uint8_t attributesOf(const char* name, const struct stat& st) {
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= HostAttrDirectory;
    if (!(st.st_mode & S_IWUSR))
        a |= HostAttrReadOnly;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        a |= HostAttrHidden;
    return a;
}

// Date is year since 1980, month and day in 7, 4 and 5 bits; time is hour, minute and half seconds
// in 5, 6 and 5. 15 March 2000, 13:45:30 gives 10240 + 96 + 15 = 10351 and 26624 + 1440 + 15 =
// 28079.
void dosDateTime(time_t t, uint16_t* date, uint16_t* time) {
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *date = (0 << 9) | (1 << 5) | 1;  // 1 January 1980
        *time = 0;
        return;
    }
    // Seven bits of year end at 1980 + 127 = 2107; later times are held at its last moment,
    // 23:59:58.
    if (tm.tm_year > 80 + 127) {
        *date = uint16_t((127 << 9) | (12 << 5) | 31);
        *time = uint16_t((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// An entry is refused when it has a hidden, system or directory bit that mask lacks; read-only
// does not count. The directory bit in mask therefore adds directories to the plain files and does
// not select them alone.
bool admitted(uint8_t attrib, int mask) {
    return (attrib & (HostAttrHidden | HostAttrSystem | HostAttrDirectory) & ~mask) == 0;
}

void fillRecord(const char* name, const struct stat& st, HostFindRecord* rec) {
    rec->attrib = attributesOf(name, st);
    dosDateTime(st.st_mtime, &rec->date, &rec->time);
    int64_t size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
    // The size field is signed 32-bit, so a file of 2 GiB or more reports 2147483647.
    rec->size = size > INT32_MAX ? INT32_MAX : int32_t(size);
    std::snprintf(rec->name, sizeof rec->name, "%s", name);
}

// stat, or for a dangling link the link itself.
int statEntry(int dirFd, const char* name, struct stat* st) {
    if (fstatat(dirFd, name, st, 0) == 0)
        return 0;
    return fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW);
}

// Saves and lends the owner's write permission to a regular file or
// directory that lacks it, and takes it back again. A file with further
// links is left alone: it outlives the removal, permissions and all.
struct WriteLoan {
    std::string path;
    mode_t saved = 0;
    bool lent = false;
    WriteLoan(const std::string& p, bool wantDir) : path(p) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || (wantDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode) || st.st_nlink > 1))
            return;
        if (!(st.st_mode & S_IWUSR) && chmod(p.c_str(), st.st_mode | S_IWUSR) == 0) {
            // Recorded only once chmod has succeeded, so giveBack undoes nothing that was not
            // changed here.
            saved = st.st_mode & 07777;
            lent = true;
        }
    }
    // No destructor does this: the caller must call it when the removal failed. After a success
    // the path is gone.
    void giveBack() {
        if (lent) {
            // The caller reports the errno of the failed removal, which chmod could overwrite.
            int e = errno;
            chmod(path.c_str(), saved);
            errno = e;
        }
    }
};

// True when the paths a and b name one directory entry: the same name but
// for letter case in the same directory. (Two hard links of one file are
// two entries.)
bool sameEntry(const std::string& a, const std::string& b) {
    // The directory parts are compared by device and inode, so different spellings of one
    // directory agree. The slash stays in them so that "/x" yields "/" and not an empty path.
    std::size_t sa = a.find_last_of('/');
    std::size_t sb = b.find_last_of('/');
    std::string dirA = sa == std::string::npos ? "." : a.substr(0, sa + 1);
    std::string dirB = sb == std::string::npos ? "." : b.substr(0, sb + 1);
    struct stat da, db;
    return sameIgnoringCase(a.c_str() + (sa == std::string::npos ? 0 : sa + 1),
                            b.c_str() + (sb == std::string::npos ? 0 : sb + 1)) &&
           stat(dirA.c_str(), &da) == 0 && stat(dirB.c_str(), &db) == 0 && da.st_dev == db.st_dev &&
           da.st_ino == db.st_ino;
}

}  // namespace

// A null dir means that no entries are left: the search was for a single name, or it has reached
// the end.
struct HostFind {
    DIR* dir = nullptr;
    std::string pattern;
    int mask = 0;
};

void hostSetDosNames(bool on) { dosNames.store(on, std::memory_order_relaxed); }

bool hostDosNames() { return dosNames.load(std::memory_order_relaxed); }

// True says only that the name could be mapped. The path need not exist, which lets callers create
// it.
bool hostFindName(const char* name, std::string* path) {
    std::string mapped;
    if (!mapName(name, &mapped))
        return false;
    *path = lookUp(mapped);
    return true;
}

namespace {
// The host path of a name, looked up once (hostFindName); false, with errno
// set, when the name stands for none.
struct Found {
    explicit Found(const char* name) : ok(hostFindName(name, &path)) {}
    explicit operator bool() const { return ok; }
    const char* c_str() const { return path.c_str(); }

    // Must stay declared before ok: members are initialised in this order, and the initialiser of
    // ok writes into path.
    std::string path;
    bool ok;
};

int openExisting(const Found& f, int mode) {
    int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
    int fd = retryOpen(f.c_str(), flags, 0);
    if (fd >= 0) {
        struct stat st;
        // open accepts a directory for reading, so it has to be refused here.
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd);
            errno = EISDIR;
            return -1;
        }
    }
    return fd;
}

// O_EXCL makes this fail when the name exists in any form, even as a dangling link.
int createNew(const Found& f) { return retryOpen(f.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666); }
}  // namespace

std::string hostDosName(const std::string& path) {
    long best = -1;
    char bestLetter = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root;
        if (!driveRoot(letter, &root))
            continue;
        long n = rootPrefix(path, root);
        if (n > best) {
            best = n;
            bestLetter = letter;
        }
    }
    std::string out;
    std::string rest = path;
    if (best >= 0) {
        out += hostLowerAscii(bestLetter);
        out += ':';
        rest = path.substr(std::size_t(best));
        if (rest.empty())
            rest = "/";
    }
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    return out + rest;
}

int hostOpenFile(const char* name, int mode, HostOpenWay way) {
    const Found f(name);
    if (!f)
        return -1;
    // This way opens for reading and writing whatever mode says.
    if (way == HostOpenTruncate)
        return retryOpen(f.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    int fd = openExisting(f, mode);
    // Only a file that is really missing is created: one that exists but
    // refuses to open, or appears meanwhile, is opened again, never emptied.
    if (fd == -1 && way == HostOpenCreateMissing) {
        fd = createNew(f);
        if (fd == -1)
            fd = openExisting(f, mode);
    }
    return fd;
}

int hostCreateNewFile(const char* name) {
    const Found f(name);
    return f ? createNew(f) : -1;
}

// Makes one successful read, not a loop up to n: the count may be smaller, 0 is the end of the
// file and -1 a failure.
long hostReadFile(int fh, void* buf, std::size_t n) {
    ssize_t r;
    do
        r = read(fh, buf, n);
    while (r < 0 && errno == EINTR);
    return long(r);
}

namespace {
// The most bytes one hostWriteFile call passes on; 0 sets no limit.
std::atomic<std::size_t> writeCap{0};
}

void hostCapWrites(std::size_t cap) { writeCap = cap; }

long hostWriteFile(int fh, const void* buf, std::size_t n) {
    // Read once, so the test and the cut use the same value even if another thread changes it.
    // With a cap of 100, a write of 250 returns at most 100 and the caller has to send the rest.
    std::size_t cap = writeCap;
    if (cap && n > cap)
        n = cap;
    ssize_t r;
    do
        r = write(fh, buf, n);
    while (r < 0 && errno == EINTR);
    return long(r);
}

int64_t hostSeekFile(int fh, int64_t offset, int origin) {
    // An origin other than 0 or 1 counts from the end.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return int64_t(lseek(fh, off_t(offset), whence));
}

void hostCloseFile(int fh) { close(fh); }

long hostCopyFileData(int from, int to, std::size_t n) {
    ssize_t r;
    do
        r = copy_file_range(from, nullptr, to, nullptr, n, 0);
    while (r < 0 && errno == EINTR);
    // These errors mean that the call does not work for this pair of descriptors. The -2 lets a
    // caller tell that from other failures, which return -1, and choose another way to copy.
    if (r < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
                  errno == ETXTBSY || errno == EPERM))
        return -2;
    return long(r);
}

bool hostFileStatus(const char* name, HostFileStatus* out) {
    const Found f(name);
    if (!f)
        return false;
    const std::string& path = f.path;
    struct stat st;
    if (statEntry(AT_FDCWD, path.c_str(), &st) != 0)
        return false;
    std::size_t slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    out->size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
    out->mtime = int64_t(st.st_mtime);
    out->atime = int64_t(st.st_atime);
    out->ctime = int64_t(st.st_ctime);
#ifdef STATX_BTIME
    // st_ctime is the last status change, not the creation; it stays only where no birth time can
    // be had.
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        out->ctime = int64_t(sx.stx_btime.tv_sec);
#endif
    out->attrib = attributesOf(last.c_str(), st);
    return true;
}

bool hostSetFileTimes(const char* name, int64_t mtime, int64_t atime) {
    const Found f(name);
    if (!f)
        return false;
    // utimensat takes the access time first, the reverse of the parameter order here.
    struct timespec times[2];
    times[0].tv_sec = time_t(atime);
    times[0].tv_nsec = 0;
    times[1].tv_sec = time_t(mtime);
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, f.c_str(), times, 0) == 0;
}

// stat follows links, so a link and its target count as the same file, and so do two hard links,
// unlike in sameEntry.
bool hostSameFile(const char* a, const char* b) {
    const Found fa(a), fb(b);
    struct stat sa, sb;
    return fa && fb && stat(fa.c_str(), &sa) == 0 && stat(fb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

HostFind* hostFindFirst(const char* pattern, int attribMask, HostFindRecord* rec) {
    std::string mapped;
    if (!mapName(pattern, &mapped))
        return nullptr;
    std::size_t slash = mapped.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : mapped.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
    // A pattern that ends in a slash names no entry to look for.
    if (last.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (!hasWildcards(last)) {
        // One name: no need to read the directory.
        std::string path = lookUp(mapped);
        struct stat st;
        if (statEntry(AT_FDCWD, path.c_str(), &st) != 0)
            return nullptr;
        std::size_t s = path.find_last_of('/');
        std::string found = s == std::string::npos ? path : path.substr(s + 1);
        fillRecord(found.c_str(), st, rec);
        if (!admitted(rec->attrib, attribMask)) {
            errno = ENOENT;
            return nullptr;
        }
        // Without an open directory, the next hostFindNext returns false at once.
        return new HostFind;
    }
    HostFind* f = new HostFind;
    f->dir = opendir(dir.empty() ? "." : lookUp(dir).c_str());
    // "*.*" stands for all names, while wildMatch would demand a dot in them.
    f->pattern = last == "*.*" ? "*" : last;
    f->mask = attribMask;
    if (f->dir && hostFindNext(f, rec))
        return f;
    hostFindClose(f);
    // Set last because closing may change errno. A directory that cannot be opened and one without
    // a match look the same to the caller.
    errno = ENOENT;
    return nullptr;
}

bool hostFindNext(HostFind* f, HostFindRecord* rec) {
    if (!f || !f->dir)
        return false;
    while (dirent* e = readdir(f->dir)) {
        if (!wildMatch(f->pattern.c_str(), e->d_name))
            continue;
        struct stat st;
        // An entry removed since readdir returned it is passed over.
        if (statEntry(dirfd(f->dir), e->d_name, &st) != 0)
            continue;
        fillRecord(e->d_name, st, rec);
        if (admitted(rec->attrib, f->mask))
            return true;
    }
    // The directory is closed as soon as it is exhausted, and the null stops hostFindClose from
    // closing it twice.
    closedir(f->dir);
    f->dir = nullptr;
    return false;
}

// Needed even after hostFindNext returned false, since f itself is still allocated.
void hostFindClose(HostFind* f) {
    if (f && f->dir)
        closedir(f->dir);
    delete f;
}

bool hostDeleteFile(const char* name) {
    const Found f(name);
    if (!f)
        return false;
    WriteLoan loan(f.path, false);
    if (unlink(f.c_str()) == 0)
        return true;
    loan.giveBack();
    return false;
}

bool hostDeleteDir(const char* name) {
    const Found f(name);
    if (!f)
        return false;
    WriteLoan loan(f.path, true);
    if (rmdir(f.c_str()) == 0)
        return true;
    loan.giveBack();
    return false;
}

bool hostMakeDir(const char* name) {
    const Found f(name);
    return f && mkdir(f.c_str(), 0777) == 0;
}

bool hostRename(const char* from, const char* to) {
    const Found fromFound(from), toFound(to);
    if (!fromFound || !toFound)
        return false;
    const std::string& src = fromFound.path;
    std::string dst = toFound.path;
    struct stat ss, ds;
    if (lstat(dst.c_str(), &ds) == 0) {
        // lookUp ignores case, so renaming "readme" to "README" finds the source itself as the
        // target. That case alone goes on; another existing target is refused.
        if (lstat(src.c_str(), &ss) != 0 || ss.st_dev != ds.st_dev || ss.st_ino != ds.st_ino || !sameEntry(src, dst)) {
            errno = EEXIST;
            return false;
        }
        // The same entry under another spelling: give it the new one.
        std::string given;
        mapName(to, &given);
        std::size_t s = given.find_last_of('/');
        std::size_t d = dst.find_last_of('/');
        // Joins the directory as looked up with the last step as the caller spelled it, since dst
        // still has the old spelling.
        dst = (d == std::string::npos ? std::string() : dst.substr(0, d + 1)) +
              (s == std::string::npos ? given : given.substr(s + 1));
        return rename(src.c_str(), dst.c_str()) == 0;
    }
    // The host checks and renames in one step, so a target that appears after the lstat above is
    // not replaced.
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename.
    if (lstat(dst.c_str(), &ds) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(src.c_str(), dst.c_str()) == 0;
}

bool hostCurrentDir(char* buf, std::size_t size) {
    std::string cwd = currentDir();
    if (cwd.empty() || !buf)
        return false;
    std::string dos = hostDosName(cwd);
    // The closing zero needs room too: "c:\tmp" has 6 characters and needs a size of 7.
    if (dos.size() + 1 > size) {
        errno = ERANGE;
        return false;
    }
    std::memcpy(buf, dos.c_str(), dos.size() + 1);
    return true;
}

// The current directory belongs to the process, so this changes what relative names mean in all
// its threads.
bool hostChangeDir(const char* name) {
    const Found f(name);
    return f && chdir(f.c_str()) == 0;
}

std::string hostTempDir() {
    std::string dir = "/tmp";
    if (const char* env = std::getenv("TMPDIR")) {
        struct stat st;
        // TMPDIR counts only when it names an existing directory; otherwise "/tmp" stays.
        if (*env && stat(env, &st) == 0 && S_ISDIR(st.st_mode))
            dir = env;
    }
    // hostDosName compares with absolute roots, so a relative directory has to be completed first.
    if (dir[0] != '/')
        dir = currentDir() + "/" + dir;
    stripTrailingSlashes(dir);
    return hostDosName(dir.empty() ? "/" : dir);
}
