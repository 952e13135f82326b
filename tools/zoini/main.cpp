// zoini: reads and edits INI files from the shell and keeps their layout,
// through the library's ZoIni. This file holds the commands, their options
// and help, and the checks of their arguments. `get`, `sections` and `list`
// read the file in one pass without loading it (readers.h); `set` and `del`
// are the library's immediate writes, `batch` and `merge` make any number
// of them written once (changes.h); output.h holds the formats of --format,
// shellwords.h the batch reader, tool.h what they all share.
//
// Exit codes: 0 done, 1 not found, 2 usage (nothing done), 3 the file could
// not be written, or not read for a change (it is left as it was), or a
// value could not be printed whole. Errors go to standard error, one line
// each: "zoini: cannot write 'x.ini': ...".
//
// The tool checks everything the library would refuse before it calls it,
// to name the fault in its message; a false result from a change then means
// that the write failed, and the library leaves the cause in errno.
#include "changes.h"
#include "output.h"
#include "readers.h"
#include "shellwords.h"
#include "tool.h"
#include "zoerr.h"
#include "zoini.h"
#include "zoio.h"
#include "zout.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace zoini;

// ---- Options ----

enum Opt : unsigned {
    OptDryRun = 1,
    OptFormat = 2,
    OptExisting = 4,
    OptVerbose = 8,
    OptInPlace = 16,
    OptDosNames = 32,
    OptIniGrammar = 64,
    OptCanonical = 128,
    OptCrLf = 256,
};
// The options of every command, and of those that change the file.
const unsigned Reading = OptDosNames | OptIniGrammar;
const unsigned Writing = Reading | OptVerbose | OptInPlace | OptCanonical | OptCrLf;

struct Option {
    const char* spelling;  // as --help shows it
    unsigned bit;
    const char* help;
};

const Option optionTable[] = {
    {"--format=lines|sh|json", OptFormat,
     "print entries as '[SECTION] KEY = VALUE' lines, as shell assignments or as JSON"},
    {"--existing[=file|section|key]", OptExisting,
     "exit 1, writing nothing, when the file, section or key is missing (without a value: any of them)"},
    {"-n, --dry-run", OptDryRun, "print the text that would be written; the file is not changed"},
    {"--in-place", OptInPlace, "where the directory refuses new files, write the file itself (not atomic)"},
    {"-v, --verbose", OptVerbose, "say on standard error whether the file changed"},
    {"--canonical", OptCanonical, "write the lines a change writes as KEY=VALUE, not in the style of the line"},
    {"--crlf", OptCrLf, "end the lines of a new file with CR LF (else LF)"},
    {"--ini-grammar", OptIniGrammar, "read with the library's own grammar only: ';' comments, '#' is no comment"},
    {"--dos-names", OptDosNames, "take FILE as a DOS name: drive letters, '\\' and any letter case"},
};

struct Args {
    std::vector<std::string> pos;
    bool dryRun = false, verbose = false, inPlace = false, dosNames = false;
    bool iniGrammar = false, canonical = false, crlf = false;
    Format format = Format::Plain;
    Existing existing = NoCheck;
};

// ---- Commands and their help ----

struct Command {
    const char* name;
    const char* params;  // names of the positional arguments, [optional] last
    const char* summary;
    const char* help;
    unsigned options;
    bool changes;  // a failure is exit 3 (else 1)
    int (*run)(const Args&);
};

int cmdGet(const Args&);
int cmdSections(const Args&);
int cmdList(const Args&);
int cmdSet(const Args&);
int cmdDel(const Args&);
int cmdBatch(const Args&);
int cmdMerge(const Args&);

const Command commands[] = {
    {"get", "FILE SECTION [KEY]", "print a value, or a section's entries",
     "With KEY, prints the value of KEY in SECTION and a line end; without\n"
     "KEY, the entries of SECTION as key=value lines in file order (values\n"
     "with blanks at either end in double quotes). Exit 1 when there is no\n"
     "such key or section, exit 3 when a value is longer than the library\n"
     "holds. FILE '-' is standard input.\n",
     Reading | OptFormat, false, cmdGet},
    {"sections", "FILE", "list the section names",
     "Prints the name of every section, one a line, as the library keeps them:\n"
     "trimmed, in lower case, in ascending order. Entries before the first\n"
     "section header form the section \"\", listed as an empty line. FILE '-'\n"
     "is standard input.\n",
     Reading, false, cmdSections},
    {"list", "FILE", "print every entry",
     "Prints every entry of the file in file order, as '[SECTION] KEY = VALUE'\n"
     "lines unless --format says otherwise. FILE '-' is standard input.\n",
     Reading | OptFormat, false, cmdList},
    {"set", "FILE SECTION KEY VALUE", "set a value, adding the key or section",
     "Sets KEY in SECTION to VALUE and writes the file at once. An existing\n"
     "key's line keeps its style (indentation, the key's spelling, the blanks\n"
     "around '='): only the value changes (of a key that stands more than\n"
     "once, in the last line: the one reading takes). A new key goes after\n"
     "the section's last entry, in its style; a new section is added at the\n"
     "end of the file. Every other line stays as it was. A missing file is\n"
     "created. When KEY already holds VALUE the file is not touched. VALUE is\n"
     "taken as it stands, even when it begins with '-'.\n",
     Writing | OptExisting, true, cmdSet},
    {"del", "FILE SECTION [KEY]", "delete a key, or a whole section",
     "Deletes KEY from SECTION (every line of it; SECTION \"\" is the entries\n"
     "before the first header), or without KEY the whole section: its header\n"
     "and everything up to the next section header. Comments in front of the\n"
     "header stay. Exit 1, and the file is not touched, when there is nothing\n"
     "to delete.\n",
     Writing | OptExisting, true, cmdDel},
    {"batch", "FILE", "apply set and del commands from standard input at once",
     "Reads commands from standard input, one a line, split into words by the\n"
     "shell's quoting rules ('...', \"...\", backslash; # starts a comment):\n"
     "\n"
     "    set SECTION KEY VALUE\n"
     "    del SECTION [KEY]\n"
     "\n"
     "Every command is checked before any is applied; then the file is read\n"
     "once under its lock, the commands are made to it in order, and it is\n"
     "written once, atomically: byte for byte what the same commands run one\n"
     "by one would give.\n",
     Writing | OptDryRun, true, cmdBatch},
    {"merge", "FILE [SECTION]", "set every entry of an INI text from standard input",
     "Reads an INI text from standard input and sets each of its entries into\n"
     "FILE, in one batch written once: entries under a header into that\n"
     "section, entries before the first header into SECTION (\"\" when not\n"
     "given). A line that is no header, entry, comment or blank line stops it\n"
     "with its number (exit 2), before anything is written.\n",
     Writing | OptExisting | OptDryRun, true, cmdMerge},
};

const Command* findCommand(const std::string& name) {
    for (const Command& c : commands)
        if (name == c.name)
            return &c;
    return nullptr;
}

std::string usageLine(const Command& c) {
    return std::string("usage: zoini ") + c.name + (c.options ? " [OPTIONS] " : " ") + c.params + "\n";
}

// The help lines of the options in mask.
std::string optionHelp(unsigned mask) {
    std::string text;
    for (const Option& o : optionTable) {
        if (!(o.bit & mask))
            continue;
        std::string head = std::string("  ") + o.spelling;
        head.resize(head.size() < 33 ? 33 : head.size() + 1, ' ');
        text += head + o.help + "\n";
    }
    return text;
}

void mainHelp() {
    std::string text = "usage: zoini COMMAND [OPTIONS] ARGUMENTS...\n"
                       "\n"
                       "Reads and edits INI files and keeps their layout: comments, blank lines,\n"
                       "the order of sections and keys, and every line a change does not concern.\n"
                       "\n"
                       "Commands:\n";
    for (const Command& c : commands) {
        std::string head = std::string("  ") + c.name + " " + c.params;
        head.resize(head.size() < 33 ? 33 : head.size() + 1, ' ');
        text += head + c.summary + "\n";
    }
    text += "\nOptions (each command takes those its help lists):\n";
    unsigned all = 0;
    for (const Option& o : optionTable)
        all |= o.bit;
    text += optionHelp(all);
    text += "  -h, --help                     this help; 'zoini COMMAND --help' describes a command\n"
            "  --version                      the version\n"
            "\n"
            "Section names and keys are matched without regard to case; the section\n"
            "\"\" holds the entries before the first section header.\n"
            "\n"
            "Exit status: 0 done, 1 not found, 2 usage error, 3 the file could not be\n"
            "written (it is left as it was) or a value could not be printed whole.\n";
    out(text);
}

void commandHelp(const Command& c) {
    std::string text = usageLine(c) + "\n" + c.help;
    if (c.options)
        text += "\nOptions:\n" + optionHelp(c.options);
    out(text);
}

// The names in c.params; optional ones are in brackets.
std::vector<std::string> paramNames(const Command& c) {
    std::vector<std::string> names;
    std::string all = c.params, word;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == ' ') {
            names.push_back(word);
            word.clear();
        } else {
            word += all[i];
        }
    }
    return names;
}

// Takes the option s (with its value, or the next argument's for --format)
// into a; false when c has no such option.
bool takeOption(const Command& c, const std::string& s, int argc, char** argv, int* i, Args* a) {
    const std::string see = "; see 'zoini " + std::string(c.name) + " --help'";
    auto has = [&](unsigned bit) { return (c.options & bit) != 0; };
    if (has(OptDryRun) && (s == "-n" || s == "--dry-run")) {
        a->dryRun = true;
    } else if (has(OptVerbose) && (s == "-v" || s == "--verbose")) {
        a->verbose = true;
    } else if (has(OptInPlace) && s == "--in-place") {
        a->inPlace = true;
    } else if (has(OptDosNames) && s == "--dos-names") {
        a->dosNames = true;
    } else if (has(OptIniGrammar) && s == "--ini-grammar") {
        a->iniGrammar = true;
    } else if (has(OptCanonical) && s == "--canonical") {
        a->canonical = true;
    } else if (has(OptCrLf) && s == "--crlf") {
        a->crlf = true;
    } else if (has(OptFormat) && (s == "--format" || s.compare(0, 9, "--format=") == 0)) {
        std::string name;
        if (s == "--format") {
            if (*i + 1 >= argc)
                stop(Usage, std::string(c.name) + ": --format needs lines, sh or json" + see);
            name = argv[++*i];
        } else {
            name = s.substr(9);
        }
        if (!parseFormat(name, &a->format))
            stop(Usage, std::string(c.name) + ": unknown format " + q(name) + " (lines, sh or json)");
    } else if (has(OptExisting) && (s == "--existing" || s.compare(0, 11, "--existing=") == 0)) {
        const std::string what = s == "--existing" ? "key" : s.substr(11);
        if (what == "file")
            a->existing = FileMustExist;
        else if (what == "section")
            a->existing = SectionMustExist;
        else if (what == "key")
            a->existing = KeyMustExist;
        else
            stop(Usage, std::string(c.name) + ": --existing takes file, section or key, not " + q(what));
    } else {
        return false;
    }
    return true;
}

// Options may stand anywhere before "--"; the VALUE of set is always taken
// as it stands. Returns false when --help was asked for (and given).
bool parseArgs(const Command& c, int argc, char** argv, Args* a) {
    std::vector<std::string> names = paramNames(c);
    const std::string see = "; see 'zoini " + std::string(c.name) + " --help'";
    bool options = true, help = false;
    for (int i = 0; i < argc; ++i) {
        std::string s = argv[i];
        bool literal = !options || (std::string(c.name) == "set" && a->pos.size() == 3);
        if (!literal && s == "--") {
            options = false;
        } else if (!literal && s.size() > 1 && s[0] == '-') {
            if (s == "-h" || s == "--help")
                help = true;
            else if (!takeOption(c, s, argc, argv, &i, a))
                stop(Usage, std::string(c.name) + ": unknown option " + q(s) + see);
        } else {
            a->pos.push_back(s);
        }
    }
    if (help) {
        commandHelp(c);
        return false;
    }
    std::size_t least = 0;
    for (const std::string& n : names)
        least += n[0] != '[';
    if (a->pos.size() < least)
        stop(Usage, std::string(c.name) + ": missing " + names[a->pos.size()] + see);
    if (a->pos.size() > names.size())
        stop(Usage, std::string(c.name) + ": too many arguments" + see);
    if (a->dryRun && a->inPlace)
        stop(Usage, std::string(c.name) + ": --dry-run and --in-place exclude each other");
    return true;
}

// ---- Names and values ----

// A name or value as a String, refused (a usage error that names it) when
// it is longer than a String holds or holds a line break, which no INI line
// can; where is "" or "line N: ".
String checked(const std::string& where, const char* what, const std::string& s) {
    if (s.size() > String::MaxLength)
        stop(Usage, where + "the " + what + " is longer than " + std::to_string(String::MaxLength) + " characters");
    if (s.find_first_of("\r\n") != std::string::npos)
        stop(Usage, where + "the " + what + " holds a line break, which an INI line cannot hold");
    return String(s.c_str(), uint16_t(s.size()));
}

String checkedSection(const std::string& where, const std::string& s) { return checked(where, "section name", s); }

// A section named for deletion as a whole: the library cannot delete the
// entries before the first header that way.
String checkedDelSection(const std::string& where, const std::string& s) {
    String sec = checkedSection(where, s);
    if (sec.trim().len() == 0)
        stop(Usage, where + "the entries before the first section header cannot be deleted as a section");
    return sec;
}

String checkedKey(const std::string& where, const std::string& s) {
    String key = checked(where, "key", s).trim();
    if (key.len() == 0)
        stop(Usage, where + "the key is empty");
    return key;
}

// ---- Files ----

// FILE as the host names it. Names are taken as written: with --dos-names
// FILE is mapped once, here, and every later call gets the host's name.
std::string hostName(const Args& a, const std::string& file, int failCode) {
    const bool map = a.dosNames && file != "-";
    ZoSetDosNames(map);
    const String path = map ? ZoHostPath(String(file.c_str())) : String();
    ZoSetDosNames(false);
    if (!map)
        return file;
    if (path.len() == 0)
        stop(failCode, "cannot find " + q(file) + systemError(errno ? errno : ENOENT));
    return str(path);
}

// Opens FILE for reading to learn whether it can be read. A missing file
// reads as empty when allowMissing; any other failure stops with failCode.
// True when the file exists. A file to change must be what the library
// replaces (a regular file, or a link to one): anything else but a
// directory is refused before it is opened, which for a FIFO would wait
// for its writer.
bool checkReadable(const std::string& file, const std::string& shown, bool allowMissing, int failCode) {
    struct stat st;
    if (failCode == CannotWrite && stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        cannotWrite(shown, EINVAL);
    errno = 0;
    {
        ZoBinFile f(file.c_str(), "r");
        if (f.ok())
            return true;
    }
    int e = errno;
    if (e == ENOENT && allowMissing)
        return false;
    stop(failCode, "cannot read " + q(shown) + systemError(e));
}

std::string readStdin() {
    std::string text = readAll(stdin);
    if (std::ferror(stdin))
        stop(Usage, "cannot read standard input" + systemError(errno));
    return text;
}

int cmdGet(const Args& a) {
    const std::string& shown = a.pos[0];
    const std::string file = hostName(a, shown, NotFound);
    String sec = checkedSection("", a.pos[1]);
    const bool oneKey = a.pos.size() > 2;
    String key = oneKey ? checked("", "key", a.pos[2]).trim() : String();
    // One key never needs the file's shape: no other name can clash with it.
    std::unique_ptr<Printer> printer = oneKey ? makePrinter(a.format, false) : printerFor(a.format, false, file, shown);
    EntryReader r(*printer, &sec, oneKey ? &key : nullptr);
    r.read(file, shown, NotFound);
    if (!r.sectionFound)
        stop(NotFound, noSection(sec, shownName(shown)));
    if (oneKey) {
        if (!r.keyFound)
            stop(NotFound, noKey(sec, key, shownName(shown)));
        if (r.valueTooLong)
            tooLong(r.foundSect, r.foundKey.data(), r.foundKey.size());
        if (a.format == Format::Plain) {
            out(r.value + "\n");
            return Done;
        }
        printer->entry(r.foundSect, lowerAscii(r.foundSect), r.foundKey, lowerAscii(r.foundKey), r.value);
    }
    printer->finish();
    return Done;
}

int cmdSections(const Args& a) {
    const std::string file = hostName(a, a.pos[0], NotFound);
    SectionReader r;
    r.read(file, a.pos[0], NotFound);
    std::string text;
    for (long n = 1; n <= r.names.count(); ++n)
        text.append(str(*r.names.nthName(n))) += '\n';
    out(text);
    return Done;
}

int cmdList(const Args& a) {
    const std::string& shown = a.pos[0];
    const std::string file = hostName(a, shown, NotFound);
    std::unique_ptr<Printer> printer =
        printerFor(a.format == Format::Plain ? Format::Lines : a.format, true, file, shown);
    EntryReader r(*printer, nullptr, nullptr);
    r.read(file, shown, NotFound);
    printer->finish();
    return Done;
}

// ---- Changes ----

// A set, checked by the library's own rule of what a put may write.
Change checkedSet(const std::string& where, const std::string& sec, const std::string& key, const std::string& val) {
    Change c{Change::Set, checkedSection(where, sec), checkedKey(where, key), checked(where, "value", val)};
    switch (ZoIniCheckPut(c.sec, c.key, c.val, iniOptions)) {
    case ZoIniPutOk:
        return c;
    case ZoIniPutLineBreak:
    case ZoIniPutEmptyKey:
        break;  // refused above, naming which
    case ZoIniPutTooLong:
        stop(Usage, where + "the section header or the line of key " + q(c.key) + " would be longer than " +
                        std::to_string(String::MaxLength) + " characters");
    case ZoIniPutNotReadBack:
        stop(Usage, where + "the line of key " + q(c.key) +
                        " would not read back as that key and value (a key that holds '=' or begins a comment, "
                        "or a line that reads as a section header)");
    }
    stop(Usage, where + "the library refuses to set key " + q(c.key));
}

// The end of a change: exit 3 when it failed, else --verbose's line.
int done(const Args& a, const std::string& shown, Outcome o) {
    if (o == Failed)
        cannotWrite(shown, errno);
    const bool changed = o == Changed;
    if (a.verbose)
        std::fprintf(stderr, "zoini: %s %s\n", q(shown).c_str(),
                     a.dryRun ? (changed ? "would change" : "would not change") : (changed ? "changed" : "unchanged"));
    return Done;
}

int cmdSet(const Args& a) {
    const std::string& shown = a.pos[0];
    const std::string file = hostName(a, shown, CannotWrite);
    const Change c = checkedSet("", a.pos[1], a.pos[2], a.pos[3]);
    const bool exists = checkReadable(file, shown, true, CannotWrite);
    const std::vector<Change> changes{c};
    requireExisting(file, shown, exists, changes, a.existing);
    Outcome o = commit(a.dryRun, a.inPlace, file, shown, exists, changes, false);
    if (o == Failed) {
        // A file that may not be changed still needs no change when it
        // holds the value.
        const int e = errno;
        const std::unique_ptr<Printer> none = makePrinter(Format::Plain, false);
        EntryReader r(*none, &c.sec, &c.key);
        if (exists && r.scanFile(file.c_str()) && r.keyFound && !r.valueTooLong && r.value == str(c.val))
            o = Unchanged;
        errno = e;
    }
    return done(a, shown, o);
}

int cmdDel(const Args& a) {
    const std::string& shown = a.pos[0];
    const std::string file = hostName(a, shown, CannotWrite);
    const bool oneKey = a.pos.size() > 2;
    Change c{oneKey ? Change::DelKey : Change::DelSection,
             oneKey ? checkedSection("", a.pos[1]) : checkedDelSection("", a.pos[1]),
             oneKey ? checkedKey("", a.pos[2]) : String(), String()};
    const bool exists = checkReadable(file, shown, true, CannotWrite);
    // Nothing to delete is "not found", whatever --existing says.
    requireExisting(file, shown, exists, {c}, KeyMustExist);
    return done(a, shown, commit(a.dryRun, a.inPlace, file, shown, exists, {c}, false));
}

std::vector<Change> readBatch() {
    std::vector<ShellCommand> cmds;
    std::string error;
    if (!splitShellCommands(readStdin(), &cmds, &error))
        stop(Usage, error);
    std::vector<Change> changes;
    for (const ShellCommand& c : cmds) {
        std::string where = "line " + std::to_string(c.line) + ": ";
        const std::vector<std::string>& w = c.words;
        Change ch{};
        if (w[0] == "set" && w.size() == 4) {
            ch = checkedSet(where, w[1], w[2], w[3]);
        } else if (w[0] == "del" && w.size() == 3) {
            ch.kind = Change::DelKey;
            ch.sec = checkedSection(where, w[1]);
            ch.key = checkedKey(where, w[2]);
        } else if (w[0] == "del" && w.size() == 2) {
            ch.kind = Change::DelSection;
            ch.sec = checkedDelSection(where, w[1]);
        } else if (w[0] == "set" || w[0] == "del") {
            stop(Usage, where + "usage: " + (w[0] == "set" ? "set SECTION KEY VALUE" : "del SECTION [KEY]"));
        } else {
            stop(Usage, where + "unknown command " + q(w[0]) + " (set or del)");
        }
        changes.push_back(ch);
    }
    return changes;
}

// Writes a batch of changes; a failure is exit 3.
int writeBatch(const Args& a, const std::string& shown, const std::string& file, const std::vector<Change>& changes) {
    const bool exists = checkReadable(file, shown, true, CannotWrite);
    requireExisting(file, shown, exists, changes, a.existing);
    return done(a, shown, commit(a.dryRun, a.inPlace, file, shown, exists, changes, true));
}

int cmdBatch(const Args& a) {
    const std::string& shown = a.pos[0];
    const std::string file = hostName(a, shown, CannotWrite);
    return writeBatch(a, shown, file, readBatch());
}

// The entries of an INI text as changes, each checked; a line that is
// neither blank, comment, header nor entry stops with its number.
class MergeReader : public ZoIniScanner {
public:
    explicit MergeReader(const String& section) : ZoIniScanner(iniOptions), sec(section) {}
    std::vector<Change> changes;

private:
    std::string where() const { return "line " + std::to_string(lineNumber()) + ": "; }
    void header(const char* name, std::size_t n) override {
        sec = checkedSection(where(), std::string(name, n)).trim();
    }
    void entry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool equals) override {
        if (!equals)
            stop(Usage, where() + "not an INI line: neither a section header nor KEY=VALUE");
        changes.push_back(checkedSet(where(), str(sec), std::string(key, kn), std::string(val, vn)));
    }
    String sec;
};

int cmdMerge(const Args& a) {
    const std::string& shown = a.pos[0];
    const std::string file = hostName(a, shown, CannotWrite);
    MergeReader r(a.pos.size() > 1 ? checkedSection("", a.pos[1]) : String());
    const std::string text = readStdin();
    r.scanText(text.data(), text.size());
    return writeBatch(a, shown, file, r.changes);
}

int run(int argc, char** argv) {
    if (argc < 2)
        stop(Usage, "no command given; see 'zoini --help'");
    std::string first = argv[1];
    if (first == "-h" || first == "--help") {
        mainHelp();
        return Done;
    }
    if (first == "--version") {
        out(std::string("zoini " ZOINI_VERSION "\n"));
        return Done;
    }
    if (first == "help") {
        const Command* c = argc > 2 ? findCommand(argv[2]) : nullptr;
        if (argc > 2 && !c)
            stop(Usage, q(std::string(argv[2])) + " is not a zoini command; see 'zoini --help'");
        c ? commandHelp(*c) : mainHelp();
        return Done;
    }
    const Command* c = findCommand(first);
    if (!c)
        stop(Usage, first[0] == '-' ? "unknown option " + q(first) + "; see 'zoini --help'"
                                    : q(first) + " is not a zoini command; see 'zoini --help'");
    Args a;
    if (!parseArgs(*c, argc - 2, argv + 2, &a))
        return Done;
    iniOptions = (a.iniGrammar ? 0 : ZoIniHashComments | ZoIniHeaderComments) | (a.canonical ? 0 : ZoIniKeepStyle);
    ZoSetLineEnd(a.crlf ? ZoLineEndCrLf : ZoLineEndLf);
    try {
        return c->run(a);
    } catch (const ZoErr& e) {
        stop(c->changes ? CannotWrite : NotFound, e.msg().C());
    } catch (const Inexpressible& e) {  // a name or value the output format cannot hold
        stop(CannotWrite, e.what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int code;
    try {
        code = run(argc, argv);
    } catch (const Stop& s) {
        code = s.code;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zoini: cannot write to standard output%s\n", systemError(errno).c_str());
        return code == Done ? CannotWrite : code;
    }
    return code;
}
