// File names and path text, the current directory, the file-system
// operations, and the shell helpers (profile files, free disk space, module
// directories, running a program). Every name reaches the file system through
// the platform layer (hostfile.h), which maps DOS names onto the host's; the
// shell helpers call its profile, disk, process and message services.
#include "zout.h"

#include "hostdisk.h"
#include "hostfile.h"
#include "hostmsg.h"
#include "hostproc.h"
#include "hostprofile.h"
#include "zoarray.h"
#include "zoio.h"
#include "zorand.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef ZOUT_DEBUG_INI_NAME
#define ZOUT_DEBUG_INI_NAME "c:\\zodebug.ini"
#endif

namespace {

const char Code32Digits[] = "0123456789abcdefghijklmnopqrstuv";

// Names take "/" wherever they take "\", so native names split alike.
bool isSlash(char c) { return c == '\\' || c == '/'; }

// 0-based index of the last character of s that pred accepts, or -1.
template <class Pred> int lastIndexOf(const String& s, Pred pred) {
    const char* p = s.C();
    for (int i = int(s.len()) - 1; i >= 0; --i)
        if (pred(p[i]))
            return i;
    return -1;
}

// The separator to add to a name: the last one it uses, else "\".
const char* slashOf(const String& name) {
    const int at = lastIndexOf(name, isSlash);
    return at >= 0 && name.C()[at] == '/' ? "/" : "\\";
}

bool isBareRoot(const String& name) { return name.len() == 3 && name.C()[1] == ':' && isSlash(name.C()[2]); }

// A host time in the library's 32-bit count; -1 when it does not fit.
ZoTime narrow(int64_t t) { return ZoTime(t < INT32_MIN || t > INT32_MAX ? int32_t(-1) : int32_t(t)); }

}  // namespace

// ---- Names and path text ----

void ZoSplitName(const String& InName, String& Dir, String& Fil) {
    int slash = lastIndexOf(InName, isSlash);
    if (slash < 0) {
        Dir = "";
        Fil = InName;
        return;
    }
    String dir(InName.C(), uint16_t(slash));
    Fil = String(InName.C() + slash + 1, uint16_t(InName.len() - slash - 1));
    if (dir.len() == 2 && dir.C()[1] == ':')
        dir << InName.C()[slash];
    Dir = dir;
}

void ZoSplitName(const String& InName, String& Dir, String& Fil, String& Ext) {
    ZoSplitName(InName, Dir, Fil);
    int dot = lastIndexOf(Fil, [](char c) { return c == '.'; });
    if (dot < 0) {
        Ext = "";
        return;
    }
    Ext = String(Fil.C() + dot + 1, uint16_t(Fil.len() - dot - 1));
    Fil = String(Fil.C(), uint16_t(dot));
}

String ZoExtension(const String& InName) {
    String dir, fil, ext;
    ZoSplitName(InName, dir, fil, ext);
    return ext;
}

String ZoFullName(const String& Dir, const String& Fil, const String& Ext) {
    String out(Dir);
    if (!Dir.empty() && !isSlash(Dir.C()[Dir.len() - 1]) && !isSlash(Fil.C()[0]))
        out << slashOf(Dir);
    out << Fil;
    if (!Ext.empty())
        out << "." << Ext;
    return out;
}

int ZoIsFullName(const String& path) { return (path.len() >= 2 && path.C()[1] == ':') || isSlash(path.C()[0]); }

void ZoLastSlash(int LastSlash, String& InPath) {
    bool ends = !InPath.empty() && isSlash(InPath.C()[InPath.len() - 1]);
    if (LastSlash) {
        if (!ends)
            InPath << slashOf(InPath);
    } else if (ends) {
        InPath = String(InPath.C(), uint16_t(InPath.len() - 1));
    }
}

String ZoCode32(uint32_t n) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = Code32Digits[n & 31];
        n >>= 5;
    } while (n);
    char out[8];
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return String(out, uint16_t(count));
}

String ZoSeePtr(const void* ptr) {
    uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(ptr));
    char text[24];
    std::snprintf(text, sizeof text, "%08" PRIX32 ":%08" PRIX32, uint32_t(v >> 32), uint32_t(v));
    return String(text);
}

String ZoDump(const String& Name, const void* Ptr, uint16_t Len) {
    String out(Name);
    out << ": @" << ZoSeePtr(Ptr) << " '";
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char* p = static_cast<const unsigned char*>(Ptr);
    std::string digits;
    if (p) {
        // No more than the text can hold; the closing quote still fits.
        std::size_t room = (String::MaxLength > out.len() + 1u ? String::MaxLength - out.len() - 1u : 0) / 2;
        std::size_t n = Len < room ? Len : room;
        digits.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            digits += hex[p[i] >> 4];
            digits += hex[p[i] & 15];
        }
    }
    out << String(digits.data(), uint16_t(digits.size())) << "'";
    return out;
}

String ZoCurDir() {
    ZoArray<char> work(8000);
    if (!hostCurrentDir(work, work.count()))
        return String();
    return String(work.p());
}

int ZoChDir(const String& dir) { return hostChangeDir(dir.C()) ? 1 : 0; }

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
        *modified = ok ? narrow(st.mtime) : ZoTime(int32_t(0));
    if (accessed)
        *accessed = ok ? narrow(st.atime) : ZoTime(int32_t(0));
    if (created)
        *created = ok ? narrow(st.ctime) : ZoTime(int32_t(0));
    return ok;
}

bool ZoSetFileTimes(const String& fileName, const ZoTime* modified, const ZoTime* accessed) {
    if (!modified)
        return false;
    return hostSetFileTimes(fileName.C(), modified->tick(), (accessed ? accessed : modified)->tick());
}

int ZoCreateFile(const String& DestinationFileName, const String& Buffer) {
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

String ZoDebugIniName() { return String(ZOUT_DEBUG_INI_NAME); }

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

}  // namespace

String ZoGetFromIni(const String& FileName, const String& Section, const String& Entry, const String& Default) {
    ZoArray<char> value(ValueSize);
    std::size_t n = hostGetPrivateProfileString(Section.C(), Entry.C(), Default.C(), value, ValueSize, FileName.C());
    return String(value.p(), uint16_t(n < ValueSize - 1u ? n : ValueSize - 1u));
}

int ZoSetIntoIni(const String& Inifile, const String& Section, const String& Keyword, const String& Text) {
    bool ok = hostWritePrivateProfileString(Section.C(), Keyword.C(), Text.C(), Inifile.C());
    hostWritePrivateProfileString(nullptr, nullptr, nullptr, Inifile.C());
    return ok ? 1 : 0;
}

String ZoGetKeysFromIni(const String& FileName, const String& Section, const String& Delim) {
    char* names = new (std::nothrow) char[ValueSize + 2]();
    if (!names)
        return String();
    std::size_t count = hostGetPrivateProfileString(Section.C(), nullptr, "", names, ValueSize, FileName.C());
    if (count > ValueSize - 1u)
        count = ValueSize - 1u;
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
    delete[] names;
    return out;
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
