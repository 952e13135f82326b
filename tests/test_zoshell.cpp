// Shell helpers: profile files on real files, free disk space, the module
// directory, running a program and waiting for it, and bringing a previous
// instance's window to the front across two processes, over the platform
// layer's profile, disk, process and window services.
#include "files_fixture.h"
#include "hostmsg.h"
#include "hostproc.h"
#include "hostprofile.h"
#include "zout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

// ---- Profile files ----

class Profile : public TempDirTest {
protected:
    // Tests that put "app.ini" still reach it through this spelling, as drive paths are looked up
    // without regard to case.
    String ini() const { return dos("App.ini"); }
};

TEST_F(Profile, SetCreatesFileSectionAndEntryOnDisk) {
    ASSERT_EQ(ZoSetIntoIni(ini(), "Main", "name", "value"), 1);
    // A new file gets CR LF line ends, and a later section is set off by an empty line.
    EXPECT_EQ(get("App.ini"), "[Main]\r\nname=value\r\n");
    ASSERT_EQ(ZoSetIntoIni(ini(), "Main", "size", "3"), 1);
    ASSERT_EQ(ZoSetIntoIni(ini(), "Other", "x", "y"), 1);
    EXPECT_EQ(get("App.ini"), "[Main]\r\nname=value\r\nsize=3\r\n\r\n[Other]\r\nx=y\r\n");
}

TEST_F(Profile, SetReplacesInPlaceAndKeepsEveryOtherLine) {
    // The input mixes what a rewrite could spoil: bare LF line ends, comments, an indented key, an
    // empty line between sections and a last line without a line end.
    put("app.ini", "; settings\n[main]\n  Name = old  \n\n; about other\n[other]\nname=keep\nlast=line");
    chmod(host("app.ini").c_str(), 0640);
    ASSERT_EQ(ZoSetIntoIni(ini(), "MAIN", "NAME", "new"), 1);
    ASSERT_EQ(ZoSetIntoIni(ini(), "main", "added", "1"), 1);
    ASSERT_EQ(ZoSetIntoIni(ini(), "other", "tail", "2"), 1);
    // Everything up to the "=" stays as written and all after it is replaced, spaces included. A
    // new entry goes after its section's last filled line, before the empty one, and "last=line"
    // gets the line end it lacked.
    EXPECT_EQ(get("app.ini"), "; settings\n[main]\n  Name =new\nadded=1\n\n; about other\n[other]\nname=keep\n"
                              "last=line\ntail=2\n");
    struct stat st;
    ASSERT_EQ(stat(host("app.ini").c_str(), &st), 0);
    // The file's permissions must survive the rewrite.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Profile, GetMatchesWithoutCaseAndFallsBackToTheDefault) {
    // Values and section names are trimmed, but the default comes back with its spaces. An entry
    // that is present but empty gives "" and not the default, and a comment line is no entry even
    // if it holds a "=".
    put("app.ini", "[Main]\r\nName = Ada Lovelace \r\nempty=\r\n; comment=no\r\n[Next]\r\nName=other\r\n");
    struct Case {
        const char *section, *entry, *want;
    } cases[] = {
        {"main", "NAME", "Ada Lovelace"}, {" MAIN ", "name", "Ada Lovelace"}, {"main", "empty", ""},
        {"main", "missing", " def "},     {"nosuch", "name", " def "},        {"main", "; comment", " def "},
        {"next", "name", "other"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ZoGetFromIni(ini(), c.section, c.entry, " def ").C(), c.want) << c.section << "/" << c.entry;
    EXPECT_STREQ(ZoGetFromIni(dos("missing.ini"), "main", "name", "d").C(), "d");
}

TEST_F(Profile, LongValuesAreCutTo7999) {
    put("app.ini", "[s]\nk=" + std::string(9000, 'v') + "\n");
    EXPECT_EQ(str(ZoGetFromIni(ini(), "s", "k", "")), std::string(7999, 'v'));
}

TEST_F(Profile, KeysInFileOrder) {
    // Empty lines and comments give no key. Names are trimmed but keep their case, and the
    // separator stands only between them. An empty section, a missing one and a missing file all
    // give "".
    put("app.ini", "[s]\nb=1\n\na = 2\n;x=3\nC=4\n[empty]\n[t]\nz=1\n");
    EXPECT_STREQ(ZoGetKeysFromIni(ini(), "S", ",").C(), "b,a,C");
    EXPECT_STREQ(ZoGetKeysFromIni(ini(), "s", " | ").C(), "b | a | C");
    EXPECT_STREQ(ZoGetKeysFromIni(ini(), "empty", ",").C(), "");
    EXPECT_STREQ(ZoGetKeysFromIni(ini(), "missing", ",").C(), "");
    EXPECT_STREQ(ZoGetKeysFromIni(dos("none.ini"), "s", ",").C(), "");
}

TEST_F(Profile, KeyCutByTheLimitIsLeftOut) {
    // 799 keys of 9 characters and their zeros fill 7990 bytes; the next one
    // is cut and left out.
    std::string text = "[s]\n";
    // The zeros pad the number to 7 digits, so each name has 9 characters whatever i is: 5 gives
    // "k0000005x".
    for (int i = 0; i < 801; ++i)
        text += "k" + std::string(7 - std::to_string(i).size(), '0') + std::to_string(i) + "x=1\n";
    put("app.ini", text);
    String keys = ZoGetKeysFromIni(ini(), "s", ",");
    // 799 names of 9 characters and 798 commas make 7989.
    EXPECT_EQ(keys.len(), 799 * 10 - 1);
    // The last ten characters are the comma and key 798, so the list ends with a whole name.
    EXPECT_TRUE(str(keys).rfind(",k0000798x") == std::size_t(keys.len()) - 10);
}

TEST_F(Profile, HostRemovesEntriesAndSectionsAndListsSections) {
    put("app.ini", "[a]\nx=1\ny=2\n[b]\nz=3\n");
    std::string file = host("app.ini");
    EXPECT_TRUE(hostWritePrivateProfileString("a", "x", nullptr, file.c_str()));
    EXPECT_TRUE(hostWritePrivateProfileString("b", nullptr, nullptr, file.c_str()));
    EXPECT_TRUE(hostWritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str()));  // flush
    EXPECT_EQ(get("app.ini"), "[a]\ny=2\n");
    char buf[16];
    EXPECT_EQ(hostGetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file.c_str()), 2);
    EXPECT_EQ(std::string(buf, 3), std::string("a\0\0", 3));
    EXPECT_EQ(hostGetPrivateProfileString("a", "y", "", buf, 1, file.c_str()), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(Profile, TextsThatWouldNotReadBackAreRefused) {
    put("app.ini", "[a]\nx=1\n");
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"a", "x", "1\r\n[evil]\r\nk=v"},
        {"a", "x\ny", "1"},
        {"a]", "x", "1"},
        {"a", "k=v", "1"},
        {"a", "[b]", "1"},
        {"a", ";c", "1"},
        {"a", "  ", "1"},
        {"", "x", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoSetIntoIni(ini(), c.section, c.key, c.value), 0) << c.key << "=" << c.value;
    // White space at an end of a value, and a NUL anywhere, would not read
    // back either.
    const String nul("b\0c", 3);
    struct Text {
        String section, key, value;
    } texts[] = {
        {"a", "x", "  padded  "}, {"a", "x", "tab\t"}, {"a", "x", "\fform"},
        {"a", "x", nul},          {"a", nul, "1"},     {nul, "x", "1"},
    };
    for (const Text& t : texts) {
        errno = 0;
        EXPECT_EQ(ZoSetIntoIni(ini(), t.section, t.key, t.value), 0) << str(t.key) << "=" << str(t.value);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(get("app.ini"), "[a]\nx=1\n");
    EXPECT_FALSE(exists("app.ini.lock"));
    // Inner white space and quotes read back as written.
    ASSERT_EQ(ZoSetIntoIni(ini(), "a", "x", "\"in  side\""), 1);
    EXPECT_STREQ(ZoGetFromIni(ini(), "a", "x", "").C(), "\"in  side\"");
}

TEST_F(Profile, AKeyHoldingANulIsNotListed) {
    put("app.ini", std::string("[s]\nx\0y=1\nz=2\n", 15));
    EXPECT_STREQ(ZoGetKeysFromIni(ini(), "s", ",").C(), "z");
}

// Lines end at LF, CR or CR LF, as the INI reader has them; a change touches
// the key's line only, and a new line ends as the line before it.
TEST_F(Profile, LinesEndAtLfCrOrCrLfAndOnlyTheKeysLineChanges) {
    struct Case {
        const char *before, *section, *key, *value, *after;
    } cases[] = {
        {"[s]\nk=1\ra=2\rb=3\n", "s", "k", "9", "[s]\nk=9\ra=2\rb=3\n"},
        {"[s]\rk=1\r\na=2", "s", "a", "9", "[s]\rk=1\r\na=9"},
        {"[s]\rk=1\n\n;c\r", "s", "j", "2", "[s]\rk=1\nj=2\n\n;c\r"},
        {"[s]\rk=1\r[t]\r\n", "s", "j", "2", "[s]\rk=1\rj=2\r[t]\r\n"},
        {"[s]\r\nk=1", "s", "j", "2", "[s]\r\nk=1\r\nj=2\r\n"},
        {"[s]\rk=1\r", "t", "x", "y", "[s]\rk=1\r\r[t]\rx=y\r"},
        {"a=1\n[s]\r", "t", "x", "y", "a=1\n[s]\r\r[t]\rx=y\r"},
        {"[s]\nk=1", "t", "x", "y", "[s]\nk=1\n\n[t]\nx=y\n"},
        // A byte order mark does not hide the first header, and stays.
        {"\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "2", "\xEF\xBB\xBF[s]\nk=2\n"},
        {"\xEF\xBB\xBF", "s", "k", "2", "\xEF\xBB\xBF[s]\r\nk=2\r\n"},
        // Removing a line between a CR and a LF keeps them apart.
        {"[s]\rk=1\n\nz=1\n", "s", "k", nullptr, "[s]\r\n\nz=1\n"},
        {"[s]\rk=1\r\n\nz=1\n", "s", "k", nullptr, "[s]\r\n\nz=1\n"},
        {"[s]\nk=1\ra=2\r", "s", "k", nullptr, "[s]\na=2\r"},
        {"[s]\rk=1\n\n[t]\rx=1", "s", nullptr, nullptr, "[t]\rx=1"},
    };
    for (const Case& c : cases) {
        put("app.ini", c.before);
        EXPECT_TRUE(hostWritePrivateProfileString(c.section, c.key, c.value, host("app.ini").c_str()));
        EXPECT_EQ(get("app.ini"), c.after) << c.before;
    }
    put("app.ini", "[s]\nk=1\ra=2\rb=3\n");
    EXPECT_STREQ(ZoGetFromIni(ini(), "s", "k", "").C(), "1");
    EXPECT_STREQ(ZoGetKeysFromIni(ini(), "s", ",").C(), "k,a,b");
}

TEST_F(Profile, FailedWriteLeavesTheFileWhole) {
    put("app.ini", "[a]\nx=1\n");
    put("plain", "x");
    ASSERT_EQ(mkdir(host("dir.ini").c_str(), 0700), 0);
    // "plain" is a file, so nothing can be created below it; dir.ini in the next line is a
    // directory and cannot be replaced by a file.
    EXPECT_EQ(ZoSetIntoIni(dos("plain\\new.ini"), "a", "x", "2"), 0);
    EXPECT_EQ(ZoSetIntoIni(dos("dir.ini"), "a", "x", "2"), 0);
    if (geteuid() != 0) {  // root writes into read-only directories
        // Without write permission on the directory no file can be added or replaced there.
        // app.ini itself is still writable, yet setting an entry must fail rather than write into
        // it directly.
        chmod(dir.c_str(), 0500);
        EXPECT_EQ(ZoSetIntoIni(ini(), "a", "x", "2"), 0);
        EXPECT_EQ(ZoSetIntoIni(dos("new.ini"), "a", "x", "2"), 0);
        // Needed again before the fixture can clear the directory.
        chmod(dir.c_str(), 0700);
    }
    EXPECT_EQ(get("app.ini"), "[a]\nx=1\n");
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        entries += e.path().filename() != "" ? 1 : 0;
    // app.ini, plain and dir.ini.
    EXPECT_EQ(entries, 3u);  // no temporary file left behind
}

class ProfileConcurrent : public Profile {};

TEST_F(ProfileConcurrent, ThreadsWritingOneFileLoseNoEntry) {
    // Setting an entry rewrites the file, so two unserialised writers could each start from the
    // same old text and the later one would drop the other's entry. Keys are t * 100 + i with i
    // below 15, so no two threads share one: thread 2 writes k200 to k214.
    constexpr int Threads = 6, Each = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < Each; ++i)
                ZoSetIntoIni(ini(), "s", String("k") + String(t * 100 + i), String(i));
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < Each; ++i)
            EXPECT_STREQ(ZoGetFromIni(ini(), "s", String("k") + String(t * 100 + i), "lost").C(),
                         std::to_string(i).c_str());
}

// ---- Disk space ----

class Disk : public TempDirTest {};

TEST_F(Disk, EitherCaseNamesTheDriveAndAMissingDriveHasNone) {
    struct statvfs st;
    ASSERT_EQ(statvfs(dir.c_str(), &st), 0);
    // Widened before multiplying, so that the byte count is not cut on large disks.
    uint64_t free = uint64_t(st.f_bavail) * st.f_frsize;
    uint32_t lower = ZoSpaceOnDrive('x'), upper = ZoSpaceOnDrive('X');
    if (free > UINT32_MAX) {
        // More than 32 bits hold: the most, never a wrapped count.
        EXPECT_EQ(lower, UINT32_MAX);
        EXPECT_EQ(upper, UINT32_MAX);
    } else {
        // Other programs may write meanwhile: the same within 64 MB.
        EXPECT_LT(std::llabs(int64_t(lower) - int64_t(upper)), 1 << 26);
        EXPECT_LT(std::llabs(int64_t(lower) - int64_t(free)), 1 << 26);
    }
    unsetenv("ZOUT_DRIVE_Q");
    // A letter without a mapping, characters that are no letters ("[" follows "Z" directly in
    // ASCII) and a mapping to a missing directory all give 0 bytes.
    EXPECT_EQ(ZoSpaceOnDrive('q'), 0u);
    EXPECT_EQ(ZoSpaceOnDrive('1'), 0u);
    EXPECT_EQ(ZoSpaceOnDrive('['), 0u);
    setenv("ZOUT_DRIVE_Q", (dir + "/missing").c_str(), 1);
    EXPECT_EQ(ZoSpaceOnDrive('Q'), 0u);
    unsetenv("ZOUT_DRIVE_Q");
    // "@" stands just before "A" in ASCII. The current directory is set first, because this answer
    // depends on it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_GT(ZoSpaceOnDrive('@'), 0u);  // the current directory's
}

// ---- Module directory ----

class Module : public TempDirTest {};

TEST_F(Module, DirectoryOfTheProgramAndOfAModuleInARoot) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink writes no closing zero, so the length it returned sets the end of the path.
    std::string path(exe, std::size_t(n));
    std::string folder = path.substr(0, path.find_last_of('/'));
    std::string dosFolder = "c:" + folder;
    for (char& c : dosFolder)
        if (c == '/')
            c = '\\';
    // Relies on the program being built under the name test_zoshell. Case does not matter, and the
    // result has no trailing backslash unless it is a root.
    EXPECT_STREQ(ZoModuleDir("test_zoshell").C(), dosFolder.c_str());
    EXPECT_STREQ(ZoModuleDir("TEST_ZOSHELL").C(), dosFolder.c_str());
    // With a drive mapped to the very folder, the nearer root is used instead of the long path
    // from c:.
    setenv("ZOUT_DRIVE_M", folder.c_str(), 1);
    EXPECT_STREQ(ZoModuleDir("test_zoshell").C(), "m:\\");
    unsetenv("ZOUT_DRIVE_M");
    EXPECT_STREQ(ZoModuleDir("nosuchmodule").C(), "");
    EXPECT_STREQ(ZoModuleDir("").C(), "");
}

// ---- Running programs ----

TEST(CommandLine, SplitsLikeTheHostWithoutAShell) {
    // A backslash is special only before a quote: one makes the quote a plain character, while two
    // give one backslash and let the quote work, so a\\"b c" becomes a\b c. Elsewhere backslashes
    // stay, as in c:\d\. An empty pair of quotes adds nothing inside a word but alone makes an
    // empty argument.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"prog a  b", {"prog", "a", "b"}},
        {"  \"c:\\my files\\prog\" \"two words\" x", {"c:\\my files\\prog", "two words", "x"}},
        {"a\\b c:\\d\\", {"a\\b", "c:\\d\\"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},
        {"x\"\"y \"\"", {"xy", ""}},
        {"echo a; rm -rf x | y && `z` $(w)", {"echo", "a;", "rm", "-rf", "x", "|", "y", "&&", "`z`", "$(w)"}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostSplitCommandLine(c.line), c.args) << c.line;
}

class Run : public TempDirTest {};

TEST_F(Run, WaitsForTheProgramsEnd) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The program writes the file only after its sleep, so finding it in the next line proves that
    // the call waited.
    EXPECT_EQ(ZoRunWait("/bin/sh -c \"sleep 0.2; echo done > out\"", 1), 0);
    EXPECT_EQ(get("out"), "done\n");
    // Nothing in the text reaches a shell: ";" and "&&" are arguments.
    EXPECT_EQ(ZoRunWait("touch \"a b\" ; && c", 1), 0);
    for (const char* name : {"a b", ";", "&&", "c"})
        EXPECT_TRUE(exists(name)) << name;
    // A program on a drive.
    EXPECT_EQ(ZoRunWait("x:\\nosuch\\touch d", 1), INT32_MIN);
    setenv("ZOUT_DRIVE_B", "/bin", 1);
    // The drive path is resolved without regard to case before the start, so this runs /bin/touch.
    EXPECT_EQ(ZoRunWait("B:\\TOUCH d", 1), 0);
    unsetenv("ZOUT_DRIVE_B");
    EXPECT_TRUE(exists("d"));
}

TEST_F(Run, ProgramThatCannotStartFailsAtOnce) {
    put("plain", "not a program");
    // No execute permission: the file exists but cannot be started.
    chmod(host("plain").c_str(), 0644);
    for (std::string line : {std::string(""), std::string("   "), std::string("no-such-program-here"),
                             host("missing/prog"), host("plain"), dir})
        EXPECT_EQ(ZoRunWait(line.c_str(), 1), INT32_MIN) << line;
    EXPECT_EQ(ZoRunWait(nullptr, 1), INT32_MIN);
    // Results up to 32 are error codes and larger ones are handles, so a failed start can be told
    // from the return value alone; 2 means the program was not found.
    EXPECT_LE(hostWinExec(host("plain").c_str(), 1), 32);
    EXPECT_EQ(hostWinExec("no-such-program-here", 1), 2);
}

TEST_F(Run, UsageCountIsOneWhileTheProgramRuns) {
    // cat blocks opening the fifo until a writer appears, which holds it running for as long as
    // the test needs.
    ASSERT_EQ(mkfifo(host("fifo").c_str(), 0600), 0);
    uint16_t h = hostWinExec(("cat " + host("fifo")).c_str(), 1);
    ASSERT_GT(h, 32);
    EXPECT_EQ(hostModuleUsage(h), 1);
    // This open in turn waits for cat's end. Closing without writing gives cat an end of file, and
    // it exits.
    int fd = open(host("fifo").c_str(), O_WRONLY);  // cat has it open: it ends at our close
    ASSERT_GE(fd, 0);
    close(fd);
    // The exit takes a moment, so the count is polled until it drops.
    while (hostModuleUsage(h) > 0)
        usleep(1000);
    EXPECT_EQ(hostModuleUsage(h), 0);
    EXPECT_EQ(hostModuleUsage(12345), 0);
}

TEST_F(Run, MessagesKeepFlowingWhileWaiting) {
    // Static because the window procedure is a lambda without captures, passed as a plain
    // function; it is reset below in case the test is repeated in one process.
    static int seen = 0;
    seen = 0;
    uint16_t hwnd = 0x7EEE;
    ASSERT_TRUE(hostRegisterWindow(
        hwnd, [](void*, const HostMsg& m) -> intptr_t { return seen += m.message == 0x0400; }, nullptr));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(hostPostMessage(hwnd, 0x0400, 0, 0));
    EXPECT_EQ(ZoRunWait("/bin/true", 1), 0);
    // A short program may end before all three messages are fetched, so only one is certain here.
    // The loop below takes the rest, and the total of 3 shows that none was lost or delivered
    // twice.
    EXPECT_GE(seen, 1);  // one message a poll, and one poll after the end
    HostMsg m;
    while (hostPeekMessage(&m, 0, 0, 0, HostPmRemove))
        hostDispatchMessage(&m);
    EXPECT_EQ(seen, 3);
    hostUnregisterWindow(hwnd);
}

// ---- Previous instances and their windows ----

// A window table of the test's own, removed at its end.
class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> n{0};
        // The process id and a counter keep parallel runs and successive tests apart. A segment
        // left by an earlier process with the same id is removed before the library is pointed at
        // the name.
        name = "/zout-test-" + std::to_string(getpid()) + "-" + std::to_string(n++);
        shm_unlink(name.c_str());
        setenv("ZOUT_WINDOW_TABLE", name.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZOUT_WINDOW_TABLE");
        shm_unlink(name.c_str());
    }
    std::string name;
};

TEST_F(Windows, SecondInstanceRestoresAndFocusesTheFirstOnesWindow) {
    // The child sends its window's handle through up and then stays alive until a byte arrives
    // through down, as its windows last only as long as its process.
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    // This process has used the table before it forks: the child still
    // counts as a process of its own.
    EXPECT_EQ(ZoDestroyWindow(ZoCreateWindow("before")), 1);
    pid_t first = fork();
    if (first == 0) {
        // The child plays the first instance: ZoAwaken(0) has no previous one to look for and
        // gives 0. The parent later passes 1 as the second instance.
        int code = ZoAwaken(0) == 0 ? 0 : 1;
        // Created but never shown, so the search for a window to bring forward has to pass over
        // it.
        ZoCreateWindow("hidden helper");
        uint16_t main = ZoCreateWindow("main");
        ZoShowWindow(main, ZoSwMinimize);
        // Sent only after the window is minimised, so the parent's checks cannot run too early.
        if (write(up[1], &main, sizeof main) != sizeof main)
            code = 2;
        char c;
        if (read(down[0], &c, 1) != 1)
            code = 3;
        // Leaves without the exit handlers and test reporting inherited from the parent.
        _exit(code);
    }
    uint16_t main = 0;
    ASSERT_EQ(read(up[0], &main, sizeof main), ssize_t(sizeof main));
    EXPECT_TRUE(ZoIsIconic(main));
    EXPECT_EQ(ZoAwaken(1), 1);
    EXPECT_TRUE(ZoIsWindowVisible(main));
    EXPECT_FALSE(ZoIsIconic(main));
    EXPECT_EQ(ZoGetFocus(), main);
    EXPECT_EQ(ZoDestroyWindow(main), 0);  // not ours
    ASSERT_EQ(write(down[1], "x", 1), 1);
    int status = 0;
    // The child must be gone and collected before the checks below, which expect its windows to
    // have vanished with it.
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The first instance has ended: its windows are gone.
    EXPECT_EQ(ZoAwaken(1), -1);
    EXPECT_FALSE(ZoIsWindowVisible(main));
    EXPECT_EQ(ZoGetFocus(), 0);
    for (int fd : {up[0], up[1], down[0], down[1]})
        close(fd);
}

TEST_F(Windows, ChoosesTheFirstVisibleWindowUnlessTheNextIsMinimised) {
    // Hidden windows are passed over and minimised ones count as visible. The first visible window
    // wins unless the next visible one is minimised. In show, hide, minimise, minimise the first
    // is 0 and the next is 2, which is minimised, so 2 is chosen; in minimise, show the next is
    // not, so 0 stays.
    struct Case {
        std::vector<int> shows;  // one window each, oldest first
        int chosen;              // index, -1 for none
    } cases[] = {
        {{ZoSwShow, ZoSwMinimize}, 1},
        {{ZoSwMinimize, ZoSwShow}, 0},
        {{ZoSwHide, ZoSwShow, ZoSwShow}, 1},
        {{ZoSwShow, ZoSwShow}, 0},
        {{ZoSwShow, ZoSwHide, ZoSwMinimize, ZoSwMinimize}, 2},
        {{ZoSwHide, ZoSwHide}, -1},
        {{}, -1},
    };
    EXPECT_EQ(ZoAwaken(0), 0);
    for (const Case& c : cases) {
        std::vector<uint16_t> made;
        for (int show : c.shows) {
            made.push_back(ZoCreateWindow("w"));
            ASSERT_NE(made.back(), 0);
            ZoShowWindow(made.back(), show);
        }
        // 1 when a window was brought forward, -1 when there was none to bring.
        EXPECT_EQ(ZoAwaken(1), c.chosen < 0 ? -1 : 1);
        if (c.chosen >= 0) {
            EXPECT_EQ(ZoGetFocus(), made[std::size_t(c.chosen)]);
            EXPECT_FALSE(ZoIsIconic(made[std::size_t(c.chosen)]));
        }
        // The next case must start without windows, since older ones would come first in the
        // search.
        for (uint16_t w : made)
            EXPECT_EQ(ZoDestroyWindow(w), 1);
    }
}

TEST_F(Windows, TableContentsAreNotTrusted) {
    EXPECT_EQ(ZoAwaken(0), 0);
    uint16_t w = ZoCreateWindow("mine");
    ASSERT_NE(w, 0);
    ZoShowWindow(w, ZoSwShow);
    // Opens the library's own segment by name, and the shared mapping below lets the test change
    // what the library reads.
    int fd = shm_open(name.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    void* p = mmap(nullptr, std::size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(p, MAP_FAILED);
    // Everything past the header's magic, version and size: garbage.
    std::memset(static_cast<char*>(p) + 12, 0xA5, std::size_t(st.st_size) - 12);
    EXPECT_FALSE(ZoIsWindowVisible(w));
    EXPECT_EQ(ZoGetFocus(), 0);
    EXPECT_EQ(ZoAwaken(1), -1);
    for (uint16_t h : {uint16_t(0), uint16_t(0xFFFF), uint16_t(0x7FFF), uint16_t(0x01FF)})
        EXPECT_FALSE(ZoIsWindowVisible(h)) << h;
    uint16_t again = ZoCreateWindow("again");  // the stale slots are taken back
    EXPECT_NE(again, 0);
    EXPECT_EQ(ZoDestroyWindow(again), 1);
    // A segment that has lost its header is laid out anew by the next process.
    std::memset(p, 0, 12);
    // The new layout is checked from a child because this process has already set up its use of
    // the table.
    pid_t child = fork();
    if (child == 0)
        _exit(ZoCreateWindow("fresh") != 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child's header shows up here through the shared mapping.
    EXPECT_EQ(static_cast<uint32_t*>(p)[0], 0x5A4F5754u);
    munmap(p, std::size_t(st.st_size));
    close(fd);
}

TEST_F(Windows, SegmentOthersCanReadIsRefused) {
    // O_EXCL makes sure that the segment is the test's own. The mode is set by fchmod afterwards
    // because the umask would strip bits from the one given to shm_open.
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    EXPECT_EQ(ZoCreateWindow("w"), 0);
    // The library's shared words still work inside the process.
    EXPECT_EQ(ZoAwaken(0), 0);
    EXPECT_EQ(ZoAwaken(1), -1);
}

TEST_F(Windows, FullTableMakesNoMoreWindows) {
    std::vector<uint16_t> made;
    // The bound of 1000 ends the loop even if creation never fails.
    for (uint16_t w; (w = ZoCreateWindow("w")) != 0 && made.size() < 1000;)
        made.push_back(w);
    EXPECT_EQ(made.size(), 255u);
    for (uint16_t w : made)
        EXPECT_EQ(ZoDestroyWindow(w), 1);
    // A slot is free again, but its new window gets a different handle, so an old handle kept by
    // someone cannot reach the new window.
    uint16_t reused = ZoCreateWindow("w");
    EXPECT_NE(reused, 0);
    EXPECT_EQ(ZoIsWindowVisible(made[0]), 0);  // a handle of a destroyed window stays dead
    EXPECT_NE(reused, made[0]);
}

class WindowsConcurrent : public Windows {};

TEST_F(WindowsConcurrent, ThreadsMakeShowAndDestroyWindows) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&failures] {
            for (int i = 0; i < 40; ++i) {
                uint16_t w = ZoCreateWindow("w");
                // A fresh window was not visible before, so ZoShowWindow must return 0; any other
                // value counts as a failure. Each thread holds one window at a time, so six
                // threads stay far below the table's 255.
                if (!w || ZoShowWindow(w, ZoSwMinimize) || !ZoIsIconic(w) || !ZoDestroyWindow(w))
                    ++failures;
                // Searches the table while other threads change it. The result depends on timing
                // and is not checked.
                ZoAwaken(1);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
