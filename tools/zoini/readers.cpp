// The one-pass readers of zoini; see readers.h.
#include "readers.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>

#include <sys/stat.h>

namespace zoini {

void Reader::read(const std::string& file, const std::string& shown, int failCode) {
    errno = 0;
    if (file == "-" ? !scanStream(stdin) : !scanFile(file.c_str()))
        stop(failCode, "cannot read " + q(shownName(shown)) + systemError(errno ? errno : EIO));
}

void Reader::header(const char* name, std::size_t n) {
    // Named as the model names it: cut to what a String holds, trimmed.
    const String s = String(std::string_view(name, n)).trim();
    sect.assign(s.C(), s.len());
    lowSect = lowerAscii(sect);
    inSection = true;
    onSection();
}

void Reader::entry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool equals) {
    if (!inSection) {
        inSection = true;
        onSection();
    }
    onEntry(key, kn, val, vn, equals);
}

std::string lowKey(const char* key, std::size_t kn) {
    return lowerAscii(std::string_view(key, std::min<std::size_t>(kn, String::MaxLength)));
}

[[noreturn]] void tooLong(const std::string& sect, const char* key, std::size_t kn) {
    const std::string shortKey(key, std::min<std::size_t>(kn, 60));
    stop(CannotWrite, "the value of key " + q(shortKey) + (sect.empty() ? std::string() : " in section " + q(sect)) +
                          " is longer than " + std::to_string(String::MaxLength) +
                          " characters, more than the library holds");
}

EntryReader::EntryReader(Printer& p, const String* section, const String* key)
    : printer(p), oneSect(section != nullptr), oneKey(key != nullptr) {
    if (section)
        wantSect = lowerAscii(str(section->trim()));
    if (key)
        wantKey = lowerAscii(str(*key));
}

void EntryReader::onSection() {
    if (!mine())
        return;
    sectionFound = true;
    if (!oneKey)
        printer.section(sect, lowSect);
}

void EntryReader::onEntry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool) {
    if (!mine())
        return;
    const std::string low = lowKey(key, kn);
    if (oneKey) {
        if (low != wantKey)
            return;
        keyFound = true;
        foundSect = sect;
        foundKey.assign(key, std::min<std::size_t>(kn, String::MaxLength));
        valueTooLong = vn > String::MaxLength;
        value.assign(val, valueTooLong ? 0 : vn);
        return;
    }
    if (vn > String::MaxLength || kn > String::MaxLength)
        tooLong(sect, key, kn);
    printer.entry(sect, lowSect, std::string_view(key, kn), low, std::string_view(val, vn));
}

void SectionReader::onSection() { names.getNewSection(String(lowSect.c_str(), uint16_t(lowSect.size()))); }

namespace {

// Whether each section of the text comes in one block and each key once in
// it, so that json can print the entries as it reads them (output.h).
class ShapeReader : public Reader {
public:
    bool inOrder = true;

private:
    void onSection() override {
        if (inOrder && !sects.insert(lowSect).second)
            inOrder = false;
        keys.clear();
    }
    void onEntry(const char* key, std::size_t kn, const char*, std::size_t, bool) override {
        if (inOrder && !keys.insert(lowKey(key, kn)).second)
            inOrder = false;
    }
    std::unordered_set<std::string> sects, keys;
};

}  // namespace

std::unique_ptr<Printer> printerFor(Format f, bool wholeFile, const std::string& file, const std::string& shown) {
    struct stat st;
    bool inOrder = false;
    if (f == Format::Json && file != "-" && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ShapeReader shape;
        shape.read(file, shown, NotFound);
        inOrder = shape.inOrder;
    }
    return makePrinter(f, wholeFile, inOrder);
}

}  // namespace zoini
