// File names and path text, and the current directory: the name functions
// that zout.h declares (zoname.h) and the rest of the library builds on.
#include "zoname.h"

#include "hostfile.h"
#include "strcase.h"
#include "zoarray.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

const char Code32Digits[] = "0123456789abcdefghijklmnopqrstuv";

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

void ZoSetDosNames(bool on) { hostSetDosNames(on); }

bool ZoDosNames() { return hostDosNames(); }

String ZoHostPath(const String& name) {
    std::string path;
    if (!hostFindName(name.C(), &path) || path.size() > String::MaxLength)
        return String();
    return String(path.data(), uint16_t(path.size()));
}

String ZoCurDir() {
    ZoArray<char> work(8000);
    if (!hostCurrentDir(work, work.count()))
        return String();
    return String(work.p());
}

int ZoChDir(const String& dir) { return hostChangeDir(dir.C()) ? 1 : 0; }
