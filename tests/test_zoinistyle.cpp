// INI writes on files shaped like other programs' configuration files: line
// ends that follow the file (LF, CR LF, CR), the style mode, the dialect
// options, the byte order mark, the batch that keeps what other programs
// wrote, the batch of immediate changes, the one check of what a put may
// write, and the line end for new text.
#include "files_fixture.h"
#include "hostsave.h"
#include "zoini.h"
#include "zoio.h"
#include "zout.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const Eols[] = {"\n", "\r\n", "\r"};

// The three ways a change reaches the file.
enum Regime { Immediate, EditBunch, Batch };
const char* const RegimeNames[] = {"immediate", "batch of immediate changes", "batch"};

using Change = std::function<bool(ZoIni&)>;

class IniStyleTest : public TempDirTest {
protected:
    void TearDown() override {
        hostFailCommitsAfter(-1);
        TempDirTest::TearDown();
    }
    // The file after change on text, in a regime, with options.
    std::string after(const std::string& text, unsigned options, Regime regime, const Change& change) {
        put("t.ini", text);
        ZoIni ini(dos("t.ini"), options);
        if (regime == EditBunch)
            ini.startEditBunch();
        else if (regime == Batch)
            ini.startBunch();
        EXPECT_TRUE(change(ini));
        if (regime != Immediate) {
            EXPECT_EQ(get("t.ini"), text) << "written before the batch ended";
            EXPECT_TRUE(ini.endBunch());
        }
        // Memory reads as the file does.
        EXPECT_EQ(dump(ini), dump(ZoIni(dos("t.ini"), options))) << RegimeNames[regime];
        return get("t.ini");
    }
    // Memory as text: every section's name and lines in file order.
    static std::string dump(const ZoIni& ini) {
        std::string out;
        for (long i = 1; i <= ini.count(); ++i) {
            const ZoIniSection& s = *ini.nthSect(i);
            if (s.isEmpty())
                continue;
            out += "[" + str(*ini.nthName(i)) + "]";
            for (long k = 1; k <= s.count(); ++k)
                out += " " + str(s.nthKey(k)) + "=" + str(s.nthVal(k));
        }
        return out;
    }
};

struct Case {
    const char* what;
    Change change;
    std::string want;       // in LF form
    std::string batchWant;  // when the batch writes otherwise, else empty
};

// A file as Samba, MariaDB and systemd write them: a byte order mark,
// entries before the first header, a header with a comment, tab and
// three-blank indentation, aligned "key   = value", commented-out settings
// in both comment forms, a repeated key, a comment above a header, and a
// last line without a line end.
const std::string Linux = "\xEF\xBB\xBF"
                          "# written by hand\n"
                          "top = 1\n"
                          "[global] # the main section\n"
                          "\tworkgroup = WORKGROUP\n"
                          "   server string = Samba Server\n"
                          ";  guest ok = yes\n"
                          "#user=mysql\n"
                          "log level     = 1\n"
                          "Documentation=man:a\n"
                          "Documentation=man:b\n"
                          "\n"
                          "# shares follow\n"
                          "[homes]\n"
                          "   browseable = no\n"
                          "   path = /home";
const std::string Head = "\xEF\xBB\xBF# written by hand\ntop = 1\n[global] # the main section\n";
const std::string Global = "\tworkgroup = WORKGROUP\n"
                           "   server string = Samba Server\n"
                           ";  guest ok = yes\n"
                           "#user=mysql\n"
                           "log level     = 1\n"
                           "Documentation=man:a\n"
                           "Documentation=man:b\n";
const std::string Homes = "\n# shares follow\n[homes]\n   browseable = no\n   path = /home";

TEST_F(IniStyleTest, StyleModeOnLinuxFilesInEveryLineEndForm) {
    const unsigned opts = ZoIniHashComments | ZoIniHeaderComments | ZoIniKeepStyle;
    auto with = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::vector<Case> cases = {
        // Only the value changes: indentation, key spelling, spacing stay.
        {"replace", [](ZoIni& i) { return i.put("GLOBAL", "WorkGroup", "MYGROUP"); },
         Head + with(Global, "WORKGROUP", "MYGROUP") + Homes, ""},
        {"replace aligned", [](ZoIni& i) { return i.put("global", "log level", " 2 "); },
         Head + with(Global, "= 1", "= \" 2 \"") + Homes, ""},
        {"unnamed section", [](ZoIni& i) { return i.put("", "TOP", "2"); },
         with(Head, "top = 1", "top = 2") + Global + Homes, ""},
        // A commented-out key is no key: the new one goes after the last entry
        // and copies its style; the comment above [homes] stays below it.
        {"new key", [](ZoIni& i) { return i.put("global", "user", "mysql"); }, Head + Global + "user=mysql\n" + Homes,
         ""},
        // A last line without a line end gets the file's first.
        {"new key at the end", [](ZoIni& i) { return i.put("homes", "writable", "yes"); },
         Head + Global + Homes + "\n   writable = yes\n", ""},
        {"new section", [](ZoIni& i) { return i.put("printers", "path", "/var/spool"); },
         Head + Global + Homes + "\n[printers]\n   path = /var/spool\n", ""},
        // The last line of a repeated key (the one reading takes) is rewritten
        // at once; a batch keeps the first line with the value.
        {"repeated key", [](ZoIni& i) { return i.put("global", "documentation", "man:c"); },
         Head + with(Global, "man:b", "man:c") + Homes,
         Head + with(with(Global, "man:a", "man:c"), "Documentation=man:b\n", "") + Homes},
        {"remove key", [](ZoIni& i) { return i.remove("global", "LOG LEVEL"); },
         Head + with(Global, "log level     = 1\n", "") + Homes, ""},
        // The comment directly above the next header belongs to that section.
        {"remove section", [](ZoIni& i) { return i.remove("global"); },
         "\xEF\xBB\xBF# written by hand\ntop = 1\n# shares follow\n[homes]\n   browseable = no\n   path = /home", ""},
    };
    for (const char* eol : Eols) {
        for (const Case& c : cases) {
            for (Regime r : {Immediate, EditBunch, Batch}) {
                SCOPED_TRACE(std::string(c.what) + ", " + RegimeNames[r] + ", line end " +
                             (eol[0] == '\r' ? (eol[1] ? "CR LF" : "CR") : "LF"));
                const std::string& want = r == Batch && !c.batchWant.empty() ? c.batchWant : c.want;
                EXPECT_EQ(after(withLineEnds(Linux, eol), opts, r, c.change), withLineEnds(want, eol));
            }
        }
    }
}

// Without options the library's own grammar and canonical lines: "#" means
// nothing, a header with a comment is an entry, a replaced line is
// key=value with its own line end.
TEST_F(IniStyleTest, CanonicalModeAndTheGrammarOfTheFormat) {
    const std::string text = "[global] # note\nk = 1\n#user=mysql\n[a]\n\tx = 1\n";
    for (const char* eol : Eols) {
        const std::string t = withLineEnds(text, eol);
        for (Regime r : {Immediate, EditBunch, Batch}) {
            SCOPED_TRACE(RegimeNames[r]);
            EXPECT_EQ(after(t, 0, r, [](ZoIni& i) { return i.put("a", "x", "2"); }),
                      withLineEnds("[global] # note\nk = 1\n#user=mysql\n[a]\nx=2\n", eol));
            EXPECT_EQ(after(t, 0, r, [](ZoIni& i) { return i.put("global", "k", "2"); }),
                      withLineEnds(text + "\n[global]\nk=2\n", eol));
        }
        ZoIni plain(dos("t.ini"), 0);
        put("t.ini", t);
        plain.load(dos("t.ini"));
        EXPECT_EQ(str(plain[""]["#user"]), "mysql");
        EXPECT_EQ(str(plain[""]["k"]), "1");
        ZoIni dialect(dos("t.ini"), ZoIniHashComments | ZoIniHeaderComments);
        EXPECT_EQ(dialect[""].GetPtr("#user"), nullptr);
        EXPECT_EQ(str(dialect["global"]["k"]), "1");
    }
}

TEST_F(IniStyleTest, StyleOfReplacedAndNewLines) {
    const struct {
        const char* before;
        const char* sect;
        const char* key;
        const char* val;
        const char* want;
    } cases[] = {
        {"[a]\n  Key   =   old  \n", "a", "KEY", "new", "[a]\n  Key   =   new  \n"},
        {"[a]\nk = \" x \"\n", "a", "k", "y", "[a]\nk = y\n"},        // quoted only when needed
        {"[a]\nk = y\n", "a", "k", "\"q\"", "[a]\nk = \"\"q\"\"\n"},  // reads back as given
        {"[a]\n\tflag\n", "a", "flag", "on", "[a]\n\tflag=on\n"},     // a key alone gets its "="
        {"[a]\nk =\n", "a", "k", "v", "[a]\nk =v\n"},
        // Of an empty value, the white space after "=" stays before the new one.
        {"[a]\nk = \n", "a", "k", "v", "[a]\nk = v\n"},
        {"[a]\nk =\t\f\r\n", "a", "k", "v", "[a]\nk =\t\fv\r\n"},
        {"[a]\nk = \nz=1\n", "a", "k", "", "[a]\nk = \nz=1\n"},
        // New entries copy the section's last entry, else the file's.
        {"[a]\n\tx = 1\n[b]\n  y=2\n", "a", "n", "v", "[a]\n\tx = 1\n\tn = v\n[b]\n  y=2\n"},
        {"[a]\n\tx = 1\n[b]\n", "b", "n", "v", "[a]\n\tx = 1\n[b]\n\tn = v\n"},
        {"[a]\n\tx= 1\n", "c", "n", "v", "[a]\n\tx= 1\n\n[c]\n\tn = v\n"},
        {"[a]\n", "a", "n", "v", "[a]\nn=v\n"},
    };
    for (const auto& c : cases) {
        for (Regime r : {Immediate, EditBunch, Batch}) {
            EXPECT_EQ(after(c.before, ZoIniKeepStyle, r, [&](ZoIni& i) { return i.put(c.sect, c.key, c.val); }), c.want)
                << c.before << " " << RegimeNames[r];
        }
    }
}

TEST_F(IniStyleTest, DialectsReadAndWriteAlike) {
    const unsigned opts = ZoIniHashComments | ZoIniHeaderComments;
    const std::string text = "#user=mysql\n[insta] # note\n  ; old\nport=1\n[b] ;x\n[c]#no\n";
    put("t.ini", text);
    ZoIni ini(dos("t.ini"), opts);
    EXPECT_EQ(ini.options(), opts);
    EXPECT_EQ(ini.GetPtr(""), nullptr);
    EXPECT_EQ(str(ini["insta"]["port"]), "1");
    EXPECT_NE(ini.GetPtr("b"), nullptr);
    EXPECT_EQ(ini.GetPtr("c"), nullptr);  // no white space before the comment: the key "[c]#no"
    EXPECT_NE(ini["b"].GetPtr("[c]#no"), nullptr);
    ASSERT_TRUE(ini.put("insta", "port", "2"));
    ASSERT_TRUE(ini.put("b", "k", "v"));
    EXPECT_EQ(get("t.ini"), "#user=mysql\n[insta] # note\n  ; old\nport=2\n[b] ;x\n[c]#no\nk=v\n");
    // What reads as a comment or a header is refused as a key.
    for (const char* key : {"#k", "[x] ;y", "[x] #y"})
        EXPECT_EQ(ZoIniCheckPut("s", key, "v", opts), ZoIniPutNotReadBack) << key;
    EXPECT_EQ(ZoIniCheckPut("s", "#k", "v", 0), ZoIniPutOk);
    EXPECT_FALSE(ini.put("s", "#k", "v"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ZoIniCheckPut("s", "k#", "v", opts), ZoIniPutOk);
    // setOptions takes effect with the next read.
    ini.setOptions(0);
    ini.refresh();
    EXPECT_EQ(str(ini[""]["#user"]), "mysql");
}

// The one rule of what a put may write, at the boundary lengths.
TEST_F(IniStyleTest, CheckPutAgreesWithPutAtTheBoundaries) {
    const std::size_t max = String::MaxLength;
    const struct {
        std::size_t sect, key, val;
        bool quoted;
        ZoIniPutCheck want;
    } cases[] = {
        {max - 2, 1, 0, false, ZoIniPutOk},       {max - 1, 1, 0, false, ZoIniPutTooLong},
        {1, 10, max - 11, false, ZoIniPutOk},     {1, 10, max - 10, false, ZoIniPutTooLong},
        {1, 10, max - 13, true, ZoIniPutOk},  // the quotes count
        {1, 10, max - 12, true, ZoIniPutTooLong},
    };
    for (const auto& c : cases) {
        const String sect(std::string(c.sect, 's').c_str());
        const String key(std::string(c.key, 'k').c_str());
        const String val(c.quoted ? (" " + std::string(c.val - 1, 'v')).c_str() : std::string(c.val, 'v').c_str());
        EXPECT_EQ(ZoIniCheckPut(sect, key, val), c.want) << c.sect << " " << c.key << " " << c.val;
        put("t.ini", "");
        ZoIni ini(dos("t.ini"));
        EXPECT_EQ(ini.put(sect, key, val), c.want == ZoIniPutOk);
        if (c.want == ZoIniPutOk) {
            EXPECT_EQ(str(ZoIni(dos("t.ini"))[sect][key]), str(val));
        }
    }
    // Line breaks are looked for before trimming; keys are trimmed when
    // written and looked up as given.
    EXPECT_EQ(ZoIniCheckPut("s", "\nX", "v"), ZoIniPutLineBreak);
    EXPECT_EQ(ZoIniCheckPut("s\r", "x", "v"), ZoIniPutLineBreak);
    EXPECT_EQ(ZoIniCheckPut("s", " \t ", "v"), ZoIniPutEmptyKey);
    put("t.ini", "");
    ZoIni ini(dos("t.ini"));
    EXPECT_FALSE(ini.put("s", "\nX", "v"));
    EXPECT_FALSE(ini.remove("s", "k\n"));
    EXPECT_FALSE(ini.remove("\ns"));
    ASSERT_TRUE(ini.put("s", " k ", "v"));
    EXPECT_EQ(get("t.ini"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(ini["s"].GetPtr(" k "), nullptr);
    EXPECT_EQ(str(ini["s"]["k"]), "v");
}

namespace {
// Runs body in a child process and waits for it; its exit status.
int inChild(const std::function<int()>& body) {
    const pid_t p = fork();
    if (p == 0)
        _exit(body());
    int status = 0;
    waitpid(p, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
}  // namespace

// Another process writes the file between the load and the end of the
// batch: its new key, new section and changed key survive, the key both
// changed takes the batch's value, and references held across the sync read
// what a reload reads.
TEST_F(IniStyleTest, BatchKeepsWhatAnotherProcessWrote) {
    for (const char* eol : Eols) {
        for (bool editing : {false, true}) {
            SCOPED_TRACE(editing ? "batch of immediate changes" : "batch");
            put("t.ini", withLineEnds("[s]\nshared=0\nmine=0\nkeep=1\nchanged=1\ndup=1\ndup=2\n", eol));
            ZoIni ini(dos("t.ini"));
            const String& keep = ini["s"]["keep"];
            const String& changed = ini["s"]["changed"];
            const ZoIniSection& s = ini["s"];
            editing ? ini.startEditBunch() : ini.startBunch();
            ASSERT_TRUE(ini.put("s", "shared", "batch"));
            ASSERT_TRUE(ini.put("s", "mine", "batch"));
            ASSERT_TRUE(ini.put("s", "new", "batch"));
            ASSERT_EQ(inChild([&] {
                          ZoIni other(dos("t.ini"));
                          return other.put("s", "theirs", "1") && other.put("other", "k", "v") &&
                                         other.put("s", "changed", "2") && other.put("s", "shared", "theirs")
                                     ? 0
                                     : 1;
                      }),
                      0);
            ASSERT_TRUE(ini.endBunch());
            EXPECT_EQ(
                get("t.ini"),
                withLineEnds("[s]\nshared=batch\nmine=batch\nkeep=1\nchanged=2\ndup=1\ndup=2\ntheirs=1\nnew=batch\n\n"
                             "[other]\nk=v\n",
                             eol));
            ZoIni back(dos("t.ini"));
            EXPECT_EQ(dump(ini), dump(back));
            EXPECT_EQ(str(keep), "1");
            EXPECT_EQ(str(changed), "2");
            EXPECT_EQ(&s, &ini["s"]);
            EXPECT_EQ(str(s["theirs"]), "1");
        }
    }
}

TEST_F(IniStyleTest, BatchOfImmediateChangesIsTheCallsWrittenOnce) {
    const std::string text = "; c\n[a]\nk=1\nk=2\n\n[b]\nx=1\n";
    const std::vector<Change> steps = {
        [](ZoIni& i) { return i.put("a", "k", "3"); },    [](ZoIni& i) { return i.put("New", "k", "v"); },
        [](ZoIni& i) { return i.remove("b"); },           [](ZoIni& i) { return i.put("b", "y", "1"); },
        [](ZoIni& i) { return i.remove("a", "k"); },      [](ZoIni& i) { return i.putChanged("b", "y", "1"); },
        [](ZoIni& i) { return i.put("", "top", " v "); }, [](ZoIni& i) { return i.put("new", "a", "\"q\""); },
    };
    put("t.ini", text);
    ZoIni one(dos("t.ini"));
    for (const Change& step : steps)
        ASSERT_TRUE(step(one));
    const std::string want = get("t.ini");
    EXPECT_EQ(want, "top=\" v \"\n; c\n[a]\n\n[New]\nk=v\na=\"\"q\"\"\n\n[b]\ny=1\n");

    put("t.ini", text);
    ZoIni ini(dos("t.ini"));
    ini.startEditBunch();
    ini.startBunch();  // nested: the outermost start decides the kind
    for (const Change& step : steps)
        ASSERT_TRUE(step(ini));
    EXPECT_TRUE(ini.endBunch());
    EXPECT_EQ(get("t.ini"), text);
    // All or nothing: a failed write leaves the file and keeps the batch.
    hostFailCommitsAfter(2);
    EXPECT_FALSE(ini.endBunch());
    EXPECT_EQ(get("t.ini"), text);
    EXPECT_TRUE(ini.changesPending());
    hostFailCommitsAfter(-1);
    EXPECT_TRUE(ini.doSyncBunch());
    EXPECT_EQ(get("t.ini"), want);
    EXPECT_EQ(dump(ini), dump(ZoIni(dos("t.ini"))));
}

// ZOUT_LINE_END chooses the line end for new text at its first use; the
// child is this same test program.
TEST_F(IniStyleTest, LineEndForNewText) {
    if (const char* child = std::getenv("ZOUT_LINE_END_CHILD")) {
        ZoCreateFile(child, "a\nb\n");
        return;
    }
    int n = 0;
    for (const char* setting : {"lf", "LF", "crlf", "other"}) {
        const std::string out = "env" + std::to_string(++n);  // DOS names have no case
        const std::string childVar = "ZOUT_LINE_END_CHILD=y:\\" + out;
        const std::string lineEnd = "ZOUT_LINE_END=" + std::string(setting);
        const std::string drive = "ZOUT_DRIVE_Y=" + dir;
        const std::string filter = "--gtest_filter=IniStyleTest.LineEndForNewText";
        char* argv[] = {const_cast<char*>("self"), const_cast<char*>(filter.c_str()), nullptr};
        char* envp[] = {const_cast<char*>(childVar.c_str()), const_cast<char*>(lineEnd.c_str()),
                        const_cast<char*>(drive.c_str()), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", &quiet, nullptr, argv, envp), 0);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(get(out), setting[0] == 'l' || setting[0] == 'L' ? "a\nb\n" : "a\r\nb\r\n") << setting;
    }

    const ZoLineEndKind was = ZoLineEnd();
    ZoSetLineEnd(ZoLineEndLf);
    EXPECT_STREQ(ZoLineEndText(), "\n");
    {
        ZoIni ini(dos("new.ini"));
        ASSERT_TRUE(ini.put("s", "k", "v"));
        EXPECT_EQ(get("new.ini"), "[s]\nk=v\n");
        put("crlf.ini", "[s]\r\nk=1\r\n");
        ZoIni crlf(dos("crlf.ini"));
        ASSERT_TRUE(crlf.put("s", "j", "2"));
        EXPECT_EQ(get("crlf.ini"), "[s]\r\nk=1\r\nj=2\r\n");  // an existing file keeps its own
        {
            ZoFile f(dos("lines.txt"), "w");
            f.putLine(String("one"));
            f.putChar('\n');
        }
        EXPECT_EQ(get("lines.txt"), "one\n\n");
        ASSERT_EQ(ZoCreateFile(dos("created.txt"), "x\ny\n"), 1);
        EXPECT_EQ(get("created.txt"), "x\ny\n");
    }
    ZoSetLineEnd(ZoLineEndCrLf);
    EXPECT_STREQ(ZoLineEndText(), "\r\n");
    ASSERT_EQ(ZoCreateFile(dos("created.txt"), "x\ny\n"), 1);
    EXPECT_EQ(get("created.txt"), "x\r\ny\r\n");
    ZoSetLineEnd(was);
}

}  // namespace
