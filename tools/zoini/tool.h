// What the parts of zoini share: the exit codes and the one-line error that
// ends a command, the texts of its messages, and the ZoIni options of the
// run. main.cpp holds the commands, readers.h the one-pass readers,
// changes.h the writes, output.h the formats.
#ifndef ZOUT_TOOL_H
#define ZOUT_TOOL_H

#include "str.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zoini {

enum Exit { Done = 0, NotFound = 1, Usage = 2, CannotWrite = 3 };

// Leaves the command with an exit code; any message is already out.
struct Stop {
    int code;
};

[[noreturn]] inline void stop(int code, const std::string& message) {
    std::fprintf(stderr, "zoini: %s\n", message.c_str());
    throw Stop{code};
}

inline std::string q(const std::string& s) { return "'" + s + "'"; }
inline std::string q(const String& s) { return q(std::string(s.C(), s.len())); }
inline std::string systemError(int e) { return e ? std::string(": ") + std::strerror(e) : std::string(); }
inline std::string str(const String& s) { return std::string(s.C(), s.len()); }

// The ZoIni options of this run: the dialects of Linux files unless
// --ini-grammar, the style of the lines unless --canonical.
inline unsigned iniOptions = 0;

// What is missing from the file: "no section 's' in 'a.ini'", "no key 'k'
// in section 's' of 'a.ini'"; the section "" is the entries before the
// first header.
inline std::string noSection(const String& sec, const std::string& shown) {
    const String s = sec.trim();
    return (s.len() ? "no section " + q(s) : std::string("no entries before the first header")) + " in " + q(shown);
}
inline std::string noKey(const String& sec, const String& key, const std::string& shown) {
    const String s = sec.trim();
    return "no key " + q(key) + (s.len() ? " in section " + q(s) : std::string(" before the first header")) + " of " +
           q(shown);
}

[[noreturn]] inline void cannotWrite(const std::string& file, int e) {
    stop(CannotWrite, "cannot write " + q(file) + systemError(e));
}

// The name of FILE in messages.
inline std::string shownName(const std::string& file) { return file == "-" ? std::string("standard input") : file; }

inline std::string readAll(std::FILE* f) {
    std::string s;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

}  // namespace zoini

#endif
