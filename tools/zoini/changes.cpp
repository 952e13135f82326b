// The changes of zoini; see changes.h.
#include "changes.h"

#include "readers.h"
#include "zoini.h"
#include "zout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zoini {

namespace {

// A private directory for a copy of the file that a change is made to
// first (a dry run, a write in place); removed with it.
class Scratch {
public:
    explicit Scratch(const std::string& file) {
        std::error_code ec;
        std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        if (ec)
            tmp = "/tmp";
        std::string templ = (tmp / "zoini-XXXXXX").string();
        if (!mkdtemp(&templ[0]))
            stop(CannotWrite, "cannot make a temporary directory in " + q(tmp.string()) + systemError(errno));
        dir = templ;
        copy = dir + "/" + std::filesystem::path(file).filename().string();
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string dir, copy;
};

// The state of a file that a write changes: another inode, size or time.
struct FileState {
    explicit FileState(const std::string& file) { there = stat(file.c_str(), &st) == 0; }
    bool operator==(const FileState& o) const {
        return there == o.there &&
               (!there || (st.st_dev == o.st.st_dev && st.st_ino == o.st.st_ino && st.st_size == o.st.st_size &&
                           st.st_mtim.tv_sec == o.st.st_mtim.tv_sec && st.st_mtim.tv_nsec == o.st.st_mtim.tv_nsec &&
                           st.st_ctim.tv_sec == o.st.st_ctim.tv_sec && st.st_ctim.tv_nsec == o.st.st_ctim.tv_nsec));
    }
    struct stat st {};
    bool there;
};

// Which of the sections and keys that changes name the file holds.
class Probe : public Reader {
public:
    explicit Probe(const std::vector<Change>& changes) {
        for (const Change& c : changes) {
            std::unordered_map<std::string, bool>& keys = want[lowerAscii(str(c.sec.trim()))];
            if (c.kind != Change::DelSection)
                keys.emplace(lowerAscii(str(c.key)), false);
        }
    }
    bool hasSection(const String& sec) const { return sects.count(lowerAscii(str(sec.trim()))) != 0; }
    bool hasKey(const String& sec, const String& key) const {
        auto s = want.find(lowerAscii(str(sec.trim())));
        if (s == want.end())
            return false;
        auto k = s->second.find(lowerAscii(str(key)));
        return k != s->second.end() && k->second;
    }

private:
    void onSection() override {
        cur = want.find(lowSect);
        if (cur != want.end())
            sects.insert(lowSect);
    }
    void onEntry(const char* key, std::size_t kn, const char*, std::size_t, bool) override {
        if (cur == want.end())
            return;
        auto k = cur->second.find(lowKey(key, kn));
        if (k != cur->second.end())
            k->second = true;
    }

    std::unordered_map<std::string, std::unordered_map<std::string, bool>> want;
    std::unordered_map<std::string, std::unordered_map<std::string, bool>>::iterator cur = want.end();
    std::unordered_set<std::string> sects;
};

std::string readFile(const std::string& name) {
    std::string text;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        text = readAll(f);
        std::fclose(f);
    }
    return text;
}

// The changes made to the file itself, under a lock on it: the library
// makes them to a copy, whose text then overwrites the file's. Not atomic:
// a write that fails half-way leaves the file cut. True when it changed.
bool changeInPlace(const std::string& file, const std::string& shown, const std::vector<Change>& changes,
                   bool asBatch) {
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "r+b");
    if (!f) {
        const int e = errno;
        if (fd >= 0)
            close(fd);
        cannotWrite(shown, e);
    }
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        cannotWrite(shown, errno ? errno : EINVAL);
    if (flock(fd, LOCK_EX) != 0)
        cannotWrite(shown, errno);
    const std::string text = readAll(f);
    if (std::ferror(f))
        stop(CannotWrite, "cannot read " + q(shown) + systemError(errno));
    Scratch scratch(file);
    std::FILE* copy = std::fopen(scratch.copy.c_str(), "wb");
    if (!copy || std::fwrite(text.data(), 1, text.size(), copy) != text.size() || std::fclose(copy) != 0)
        stop(CannotWrite, "cannot copy " + q(shown) + " to " + q(scratch.copy) + systemError(errno));
    if (!applyChanges(scratch.copy, changes, asBatch))
        cannotWrite(shown, errno);
    const std::string changed = readFile(scratch.copy);
    if (changed == text)
        return false;
    // Room first, so that a full disk stops the write before it begins.
    if (changed.size() > text.size()) {
        const int e = posix_fallocate(fd, 0, off_t(changed.size()));
        if (e != 0 && e != EOPNOTSUPP && e != EINVAL)
            cannotWrite(shown, e);
    }
    std::rewind(f);
    if (std::fwrite(changed.data(), 1, changed.size(), f) != changed.size() || std::fflush(f) != 0 ||
        ftruncate(fd, off_t(changed.size())) != 0 || fsync(fd) != 0)
        cannotWrite(shown, errno);
    return true;
}

// One change by the library's writers; false when it refused it.
bool apply(ZoIni& ini, const Change& c) {
    return c.kind == Change::Set      ? ini.putChanged(c.sec, c.key, c.val)
           : c.kind == Change::DelKey ? ini.remove(c.sec, c.key)
                                      : ini.remove(c.sec);
}

}  // namespace

void requireExisting(const std::string& file, const std::string& shown, bool exists, const std::vector<Change>& changes,
                     Existing need) {
    if (need == NoCheck)
        return;
    if (!exists)
        stop(NotFound, "cannot read " + q(shown) + systemError(ENOENT));
    if (need == FileMustExist)
        return;
    Probe p(changes);
    p.read(file, shown, CannotWrite);
    for (const Change& c : changes) {
        if (!p.hasSection(c.sec))
            stop(NotFound, noSection(c.sec, shown));
        if (need == KeyMustExist && c.kind != Change::DelSection && !p.hasKey(c.sec, c.key))
            stop(NotFound, noKey(c.sec, c.key, shown));
    }
}

bool applyChanges(const std::string& target, const std::vector<Change>& changes, bool asBatch) {
    // No load: the writers find what they change in the file itself.
    ZoIni ini;
    ini.setOptions(iniOptions);
    ini.setFileName(target.c_str());
    if (!asBatch)
        return apply(ini, changes.front());
    // The changes one by one, as the single commands would make them, to
    // one copy of the file written once. Not the scope object
    // ZoIniBunchUpdates: its destructor would write what was made so far
    // when an exception leaves the loop.
    ini.startEditBunch();
    for (const Change& c : changes)
        if (!apply(ini, c))
            stop(Usage, "the library refused a change to " + q(c.sec));
    return ini.endBunch();
}

Outcome commit(bool dryRun, bool inPlace, const std::string& file, const std::string& shown, bool exists,
               const std::vector<Change>& changes, bool asBatch) {
    if (dryRun) {
        Scratch scratch(file);
        if (exists && !ZoCopyFile(String(file.c_str()), String(scratch.copy.c_str())))
            stop(CannotWrite, "cannot copy " + q(shown) + " to " + q(scratch.copy) + systemError(errno));
        const std::string before = readFile(scratch.copy);
        if (!applyChanges(scratch.copy, changes, asBatch))
            cannotWrite(scratch.copy, errno);
        const std::string after = readFile(scratch.copy);
        out(after);
        return after != before ? Changed : Unchanged;
    }
    const FileState before(file);
    if (applyChanges(file, changes, asBatch))
        return FileState(file) == before ? Unchanged : Changed;
    const int e = errno;
    // A directory that refuses the lock and the new copy: the file itself.
    if (inPlace && exists && (e == EACCES || e == EPERM || e == EROFS))
        return changeInPlace(file, shown, changes, asBatch) ? Changed : Unchanged;
    errno = e;
    return Failed;
}

}  // namespace zoini
