// Platform layer: the shared window table over a POSIX shared memory
// segment. See hostwin.h, and docs/internals.md for the platform layer's
// files that hold more than system calls.
//
// Inside a process one mutex serialises the table; between processes an
// exclusive flock on the segment does (the kernel lets it go when a process
// dies). The segment's contents are never trusted: each entry is copied out
// and checked (its slot and generation against the handle, its owner against
// the running processes, its title against its bounds) before it is used.
#include "hostwin.h"

#include "hostthread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t Magic = 0x5A4F5754;  // "ZOWT"
constexpr uint32_t Version = 1;
constexpr unsigned MaxSlots = 255;
constexpr unsigned MaxGeneration = 127;  // keeps handles below 0x8000
constexpr unsigned TitleSize = 64;

struct Slot {
    uint32_t pid;  // 0: free
    uint32_t reserved;
    uint64_t started;  // the owner's start time, so that a reused pid is not taken for it
    uint64_t order;    // creation sequence
    uint16_t task;
    uint16_t generation;
    uint8_t visible;
    uint8_t iconic;
    uint8_t spare[2];
    char title[TitleSize];
};

struct Table {
    uint32_t magic;
    uint32_t version;
    uint32_t slotCount;
    uint16_t words[2];
    uint16_t focus;
    uint16_t spare;
    uint64_t nextOrder;
    Slot slots[MaxSlots];
};

// The start time of process pid (field 22 of /proc/PID/stat), 0 when unknown.
uint64_t startTimeOf(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return 0;
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    // Field 3 follows ") "; the start time is field 22.
    for (int field = 2; field < 22 && p; ++field)
        p = std::strchr(p + 1, ' ');
    return p ? std::strtoull(p + 1, nullptr, 10) : 0;
}

// Called with the table held. Worked out again in a child made by fork,
// which starts later than its parent.
uint64_t ownStartTime() {
    static pid_t known = 0;
    static uint64_t t = 0;
    if (known != getpid()) {
        known = getpid();
        t = startTimeOf(known);
    }
    return t;
}

bool alive(const Slot& s) {
    if (s.pid == 0 || s.pid > uint32_t(INT32_MAX))
        return false;
    pid_t pid = pid_t(s.pid);
    if (pid == getpid())
        return s.started == ownStartTime();
    if (kill(pid, 0) != 0)
        return false;  // ended, or a process of another user that cannot be the owner
    return s.started == startTimeOf(pid);
}

std::string wantedName() {
    const char* env = std::getenv("ZOUT_WINDOW_TABLE");
    if (env && env[0] == '/' && env[1] && !std::strchr(env + 1, '/') && std::strlen(env) < 200)
        return env;
    return "/zout-windows-" + std::to_string(unsigned(geteuid()));
}

std::mutex tableLock;
struct Mapping {
    std::string name;
    pid_t opener = 0;
    int fd = -1;
    Table* table = nullptr;
} mapping;
uint16_t localWords[2];  // when there is no table

void unmap() {
    if (mapping.table)
        munmap(mapping.table, sizeof(Table));
    if (mapping.fd >= 0)
        close(mapping.fd);
    mapping = Mapping{};
}

bool lockFile(int fd, int op) {
    int r;
    do
        r = flock(fd, op);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

// Opens the segment of name, making it when create says so; false when it
// cannot be opened or is not the user's own.
bool mapTable(const std::string& name, bool create) {
    int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
        !lockFile(fd, LOCK_EX)) {
        close(fd);
        return false;
    }
    bool ok = (st.st_size >= off_t(sizeof(Table)) || ftruncate(fd, sizeof(Table)) == 0) && fstat(fd, &st) == 0 &&
              st.st_size >= off_t(sizeof(Table));
    void* p = ok ? mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (p == MAP_FAILED) {
        lockFile(fd, LOCK_UN);
        close(fd);
        return false;
    }
    Table* t = static_cast<Table*>(p);
    if (t->magic != Magic || t->version != Version || t->slotCount != MaxSlots) {
        std::memset(t, 0, sizeof(Table));
        t->version = Version;
        t->slotCount = MaxSlots;
        t->magic = Magic;
    }
    lockFile(fd, LOCK_UN);
    mapping.name = name;
    mapping.opener = getpid();
    mapping.fd = fd;
    mapping.table = t;
    return true;
}

// Holds the table for one operation: the process's mutex, then the flock.
// table() is null when there is no table to use. Only operations that
// change something make the segment; without one there are no windows.
class Held {
public:
    explicit Held(bool create = false) : hold(tableLock) {
        std::string name = wantedName();
        if (mapping.table && (mapping.name != name || mapping.opener != getpid()))
            unmap();  // another table asked for, or a copy inherited across fork
        if (!mapping.table && !mapTable(name, create))
            return;
        if (lockFile(mapping.fd, LOCK_EX))
            t = mapping.table;
    }
    ~Held() {
        if (t)
            lockFile(mapping.fd, LOCK_UN);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Table* table() const { return t; }

private:
    std::lock_guard<std::mutex> hold;
    Table* t = nullptr;
};

uint16_t handleOf(unsigned index, unsigned generation) { return uint16_t((generation << 8) | (index + 1)); }

// The index of the live window hwnd names, with a checked copy of its entry.
bool find(const Table* t, uint16_t hwnd, unsigned* index, Slot* copy) {
    unsigned i = (hwnd & 0xFFu) - 1u;
    unsigned gen = hwnd >> 8;
    if (!t || i >= MaxSlots || gen == 0 || gen > MaxGeneration)
        return false;
    std::memcpy(copy, &t->slots[i], sizeof(Slot));
    if (copy->generation != gen || !alive(*copy))
        return false;
    *index = i;
    return true;
}

}  // namespace

uint16_t hostCreateWindow(const char* title) {
    Held h(true);
    Table* t = h.table();
    if (!t)
        return 0;
    for (unsigned i = 0; i < MaxSlots; ++i) {
        Slot s;
        std::memcpy(&s, &t->slots[i], sizeof s);
        if (s.pid != 0 && alive(s))
            continue;
        unsigned gen = s.generation % MaxGeneration + 1;
        Slot n{};
        n.pid = uint32_t(getpid());
        n.started = ownStartTime();
        n.order = ++t->nextOrder;
        n.task = hostCurrentTask();
        n.generation = uint16_t(gen);
        std::snprintf(n.title, sizeof n.title, "%s", title ? title : "");
        std::memcpy(&t->slots[i], &n, sizeof n);
        return handleOf(i, gen);
    }
    return 0;
}

bool hostDestroyWindow(uint16_t hwnd) {
    Held h;
    unsigned i;
    Slot s;
    if (!find(h.table(), hwnd, &i, &s) || s.pid != uint32_t(getpid()))
        return false;
    h.table()->slots[i].pid = 0;
    if (h.table()->focus == hwnd)
        h.table()->focus = 0;
    return true;
}

bool hostIsWindow(uint16_t hwnd) {
    Held h;
    unsigned i;
    Slot s;
    return find(h.table(), hwnd, &i, &s);
}

bool hostIsWindowVisible(uint16_t hwnd) {
    Held h;
    unsigned i;
    Slot s;
    return find(h.table(), hwnd, &i, &s) && s.visible;
}

bool hostIsIconic(uint16_t hwnd) {
    Held h;
    unsigned i;
    Slot s;
    return find(h.table(), hwnd, &i, &s) && s.iconic;
}

bool hostShowWindow(uint16_t hwnd, int cmd) {
    Held h;
    unsigned i;
    Slot s;
    if (!find(h.table(), hwnd, &i, &s))
        return false;
    Slot& live = h.table()->slots[i];
    switch (cmd) {
    case HostSwHide:
        live.visible = 0;
        break;
    case HostSwShowMinimized:
    case HostSwMinimize:
        live.visible = 1;
        live.iconic = 1;
        break;
    case HostSwShowNormal:
    case HostSwRestore:
        live.visible = 1;
        live.iconic = 0;
        break;
    default:
        live.visible = 1;
        break;
    }
    return s.visible != 0;
}

uint16_t hostSetFocus(uint16_t hwnd) {
    Held h;
    unsigned i;
    Slot s;
    if (!find(h.table(), hwnd, &i, &s))
        return 0;
    uint16_t old = h.table()->focus;
    h.table()->focus = hwnd;
    Slot o;
    return find(h.table(), old, &i, &o) ? old : 0;
}

uint16_t hostGetFocus() {
    Held h;
    unsigned i;
    Slot s;
    uint16_t f = h.table() ? h.table()->focus : 0;
    return find(h.table(), f, &i, &s) ? f : 0;
}

bool hostEnumTaskWindows(uint16_t task, HostEnumProc proc, int32_t lParam) {
    if (!proc)
        return false;
    std::vector<std::pair<uint64_t, uint16_t>> found;
    {
        Held h;
        Table* t = h.table();
        for (unsigned i = 0; t && i < MaxSlots; ++i) {
            Slot s;
            std::memcpy(&s, &t->slots[i], sizeof s);
            if (s.task == task && s.generation >= 1 && s.generation <= MaxGeneration && alive(s))
                found.emplace_back(s.order, handleOf(i, s.generation));
        }
    }
    std::sort(found.begin(), found.end());
    // The table is not held while proc runs: it may call the functions above.
    for (const auto& w : found)
        if (!proc(w.second, lParam))
            return false;
    return true;
}

uint16_t hostSharedWord(HostSharedWord which) {
    Held h;
    unsigned w = unsigned(which) & 1u;
    return h.table() ? h.table()->words[w] : localWords[w];
}

void hostSetSharedWord(HostSharedWord which, uint16_t value) {
    Held h(true);
    unsigned w = unsigned(which) & 1u;
    (h.table() ? h.table()->words[w] : localWords[w]) = value;
}
