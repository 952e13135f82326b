// The one-pass readers of zoini: a file's headers and entries read once
// with ZoIniScanner (never loaded), and what get, sections and list make of
// them.
#ifndef ZOUT_READERS_H
#define ZOUT_READERS_H

#include "output.h"
#include "tool.h"
#include "zoini.h"

#include <cstddef>
#include <memory>
#include <string>

namespace zoini {

// The file's headers and entries in one pass, with the section each entry
// stands in: as written (trimmed) and as a lookup names it.
class Reader : public ZoIniScanner {
public:
    Reader() : ZoIniScanner(iniOptions) {}
    // Reads FILE ("-": standard input); stops with failCode when it cannot.
    void read(const std::string& file, const std::string& shown, int failCode);

protected:
    // At each header, and at the first entry before any header.
    virtual void onSection() {}
    virtual void onEntry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool equals) = 0;

    std::string sect, lowSect;
    bool inSection = false;

private:
    void header(const char* name, std::size_t n) override;
    void entry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool equals) override;
};

// A key as a lookup names it: cut to what a String holds, lower case.
std::string lowKey(const char* key, std::size_t kn);
// Stops with exit 3: the value of key is longer than the library holds.
[[noreturn]] void tooLong(const std::string& sect, const char* key, std::size_t kn);

// The entries of one section, or of every one, to a printer; with a key,
// the value a lookup gives (the key's last line). A value longer than the
// library holds stops it with exit 3, but for the one key, which says so.
class EntryReader : public Reader {
public:
    EntryReader(Printer& p, const String* section, const String* key);
    bool sectionFound = false, keyFound = false;
    // With a key: its last line.
    std::string foundSect, foundKey, value;
    bool valueTooLong = false;

private:
    bool mine() const { return !oneSect || lowSect == wantSect; }
    void onSection() override;
    void onEntry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool) override;

    Printer& printer;
    std::string wantSect, wantKey;
    bool oneSect, oneKey;
};

// The section names as the model keeps them, in its order: a ZoIni of
// empty sections holds them.
class SectionReader : public Reader {
public:
    ZoIni names;

private:
    void onSection() override;
    void onEntry(const char*, std::size_t, const char*, std::size_t, bool) override {}
};

// The printer of format f. json of a regular file reads it twice: first
// for its shape, so that a file of sections in one block each prints as it
// is read the second time instead of being held whole.
std::unique_ptr<Printer> printerFor(Format f, bool wholeFile, const std::string& file, const std::string& shown);

}  // namespace zoini

#endif
