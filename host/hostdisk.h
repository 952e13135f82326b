// Platform layer: free space of a drive, as the runtime's disk-free query
// reports it. A drive is the file system that holds its mapped root
// (hostfile.h); drive 0 is the file system of the current directory.
#ifndef ZOUT_HOSTDISK_H
#define ZOUT_HOSTDISK_H

#include <cstdint>

struct HostDiskFree {
    uint64_t totalClusters;
    uint64_t availClusters;  // free to an unprivileged user
    uint64_t sectorsPerCluster;
    uint64_t bytesPerSector;
};

// drive: 0 the current drive, 1 A, 2 B, ... 26 Z. 0 for success; non-zero,
// with *out zeroed, for a drive that does not exist or cannot be queried.
unsigned hostGetDiskFree(unsigned drive, HostDiskFree* out);

#endif
