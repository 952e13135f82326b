// Platform layer: disk free space through statvfs. See hostdisk.h.
#include "hostdisk.h"

#include "hostfile.h"

#include <string>

#include <sys/statvfs.h>

// Turns the drive number into a host path, the mapped root or the current directory, and fills the
// record from what statvfs says of the file system there.
unsigned hostGetDiskFree(unsigned drive, HostDiskFree* out) {
    *out = HostDiskFree{};
    std::string path = ".";
    if (drive > 26)
        return 1;
    if (drive > 0) {
        const char root[] = {char('A' + drive - 1), ':', '\\', 0};
        if (!hostFindName(root, &path))
            return 1;
    }
    struct statvfs st;
    if (statvfs(path.c_str(), &st) != 0)
        return 1;
    out->totalClusters = st.f_blocks;
    out->availClusters = st.f_bavail;
    // statvfs counts blocks in f_frsize units, so a cluster is one sector of that size.
    out->sectorsPerCluster = 1;
    out->bytesPerSector = st.f_frsize ? st.f_frsize : st.f_bsize;
    return 0;
}
