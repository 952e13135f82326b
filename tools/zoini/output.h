// How zoini prints the entries it reads: the formats of --format, and the
// text rules they rest on (shell quoting, JSON strings, variable names).
//
// A Printer takes entries in file order. Lines print as they come; sh and
// json group them first (one object or set of variables per section, one
// member per key, with the value a lookup gives: the key's last line), so
// they hold what they print until finish() - but for json of a text whose
// sections come in one block each and whose keys come once in a section,
// which prints as it comes.
#ifndef ZOUT_OUTPUT_H
#define ZOUT_OUTPUT_H

#include <memory>
#include <string>
#include <string_view>

enum class Format { Plain, Lines, Sh, Json };

// Parses the name of a --format; false when it is none.
bool parseFormat(const std::string& name, Format* f);

// An entry that a format cannot express: what names it, for the message.
struct Inexpressible {
    std::string what;
};

class Printer {
public:
    virtual ~Printer() = default;
    // section is the name as written in its header (trimmed); lowSection and
    // lowKey are the names a lookup matches (trimmed, lower case).
    virtual void entry(std::string_view section, std::string_view lowSection, std::string_view key,
                       std::string_view lowKey, std::string_view value) = 0;
    // A section that holds no entries still counts for json.
    virtual void section(std::string_view section, std::string_view lowSection) { (void)section, (void)lowSection; }
    virtual void finish() {}
};

// wholeFile: variables of sh are named SECTION_KEY, else KEY alone.
// inOrder: the caller knows that each section comes in one block and each
// key once in it. Throws Inexpressible from entry() or finish().
std::unique_ptr<Printer> makePrinter(Format f, bool wholeFile, bool inOrder = false);

// Writes n bytes to standard output.
void out(std::string_view s);

// The text between single quotes for the shell: ' as '\''.
std::string shellQuoted(std::string_view s);
// A JSON string literal of s: bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view s);
// name as a shell variable: each byte that is not a letter, digit or "_"
// becomes "_", and "_" goes first when it would begin with a digit.
std::string shellName(std::string_view name);
// ASCII lower case, as the library folds names.
std::string lowerAscii(std::string_view s);

#endif
