// ZoBinFile over the platform layer's handles (hostfile.h), and ZoFile, its
// buffered text form: 4096-byte blocks whose CR LF pairs are handed out as
// LF (a CR that ends a block waits for the next one), output gathered and
// written as lines with the library's line end for new text (set here).
#include "zoio.h"

#include "hostenv.h"
#include "hostfile.h"
#include "zoerr.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {
std::atomic<int> lineEnd{-1};  // a ZoLineEndKind, -1 before the first use
}  // namespace

void ZoSetLineEnd(ZoLineEndKind kind) { lineEnd.store(kind == ZoLineEndLf ? ZoLineEndLf : ZoLineEndCrLf); }

ZoLineEndKind ZoLineEnd() {
    int k = lineEnd.load(std::memory_order_relaxed);
    if (k < 0) {
        // Read once: a setting made meanwhile by ZoSetLineEnd wins.
        int expected = -1;
        lineEnd.compare_exchange_strong(expected, hostLineEndSetting() == 1 ? ZoLineEndLf : ZoLineEndCrLf);
        k = lineEnd.load();
    }
    return ZoLineEndKind(k);
}

const char* ZoLineEndText() { return ZoLineEnd() == ZoLineEndLf ? "\n" : "\r\n"; }

namespace {

// The open modes of ZoBinFile and ZoFile: how the file is opened, whether
// writing starts at its end, and which of them ZoFile takes (its one-letter
// modes) and in which direction.
enum class TextUse { None, Read, Write };
struct ModeEntry {
    const char* text;
    int hostMode;  // 0 read, 1 write, 2 both
    HostOpenWay way;
    bool append;
    TextUse textUse;
};
const ModeEntry Modes[] = {
    {"r", 0, HostOpenExisting, false, TextUse::Read},       {"w", 2, HostOpenTruncate, false, TextUse::Write},
    {"r+", 2, HostOpenCreateMissing, false, TextUse::None}, {"w+", 2, HostOpenTruncate, false, TextUse::None},
    {"a", 1, HostOpenCreateMissing, true, TextUse::Write},  {"a+", 2, HostOpenCreateMissing, true, TextUse::None},
};

const ModeEntry* findMode(const char* mode) {
    for (const ModeEntry& e : Modes)
        if (mode && std::strcmp(mode, e.text) == 0)
            return &e;
    return nullptr;
}

constexpr uint16_t CopyBlock = 32000;

// Appends n bytes at p to out; false when they do not all fit in a String.
bool appendFits(String& out, const char* p, std::size_t n) {
    const bool fits = out.len() + n <= String::MaxLength;
    out << String(p, uint16_t(fits ? n : String::MaxLength - out.len()));
    return fits;
}

// n bytes at p with every CR LF turned into LF, appended to out; false when
// they do not all fit.
bool appendLf(String& out, const char* p, std::size_t n) {
    char piece[4096];
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            continue;
        piece[k++] = p[i];
        if (k == sizeof piece) {
            if (!appendFits(out, piece, k))
                return false;
            k = 0;
        }
    }
    return appendFits(out, piece, k);
}

}  // namespace

// ---- ZoBinFile ----

ZoBinFile::ZoBinFile() : fh(-1), ownFh(0), errFlag(1), eofFlag(0) {}

ZoBinFile::ZoBinFile(const char* fileName, const char* mode) : fh(-1), ownFh(0), errFlag(1), eofFlag(0) {
    open(fileName, mode);
}

ZoBinFile::ZoBinFile(const String& fileName, const char* mode) : ZoBinFile(fileName.C(), mode) {}

ZoBinFile::ZoBinFile(int16_t fileHandle, int16_t ownFileHandle)
    : fh(fileHandle), ownFh(ownFileHandle), errFlag(fileHandle == -1), eofFlag(0) {}

ZoBinFile::~ZoBinFile() { close(); }

void ZoBinFile::open(const String& fileName, const char* mode) { open(fileName.C(), mode); }

void ZoBinFile::open(const char* fileName, const char* mode) {
    if (fh != -1)
        close();
    if (fileName && *fileName) {
        const ModeEntry* m = findMode(mode);
        if (!m) {
            errFlag = 1;
            eofFlag = 0;
            ZoThrow(String("Unsupported mode for open: ") + (mode ? mode : ""));
        }
        fh = int16_t(hostOpenFile(fileName, m->hostMode, m->way));
        if (fh != -1 && m->append)
            hostSeekFile(fh, 0, 2);
        setInheritFlag(0);
        ownFh = 1;
    }
    errFlag = fh == -1;
    eofFlag = 0;
}

void ZoBinFile::openNew(const char* fileName) {
    if (fh != -1)
        close();
    fh = fileName && *fileName ? int16_t(hostCreateNewFile(fileName)) : int16_t(-1);
    ownFh = 1;
    errFlag = fh == -1;
    eofFlag = 0;
}

void ZoBinFile::close() {
    if (fh != -1 && ownFh)
        hostCloseFile(fh);
    fh = -1;
    errFlag = 1;
    eofFlag = 0;
}

uint16_t ZoBinFile::read(void* buf, uint16_t len) {
    if (fh == -1)
        return 0;
    long n = hostReadFile(fh, buf, len);
    if (n < 0) {
        errFlag = 1;
        n = 0;
    }
    if (n == 0)
        eofFlag = 1;
    return uint16_t(n);
}

std::size_t ZoBinFile::writeAll(const void* buf, std::size_t n) {
    if (fh == -1)
        return 0;
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        long w = hostWriteFile(fh, p + done, n - done);
        if (w <= 0) {
            errFlag = 1;
            break;
        }
        done += std::size_t(w);
    }
    return done;
}

int ZoBinFile::write(const void* buf, uint16_t len) {
    if (fh == -1)
        return 0;
    return writeAll(buf, len) == len ? 1 : 0;
}

int ZoBinFile::seek(int32_t offset) {
    if (fh == -1)
        return 0;
    errFlag = hostSeekFile(fh, offset, 0) < 0;
    eofFlag = 0;
    return 1;
}

int32_t ZoBinFile::len() {
    if (fh == -1)
        return 0;
    int64_t here = hostSeekFile(fh, 0, 1);
    if (here < 0)
        here = 0;
    int64_t end = hostSeekFile(fh, 0, 2);
    hostSeekFile(fh, here, 0);
    if (end < 0)
        return 0;
    return end > INT32_MAX ? INT32_MAX : int32_t(end);
}

int ZoBinFile::copyFrom(ZoBinFile& src) {
    if (!ok() || !src.ok())
        return 0;
    // The host copies between two files without the data passing through here.
    for (bool first = true;; first = false) {
        long n = hostCopyFileData(src.fh, fh, std::size_t(1) << 30);
        if (n == 0) {
            src.eofFlag = 1;
            return 1;
        }
        if (n == -2 && first)
            break;  // not between these two: read and write instead
        if (n < 0) {
            errFlag = 1;
            return 0;
        }
    }
    char* scratch = new (std::nothrow) char[CopyBlock];
    if (!scratch)
        return 0;
    int result = 1;
    for (;;) {
        uint16_t n = src.read(scratch, CopyBlock);
        if (n == 0)
            break;
        if (writeAll(scratch, n) != n) {
            result = 0;
            break;
        }
    }
    if (src.errFlag)
        result = 0;
    delete[] scratch;
    return result;
}

// ---- ZoFile ----

ZoFile::ZoFile() { init(); }

ZoFile::ZoFile(const char* fileName, const char* mode) {
    init();
    open(fileName, mode);
}

ZoFile::ZoFile(const String& fileName, const char* mode) : ZoFile(fileName.C(), mode) {}

ZoFile::~ZoFile() { close(); }

void ZoFile::init() {
    rwMode = rwNone;
    buf = "";
    bufOffs = 0;
    bufLen = 0;
    brokenCrLf = 0;
    eofFlag = 0;
}

void ZoFile::open(const String& fileName, const char* mode) { open(fileName.C(), mode); }

void ZoFile::open(const char* fileName, const char* mode) {
    close();
    if (const ModeEntry* m = findMode(mode))
        rwMode = m->textUse == TextUse::Read ? rwRead : m->textUse == TextUse::Write ? rwWrite : rwNone;
    if (rwMode != rwNone)
        ZoBinFile::open(fileName, mode);
}

void ZoFile::openNew(const String& fileName) {
    close();
    rwMode = rwWrite;
    ZoBinFile::openNew(fileName.C());
}

void ZoFile::close() {
    flush();
    ZoBinFile::close();
    init();
}

// Reading: buf keeps the room of a whole block, into which each block is
// read; bufOffs + bufLen is how much of it the current block fills. A block
// keeps its CR LF pairs until they are handed out as LF; none is ever split
// between two blocks, because a CR that ends a block waits for the next one.
int ZoFile::doRead() {
    if (rwMode != rwRead)
        return 0;
    if (buf.len() != BlockSize)
        buf = String('\0', BlockSize);
    char* p = buf.CString();
    // The end is met only when the block comes out empty: reads that find
    // nothing behind a held-back CR leave the flag as it was.
    const int16_t wasEof = eofFlag;
    uint16_t have = 0;
    if (brokenCrLf) {
        p[0] = '\r';
        have = 1;
        brokenCrLf = 0;
    }
    uint16_t n = ZoBinFile::read(p + have, uint16_t(BlockSize - have));
    // A CR that is all the read gave would leave an empty block, read as the
    // end: it goes in front of the next read instead.
    if (have == 0 && n == 1 && p[0] == '\r') {
        have = 1;
        n = ZoBinFile::read(p + 1, uint16_t(BlockSize - 1));
    }
    if (n > 0 && p[have + n - 1] == '\r') {
        brokenCrLf = 1;
        --n;
    }
    bufOffs = 0;
    bufLen = int16_t(have + n);
    eofFlag = bufLen == 0 ? 1 : wasEof;
    return bufLen;
}

int ZoFile::getChar() {
    if (rwMode != rwRead)
        return -1;
    if (bufLen == 0 && doRead() == 0)
        return -1;
    const char* at = buf.C() + bufOffs;
    int step = at[0] == '\r' && bufLen > 1 && at[1] == '\n' ? 2 : 1;
    bufOffs = int16_t(bufOffs + step);
    bufLen = int16_t(bufLen - step);
    return static_cast<unsigned char>(at[step - 1]);
}

String ZoFile::getLine() {
    if (rwMode != rwRead)
        return String();
    String collected;
    uint16_t start = uint16_t(bufOffs);
    for (;;) {
        const char* text = buf.C();
        uint16_t total = uint16_t(bufOffs + bufLen);
        const void* lf = start < total ? std::memchr(text + start, '\n', total - start) : nullptr;
        if (lf) {
            uint16_t at = uint16_t(static_cast<const char*>(lf) - text);
            bufOffs = int16_t(at + 1);
            bufLen = int16_t(total - at - 1);
            uint16_t end = at > start && text[at - 1] == '\r' ? uint16_t(at - 1) : at;
            if (collected.empty())
                return String(text + start, uint16_t(end - start));
            if (!appendFits(collected, text + start, end - start))
                errFlag = 1;
            return collected;
        }
        // No LF in the rest, so no CR LF pair either.
        if (start < total && !appendFits(collected, text + start, total - start))
            errFlag = 1;
        start = 0;
        if (doRead() == 0)
            break;
    }
    if (!collected.empty())
        eofFlag = 0;
    return collected;
}

String ZoFile::read() {
    if (rwMode != rwRead)
        return String();
    String all;
    bool fits = appendLf(all, buf.C(), std::size_t(bufOffs + bufLen));
    while (doRead() > 0)
        fits = appendLf(all, buf.C(), std::size_t(bufLen)) && fits;
    if (!fits)
        errFlag = 1;
    bufOffs = int16_t(bufOffs + bufLen);
    bufLen = 0;
    return all;
}

int ZoFile::putText(const char* s, std::size_t n, bool withEnd) {
    const char* eol = ZoLineEndText();
    const std::size_t eolLen = std::strlen(eol);
    std::size_t extra = n + (withEnd ? eolLen : 0);
    if (buf.len() + extra > String::MaxLength) {
        // The buffer cannot take this text: send out what waits first.
        if (!flush())
            return 0;
        if (extra > String::MaxLength)
            return writeAll(s, n) == n && (!withEnd || writeAll(eol, eolLen) == eolLen);
    }
    buf << String(s, uint16_t(n));
    if (withEnd)
        buf << eol;
    return mayFlush();
}

int ZoFile::putChar(int c) {
    if (c == '\n')
        return putText("", 0, true);
    char ch = char(c);
    return putText(&ch, 1, false);
}

int ZoFile::putLine(const String& s) {
    // With room in the buffer the text goes in without a copy of its own.
    if (buf.len() + s.len() + 2u <= String::MaxLength) {
        buf << s << ZoLineEndText();
        return mayFlush();
    }
    return putText(s.C(), s.len(), true);
}

int ZoFile::putLine(const char* s) { return putText(s ? s : "", s ? std::strlen(s) : 0, true); }

int ZoFile::mayFlush() { return buf.len() < BlockSize ? 1 : flush(); }

int ZoFile::flush() {
    if (rwMode != rwWrite || fh == -1)
        return 0;
    std::size_t total = buf.len();
    std::size_t done = writeAll(buf.C(), total);
    if (done == total) {
        buf = "";
        return 1;
    }
    // Keep only what did not reach the file, for the next try.
    buf = String(buf.C() + done, uint16_t(total - done));
    return 0;
}

int ZoFile::write(const String& s) {
    if (fh == -1)
        return 0;
    const char* text = s.C();
    if (ZoLineEnd() == ZoLineEndLf)
        return writeAll(text, s.len()) == s.len() ? 1 : 0;
    char out[8192];
    std::size_t n = 0;
    for (uint16_t i = 0; i < s.len(); ++i) {
        if (n + 2 > sizeof out) {
            if (writeAll(out, n) != n)
                return 0;
            n = 0;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out[n++] = '\r';
        out[n++] = text[i];
    }
    return writeAll(out, n) == n ? 1 : 0;
}

int ZoFile::seek(int32_t offset) {
    if (rwMode == rwWrite)
        flush();
    rwStatus mode = rwMode;
    init();
    rwMode = mode;
    return ZoBinFile::seek(offset);
}

int ZoFile::copyFrom(ZoBinFile& src) {
    if (!flush() && rwMode == rwWrite)
        return 0;
    return ZoBinFile::copyFrom(src);
}
