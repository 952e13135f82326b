// INI files read in one pass without a model (ZoIniScanner, hdr/zoini.h):
// the line reader of c/zoini.cpp (ZoIniScan) over a file, a stream or a
// text, each header and entry handed to the scanner's hooks as it is read.
#include "zoiniint.h"

#include <cerrno>
#include <string>

// The reader's sources are internal; this runs one of them for a scanner.
struct ZoIniScanRun {
    static void run(ZoIniScanner& s, ZoIniFile& src);
};

namespace {

// A C stream read in blocks.
class ZoIniFileStream : public ZoIniFile {
public:
    ZoIniFileStream(std::FILE* aF, unsigned options) : ZoIniFile(options), f(aF), block(Block, '\0') {}

protected:
    bool more() override {
        const std::size_t n = std::fread(&block[0], 1, Block, f);
        if (n == 0)
            return false;
        cur = reinterpret_cast<const unsigned char*>(block.data());
        end = cur + n;
        return true;
    }

private:
    enum { Block = 32768 };
    std::FILE* f;
    std::string block;
};

}  // namespace

void ZoIniScanRun::run(ZoIniScanner& s, ZoIniFile& src) {
    ZoIniText t;
    s.line = 0;
    while (ZoIniScan(src, t)) {
        ++s.line;
        if (t.kind == ZoIniText::Header)
            s.header(t.sect, t.sectLen);
        else if (t.kind == ZoIniText::Entry)
            s.entry(t.key, t.keyLen, t.val, t.valLen, t.eq != nullptr);
    }
}

ZoIniScanner::~ZoIniScanner() = default;

bool ZoIniScanner::scanFile(const char* FileName) {
    ZoFile f(FileName, "r");
    if (!f.ok())
        return false;
    ZoIniFileFile src(f, opts);
    ZoIniScanRun::run(*this, src);
    return true;
}

bool ZoIniScanner::scanStream(std::FILE* f) {
    ZoIniFileStream src(f, opts);
    ZoIniScanRun::run(*this, src);
    if (!std::ferror(f))
        return true;
    if (!errno)
        errno = EIO;
    return false;
}

void ZoIniScanner::scanText(const char* text, std::size_t n) {
    ZoIniFileStr src(text, n, opts);
    ZoIniScanRun::run(*this, src);
}
