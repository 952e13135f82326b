// The INI file of the INI benchmarks: 20 000 entries in 200 sections, a
// comment before each section and after every tenth entry, about 1 MB, LF
// line ends. comment is the comment character: ";" for the library and most
// peers, "#" for GKeyFile, which knows no other. It also includes the
// peers that both INI programs load. With numbers, each value is the
// entry's number alone (for the typed getters), and the file is smaller.
#ifndef ZOUT_INI_DATA_H
#define ZOUT_INI_DATA_H

#ifdef ZOUT_BENCH_SIMPLEINI
#define SI_NO_CONVERSION   // bytes as they stand, as ZOUT reads them
#define SI_IMPLEMENTATION  // the template's bodies, which Debian's header keeps apart
#include <SimpleIni.h>
#endif
#ifdef ZOUT_BENCH_GLIB
#include <glib.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace inidata {

constexpr int Sections = 200;
constexpr int PerSection = 100;

inline std::string section(int s) {
    char b[16];
    std::snprintf(b, sizeof b, "section%03d", s);
    return b;
}
inline std::string key(int s, int k) {
    char b[16];
    std::snprintf(b, sizeof b, "key%05d", s * PerSection + k);
    return b;
}

// Section s of the text, with the comment line before it and a blank line after.
inline std::string sectionText(int s, char comment, bool numbers = false) {
    std::string t;
    t += comment;
    t += " settings of " + section(s) + ", kept by the benchmark\n[" + section(s) + "]\n";
    for (int k = 0; k < PerSection; ++k) {
        const std::string n = std::to_string(s * PerSection + k);
        t += key(s, k) + (numbers ? " = " + n + "\n" : " = value " + n + " of the benchmark text here\n");
        if (k % 10 == 9) {
            t += comment;
            t += " ten more entries above\n";
        }
    }
    t += "\n";
    return t;
}

inline std::string text(char comment) {
    std::string t;
    for (int s = 0; s < Sections; ++s)
        t += sectionText(s, comment);
    return t;
}

// The text written to path one section at a time, so that writing it takes
// little memory of its own.
inline void writeFile(const std::string& path, char comment, bool numbers = false) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        for (int s = 0; s < Sections; ++s) {
            const std::string t = sectionText(s, comment, numbers);
            std::fwrite(t.data(), 1, t.size(), f);
        }
        std::fclose(f);
    }
}

// Every (section, key) pair, in file order.
inline std::vector<std::pair<std::string, std::string>> pairs() {
    std::vector<std::pair<std::string, std::string>> v;
    for (int s = 0; s < Sections; ++s)
        for (int k = 0; k < PerSection; ++k)
            v.emplace_back(section(s), key(s, k));
    return v;
}

}  // namespace inidata

#endif
