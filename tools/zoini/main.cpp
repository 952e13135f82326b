// zoini: edits INI files from the shell and keeps their layout, through the
// library's ZoIni. `set` and `del` are its immediate writes; `batch` makes
// any number of them in one batch, written once at the end.
//
// Exit codes: 0 done, 1 not found, 2 usage (nothing done), 3 the file could
// not be written, or not read for a change (it is left as it was). Errors
// go to standard error, one line each: "zoini: cannot write 'x.ini': ...".
//
// The tool checks everything the library would refuse before it calls it,
// to name the fault in its message; a false result from a change then means
// that the write failed, and the library leaves the cause in errno.
#include "shellwords.h"
#include "zoerr.h"
#include "zoini.h"
#include "zoio.h"
#include "zout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

enum Exit { Done = 0, NotFound = 1, Usage = 2, CannotWrite = 3 };

// Leaves the command with an exit code; any message is already out.
struct Stop {
    int code;
};

[[noreturn]] void stop(int code, const std::string& message) {
    std::fprintf(stderr, "zoini: %s\n", message.c_str());
    throw Stop{code};
}

std::string q(const std::string& s) { return "'" + s + "'"; }
// White space as INI lines know it.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
std::string systemError(int e) { return e ? std::string(": ") + std::strerror(e) : std::string(); }

void out(const char* s, std::size_t n) { std::fwrite(s, 1, n, stdout); }
void out(const String& s) { out(s.C(), s.len()); }
void out(const std::string& s) { out(s.data(), s.size()); }

// ---- Commands and their help ----

struct Args {
    std::vector<std::string> pos;
    bool dryRun = false;
};

struct Command {
    const char* name;
    const char* options;  // for the usage line: "[-n] " or ""
    const char* params;   // names of the positional arguments, [optional] last
    const char* summary;
    const char* help;
    bool changes;  // a failure is exit 3 (else 1)
    int (*run)(const Args&);
};

int cmdGet(const Args&);
int cmdSections(const Args&);
int cmdSet(const Args&);
int cmdDel(const Args&);
int cmdBatch(const Args&);

const Command commands[] = {
    {"get", "", "FILE SECTION [KEY]", "print a value, or a section's key=value lines",
     "With KEY, prints the value of KEY in SECTION and a line end; exit 1 when\n"
     "there is no such key. Without KEY, prints the lines of SECTION as\n"
     "key=value in file order (values with blanks at either end in double\n"
     "quotes); exit 1 when the file has no such section.\n",
     false, cmdGet},
    {"sections", "", "FILE", "list the section names",
     "Prints the name of every section, one a line, as the library keeps them:\n"
     "trimmed, in lower case, in ascending order. Entries before the first\n"
     "section header form the section \"\", listed as an empty line.\n",
     false, cmdSections},
    {"set", "", "FILE SECTION KEY VALUE", "set a value, adding the key or section",
     "Sets KEY in SECTION to VALUE and writes the file at once. An existing\n"
     "key's line is rewritten as KEY=VALUE where it stands (of a key that\n"
     "stands more than once, the last line: the one reading takes); a new\n"
     "key goes after the section's last entry; a new section is added at the\n"
     "end of the file. Every other line stays as it was. A missing file is\n"
     "created. When KEY already holds VALUE the file is not touched. VALUE is\n"
     "taken as it stands, even when it begins with '-'; a value with a blank\n"
     "at either end is written in double quotes.\n",
     true, cmdSet},
    {"del", "", "FILE SECTION [KEY]", "delete a key, or a whole section",
     "Deletes KEY from SECTION (every line of it), or without KEY the whole\n"
     "section: its header and everything up to the next section header.\n"
     "Comments in front of the header stay. Exit 1, and the file is not\n"
     "touched, when there is nothing to delete.\n",
     true, cmdDel},
    {"batch", "[-n] ", "FILE", "apply set and del commands from standard input at once",
     "Reads commands from standard input, one a line, split into words by the\n"
     "shell's quoting rules ('...', \"...\", backslash; # starts a comment):\n"
     "\n"
     "    set SECTION KEY VALUE\n"
     "    del SECTION [KEY]\n"
     "\n"
     "Every command is checked before any is applied; then all of them are\n"
     "made in one batch and the file is written once. The batch writes the\n"
     "whole file as the library holds it: new keys of a section come sorted\n"
     "after its last entry, new sections at the end sorted by name and in\n"
     "lower case, and a key that stands twice in a section keeps its first\n"
     "line only.\n"
     "\n"
     "  -n, --dry-run  print the text the batch would write; the file is not\n"
     "                 changed\n",
     true, cmdBatch},
};

const Command* findCommand(const std::string& name) {
    for (const Command& c : commands)
        if (name == c.name)
            return &c;
    return nullptr;
}

void mainHelp() {
    out(std::string("usage: zoini COMMAND ARGUMENTS...\n"
                    "\n"
                    "Edits INI files and keeps their layout: comments, blank lines, the order\n"
                    "of sections and keys, and every line a change does not concern.\n"
                    "\n"
                    "Commands:\n"));
    for (const Command& c : commands) {
        std::string head = std::string("  ") + c.name + " " + c.options + c.params;
        head.resize(head.size() < 34 ? 34 : head.size() + 1, ' ');
        out(head + c.summary + "\n");
    }
    out(std::string("\n"
                    "Section names and keys are matched without regard to case; the section\n"
                    "\"\" holds the entries before the first section header.\n"
                    "\n"
                    "  -h, --help   this help; 'zoini COMMAND --help' describes a command\n"
                    "  --version    the version\n"
                    "\n"
                    "Exit status: 0 done, 1 not found, 2 usage error, 3 the file could not be\n"
                    "written (it is left as it was).\n"));
}

void commandHelp(const Command& c) {
    out(std::string("usage: zoini ") + c.name + " " + c.options + c.params + "\n\n" + c.help);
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

// Options may stand anywhere before "--"; the VALUE of set is always taken
// as it stands. Returns false when --help was asked for (and given).
bool parseArgs(const Command& c, int argc, char** argv, Args* a) {
    std::vector<std::string> names = paramNames(c);
    std::string see = "; see 'zoini " + std::string(c.name) + " --help'";
    bool options = true, help = false;
    for (int i = 0; i < argc; ++i) {
        std::string s = argv[i];
        bool literal = !options || (std::string(c.name) == "set" && a->pos.size() == 3);
        if (!literal && s == "--") {
            options = false;
        } else if (!literal && s.size() > 1 && s[0] == '-') {
            if (s == "-h" || s == "--help")
                help = true;
            else if (*c.options && (s == "-n" || s == "--dry-run"))
                a->dryRun = true;
            else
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
    return true;
}

// ---- Names and values ----

// What the library would refuse or could not write back is refused here, as
// a usage error that names it; where is "" or "line N: ".
String checked(const std::string& where, const char* what, const std::string& s) {
    if (s.size() > String::MaxLength)
        stop(Usage, where + "the " + what + " is longer than " + std::to_string(String::MaxLength) + " characters");
    if (s.find_first_of("\r\n") != std::string::npos)
        stop(Usage, where + "the " + what + " holds a line break, which an INI line cannot hold");
    return String(s.c_str(), uint16_t(s.size()));
}

String checkedSection(const std::string& where, const std::string& s) { return checked(where, "section name", s); }

// A section named for deletion: the library cannot delete the entries before
// the first header.
String checkedDelSection(const std::string& where, const std::string& s) {
    String sec = checkedSection(where, s);
    if (sec.trim().len() == 0)
        stop(Usage, where + "the entries before the first section header cannot be deleted");
    return sec;
}

String checkedKey(const std::string& where, const std::string& s) {
    String key = checked(where, "key", s).trim();
    if (key.len() == 0)
        stop(Usage, where + "the key is empty");
    // The library refuses these as well (a key must read back as itself: the
    // first "=" ends a key, a line that begins with ";" is a comment).
    if (std::strchr(key.C(), '='))
        stop(Usage, where + "a key cannot hold '=': " + q(key.C()));
    if (key.C()[0] == ';')
        stop(Usage, where + "a key cannot begin with ';': " + q(key.C()));
    return key;
}

// key=value must not read back as a section header either (a value with
// white space at either end is written in quotes, and so cannot end one).
String checkedValue(const std::string& where, const String& key, const std::string& s) {
    String val = checked(where, "value", s);
    if (std::size_t(key.len()) + val.len() + 4 > String::MaxLength)
        stop(Usage, where + "the line " + q(std::string(key.C()) + "=...") + " would be longer than " +
                        std::to_string(String::MaxLength) + " characters");
    if (key.C()[0] == '[' && val.len() > 0 && val.C()[val.len() - 1] == ']' && !blank(val.C()[0]))
        stop(Usage, where + "with a key that begins with '[', a value cannot end with ']' (the line would read as a "
                            "section header)");
    return val;
}

// ---- Files ----

// Opens FILE for reading to learn whether it can be read. A missing file
// reads as empty when allowMissing; any other failure stops with failCode.
// True when the file exists.
bool checkReadable(const std::string& file, bool allowMissing, int failCode) {
    errno = 0;
    {
        ZoBinFile f(file.c_str(), "r");
        if (f.ok())
            return true;
    }
    int e = errno;
    if (e == ENOENT && allowMissing)
        return false;
    stop(failCode, "cannot read " + q(file) + systemError(e));
}

[[noreturn]] void cannotWrite(const std::string& file, int e) {
    stop(CannotWrite, "cannot write " + q(file) + systemError(e));
}

// A change reads FILE before the library writes it, and opening a FIFO would
// wait for its writer: what the library refuses to replace (anything but a
// regular file or a link to one) is refused before it is read.
void checkReplaceable(const std::string& file) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(file, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) && !std::filesystem::is_directory(st))
        cannotWrite(file, EINVAL);
}

std::string readAll(std::FILE* f) {
    std::string s;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// A private directory for the copy that a dry run changes; removed with it.
class Scratch {
public:
    explicit Scratch(const std::string& file, bool exists) {
        std::error_code ec;
        std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        if (ec)
            tmp = "/tmp";
        std::string templ = (tmp / "zoini-XXXXXX").string();
        if (!mkdtemp(&templ[0]))
            stop(CannotWrite, "cannot make a temporary directory in " + q(tmp.string()) + systemError(errno));
        dir = templ;
        copy = dir + "/" + std::filesystem::path(file).filename().string();
        if (exists && !ZoCopyFile(String(file.c_str()), String(copy.c_str()))) {
            int e = errno;
            removeDir();
            stop(CannotWrite, "cannot copy " + q(file) + " to " + q(copy) + systemError(e));
        }
    }
    ~Scratch() { removeDir(); }
    void removeDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, copy;
};

// ---- The commands ----

// key=value as the library writes an entry: a value with white space at
// either end between double quotes.
std::string entryLine(const String& key, const String& val) {
    std::string v(val.C(), val.len());
    if (!v.empty() && (blank(v.front()) || blank(v.back())))
        v = '"' + v + '"';
    return std::string(key.C(), key.len()) + "=" + v + "\n";
}

int cmdGet(const Args& a) {
    const std::string& file = a.pos[0];
    String sec = checkedSection("", a.pos[1]);
    String key = a.pos.size() > 2 ? checked("", "key", a.pos[2]).trim() : String();
    checkReadable(file, false, NotFound);
    ZoIni ini(file.c_str());
    const ZoIniSection* s = ini.GetPtr(sec);
    if (!s)
        return NotFound;
    if (a.pos.size() > 2) {
        const String* v = s->GetPtr(key);
        if (!v)
            return NotFound;
        out(*v);
        out("\n", 1);
        return Done;
    }
    for (long n = 1; n <= s->count(); ++n)
        out(entryLine(s->nthKey(n), s->nthVal(n)));
    return Done;
}

int cmdSections(const Args& a) {
    checkReadable(a.pos[0], false, NotFound);
    ZoIni ini(a.pos[0].c_str());
    for (long n = 1; n <= ini.count(); ++n) {
        out(*ini.nthName(n));
        out("\n", 1);
    }
    return Done;
}

int cmdSet(const Args& a) {
    const std::string& file = a.pos[0];
    String sec = checkedSection("", a.pos[1]);
    String key = checkedKey("", a.pos[2]);
    String val = checkedValue("", key, a.pos[3]);
    checkReplaceable(file);
    checkReadable(file, true, CannotWrite);
    // putChanged finds the key in the file under its lock and leaves the
    // file alone when it holds the value already: no load is needed.
    ZoIni ini;
    ini.setFileName(file.c_str());
    if (ini.putChanged(sec, key, val))
        return Done;
    // A file that may not be changed still needs no change when it holds
    // the value.
    const int e = errno;
    ZoIni loaded(file.c_str());
    const ZoIniSection* s = loaded.GetPtr(sec);
    const String* old = s ? s->GetPtr(key) : nullptr;
    if (old && *old == val)
        return Done;
    cannotWrite(file, e);
}

int cmdDel(const Args& a) {
    const std::string& file = a.pos[0];
    String sec = checkedDelSection("", a.pos[1]);
    bool oneKey = a.pos.size() > 2;
    String key = oneKey ? checkedKey("", a.pos[2]) : String();
    checkReplaceable(file);
    if (!checkReadable(file, true, CannotWrite))
        return NotFound;
    ZoIni ini(file.c_str());
    const ZoIniSection* s = ini.GetPtr(sec);
    if (!s || (oneKey && !s->GetPtr(key)))
        return NotFound;
    if (!(oneKey ? ini.remove(sec, key) : ini.remove(sec)))
        cannotWrite(file, errno);
    return Done;
}

// One command of the batch, checked.
struct Change {
    bool del;
    String sec, key, val;
    bool hasKey;
};

std::vector<Change> readBatch() {
    std::string text = readAll(stdin);
    if (std::ferror(stdin))
        stop(Usage, "cannot read standard input" + systemError(errno));
    std::vector<ShellCommand> cmds;
    std::string error;
    if (!splitShellCommands(text, &cmds, &error))
        stop(Usage, error);
    std::vector<Change> changes;
    for (const ShellCommand& c : cmds) {
        std::string where = "line " + std::to_string(c.line) + ": ";
        const std::vector<std::string>& w = c.words;
        Change ch{};
        if (w[0] == "set" && w.size() == 4) {
            ch.sec = checkedSection(where, w[1]);
            ch.key = checkedKey(where, w[2]);
            ch.val = checkedValue(where, ch.key, w[3]);
            ch.hasKey = true;
        } else if (w[0] == "del" && (w.size() == 2 || w.size() == 3)) {
            ch.del = true;
            ch.sec = checkedDelSection(where, w[1]);
            ch.hasKey = w.size() == 3;
            if (ch.hasKey)
                ch.key = checkedKey(where, w[2]);
        } else if (w[0] == "set" || w[0] == "del") {
            stop(Usage, where + "usage: " + (w[0] == "set" ? "set SECTION KEY VALUE" : "del SECTION [KEY]"));
        } else {
            stop(Usage, where + "unknown command " + q(w[0]) + " (set or del)");
        }
        changes.push_back(ch);
    }
    return changes;
}

int cmdBatch(const Args& a) {
    const std::string& file = a.pos[0];
    std::vector<Change> changes = readBatch();
    checkReplaceable(file);
    bool exists = checkReadable(file, true, CannotWrite);
    std::unique_ptr<Scratch> scratch;
    if (a.dryRun)
        scratch.reset(new Scratch(file, exists));
    const std::string& target = scratch ? scratch->copy : file;

    // Not the scope object ZoIniBunchUpdates: its destructor would write
    // what was made so far when an exception leaves the loop.
    ZoIni ini(target.c_str());
    ini.startBunch();
    for (const Change& ch : changes) {
        bool ok =
            ch.del ? (ch.hasKey ? ini.remove(ch.sec, ch.key) : ini.remove(ch.sec)) : ini.put(ch.sec, ch.key, ch.val);
        if (!ok)
            stop(Usage, "the library refused a change to " + q(ch.sec.C()));
    }
    if (!ini.endBunch())
        cannotWrite(a.dryRun ? target : file, errno);
    if (scratch) {
        std::FILE* f = std::fopen(target.c_str(), "rb");
        if (f) {
            out(readAll(f));
            std::fclose(f);
        }
    }
    return Done;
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
            stop(Usage, q(argv[2]) + " is not a zoini command; see 'zoini --help'");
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
    try {
        return c->run(a);
    } catch (const ZoErr& e) {
        stop(c->changes ? CannotWrite : NotFound, e.msg().C());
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
