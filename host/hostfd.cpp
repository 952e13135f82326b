// Platform layer: whole reads and writes on file descriptors. See hostfd.h.
#include "hostfd.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Loops over write and read until the whole string is out or the file has ended, since one call
// may move fewer bytes than asked, and repeats calls a signal interrupted.
bool hostWriteAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool hostReadRest(int fd, std::string* out) {
    // One block of the file's size where it has one (a pipe has none).
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out->reserve(out->size() + std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            out->append(buf, std::size_t(n));
        else if (n == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

bool hostReadAll(const std::string& path, std::string* out, bool* missing) {
    *missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    bool ok;
    try {
        ok = hostReadRest(fd, out);
    } catch (...) {
        close(fd);
        throw;
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}
