// Internal: the INI line reader and its character sources, and the canonical
// entry line, shared by reading and writing (c/zoini.cpp) and by the tests.
//
// A source hands out the bytes of a text through a window [cur, end) that
// getC reads inline; only when the window is used up does the virtual hook
// more() fetch the next stretch. The file source reads raw blocks, so the
// line reader sees a file's own line ends: LF, CR, or CR LF taken as one.
// A NUL byte is an ordinary character: the writers keep every byte. A UTF-8
// byte order mark at the start of the text belongs to no line: the reader
// skips it, and the writers leave it where it stands.
//
// The dialect options of a ZoIni (ZoIniHashComments, ZoIniHeaderComments)
// are given to the source and decide how its lines read.
#ifndef ZOUT_ZOINIINT_H
#define ZOUT_ZOINIINT_H

#include "strcase.h"
#include "zoini.h"
#include "zoio.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZoIniText;

// A source of bytes for the line reader, whether a file (ZoIniFileFile) or a
// text in memory (ZoIniFileStr).
class ZoIniFile {
public:
    explicit ZoIniFile(unsigned options = 0) : dialect(options) {}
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
    // The window never changes (a text in memory): pieces may point into it
    // to the end of the text, and a line is never copied aside.
    bool fixed = false;

private:
    friend bool ZoIniScan(ZoIniFile& f, ZoIniText& t);
    unsigned dialect;
    bool atStart = true;  // before the first line: a byte order mark is skipped
    std::string spill;    // a line that crosses two windows
};

// The UTF-8 byte order mark.
constexpr char ZoIniBom[] = "\xEF\xBB\xBF";
// The length of the byte order mark that text begins with (0 or 3).
inline std::size_t ZoIniBomLen(const char* text, std::size_t n) {
    return n >= 3 && text[0] == ZoIniBom[0] && text[1] == ZoIniBom[1] && text[2] == ZoIniBom[2] ? 3 : 0;
}

// An open file read in raw blocks (the ZoFile's own buffer is not used).
class ZoIniFileFile : public ZoIniFile {
public:
    explicit ZoIniFileFile(ZoFile& aF, unsigned options = 0);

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
    explicit ZoIniFileStr(const String& s, unsigned options = 0) : ZoIniFileStr(s.C(), s.len(), options) {}
    ZoIniFileStr(const char* s, uint64_t n, unsigned options = 0)
        : ZoIniFile(options), start(reinterpret_cast<const unsigned char*>(s)) {
        cur = start;
        end = start + n;
        fixed = true;
    }
    // Bytes handed out so far: after a NextLine, the offset of the next line.
    uint64_t pos() const { return uint64_t(cur - start); }

protected:
    bool more() override { return false; }

private:
    const unsigned char* start;
};

// One line as the reader sees it: pieces that point into the source, valid
// until its next line is read (in a fixed source, while the text lives).
struct ZoIniText {
    enum Kind { Blank, Header, Entry };  // Blank: also comments, "[]" and "="
    Kind kind;
    bool comment;            // a comment line (kind Blank)
    const char* content;     // from the first character that is not white space,
    std::size_t contentLen;  // less the white space at its end
    const char* sect;        // Header: the name between the brackets
    std::size_t sectLen;
    const char* key;  // Entry: the key (may be empty) and the value
    std::size_t keyLen;
    const char* eq;   // Entry: its first "=", or null
    const char* val;  // the value, without the double quotes around it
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

// Whether n bytes at p are key, A-Z taken as a-z.
inline bool ZoIniSameKey(const char* p, std::size_t n, const String& key) {
    return n == key.len() && ZoStrCase::sameFolded(p, key.C(), n);
}

// True when s holds an LF or a CR.
bool hasNL(const String& s);

// Whether a value is written between double quotes: when it begins or ends
// with white space, or begins and ends with a double quote (which reading
// would take away).
bool ZoIniNeedsQuotes(const char* v, std::size_t n);
// The value as an entry line holds it (quoted when it needs it).
void ZoIniAppendValue(std::string& out, const String& val);
// ZoIniCheckPut of a section and a key already trimmed, line breaks looked
// for before trimming.
ZoIniPutCheck ZoIniCheckTrimmed(const String& sec, const String& key, const String& value, unsigned options);
// The canonical line of an entry: key, "=", the value, then eol.
void ZoIniAppendEntry(std::string& out, const ZoIniLine& line, const char* eol);
// How the content of one line (from its first character that is not white
// space to its line end) reads with the dialect options; t's other pieces
// are left as they are.
void ZoIniParse(const char* text, std::size_t n, unsigned options, ZoIniText& t);
// How one whole line (without its line end, not the first of a text with a
// byte order mark) reads.
void ZoIniParseLine(const char* p, std::size_t n, unsigned options, ZoIniText& t);
// The canonical line in memory form (LF).
String MakeEntry(const ZoIniLinePtr& line);

// One change of an open batch, as it was made (its arguments checked).
struct ZoIniChange {
    enum Kind { Put, PutChanged, RemoveEntry, RemoveSection };
    Kind kind;
    String sect;        // trimmed
    ZoIniLinePtr line;  // the key (trimmed) and, for a put, the value
};

// The changes of an open batch, in the order made, and the kind of batch.
struct ZoIniJournal {
    bool editing = false;  // applied one by one by the immediate writers' rules
    std::vector<ZoIniChange> changes;
};

#endif
