// Internal: the INI line reader and its character sources, and the canonical
// entry line, shared by reading and writing (c/zoini.cpp) and by the tests.
//
// A source hands out the bytes of a text through a window [cur, end) that
// getC reads inline; only when the window is used up does the virtual hook
// more() fetch the next stretch. The file source reads raw blocks, so the
// line reader sees a file's own line ends: LF, CR, or CR LF taken as one.
// A NUL byte is an ordinary character: the writers keep every byte.
#ifndef ZOUT_ZOINIINT_H
#define ZOUT_ZOINIINT_H

#include "zoini.h"
#include "zoio.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct ZoIniText;

class ZoIniFile {
public:
    ZoIniFile() = default;
    ZoIniFile(const ZoIniFile&) = delete;
    ZoIniFile& operator=(const ZoIniFile&) = delete;
    virtual ~ZoIniFile() = default;

    // The next byte 0-255, or -1 when the text is exhausted.
    int getC() { return cur < end || more() ? *cur++ : -1; }

protected:
    // Makes the next stretch of the text the window; false at its end.
    virtual bool more() = 0;

    const unsigned char* cur = nullptr;
    const unsigned char* end = nullptr;

private:
    friend bool ZoIniScan(ZoIniFile& f, ZoIniText& t);
    std::string spill;  // a line that crosses two windows
};

// An open file read in raw blocks (the ZoFile's own buffer is not used).
class ZoIniFileFile : public ZoIniFile {
public:
    explicit ZoIniFileFile(ZoFile& aF);

protected:
    bool more() override;

private:
    enum { Block = 32768 };
    ZoFile& f;
    std::string block;
};

// A text in memory, which must stay alive and unchanged while it is read.
class ZoIniFileStr : public ZoIniFile {
public:
    explicit ZoIniFileStr(const String& s) : ZoIniFileStr(s.C(), s.len()) {}
    ZoIniFileStr(const char* s, uint64_t n) : start(reinterpret_cast<const unsigned char*>(s)) {
        cur = start;
        end = start + n;
    }
    // Bytes handed out so far: after a NextLine, the offset of the next line.
    uint64_t pos() const { return uint64_t(cur - start); }

protected:
    bool more() override { return false; }

private:
    const unsigned char* start;
};

// One line as the reader sees it: pieces that point into the source, valid
// until its next line is read.
struct ZoIniText {
    enum Kind { Blank, Header, Entry };  // Blank: also comments, "[]" and "="
    Kind kind;
    const char* sect;  // Header: the name between the brackets
    std::size_t sectLen;
    const char* key;  // Entry: the key (may be empty) and the value
    std::size_t keyLen;
    const char* val;
    std::size_t valLen;
};
// Reads the next line into t; false when the text was exhausted before this
// call read anything. The line end is consumed.
bool ZoIniScan(ZoIniFile& f, ZoIniText& t);

// A piece of a line as a String, cut to String::MaxLength.
String ZoIniPiece(const char* p, std::size_t n);

// Reads the next line. False when the text was exhausted before this call
// read anything; otherwise true, with sect the name of a header, key and val
// those of an entry, and all three empty for a blank or comment line (and for
// "[]" and a lone "="). The line end is consumed. Pieces longer than a String
// holds are cut to String::MaxLength; the text itself is not touched.
bool NextLine(ZoIniFile& f, String* key, String* val, String* sect);

// Appends line to the section's order list and enters it in its dictionary
// (replacing an entry of the same key there).
void ZoIniAddLine(ZoIniSection& s, const ZoIniLinePtr& line);

// True when s holds an LF or a CR.
bool hasNL(const String& s);

// The canonical line of an entry: key, "=", the value (between double quotes
// when it begins or ends with white space), then eol.
void ZoIniAppendEntry(std::string& out, const ZoIniLine& line, const char* eol);
// Whether the canonical line of key and val, and the header of sect, fit in
// a String without their line ends (and so read back whole).
bool ZoIniLinesFit(const String& sect, const String& key, const String& val);
// Whether the canonical line of key (trimmed, not empty) and val reads back
// as that entry: not when the key holds "=" (the first one ends a key) or
// begins with ";" (a comment), nor when the line would read as a header.
bool ZoIniEntryReadsBack(const String& key, const String& val);
// The canonical lines of all entries of a dictionary, in its order.
void ZoIniAppendSection(std::string& out, const ZoIniDict& sect, const char* eol);
// The canonical line in memory form (LF).
String MakeEntry(const ZoIniLinePtr& line);

#endif
