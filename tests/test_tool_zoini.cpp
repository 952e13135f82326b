// The zoini program, driven as a user drives it: each test runs the built
// binary on fixture files in a fresh temporary directory and checks its
// output, its exit code, its error line and the file byte for byte.
#include "files_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the program in a child process and compares its exit code, its two output streams and the
// bytes of the file with literal expectations. A test writes a fixture with put, calls zoini()
// with arguments and perhaps a How, and reads the result from an Outcome. The three standard
// streams pass through files in the .io subdirectory of the test's directory, and a later call
// overwrites those of an earlier one. That directory is also the child's working directory, so
// arguments name files by relative path while the test itself reaches them through host() and
// get().
struct Outcome {
    // The child's exit code, or -1 when a signal ended it. The values 120 to 124 come from a setup
    // step that failed in the child before the program ran.
    int code;
    std::string out, err;
};

// How the program is started.
struct How {
    // Empty by default, so a command that reads it meets the end at once instead of waiting for a
    // terminal.
    std::string input;          // standard input
    bool unprivileged = false;  // as uid 65534, so that permissions hold for root too
    // A negative value leaves the limit as it is, while 0 is a real limit under which no file can
    // grow.
    long maxFileSize = -1;      // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    std::string tmpdir;         // TMPDIR, when not empty
};

// Adds the .io directory and the runner to the temporary directory that the base class provides.
class Zoini : public TempDirTest {
protected:
    // The base class goes first, because dir is used from the next step on.
    void SetUp() override {
        TempDirTest::SetUp();
        // Reachable by the unprivileged user of some tests.
        chmod(dir.c_str(), 0755);
        // The mode given to mkdir is cut by the umask, so chmod sets it once more in full.
        ASSERT_EQ(mkdir(host(".io").c_str(), 0777), 0);
        chmod(host(".io").c_str(), 0777);
    }
    // Gives the owner full rights on the directories again before the base class cleans up.
    // AFailedWriteChangesNothing leaves one at mode 0555, and an ordinary user cannot remove the
    // entries of such a directory.
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory(ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        TempDirTest::TearDown();
    }

    // Forks, ties the standard streams to files, applies the How and executes the program, then
    // waits and reads the files back. With files instead of pipes the child cannot block on a full
    // pipe, so the parent needs no reading loop. The arguments begin after the program's name.
    Outcome zoini(const std::vector<std::string>& args, const How& how = How()) {
        std::string in = host(".io/in"), out = host(".io/out"), err = host(".io/err");
        put(".io/in", how.input);
        pid_t child = fork();
        if (child == 0) {
            // The stream files are opened before the user changes, so they are created with the
            // test's own rights, and the program inherits them already open.
            int fin = open(in.c_str(), O_RDONLY);
            int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // Each setup step that fails leaves with a code of its own, so it cannot pass for a
            // result of the program. _exit also keeps the child from running the exit handlers and
            // flushing the stdio buffers it inherited from the test process.
            if (fin < 0 || fout < 0 || ferr < 0 || dup2(fin, 0) < 0 || dup2(fout, 1) < 0 || dup2(ferr, 2) < 0)
                _exit(120);
            // The order counts: after setuid the process may no longer change its groups, so these
            // go first. Unless the test runs as root the step is skipped, since another user
            // cannot make the change.
            if (how.unprivileged && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(121);
            if (how.maxFileSize >= 0) {
                // An ignored signal stays ignored across execv. A write beyond the limit then
                // fails with EFBIG, which the program can report, instead of killing it.
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit r = {rlim_t(how.maxFileSize), rlim_t(how.maxFileSize)};
                // Soft and hard limit are equal, so an unprivileged program cannot raise its limit
                // again.
                if (setrlimit(RLIMIT_FSIZE, &r) != 0)
                    _exit(122);
            }
            if (!how.tmpdir.empty())
                setenv("TMPDIR", how.tmpdir.c_str(), 1);
            // The directory is entered after the user has changed, which works because SetUp gave
            // it mode 0755.
            if (chdir(dir.c_str()) != 0)
                _exit(123);
            // execv wants pointers to non-const char but does not write through them, hence the
            // casts. The strings belong to args, which outlives the call.
            std::vector<char*> argv{const_cast<char*>(ZOINI_PATH)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // The null pointer ends the list; execv has no other way to know its length.
            argv.push_back(nullptr);
            // execv returns only when it fails, so the exit with 124 is reached in that case
            // alone.
            execv(ZOINI_PATH, argv.data());
            _exit(124);
        }
        int status = 0;
        // EXPECT is used rather than ASSERT, because ASSERT returns without a value and this
        // function has to return an Outcome.
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, get(".io/out"), get(".io/err")};
    }
};

// Fixture text: comments, blank lines, odd spacing, a key in capitals, a
// section in two blocks, a last line without a line end. Its lines end with
// LF; the lines the library writes end with CR LF, and all others keep theirs.
const std::string sample = "; Settings\n"
                           "\n"
                           "[Server]\n"
                           "host = 0.0.0.0\n"
                           "   Port=8080   \n"
                           "; the end of server\n"
                           "\n"
                           "[logging]\n"
                           "level = info\n"
                           "\n"
                           "[ server ]\n"
                           "name = \" padded \"";

// Identifies the file behind a path, so that a test can tell whether it was replaced by another
// one. The result is 0 when stat fails.
ino_t inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(Zoini, GetPrintsValuesAndSections) {
    put("a.ini", sample);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    } cases[] = {
        {{"get", "a.ini", "server", "port"}, 0, "8080\n", ""},
        {{"get", "a.ini", " SERVER ", "PORT "}, 0, "8080\n", ""},
        {{"get", "a.ini", "server", "name"}, 0, " padded \n", ""},
        {{"get", "a.ini", "server"}, 0, "host=0.0.0.0\nPort=8080\nname=\" padded \"\n", ""},
        {{"get", "a.ini", "logging"}, 0, "level=info\n", ""},
        {{"get", "a.ini", "server", "nothing"}, 1, "", "zoini: no key 'nothing' in section 'server' of 'a.ini'\n"},
        {{"get", "a.ini", "nothing", "port"}, 1, "", "zoini: no section 'nothing' in 'a.ini'\n"},
        {{"get", "a.ini", "nothing"}, 1, "", "zoini: no section 'nothing' in 'a.ini'\n"},
        {{"get", "a.ini", "", "port"}, 1, "", "zoini: no entries before the first header in 'a.ini'\n"},
        {{"sections", "a.ini"}, 0, "logging\nserver\n", ""},
        {{"list", "a.ini"},
         0,
         "[Server] host = 0.0.0.0\n[Server] Port = 8080\n[logging] level = info\n[server] name =  padded \n",
         ""},
    };
    for (const auto& c : cases) {
        Outcome r = zoini(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[2];
        EXPECT_EQ(r.out, c.out) << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[2];
    }
    put("top.ini", "before=1\n[s]\nk=v\n");
    EXPECT_EQ(zoini({"get", "top.ini", "", "before"}).out, "1\n");
    EXPECT_EQ(zoini({"sections", "top.ini"}).out, "\ns\n");
    EXPECT_EQ(get("a.ini"), sample);

    // "-" is standard input.
    How in;
    in.input = sample;
    EXPECT_EQ(zoini({"get", "-", "server", "port"}, in).out, "8080\n");
    EXPECT_EQ(zoini({"sections", "-"}, in).out, "logging\nserver\n");
    EXPECT_EQ(zoini({"list", "-"}, in).out, zoini({"list", "a.ini"}).out);
    Outcome none = zoini({"get", "-", "x", "y"}, in);
    EXPECT_EQ(none.err, "zoini: no section 'x' in 'standard input'\n");
}

TEST_F(Zoini, SetChangesOnlyItsLine) {
    const std::string file = "a.ini";
    const struct {
        std::vector<std::string> args;
        std::string want;
    } cases[] = {
        // an existing key: only its value changes, the line keeps its style
        {{"set", "a.ini", "SERVER", "port", "9090"},
         "; Settings\n\n[Server]\nhost = 0.0.0.0\n   Port=9090   \n; the end of server\n\n[logging]\nlevel = info\n\n"
         "[ server ]\nname = \" padded \""},
        // ... or with --canonical, KEY=VALUE with the key as given
        {{"set", "--canonical", "a.ini", "SERVER", "port", "9090"},
         "; Settings\n\n[Server]\nhost = 0.0.0.0\nport=9090\n; the end of server\n\n[logging]\nlevel = info\n\n"
         "[ server ]\nname = \" padded \""},
        // a new key: after the section's last entry, ahead of trailing
        // comments, in the style of that entry
        {{"set", "a.ini", "logging", "file", "/var/log/x.log"},
         "; Settings\n\n[Server]\nhost = 0.0.0.0\n   Port=8080   \n; the end of server\n\n[logging]\nlevel = info\n"
         "file = /var/log/x.log\n\n[ server ]\nname = \" padded \""},
        // a new section at the end; the last line gets the file's line end
        {{"set", "a.ini", "Cache", "size", " 256 "}, sample + "\n[Cache]\nsize = \" 256 \"\n"},
        {{"set", "--canonical", "a.ini", "Cache", "size", " 256 "}, sample + "\n[Cache]\nsize=\" 256 \"\n"},
        // VALUE is taken as it stands, even with a leading '-'
        {{"set", "a.ini", "logging", "level", "-1"},
         "; Settings\n\n[Server]\nhost = 0.0.0.0\n   Port=8080   \n; the end of server\n\n[logging]\nlevel = -1\n\n"
         "[ server ]\nname = \" padded \""},
    };
    for (const auto& c : cases) {
        put(file, sample);
        Outcome r = zoini(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(get(file), c.want) << c.args[2] << " " << c.args[4];
    }
    put(file, sample);
    EXPECT_EQ(zoini({"get", "a.ini", "cache", "size"}).code, 1);
    ASSERT_EQ(zoini({"set", "a.ini", "cache", "size", "1"}).code, 0);
    EXPECT_EQ(zoini({"get", "a.ini", "cache", "size"}).out, "1\n");
}

TEST_F(Zoini, SetOfTheValueAlreadyThereDoesNotWrite) {
    put("a.ini", sample);
    ino_t before = inode(host("a.ini"));
    // The stored line is "   Port=8080   ". Neither the different case of the key nor the spacing
    // counts as a change.
    Outcome r = zoini({"set", "a.ini", "server", "PORT", "8080"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(get("a.ini"), sample);
    // Equal bytes alone would not show a rewrite with the same content. A file replaced by a new
    // one has another inode.
    EXPECT_EQ(inode(host("a.ini")), before);
}

// Reading takes the last line of a key that stands twice in a section, so
// set rewrites that one and leaves the first.
TEST_F(Zoini, SetOfAKeyThatStandsTwice) {
    put("d.ini", "; head\n[s]\nk=1\nother=x\nK = 2\n[t]\nk=5\n");
    ASSERT_EQ(zoini({"get", "d.ini", "s", "k"}).out, "2\n");
    Outcome r = zoini({"set", "d.ini", "s", "k", "3"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(zoini({"get", "d.ini", "s", "k"}).out, "3\n");
    EXPECT_EQ(get("d.ini"), "; head\n[s]\nk=1\nother=x\nK = 3\n[t]\nk=5\n");
}

TEST_F(Zoini, SetCreatesAMissingFile) {
    // A new file's lines end with LF, or with --crlf CR LF.
    ASSERT_EQ(zoini({"set", "new.ini", "s", "k", "v"}).code, 0);
    EXPECT_EQ(get("new.ini"), "[s]\nk=v\n");
    ASSERT_EQ(zoini({"set", "top.ini", "", "k", "v"}).code, 0);
    EXPECT_EQ(get("top.ini"), "k=v\n");
    ASSERT_EQ(zoini({"set", "--crlf", "dos.ini", "s", "k", "v"}).code, 0);
    EXPECT_EQ(get("dos.ini"), "[s]\r\nk=v\r\n");
    // An empty file has no line end of its own either.
    put("empty.ini", "");
    ASSERT_EQ(zoini({"set", "empty.ini", "s", "k", "v"}).code, 0);
    EXPECT_EQ(get("empty.ini"), "[s]\nk=v\n");
}

TEST_F(Zoini, DelCutsKeysAndSections) {
    const std::string file = "a.ini";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string want, err;
    } cases[] = {
        {{"del", "a.ini", "server", "HOST"},
         0,
         "; Settings\n\n[Server]\n   Port=8080   \n; the end of server\n\n[logging]\nlevel = info\n\n"
         "[ server ]\nname = \" padded \"",
         ""},
        // both blocks of the section, the comments inside them too
        {{"del", "a.ini", "Server"}, 0, "; Settings\n\n[logging]\nlevel = info\n\n", ""},
        {{"del", "a.ini", "logging"},
         0,
         "; Settings\n\n[Server]\nhost = 0.0.0.0\n   Port=8080   \n; the end of server\n\n[ server ]\nname = \" padded "
         "\"",
         ""},
        {{"del", "a.ini", "server", "nothing"}, 1, sample, "zoini: no key 'nothing' in section 'server' of 'a.ini'\n"},
        {{"del", "a.ini", "nothing"}, 1, sample, "zoini: no section 'nothing' in 'a.ini'\n"},
        {{"del", "a.ini", "nothing", "k"}, 1, sample, "zoini: no section 'nothing' in 'a.ini'\n"},
        {{"del", "a.ini", "", "k"}, 1, sample, "zoini: no entries before the first header in 'a.ini'\n"},
    };
    for (const auto& c : cases) {
        put(file, sample);
        Outcome r = zoini(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[2];
        EXPECT_EQ(r.out, "") << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[2];
        EXPECT_EQ(get(file), c.want) << c.args[2];
    }
    Outcome missing = zoini({"del", "missing.ini", "s"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "zoini: cannot read 'missing.ini': No such file or directory\n");
    EXPECT_FALSE(fs::exists(host("missing.ini")));

    // The entries before the first header, and those alone.
    put("top.ini", "k=1\n; c\nK = 2\nj=3\n[s]\nk=4\n");
    EXPECT_EQ(zoini({"del", "top.ini", "", "k"}).code, 0);
    EXPECT_EQ(get("top.ini"), "; c\nj=3\n[s]\nk=4\n");
}

TEST_F(Zoini, BatchWritesOnceAndDryRunPrints) {
    const std::string file = "a.ini";
    const std::string input = "# comment line\n"
                              "set server port 9090\n"
                              "set 'logging' \"file\" '/var/log/a b.log'  # a comment\n"
                              "set logging color \\\n   yes\n"
                              "del server host\n"
                              "set New key 'v'\n";
    // The changes in order, as the single commands make them.
    const std::string want =
        "; Settings\n\n[Server]\n   Port=9090   \n; the end of server\n\n[logging]\nlevel = info\n"
        "file = /var/log/a b.log\ncolor = yes\n\n[ server ]\nname = \" padded \"\n[New]\nkey = v\n";
    put(file, sample);
    std::string tmp = host("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    How how;
    how.input = input;
    how.tmpdir = tmp;
    for (const char* opt : {"--dry-run", "-n"}) {
        Outcome dry = zoini({"batch", opt, "a.ini"}, how);
        EXPECT_EQ(dry.code, 0) << dry.err;
        EXPECT_EQ(dry.out, want);
        EXPECT_EQ(get(file), sample);
        EXPECT_TRUE(fs::is_empty(tmp)) << "the dry run left its scratch copy";
    }
    Outcome r = zoini({"batch", "a.ini"}, how);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(get(file), want);

    how.input = "";
    EXPECT_EQ(zoini({"batch", "a.ini", "--dry-run"}, how).out, want);
}

TEST_F(Zoini, ABadBatchChangesNothing) {
    const std::string file = "a.ini";
    put(file, sample);
    const struct {
        const char* input;
        const char* err;
    } cases[] = {
        {"set s k v\nset s k\n", "zoini: line 2: usage: set SECTION KEY VALUE\n"},
        {"del s\ndel\n", "zoini: line 2: usage: del SECTION [KEY]\n"},
        {"set s k v\n\nput s k v\n", "zoini: line 3: unknown command 'put' (set or del)\n"},
        {"set s k 'a\nb'\n", "zoini: line 1: the value holds a line break, which an INI line cannot hold\n"},
        {"set s k 'open\n", "zoini: line 1: unterminated quote\n"},
        {"del ''\n", "zoini: line 1: the entries before the first section header cannot be deleted as a section\n"},
        {"set s 'a=b' v\n", "zoini: line 1: the line of key 'a=b' would not read back as that key and value (a key "
                            "that holds '=' or begins a comment, or a line that reads as a section header)\n"},
    };
    for (const auto& c : cases) {
        How how;
        how.input = c.input;
        Outcome r = zoini({"batch", "a.ini"}, how);
        EXPECT_EQ(r.code, 2) << c.input;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(get(file), sample);
    }
}

std::string notBack(const std::string& key) {
    return "the line of key '" + key +
           "' would not read back as that key and value (a key that holds '=' or begins a comment, or a line that "
           "reads as a section header)";
}

TEST_F(Zoini, RefusedNamesAndValues) {
    const std::string file = "a.ini";
    put(file, sample);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"set", "a.ini", "s", "k", "two\nlines"}, "the value holds a line break, which an INI line cannot hold"},
        {{"set", "a.ini", "s", "k", "cr\r"}, "the value holds a line break, which an INI line cannot hold"},
        {{"set", "a.ini", "s\nt", "k", "v"}, "the section name holds a line break, which an INI line cannot hold"},
        {{"set", "a.ini", "s", "k\n", "v"}, "the key holds a line break, which an INI line cannot hold"},
        {{"set", "a.ini", "s", "  ", "v"}, "the key is empty"},
        {{"set", "a.ini", "s", "a=b", "v"}, notBack("a=b")},
        {{"set", "a.ini", "s", ";k", "v"}, notBack(";k")},
        {{"set", "a.ini", "s", "#k", "v"}, notBack("#k")},
        {{"set", "a.ini", "s", "[k", "v]"}, notBack("[k")},
        {{"set", "a.ini", "s", "k", std::string(70000, 'x')}, "the value is longer than 64490 characters"},
        // The library's own limit: key, "=" and the value (in quotes when
        // they are needed) in 64490 characters.
        {{"set", "a.ini", "s", "k", std::string(64489, 'x')},
         "the section header or the line of key 'k' would be longer than 64490 characters"},
        {{"set", "a.ini", "s", "k", " " + std::string(64486, 'x')},
         "the section header or the line of key 'k' would be longer than 64490 characters"},
        {{"del", "a.ini", ""}, "the entries before the first section header cannot be deleted as a section"},
        {{"del", "a.ini", " "}, "the entries before the first section header cannot be deleted as a section"},
    };
    for (const auto& c : cases) {
        Outcome r = zoini(c.args);
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.err, "zoini: " + c.err + "\n");
        EXPECT_EQ(get(file), sample);
    }
    // A value with white space at an end is quoted: the line is no header.
    ASSERT_EQ(zoini({"set", "a.ini", "s", "[k", " v]"}).code, 0);
    EXPECT_EQ(zoini({"get", "a.ini", "s", "[k"}).out, " v]\n");
    // "#" begins a comment only in the dialect; the longest lines fit.
    ASSERT_EQ(zoini({"set", "--ini-grammar", "a.ini", "s", "#k", "v"}).code, 0);
    EXPECT_EQ(zoini({"get", "--ini-grammar", "a.ini", "s", "#k"}).out, "v\n");
    EXPECT_EQ(zoini({"set", "a.ini", "s", "k", std::string(64488, 'x')}).code, 0);
    EXPECT_EQ(zoini({"set", "a.ini", "s", "k", " " + std::string(64485, 'x')}).code, 0);
}

TEST_F(Zoini, UsageErrorsAndHelp) {
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{}, "no command given; see 'zoini --help'"},
        {{"frob"}, "'frob' is not a zoini command; see 'zoini --help'"},
        {{"--frob"}, "unknown option '--frob'; see 'zoini --help'"},
        {{"set", "a.ini", "s", "k"}, "set: missing VALUE; see 'zoini set --help'"},
        {{"get", "a.ini"}, "get: missing SECTION; see 'zoini get --help'"},
        {{"get", "a.ini", "s", "k", "x"}, "get: too many arguments; see 'zoini get --help'"},
        {{"get", "-x", "a.ini", "s"}, "get: unknown option '-x'; see 'zoini get --help'"},
        {{"set", "--dry-run", "a.ini", "s", "k", "v"}, "set: unknown option '--dry-run'; see 'zoini set --help'"},
        {{"help", "frob"}, "'frob' is not a zoini command; see 'zoini --help'"},
    };
    for (const auto& c : cases) {
        Outcome r = zoini(c.args);
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("zoini: ") + c.err + "\n");
    }
    EXPECT_FALSE(fs::exists(host("a.ini")));

    Outcome help = zoini({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: zoini COMMAND", 0), 0u) << help.out;
    for (const char* c : {"get", "sections", "set", "del", "batch"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + c + " "), std::string::npos) << c;
        Outcome one = zoini({c, "--help"});
        EXPECT_EQ(one.code, 0);
        EXPECT_EQ(one.out.rfind(std::string("usage: zoini ") + c + " ", 0), 0u) << one.out;
        EXPECT_EQ(zoini({"help", c}).out, one.out);
        EXPECT_EQ(zoini({c, "x.ini", "-h"}).out, one.out);
    }
    Outcome version = zoini({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("zoini ", 0), 0u);

    // "--" ends the options: names that begin with '-'
    ASSERT_EQ(zoini({"set", "--", "-odd.ini", "-s", "-k", "v"}).code, 0);
    EXPECT_EQ(get("-odd.ini"), "[-s]\n-k=v\n");
}

// An unreadable file is exit code 1 for get and sections, which only read, and 3 for set and
// batch, which change files. Unlike an absent key, it also gives an error line.
TEST_F(Zoini, FilesThatCannotBeRead) {
    Outcome r = zoini({"get", "missing.ini", "s", "k"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "zoini: cannot read 'missing.ini': No such file or directory\n");
    EXPECT_EQ(zoini({"sections", "missing.ini"}).code, 1);

    // A file that exists but cannot be read is never replaced.
    put("secret.ini", sample);
    chmod(host("secret.ini").c_str(), 0600);
    How nobody;
    nobody.unprivileged = true;
    r = zoini({"set", "secret.ini", "s", "k", "v"}, nobody);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "zoini: cannot read 'secret.ini': Permission denied\n");
    EXPECT_EQ(get("secret.ini"), sample);
    nobody.input = "set s k v\n";
    EXPECT_EQ(zoini({"batch", "secret.ini"}, nobody).code, 3);
    EXPECT_EQ(zoini({"get", "secret.ini", "server", "port"}, nobody).code, 1);
    EXPECT_EQ(get("secret.ini"), sample);
}

// A write that fails leaves the file as it was, exit 3 and one error line.
TEST_F(Zoini, AFailedWriteChangesNothing) {
    ASSERT_EQ(mkdir(host("ro").c_str(), 0755), 0);
    put("ro/a.ini", sample);
    chmod(host("ro/a.ini").c_str(), 0644);
    // The directory is closed only after the fixture has been written into it, because mode 0555
    // keeps an ordinary user from creating files there.
    chmod(host("ro").c_str(), 0555);
    How nobody;
    nobody.unprivileged = true;
    const std::vector<std::string> changes[] = {
        {"set", "ro/a.ini", "server", "port", "1"},
        {"set", "ro/a.ini", "new", "k", "v"},
        {"del", "ro/a.ini", "server", "host"},
        {"del", "ro/a.ini", "logging"},
        {"batch", "ro/a.ini"},
    };
    // This serves the batch entry of the list. Both of its commands would change the sample.
    nobody.input = "set server port 1\ndel logging\n";
    for (const auto& args : changes) {
        Outcome r = zoini(args, nobody);
        EXPECT_EQ(r.code, 3) << args[0] << " " << args[2];
        EXPECT_EQ(r.err, "zoini: cannot write 'ro/a.ini': Permission denied\n") << args[0] << " " << args[2];
        EXPECT_EQ(get("ro/a.ini"), sample);
    }
    // Nothing needs writing when the file holds the value already.
    Outcome same = zoini({"set", "ro/a.ini", "server", "port", "8080"}, nobody);
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(get("ro/a.ini"), sample);

    // A file that may not grow (RLIMIT_FSIZE), whoever writes it.
    put("a.ini", sample);
    How small;
    // The limit is the present size of the file. The old host line has 15 bytes and the new one 30
    // with its CR LF, so the result cannot fit. The error line, which also goes to a file, is
    // short enough to be written under the same limit.
    small.maxFileSize = long(sample.size());
    Outcome r = zoini({"set", "a.ini", "server", "host", "a.much.longer.host.name"}, small);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "zoini: cannot write 'a.ini': File too large\n");
    EXPECT_EQ(get("a.ini"), sample);

    // A missing file is created, but a missing directory on the way to it is not.
    r = zoini({"set", "no/such/dir/a.ini", "s", "k", "v"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "zoini: cannot write 'no/such/dir/a.ini': No such file or directory\n");
}

// A change to a FIFO is refused at once (exit 3) instead of waiting for a
// writer to open it, and no lock file is made.
TEST_F(Zoini, ChangesToAFifoAreRefusedAtOnce) {
    ASSERT_EQ(mkfifo(host("p.ini").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"set", "p.ini", "s", "k", "v"}, ""},
        {{"del", "p.ini", "s", "k"}, ""},
        {{"batch", "p.ini"}, "set s k v\n"},
        {{"batch", "-n", "p.ini"}, "set s k v\n"},
    };
    for (const auto& c : cases) {
        // Should the program wait on the FIFO after all, this opens its other
        // end after a while, so that the test fails instead of hanging.
        std::atomic<bool> done{false}, waited{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int i = 0; i < 50 && !done; ++i) {
                waited = true;
                const int fd = open(host("p.ini").c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        How how;
        how.input = c.input;
        const Outcome r = zoini(c.args, how);
        done = true;
        watchdog.join();
        EXPECT_FALSE(waited) << c.args[0] << " waited on the FIFO";
        EXPECT_EQ(r.code, 3) << c.args[0];
        EXPECT_EQ(r.err, "zoini: cannot write 'p.ini': Invalid argument\n");
        EXPECT_FALSE(exists("p.ini.lock"));
    }
}

// The README's first command runs this demo; it must show the file before
// and after its changes.
TEST_F(Zoini, TheDemoRuns) {
    std::string cmd = std::string("bash '") + ZOINI_DEMO + "' '" + ZOINI_PATH + "' >'" + host(".io/demo") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << get(".io/demo");
    std::string out = get(".io/demo");
    for (const char* part : {"port    = 8080", "\nport    = 9090", "+port    = 9090", "+level   = debug", "[tls]",
                             "certificate = /etc/service/cert.pem", "format = json", "-[cache]",
                             "\"server\": {\n    \"port\": \"9090\",", "\"tls\": {"})
        EXPECT_NE(out.find(part), std::string::npos) << part << " missing from:\n" << out;
}

// Runs a bash script in the test directory; its standard output, and the
// exit status in code.
std::string bash(const std::string& dir, const std::string& script, int* code = nullptr) {
    const std::string file = dir + "/.io/script.sh";
    std::ofstream(file, std::ios::binary) << script;
    std::string cmd = "cd '" + dir + "' && bash .io/script.sh 2>&1", text;
    std::FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    const int status = p ? pclose(p) : -1;
    if (code)
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

bool havePython() { return std::system("python3 -c '' >/dev/null 2>&1") == 0; }

// File names are taken as written; --dos-names maps them as the library's
// DOS names (any letter case, "\" between steps).
TEST_F(Zoini, FileNamesAreTakenAsWritten) {
    put("app.ini", sample);
    Outcome r = zoini({"get", "APP.INI", "server", "port"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "zoini: cannot read 'APP.INI': No such file or directory\n");
    ASSERT_EQ(zoini({"set", "APP.INI", "s", "k", "v"}).code, 0);
    EXPECT_EQ(get("app.ini"), sample);
    EXPECT_EQ(get("APP.INI"), "[s]\nk=v\n");
    ASSERT_EQ(zoini({"set", "a\\b.ini", "s", "k", "v"}).code, 0);
    EXPECT_TRUE(fs::exists(host("a\\b.ini")));

    fs::remove(host("APP.INI"));
    EXPECT_EQ(zoini({"get", "--dos-names", "APP.INI", "server", "port"}).out, "8080\n");
    ASSERT_EQ(zoini({"set", "--dos-names", "APP.INI", "server", "port", "1"}).code, 0);
    EXPECT_EQ(zoini({"get", "app.ini", "server", "port"}).out, "1\n");
    EXPECT_FALSE(fs::exists(host("APP.INI")));
}

// get and list never print a value cut to what the library holds.
TEST_F(Zoini, AValueLongerThanTheLibraryHoldsIsNeverPrintedCut) {
    const std::string longValue(70000, 'x');
    put("long.ini", "[s]\nshort=1\nk=" + longValue + "\n[t]\nk=" + longValue.substr(0, 100) + "\n");
    const std::string err = "zoini: the value of key 'k' in section 's' is longer than 64490 characters, more than "
                            "the library holds\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"get", "long.ini", "s", "k"},
                                                 {"get", "long.ini", "s"},
                                                 {"list", "long.ini"},
                                                 {"get", "--format=json", "long.ini", "s"}}) {
        Outcome r = zoini(args);
        EXPECT_EQ(r.code, 3) << args[1];
        EXPECT_EQ(r.err, err) << args[1];
        EXPECT_EQ(r.out.find(longValue.substr(0, 64490)), std::string::npos) << args[1];
    }
    EXPECT_EQ(zoini({"get", "long.ini", "s", "short"}).out, "1\n");
    EXPECT_EQ(zoini({"get", "long.ini", "t", "k"}).out, longValue.substr(0, 100) + "\n");
}

// A file with a bit of everything for the formats: a section in two blocks
// spelled two ways, a key twice, quotes and shell syntax in values, bytes
// that are not UTF-8, entries before the first header.
const std::string formats = "top = 1\n"
                            "[Desktop Entry]\n"
                            "Name=It's $(rm -rf /) `x` \"q\" \\ end\n"
                            "Name[de]=caf\xc3\xa9 \xff\xfe\n"
                            "Exec = run %u\n"
                            "[other]\n"
                            "k=\"\t tabbed \"\"\n"
                            "[desktop entry]\n"
                            "exec=second\n"
                            "[empty]\n";

TEST_F(Zoini, FormatsAreReadBackByTheirConsumers) {
    put("f.ini", formats);
    Outcome lines = zoini({"list", "f.ini"});
    EXPECT_EQ(lines.out, "[] top = 1\n"
                         "[Desktop Entry] Name = It's $(rm -rf /) `x` \"q\" \\ end\n"
                         "[Desktop Entry] Name[de] = caf\xc3\xa9 \xff\xfe\n"
                         "[Desktop Entry] Exec = run %u\n"
                         "[other] k = \t tabbed \"\n"
                         "[desktop entry] exec = second\n");
    EXPECT_EQ(zoini({"get", "--format=lines", "f.ini", "desktop entry", "exec"}).out,
              "[desktop entry] exec = second\n");

    // sh: one assignment per key, with the value a lookup gives, that eval
    // takes without running anything.
    Outcome sh = zoini({"list", "--format", "sh", "f.ini"});
    ASSERT_EQ(sh.code, 0) << sh.err;
    put("sh.out", sh.out);
    int code = 0;
    std::string vars = bash(dir,
                            "set -u; eval \"$(cat sh.out)\"; printf '%s|' \"$top\" \"$Desktop_Entry_Name\" "
                            "\"$Desktop_Entry_Name_de_\" \"$Desktop_Entry_Exec\" \"$other_k\"",
                            &code);
    EXPECT_EQ(code, 0) << vars;
    EXPECT_EQ(vars, "1|It's $(rm -rf /) `x` \"q\" \\ end|caf\xc3\xa9 \xff\xfe|second|\t tabbed \"|");
    Outcome one = zoini({"get", "--format=sh", "f.ini", "Desktop Entry"});
    EXPECT_EQ(one.out.rfind("Name='It'\\''s $(rm -rf /) `x` \"q\" \\ end'\nName_de_=", 0), 0u) << one.out;

    // json: an object of sections, each an object of keys; bytes that are
    // not UTF-8 become U+FFFD.
    Outcome json = zoini({"list", "--format=json", "f.ini"});
    ASSERT_EQ(json.code, 0) << json.err;
    put("json.out", json.out);
    if (!havePython())
        GTEST_SKIP() << "python3 is missing: the JSON text is not read back";
    std::string back = bash(dir,
                            "python3 -m json.tool json.out >/dev/null && python3 -c 'import json,sys; "
                            "d = json.load(open(\"json.out\")); print(sorted(d)); "
                            "e = d[\"Desktop Entry\"]; print(e[\"Name\"], e[\"Name[de]\"] == "
                            "\"caf\\u00e9 \\ufffd\\ufffd\", e[\"Exec\"], repr(d[\"other\"][\"k\"]), d[\"empty\"])'",
                            &code);
    EXPECT_EQ(code, 0) << back;
    EXPECT_EQ(back, "['', 'Desktop Entry', 'empty', 'other']\n"
                    "It's $(rm -rf /) `x` \"q\" \\ end True second '\\t tabbed \"' {}\n");
    EXPECT_EQ(zoini({"get", "--format=json", "f.ini", "other", "K"}).out,
              "{\n  \"other\": {\n    \"k\": \"\\t tabbed \\\"\"\n  }\n}\n");
}

// json of a file whose sections come in one block each prints as it reads
// (a second pass over the file); from standard input it groups first: the
// two give the same text.
TEST_F(Zoini, JsonIsTheSameReadOnceOrTwice) {
    const std::string text = "top=0\n[a]\nk=1\nj=2\n[b]\n[c]\nx=\"q\"\n";
    const std::string want =
        "{\n  \"\": {\n    \"top\": \"0\"\n  },\n  \"a\": {\n    \"k\": \"1\",\n    \"j\": \"2\"\n  },\n"
        "  \"b\": {},\n  \"c\": {\n    \"x\": \"q\"\n  }\n}\n";
    put("s.ini", text);
    How in;
    in.input = text;
    EXPECT_EQ(zoini({"list", "--format=json", "s.ini"}).out, want);
    EXPECT_EQ(zoini({"list", "--format=json", "-"}, in).out, want);
    put("e.ini", "; nothing\n");
    EXPECT_EQ(zoini({"list", "--format=json", "e.ini"}).out, "{}\n");
}

TEST_F(Zoini, NamesAFormatCannotExpressAreRefused) {
    const struct {
        std::string text, format, err;
    } cases[] = {
        {"[s]\na.b=1\na_b=2\n", "sh",
         "key 'a.b' in section 's' and key 'a_b' in section 's' both name the shell variable s_a_b"},
        {"[s]\n=1\n", "sh", "an empty key in section 's' names no shell variable"},
        {std::string("[s]\nk=a\0b\n", 9), "sh",
         "the value of key 'k' in section 's' holds a zero byte, which a shell variable cannot"},
        {"[s]\nk\xff=1\nk\xfe=2\n", "json",
         "key 'k\xff' in section 's' and key 'k\xfe' in section 's' are one name \"k\\ufffd\" in JSON"},
    };
    for (const auto& c : cases) {
        put("bad.ini", c.text);
        Outcome r = zoini({"list", "--format=" + c.format, "bad.ini"});
        EXPECT_EQ(r.code, 3) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zoini: " + c.err + "\n");
    }
    put("ok.ini", "[s]\nPort=1\nport=2\n7up=x\n");
    EXPECT_EQ(zoini({"get", "--format=sh", "ok.ini", "s"}).out, "Port='2'\n_7up='x'\n");
}

TEST_F(Zoini, ExistingRefusesWhatIsMissing) {
    put("a.ini", sample);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"set", "--existing", "a.ini", "server", "nothing", "v"},
         1,
         "no key 'nothing' in section 'server' of 'a.ini'"},
        {{"set", "--existing=key", "a.ini", "new", "k", "v"}, 1, "no section 'new' in 'a.ini'"},
        {{"set", "--existing=section", "a.ini", "new", "k", "v"}, 1, "no section 'new' in 'a.ini'"},
        {{"set", "--existing=file", "b.ini", "s", "k", "v"}, 1, "cannot read 'b.ini': No such file or directory"},
        {{"set", "--existing=sections", "a.ini", "s", "k", "v"},
         2,
         "set: --existing takes file, section or key, not 'sections'"},
    };
    for (const auto& c : cases) {
        Outcome r = zoini(c.args);
        EXPECT_EQ(r.code, c.code) << c.err;
        EXPECT_EQ(r.err, "zoini: " + c.err + "\n");
        EXPECT_EQ(get("a.ini"), sample);
    }
    EXPECT_FALSE(fs::exists(host("b.ini")));
    EXPECT_EQ(zoini({"set", "--existing", "a.ini", "server", "port", "1"}).code, 0);
    EXPECT_EQ(zoini({"set", "--existing=section", "a.ini", "server", "new", "2"}).code, 0);
    EXPECT_EQ(zoini({"set", "--existing=file", "a.ini", "other", "k", "3"}).code, 0);
    EXPECT_EQ(zoini({"get", "a.ini", "server", "port"}).out, "1\n");
    EXPECT_EQ(zoini({"get", "a.ini", "server", "new"}).out, "2\n");
    EXPECT_EQ(zoini({"get", "a.ini", "other", "k"}).out, "3\n");
}

TEST_F(Zoini, VerboseSaysWhetherTheFileChanged) {
    put("a.ini", sample);
    EXPECT_EQ(zoini({"set", "-v", "a.ini", "server", "port", "8080"}).err, "zoini: 'a.ini' unchanged\n");
    EXPECT_EQ(zoini({"set", "--verbose", "a.ini", "server", "port", "1"}).err, "zoini: 'a.ini' changed\n");
    EXPECT_EQ(zoini({"del", "-v", "a.ini", "server", "port"}).err, "zoini: 'a.ini' changed\n");
    How in;
    in.input = "set server host 0.0.0.0\n";
    EXPECT_EQ(zoini({"batch", "-v", "a.ini"}, in).err, "zoini: 'a.ini' unchanged\n");
    EXPECT_EQ(zoini({"batch", "-v", "-n", "a.ini"}, in).err, "zoini: 'a.ini' would not change\n");
    in.input = "[server]\nhost=1\n";
    EXPECT_EQ(zoini({"merge", "-v", "a.ini"}, in).err, "zoini: 'a.ini' changed\n");
}

// In a directory where no file can be made (no lock, no new copy),
// --in-place writes the file itself.
TEST_F(Zoini, InPlaceWritesTheFileItselfWhereTheDirectoryRefuses) {
    ASSERT_EQ(mkdir(host("ro").c_str(), 0755), 0);
    put("ro/a.ini", sample);
    chmod(host("ro/a.ini").c_str(), 0666);
    chmod(host("ro").c_str(), 0555);
    const ino_t before = inode(host("ro/a.ini"));
    How nobody;
    nobody.unprivileged = true;
    EXPECT_EQ(zoini({"set", "ro/a.ini", "logging", "level", "debug"}, nobody).code, 3);
    Outcome r = zoini({"set", "--in-place", "-v", "ro/a.ini", "logging", "level", "debug"}, nobody);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "zoini: 'ro/a.ini' changed\n");
    EXPECT_EQ(zoini({"get", "ro/a.ini", "logging", "level"}).out, "debug\n");
    nobody.input = "del server host\nset new k v\n";
    EXPECT_EQ(zoini({"batch", "--in-place", "ro/a.ini"}, nobody).code, 0);
    EXPECT_EQ(zoini({"del", "--in-place", "ro/a.ini", "logging"}, nobody).code, 0);
    EXPECT_EQ(get("ro/a.ini"), "; Settings\n\n[Server]\n   Port=8080   \n; the end of server\n\n"
                               "[ server ]\nname = \" padded \"\n[new]\nk = v\n");
    EXPECT_EQ(inode(host("ro/a.ini")), before);
    EXPECT_EQ(fs::directory_iterator(host("ro")) == fs::directory_iterator(), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(host("ro")), fs::directory_iterator()), 1);
    // A file it may not write stays refused.
    chmod(host("ro/a.ini").c_str(), 0644);
    r = zoini({"set", "--in-place", "ro/a.ini", "s", "k", "v"}, nobody);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "zoini: cannot write 'ro/a.ini': Permission denied\n");
}

TEST_F(Zoini, MergeSetsEveryEntryOfItsInput) {
    put("a.ini", sample);
    How in;
    in.input = "; settings to merge\nport = 9090\n\n[logging]\nlevel=debug\nfile = /var/log/x\n[New]\nk = v\n";
    Outcome dry = zoini({"merge", "--dry-run", "a.ini", "server"}, in);
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(get("a.ini"), sample);
    Outcome r = zoini({"merge", "a.ini", "server"}, in);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get("a.ini"), dry.out);
    EXPECT_EQ(zoini({"list", "a.ini"}).out, "[Server] host = 0.0.0.0\n[Server] Port = 9090\n[logging] level = debug\n"
                                            "[logging] file = /var/log/x\n[server] name =  padded \n[New] k = v\n");

    const struct {
        std::string input, err;
        std::vector<std::string> args;
    } bad[] = {
        {"[s]\nk=v\n[broken\n", "zoini: line 3: not an INI line: neither a section header nor KEY=VALUE\n", {}},
        {"[s]\n\n=v\n", "zoini: line 3: the key is empty\n", {}},
        {"[server]\nnothing=1\n", "zoini: no key 'nothing' in section 'server' of 'b.ini'\n", {"--existing"}},
    };
    put("b.ini", sample);
    for (const auto& c : bad) {
        in.input = c.input;
        std::vector<std::string> args{"merge"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("b.ini");
        Outcome m = zoini(args, in);
        EXPECT_EQ(m.code, c.err.find("no key") != std::string::npos ? 1 : 2) << c.input;
        EXPECT_EQ(m.err, c.err);
        EXPECT_EQ(get("b.ini"), sample);
    }
}

// The options a command's --help lists, in their long forms as completion
// offers them ("--format=", "--existing" and "--existing=").
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> opts{"--help"};
    std::istringstream in(help.substr(help.find("\nOptions:\n") + 1));
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find("--");
        if (line.rfind("  -", 0) != 0 || at == std::string::npos)
            continue;
        std::string o = line.substr(at, line.find(' ', at) - at);
        if (o.find("[=") != std::string::npos) {
            opts.insert(o.substr(0, o.find('[')));
            opts.insert(o.substr(0, o.find('[')) + "=");
        } else {
            opts.insert(o.substr(0, o.find('=') == std::string::npos ? o.size() : o.find('=') + 1));
        }
    }
    return opts;
}

TEST_F(Zoini, BashCompletesCommandsOptionsAndTheFilesNames) {
    put("d.ini", "top=1\n[Desktop Entry]\nName=x\nName[de]=y\n[server]\nport=1\n");
    std::string script = "PATH='" + fs::path(ZOINI_PATH).parent_path().string() + "':$PATH\n" + "source '" +
                         ZOINI_COMPLETION + "'\n" +
                         "line() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _zoini\n"
                         "  printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | tr '\\n' ' '; echo; }\n";
    const struct {
        std::string words, want;
    } cases[] = {
        {"zoini ''", "--help --version batch del get help list merge sections set "},
        {"zoini s", "sections set "},
        {"zoini help ''", "batch del get list merge sections set "},
        {"zoini get d.ini ''", "desktop\\ entry server "},
        {"zoini get -- d.ini D", "desktop\\ entry "},
        {"zoini set d.ini 'Desktop Entry' N", "Name Name\\[de\\] "},
        {"zoini get --format = ''", "json lines sh "},
        {"zoini list --format = j", "json "},
        {"zoini get --format s", "sh "},
        {"zoini set --existing = s", "section "},
        {"zoini get missing.ini ''", " "},
    };
    for (const auto& c : cases)
        script += "line " + c.words + "\n";
    const char* commands[] = {"get", "sections", "list", "set", "del", "batch", "merge"};
    for (const char* c : commands)
        script += std::string("line zoini ") + c + " --\n";
    std::istringstream lines(bash(dir, script));
    for (const auto& c : cases) {
        std::string got;
        std::getline(lines, got);
        EXPECT_EQ(got, c.want) << c.words;
    }
    // Each command's options, as its help lists them.
    for (const char* c : commands) {
        std::string got, want;
        std::getline(lines, got);
        for (const std::string& o : helpOptions(zoini({c, "--help"}).out))
            want += o + " ";
        EXPECT_EQ(got, want) << c;
    }
}

// Files shaped like those zoini edits on Linux, a few changes to each, and
// the text the changes give (lines end with LF here; each file is also tried
// with CR LF and with CR alone).
struct RealFile {
    const char* name;
    std::string before;
    std::vector<std::vector<std::string>> changes;  // set|del SECTION KEY [VALUE]
    std::string after;
};

const RealFile realFiles[] = {
    // A unit: keys repeated on purpose, "#" comments, KEY=VALUE without blanks.
    {"demo.service",
     "[Unit]\nDescription=Demo daemon\nDocumentation=man:demo(8)\nDocumentation=man:demo.conf(5)\n"
     "Documentation=https://example.org/demo\nDocumentation=file:/usr/share/doc/demo/README\nAfter=network.target\n\n"
     "[Service]\nType=forking\nExecStart=/usr/sbin/demo --daemon\n#ExecReload=/bin/kill -HUP $MAINPID\n"
     "DeviceAllow=/dev/null rw\nDeviceAllow=/dev/zero rw\nDeviceAllow=/dev/urandom r\n\n[Install]\n"
     "WantedBy=multi-user.target\n",
     {{"set", "service", "type", "simple"},
      {"set", "Service", "Restart", "on-failure"},
      {"set", "Install", "Alias", "demo2.service"}},
     "[Unit]\nDescription=Demo daemon\nDocumentation=man:demo(8)\nDocumentation=man:demo.conf(5)\n"
     "Documentation=https://example.org/demo\nDocumentation=file:/usr/share/doc/demo/README\nAfter=network.target\n\n"
     "[Service]\nType=simple\nExecStart=/usr/sbin/demo --daemon\n#ExecReload=/bin/kill -HUP $MAINPID\n"
     "DeviceAllow=/dev/null rw\nDeviceAllow=/dev/zero rw\nDeviceAllow=/dev/urandom r\nRestart=on-failure\n\n"
     "[Install]\nWantedBy=multi-user.target\nAlias=demo2.service\n"},
    // Samba: keys indented by three blanks, settings commented out with ";".
    {"smb.conf",
     "# This is the main Samba configuration file.\n[global]\n   workgroup = WORKGROUP\n"
     "   server string = %h server (Samba)\n;   interfaces = 127.0.0.0/8 eth0\n   log file = /var/log/samba/log.%m\n\n"
     "[homes]\n   comment = Home Directories\n   browseable = no\n",
     {{"set", "global", "workgroup", "MYGROUP"},
      {"set", "global", "log level", "1"},
      {"del", "homes", "browseable"},
      {"set", "printers", "path", "/var/spool/samba"}},
     "# This is the main Samba configuration file.\n[global]\n   workgroup = MYGROUP\n"
     "   server string = %h server (Samba)\n;   interfaces = 127.0.0.0/8 eth0\n   log file = /var/log/samba/log.%m\n"
     "   log level = 1\n\n[homes]\n   comment = Home Directories\n\n[printers]\n   path = /var/spool/samba\n"},
    // MariaDB: aligned values, a setting commented out with "#", a header
    // with a comment.
    {"my.cnf",
     "[client-server]\n# Port or socket location where to connect\n# port = 3306\nsocket = /run/mysqld/mysqld.sock\n\n"
     "[mysqld] # the server\n#user                    = mysql\npid-file                = /run/mysqld/mysqld.pid\n"
     "basedir                 = /usr\nbind-address            = 127.0.0.1\n",
     {{"set", "mysqld", "bind-address", "0.0.0.0"},
      {"set", "mysqld", "user", "mysql"},
      {"set", "client-server", "port", "3307"}},
     "[client-server]\n# Port or socket location where to connect\n# port = 3306\nsocket = /run/mysqld/mysqld.sock\n"
     "port = 3307\n\n[mysqld] # the server\n#user                    = mysql\n"
     "pid-file                = /run/mysqld/mysqld.pid\nbasedir                 = /usr\n"
     "bind-address            = 0.0.0.0\nuser = mysql\n"},
    // A desktop entry after a byte order mark.
    {"demo.desktop",
     "\xEF\xBB\xBF[Desktop Entry]\nType=Application\nName=Demo\nName[de]=Vorf\xC3\xBChrung\nExec=demo %U\n",
     {{"set", "Desktop Entry", "Name", "Demo 2"}, {"set", "desktop entry", "Terminal", "false"}},
     "\xEF\xBB\xBF[Desktop Entry]\nType=Application\nName=Demo 2\nName[de]=Vorf\xC3\xBChrung\nExec=demo %U\n"
     "Terminal=false\n"},
    // A git configuration: tab-indented keys, a quoted subsection.
    {"config",
     "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n[remote \"origin\"]\n"
     "\turl = https://example.org/demo.git\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n",
     {{"set", "core", "bare", "false"}, {"set", "remote \"origin\"", "url", "https://example.org/other.git"}},
     "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n[remote \"origin\"]\n"
     "\turl = https://example.org/other.git\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n"},
    // XDG user directories: entries before any header, no line end at the end.
    {"user-dirs.dirs",
     "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
     "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"",
     {{"del", "", "XDG_DESKTOP_DIR"}, {"set", "", "XDG_MUSIC_DIR", "/srv/music"}},
     "# This file is written by "
     "xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=/srv/music\n"},
};

// A word for a batch line, in single quotes.
std::string batchWord(const std::string& w) {
    std::string out = "'";
    for (char c : w)
        c == '\'' ? out += "'\\''" : out += c;
    return out + "'";
}

// Every change keeps the bytes it does not concern, a changed line its
// style and line end, an inserted line the file's line end; a batch of the
// same changes writes the same bytes.
TEST_F(Zoini, RealFilesKeepEveryByteTheChangesDoNotConcern) {
    for (const RealFile& f : realFiles) {
        for (const std::string eol : {"\n", "\r\n", "\r"}) {
            const std::string what = std::string(f.name) + (eol == "\n" ? " LF" : eol == "\r" ? " CR" : " CR LF");
            const std::string one = std::string("one-") + f.name, all = std::string("all-") + f.name;
            put(one, withLineEnds(f.before, eol));
            put(all, withLineEnds(f.before, eol));
            How batch;
            for (const std::vector<std::string>& c : f.changes) {
                std::vector<std::string> args{c[0], one};
                args.insert(args.end(), c.begin() + 1, c.end());
                Outcome r = zoini(args);
                EXPECT_EQ(r.code, 0) << what << ": " << r.err;
                for (const std::string& w : c)
                    batch.input += batchWord(w) + " ";
                batch.input += "\n";
            }
            EXPECT_EQ(get(one), withLineEnds(f.after, eol)) << what;
            Outcome r = zoini({"batch", all}, batch);
            EXPECT_EQ(r.code, 0) << what << ": " << r.err;
            EXPECT_EQ(get(all), get(one)) << what << ": the batch differs from the single commands";
        }
    }
}

}  // namespace
