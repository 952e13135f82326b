// Two facilities of zout.h, in two parts of this file:
//   File-system operations - size and times of a file, whole-file create,
//                  append, read, copy and move, the temporary directory and
//                  names, the debug settings file's name.
//   Shell helpers  - the profile functions (ZoGetFromIni, ZoSetIntoIni,
//                  ZoGetKeysFromIni), free disk space, module directories,
//                  running a program and waiting for it.
// The name functions are in zoname.cpp, the dialogs in zoutw.cpp and
// ZoAwaken in awaken.cpp. Every name reaches the file system through the
// platform layer (hostfile.h), which maps DOS names onto the host's; the
// shell helpers call its profile, disk, process and message services.
#include "zout.h"

#include "hostdisk.h"
#include "hostenv.h"
#include "hostfile.h"
#include "hostmsg.h"
#include "hostproc.h"
#include "hostprofile.h"
#include "hostsave.h"
#include "strcase.h"
#include "zoarray.h"
#include "zoerr.h"
#include "zoio.h"
#include "zorand.h"
#include "zotimeint.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#ifndef ZOUT_DEBUG_INI_NAME
#define ZOUT_DEBUG_INI_NAME "c:\\zodebug.ini"
#endif

namespace {

bool isBareRoot(const String& name) { return name.len() == 3 && name.C()[1] == ':' && isSlash(name.C()[2]); }

}  // namespace

// ---- File-system operations ----

int32_t ZoFileSize(const String& FileName) {
    if (isBareRoot(FileName))
        return 0;
    HostFileStatus st;
    if (!hostFileStatus(FileName.C(), &st) || st.size < 0)
        return 0;
    return st.size > INT32_MAX ? INT32_MAX : int32_t(st.size);
}

bool ZoGetFileTimes(const String& fileName, ZoTime* modified, ZoTime* accessed, ZoTime* created) {
    HostFileStatus st;
    bool ok = hostFileStatus(fileName.C(), &st);
    if (modified)
        *modified = ok ? ZoTime(narrowTime(st.mtime)) : ZoTime(int32_t(0));
    if (accessed)
        *accessed = ok ? ZoTime(narrowTime(st.atime)) : ZoTime(int32_t(0));
    if (created)
        *created = ok ? ZoTime(narrowTime(st.ctime)) : ZoTime(int32_t(0));
    return ok;
}

bool ZoSetFileTimes(const String& fileName, const ZoTime* modified, const ZoTime* accessed) {
    if (!modified)
        return false;
    return hostSetFileTimes(fileName.C(), modified->tick(), (accessed ? accessed : modified)->tick());
}

// A file written whole (ZoCreateFile, ZoCopyFile) is replaced only once its
// new bytes are all on the disk (hostsave.h): a full disk or a crash leaves
// the old file as it was.
namespace {
// After hostBeginChange failed: true when the name cannot be replaced that
// way (no regular file, such as a device, or a directory that refuses the new
// copy beside the file), so the caller writes in place.
bool writeInPlace() { return errno == EINVAL || errno == EACCES; }

// 1 or 0 for success, or -1 to write in place.
int replaceWhole(const String& name, const std::string& bytes) {
    HostChange* c = hostBeginChange(name.C());
    if (!c)
        return writeInPlace() ? -1 : 0;
    const bool ok = hostChangeCommit(c, bytes.data(), bytes.size());
    hostEndChange(c);
    return ok ? 1 : 0;
}
}  // namespace

int ZoCreateFile(const String& DestinationFileName, const String& Buffer) {
    // The text as ZoFile writes it: each LF without a CR before it as the
    // library's line end.
    std::string bytes;
    bytes.reserve(std::size_t(Buffer.len()) * 2);
    const char* p = Buffer.C();
    const bool crlf = ZoLineEnd() == ZoLineEndCrLf;
    for (uint16_t i = 0; i < Buffer.len(); ++i) {
        if (crlf && p[i] == '\n' && (i == 0 || p[i - 1] != '\r'))
            bytes += '\r';
        bytes += p[i];
    }
    const int r = replaceWhole(DestinationFileName, bytes);
    if (r >= 0)
        return r;
    ZoFile f(DestinationFileName, "w");
    return f.write(Buffer);
}

int ZoAppendToFile(const String& DestinationFileName, const String& Buffer) {
    ZoFile f(DestinationFileName, "a");
    return f.write(Buffer);
}

String ZoReadFile(const String& SourceFileName) {
    ZoFile f(SourceFileName, "r");
    if (!f.ok())
        return String();
    return f.read();
}

int ZoCopyFile(const String& SourceFileName, const String& DestinationFileName) {
    // Emptying the destination first would lose the only copy.
    if (hostSameFile(SourceFileName.C(), DestinationFileName.C()))
        return 0;
    const int fh = hostOpenFile(SourceFileName.C(), 0);
    if (fh < 0)
        return 0;
    HostChange* c = hostBeginChange(DestinationFileName.C());
    const bool inPlace = !c && writeInPlace();
    const bool ok = c && hostChangeCommitFrom(c, fh);
    hostEndChange(c);
    hostCloseFile(fh);
    if (!inPlace)
        return ok ? 1 : 0;
    ZoFile src(SourceFileName, "r");
    if (!src.ok())
        return 0;
    ZoFile dst(DestinationFileName, "w");
    return dst.copyFrom(src);
}

int ZoMoveFile(const String& SourceFileName, const String& DestinationFileName) {
    return hostRename(SourceFileName.C(), DestinationFileName.C()) ? 1 : 0;
}

int ZoDeleteFile(const String& FileName) { return hostDeleteFile(FileName.C()) ? 1 : 0; }

int ZoDeleteDir(const String& DirName) { return hostDeleteDir(DirName.C()) ? 1 : 0; }

int ZoMakeDir(const String& DirName) { return hostMakeDir(DirName.C()) ? 1 : 0; }

String ZoTempPath() {
    std::string dir = hostTempDir();
    return String(dir.c_str());
}

String ZoTempName(const String& path, const String& pfx, const String& ext, int randLen) {
    if (randLen < 0)
        randLen = 1;
    if (randLen > 6)
        randLen = 6;
    uint16_t keep = uint16_t(8 - randLen);
    String prefix(pfx.C(), pfx.len() < keep ? pfx.len() : keep);
    String dir = path.empty() ? ZoTempPath() : path;
    uint32_t range = randLen <= 1 ? 32u : uint32_t(1) << (5 * randLen);
    ZoRand rand;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        String code = String('0', uint16_t(randLen)) + ZoCode32(rand.next() % range);
        String stem = prefix + String(code.C() + code.len() - randLen, uint16_t(randLen));
        String candidate = ZoFullName(dir, stem, ext);
        if (!ZoFileExists(candidate))
            return candidate;
    }
    return String();
}

// ZOUT_DEBUG_INI in the environment, a DOS or a native name, when it is set
// and not empty; else the build's default.
String ZoDebugIniName() {
    const char* name = hostDebugIniSetting();
    return String(name ? name : ZOUT_DEBUG_INI_NAME);
}

// ---- Shell helpers ----

namespace {

constexpr uint16_t ValueSize = 8000;
constexpr std::size_t ModuleNameSize = 256;

// The text before the last "\" ("c:\" for a drive's root).
String GetDirectory(const String& InName) {
    String dir, fil;
    ZoSplitName(InName, dir, fil);
    return dir;
}

// Handles at most one pending message of the calling thread.
void DoEvents() {
    HostMsg msg;
    if (hostPeekMessage(&msg, 0, 0, 0, HostPmRemove)) {
        hostTranslateMessage(&msg);
        hostDispatchMessage(&msg);
    }
}

// The host's profile texts are C strings: a text holding a NUL would be
// cut there, so it could not read back.
bool holdsNul(const String& s) { return std::memchr(s.C(), 0, s.len()) != nullptr; }

}  // namespace

String ZoGetFromIni(const String& FileName, const String& Section, const String& Entry, const String& Default) {
    ZoArray<char> value(ValueSize);
    const long n = hostGetPrivateProfileString(Section.C(), Entry.C(), Default.C(), value, ValueSize, FileName.C());
    if (n < 0)
        ZoCheckNew(static_cast<void*>(nullptr));  // raises "Out of memory"
    return String(value.p(), uint16_t(n < ValueSize - 1 ? n : ValueSize - 1));
}

int ZoSetIntoIni(const String& Inifile, const String& Section, const String& Keyword, const String& Text) {
    if (holdsNul(Section) || holdsNul(Keyword) || holdsNul(Text)) {
        errno = EINVAL;
        return 0;
    }
    bool ok = hostWritePrivateProfileString(Section.C(), Keyword.C(), Text.C(), Inifile.C());
    hostWritePrivateProfileString(nullptr, nullptr, nullptr, Inifile.C());
    return ok ? 1 : 0;
}

String ZoGetKeysFromIni(const String& FileName, const String& Section, const String& Delim) {
    try {
        ZoArray<char> buf(ValueSize + 2);
        char* names = buf.p();
        const long n = hostGetPrivateProfileString(Section.C(), nullptr, "", names, ValueSize, FileName.C());
        if (n < 0)
            return String();
        const std::size_t count = std::size_t(n) < ValueSize - 1u ? std::size_t(n) : ValueSize - 1u;
        String out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (names[i] != 0)
                continue;
            if (start > 0)
                out << Delim;
            out << String(names + start, uint16_t(i - start));
            start = i + 1;
            if (names[i + 1] == 0)
                break;
        }
        return out;
    } catch (const ZoErr&) {
        return String();  // out of memory
    }
}

uint32_t ZoSpaceOnDrive(char thedrive) {
    int letter = thedrive >= 'a' && thedrive <= 'z' ? thedrive - ('a' - 'A') : thedrive;
    HostDiskFree free;
    if (letter < 64 || hostGetDiskFree(unsigned(letter - 64), &free) != 0)
        return 0;
    // Today's disks hold more than 32 bits count: more is shown as the most.
    uint64_t bytes;
    if (__builtin_mul_overflow(free.availClusters, free.bytesPerSector, &bytes) ||
        __builtin_mul_overflow(bytes, free.sectorsPerCluster, &bytes) || bytes > UINT32_MAX)
        return UINT32_MAX;
    return uint32_t(bytes);
}

String ZoModuleDir(const String& ModuleNickName) {
    HostModule module = hostModuleHandle(ModuleNickName.C());
    if (!module)
        return String();
    char name[ModuleNameSize];
    // 255 characters may be a longer name cut to the buffer: not used.
    std::size_t n = hostModuleFileName(module, name, ModuleNameSize);
    if (n < 1 || n > ModuleNameSize - 2)
        return String();
    return GetDirectory(String(name, uint16_t(n)));
}

int32_t ZoRunWait(const char* CommandLine, int ShowWindowFlag) {
    uint16_t instance = hostWinExec(CommandLine, ShowWindowFlag);
    if (instance <= 32)
        return INT32_MIN;
    while (hostModuleUsage(instance) > 0)
        DoEvents();
    DoEvents();
    return 0;
}
