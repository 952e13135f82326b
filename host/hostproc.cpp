// Platform layer: modules through the dynamic loader's list of loaded
// objects, programs through posix_spawn and waitpid. See hostproc.h.
#include "hostproc.h"

#include "hostfile.h"
#include "hosttext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool sameIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    return a.size() == n && hostMemICmp(a.data(), b, n) == 0;
}

std::string programFile() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the count. A failure gives
    // an empty name, which the callers treat as no file.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

// The object's file name; the program's own for the entry without a name.
std::string fileOf(const dl_phdr_info* info) {
    return info->dlpi_name && *info->dlpi_name ? std::string(info->dlpi_name) : programFile();
}

// Strips the directory, a leading "lib" and everything from the suffix on: "/usr/lib/libfoo.so.1"
// gives "foo". The suffix counts only at the end or before a dot, so "a.sock.so" gives "a.sock".
std::string nickNameOf(const std::string& file) {
    std::size_t slash = file.find_last_of('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    if (base.size() > 3 && base.compare(0, 3, "lib") == 0)
        base = base.substr(3);
    for (std::size_t at = base.find(".so"); at != std::string::npos; at = base.find(".so", at + 1))
        if (at + 3 == base.size() || base[at + 3] == '.')
            return base.substr(0, at);
    return base;
}

// Calls visit for each loaded object until it returns true.
template <class F> void eachObject(F visit) {
    // The loader takes a plain function pointer, so the lambda captures nothing and reaches visit
    // through the data pointer. A nonzero return ends the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int { return (*static_cast<F*>(data))(info) ? 1 : 0; },
        &visit);
}

// The address of an object's program headers serves as its handle: it is distinct for each loaded
// object and nonzero, which leaves 0 free to mean not found.
HostModule handleOf(const dl_phdr_info* info) { return reinterpret_cast<HostModule>(info->dlpi_phdr); }

}  // namespace

HostModule hostModuleHandle(const char* nickName) {
    if (!nickName || !*nickName)
        return 0;
    HostModule found = 0;
    eachObject([&](dl_phdr_info* info) {
        std::string file = fileOf(info);
        // Without a slash this is npos, and slash + 1 wraps to 0, so the whole name is compared
        // below.
        std::size_t slash = file.find_last_of('/');
        if (!file.empty() &&
            (sameIgnoringCase(nickNameOf(file), nickName) || sameIgnoringCase(file.substr(slash + 1), nickName)))
            found = handleOf(info);
        return found != 0;
    });
    return found;
}

HostModule hostModuleOf(const void* address) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    HostModule found = 0;
    eachObject([&](dl_phdr_info* info) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            uintptr_t start = info->dlpi_addr + ph.p_vaddr;
            // Only loaded segments count, with the end excluded; an address in a gap between two
            // segments belongs to no module.
            if (ph.p_type == PT_LOAD && at >= start && at < start + ph.p_memsz) {
                found = handleOf(info);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::size_t hostModuleFileName(HostModule module, char* buf, std::size_t size) {
    if (!buf || size == 0)
        return 0;
    // Set first, so that an unknown module leaves an empty string behind.
    buf[0] = 0;
    std::string file;
    eachObject([&](dl_phdr_info* info) {
        if (handleOf(info) != module)
            return false;
        file = fileOf(info);
        return true;
    });
    if (file.empty())
        return 0;
    // Resolves links and relative steps. When that fails the loader's own spelling is used; the
    // resolved name comes from malloc and has to be freed.
    if (char* real = realpath(file.c_str(), nullptr)) {
        file = real;
        std::free(real);
    }
    std::string dos = hostDosName(file);
    // A long name is cut to leave room for the zero: size 4 keeps 3 characters and returns 3.
    std::size_t n = dos.size() < size - 1 ? dos.size() : size - 1;
    std::memcpy(buf, dos.data(), n);
    buf[n] = 0;
    return n;
}

std::vector<std::string> hostSplitCommandLine(const char* commandLine) {
    std::vector<std::string> args;
    if (!commandLine)
        return args;
    const char* p = commandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            return args;
        std::string arg;
        bool quoted = false;
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            // Backslashes are special only before a quote: each pair gives one, and an odd one
            // left over makes the quote literal. Three and a quote give one backslash and a quote
            // character; two and a quote give one backslash and switch quoting. Elsewhere, as in
            // c:\dir, they stay as written.
            if (*p == '\\') {
                std::size_t n = 0;
                while (p[n] == '\\')
                    ++n;
                if (p[n] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2)
                        arg += '"';
                    else
                        quoted = !quoted;
                    p += n;
                } else {
                    arg.append(n, '\\');
                    // One short of the run, because the loop's own step moves past the last
                    // backslash.
                    p += n - 1;
                }
            } else if (*p == '"') {
                quoted = !quoted;
            } else {
                arg += *p;
            }
        }
        // Reached for "" as well, so an empty quoted argument is kept. An unclosed quote runs to
        // the end of the text.
        args.push_back(arg);
    }
}

namespace {

std::mutex childLock;
std::map<uint16_t, pid_t> children;
// Handles run from 33 to 65535, so a result of 32 or less from hostWinExec is a failure code.
uint16_t lastHandle = 32;

uint16_t exitCodeOf(int err) {
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
        return 5;
    case ENOEXEC:
        return 11;
    default:
        return 0;
    }
}

}  // namespace

uint16_t hostWinExec(const char* commandLine, int) {
    std::vector<std::string> args = hostSplitCommandLine(commandLine);
    if (args.empty())
        return 2;
    std::string program = args[0];
    // A name with a drive or directory step goes through hostFindName and starts from that path; a
    // bare name is looked up along PATH by posix_spawnp. The program still sees its name as given,
    // in argv[0].
    bool dosName = program.find_first_of("\\:/") != std::string::npos;
    if (dosName && !hostFindName(args[0].c_str(), &program))
        return 3;
    // These pointers reach into the strings of args, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    std::lock_guard<std::mutex> hold(childLock);
    // With every handle in use, the search for a free one below would never end.
    if (children.size() >= 65535u - 32u)
        return 0;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return 0;
    sigset_t none, defaults;
    // Blocked and ignored signals pass to a started program, so it gets an empty mask and the
    // default action for SIGPIPE whatever this process has set.
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int rc = dosName ? posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                     : posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // The spawn functions return the error number itself, so errno is not consulted.
    if (rc != 0)
        return exitCodeOf(rc);
    // Handles go round before being reused, skipping those still in the table, so an ended
    // program's number does not come back at once.
    do
        lastHandle = lastHandle == 65535 ? 33 : uint16_t(lastHandle + 1);
    while (children.count(lastHandle));
    children[lastHandle] = pid;
    return lastHandle;
}

int hostModuleUsage(uint16_t handle) {
    std::lock_guard<std::mutex> hold(childLock);
    auto it = children.find(handle);
    if (it == children.end())
        return 0;
    int status;
    pid_t r = waitpid(it->second, &status, WNOHANG);
    // Zero means still running, and an interrupted call is reported the same way, so the caller
    // asks again.
    if (r == 0 || (r < 0 && errno == EINTR))
        return 1;
    // The wait has collected the program and the system may reuse its process number, so the entry
    // must go now; later calls with this handle return 0.
    children.erase(it);
    return 0;
}
