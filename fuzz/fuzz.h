// Shared by the fuzz harnesses: reading operations out of the fuzzer's bytes,
// the check that stops a run when the library and a harness's model differ,
// and a scratch directory for the harnesses that need files.
//
// Every harness defines LLVMFuzzerTestOneInput. Built with ZOUT_FUZZ (clang)
// it links libFuzzer; otherwise replay.cpp gives it a main that feeds it the
// files of a corpus, which is how the test suite replays the corpora.
#ifndef ZOUT_FUZZ_H
#define ZOUT_FUZZ_H

#include "str.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

// Stops the run with a report when the library and the model disagree.
#define FZ_CHECK(cond)                                                                                                 \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: model disagrees: %s\n", __FILE__, __LINE__, #cond);                           \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// With FZ_DEBUG set in the environment, harnesses tell what they compare.
inline bool fzDebug() {
    static const bool on = std::getenv("FZ_DEBUG") != nullptr;
    return on;
}

// The fuzzer's bytes read from the front; past the end every read gives 0.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size) : p(data), n(size) {}
    bool more() const { return n > 0; }
    std::size_t left() const { return n; }
    uint8_t byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    uint16_t u16() {
        uint16_t lo = byte();
        return uint16_t(lo | (byte() << 8));
    }
    // Up to max bytes, as many as the next byte says.
    std::string bytes(std::size_t max) {
        std::size_t len = byte() % (max + 1);
        if (len > n)
            len = n;
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
    // Up to max characters, each picked from alphabet.
    std::string text(const char* alphabet, std::size_t max) {
        const std::size_t k = std::char_traits<char>::length(alphabet);
        std::size_t len = byte() % (max + 1);
        std::string s;
        for (std::size_t i = 0; i < len && n; ++i)
            s += alphabet[byte() % k];
        return s;
    }
    // The rest of the bytes.
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        n = 0;
        return s;
    }

private:
    const uint8_t* p;
    std::size_t n;
};

inline String toZo(const std::string& s) { return String(s.data(), uint16_t(s.size())); }
inline std::string fromZo(const String& s) { return std::string(s.C(), s.len()); }

// ASCII white space and case, as the library has them.
inline bool fzWhite(unsigned char c) { return c == 32 || (c >= 9 && c <= 13); }
inline std::string fzLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}
inline std::string fzUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}
inline std::string fzLtrim(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && fzWhite(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}
inline std::string fzRtrim(const std::string& s) {
    std::size_t j = s.size();
    while (j && fzWhite(static_cast<unsigned char>(s[j - 1])))
        --j;
    return s.substr(0, j);
}
inline std::string fzTrim(const std::string& s) { return fzLtrim(fzRtrim(s)); }

// The bytes of the file at path ("" when it cannot be read).
inline std::string fzReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes the file at path hold bytes.
inline void fzWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A directory of this process's own for the harnesses that write files.
inline const std::string& fuzzDir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zout-fuzz-XXXXXX";
        if (!mkdtemp(&templ[0])) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Removed at exit, from a copy that outlives the string.
        static const std::string* const gone = new std::string(templ);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*gone, ec);
        });
        return templ;
    }();
    return dir;
}

#endif
