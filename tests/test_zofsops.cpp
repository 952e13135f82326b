// The file-system operations: sizes and times, whole-file writes and reads,
// copying, moving, deleting, directories, temporary names, all through DOS
// names on a drive mapped onto a fresh directory.
#include "zout.h"

#include "files_fixture.h"
#include "zotime.h"

#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FsOps : public TempDirTest {};

unsigned modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

}  // namespace

TEST_F(FsOps, FileSize) {
    put("f", std::string(1234, 'x'));
    std::filesystem::create_directory(host("d"));
    EXPECT_EQ(ZoFileSize(dos("F")), 1234);
    EXPECT_EQ(ZoFileSize(dos("d")), 0);
    EXPECT_EQ(ZoFileSize(dos("missing")), 0);
    EXPECT_EQ(ZoFileSize("x:\\"), 0);
    EXPECT_EQ(ZoFileSize("q:\\f"), 0);
    EXPECT_EQ(ZoFileSize(""), 0);
}

TEST_F(FsOps, FileTimes) {
    put("f", "data");
    ZoTime m(int32_t(1200000000)), a(int32_t(1300000000));
    EXPECT_TRUE(ZoSetFileTimes(dos("f"), &m, &a));
    ZoTime gm, ga, gc;
    EXPECT_TRUE(ZoGetFileTimes(dos("F"), &gm, &ga, &gc));
    EXPECT_EQ(gm.tick(), 1200000000);
    EXPECT_EQ(ga.tick(), 1300000000);
    EXPECT_GT(gc.tick(), 0);
    EXPECT_TRUE(ZoSetFileTimes(dos("f"), &m, nullptr));  // access time follows
    EXPECT_TRUE(ZoGetFileTimes(dos("f"), nullptr, &ga, nullptr));
    EXPECT_EQ(ga.tick(), 1200000000);
    EXPECT_FALSE(ZoSetFileTimes(dos("f"), nullptr, &a));
    EXPECT_FALSE(ZoSetFileTimes(dos("missing"), &m, &a));

    gm = ga = gc = ZoTime(int32_t(77));
    EXPECT_FALSE(ZoGetFileTimes(dos("missing"), &gm, &ga, &gc));
    EXPECT_EQ(gm.tick(), 0);
    EXPECT_EQ(ga.tick(), 0);
    EXPECT_EQ(gc.tick(), 0);
    EXPECT_FALSE(ZoGetFileTimes(dos("missing"), nullptr, nullptr, nullptr));

    // A stamp the 32-bit count cannot hold reads as no valid time.
    struct timespec far[2] = {{int64_t(1) << 33, 0}, {int64_t(1) << 33, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("f").c_str(), far, 0), 0);
    EXPECT_TRUE(ZoGetFileTimes(dos("f"), &gm, &ga, nullptr));
    EXPECT_EQ(gm.tick(), -1);
    EXPECT_EQ(ga.tick(), -1);
}

TEST_F(FsOps, CreateAppendAndRead) {
    EXPECT_EQ(ZoCreateFile(dos("t.txt"), "one\ntwo\r\n"), 1);
    EXPECT_EQ(get("t.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(ZoAppendToFile(dos("T.TXT"), "three\n"), 1);
    EXPECT_EQ(get("t.txt"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(str(ZoReadFile(dos("t.txt"))), "one\ntwo\nthree\n");
    EXPECT_EQ(ZoCreateFile(dos("t.txt"), "new"), 1);  // emptied first
    EXPECT_EQ(get("t.txt"), "new");
    EXPECT_EQ(ZoAppendToFile(dos("fresh"), "x"), 1);  // created when missing
    EXPECT_EQ(get("fresh"), "x");
    EXPECT_EQ(str(ZoReadFile(dos("missing"))), "");
    EXPECT_EQ(ZoCreateFile(dos("no\\such\\dir"), "x"), 0);
    EXPECT_EQ(ZoCreateFile("q:\\x", "x"), 0);
}

TEST_F(FsOps, CopyFile) {
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data += char(i % 251);  // CRs, LFs and zeros among them
    put("src", data);
    EXPECT_EQ(ZoCopyFile(dos("SRC"), dos("dst")), 1);
    EXPECT_EQ(get("dst"), data);
    put("empty", "");
    EXPECT_EQ(ZoCopyFile(dos("empty"), dos("dst")), 1);
    EXPECT_EQ(get("dst"), "");

    // A missing source, or the destination itself, leaves the destination as it was.
    put("keep", "precious");
    EXPECT_EQ(ZoCopyFile(dos("missing"), dos("keep")), 0);
    EXPECT_EQ(get("keep"), "precious");
    EXPECT_EQ(ZoCopyFile(dos("keep"), dos("KEEP")), 0);
    EXPECT_EQ(get("keep"), "precious");
    std::filesystem::create_symlink(host("keep"), host("link"));
    EXPECT_EQ(ZoCopyFile(dos("link"), dos("keep")), 0);
    EXPECT_EQ(get("keep"), "precious");
    EXPECT_EQ(ZoCopyFile(dos("keep"), dos("no\\dir\\x")), 0);
}

TEST_F(FsOps, MoveFile) {
    put("a", "A");
    EXPECT_EQ(ZoMoveFile(dos("A"), dos("b")), 1);
    EXPECT_FALSE(exists("a"));
    EXPECT_EQ(get("b"), "A");
    put("c", "C");
    EXPECT_EQ(ZoMoveFile(dos("b"), dos("C")), 0);  // an existing destination is not replaced
    EXPECT_EQ(get("b"), "A");
    EXPECT_EQ(get("c"), "C");
    EXPECT_EQ(ZoMoveFile(dos("b"), dos("B")), 1);  // only the spelling changes
    EXPECT_EQ(get("B"), "A");
    EXPECT_FALSE(exists("b"));
    EXPECT_EQ(ZoMoveFile(dos("missing"), dos("z")), 0);
    std::filesystem::create_directory(host("d"));
    EXPECT_EQ(ZoMoveFile(dos("c"), dos("D\\c2")), 1);
    EXPECT_EQ(get("d/c2"), "C");

    // A second hard link of the source is an existing destination, not a
    // spelling of the source (renaming onto it would change nothing).
    std::filesystem::create_hard_link(host("B"), host("hard"));
    EXPECT_EQ(ZoMoveFile(dos("B"), dos("HARD")), 0);
    EXPECT_TRUE(exists("B"));
    EXPECT_EQ(ZoMoveFile(dos("d\\c2"), dos("D\\C2")), 1);  // a spelling in a subdirectory
    EXPECT_EQ(get("d/C2"), "C");
}

TEST_F(FsOps, DeleteFileAndDir) {
    put("ro", "x");
    chmod(host("ro").c_str(), 0444);
    EXPECT_EQ(ZoDeleteFile(dos("RO")), 1);
    EXPECT_FALSE(exists("ro"));
    EXPECT_EQ(ZoDeleteFile(dos("ro")), 0);

    std::filesystem::create_directory(host("d"));
    put("d/f", "");
    chmod(host("d").c_str(), 0555);
    EXPECT_EQ(ZoDeleteFile(dos("d")), 0);  // not a file
    EXPECT_EQ(ZoDeleteDir(dos("D")), 0);   // not empty
    EXPECT_EQ(modeOf(host("d")), 0555u);
    chmod(host("d").c_str(), 0755);
    EXPECT_EQ(ZoDeleteFile(dos("d\\F")), 1);
    EXPECT_EQ(ZoDeleteDir(dos("D")), 1);
    EXPECT_FALSE(exists("d"));
    EXPECT_EQ(ZoDeleteDir(dos("d")), 0);

    // Deleting a link leaves the file it points to as it was.
    put("target", "t");
    chmod(host("target").c_str(), 0444);
    std::filesystem::create_symlink(host("target"), host("link"));
    EXPECT_EQ(ZoDeleteFile(dos("link")), 1);
    EXPECT_EQ(modeOf(host("target")), 0444u);
    // So does deleting one of two hard links of a read-only file.
    std::filesystem::create_hard_link(host("target"), host("hard"));
    EXPECT_EQ(ZoDeleteFile(dos("HARD")), 1);
    EXPECT_FALSE(exists("hard"));
    EXPECT_EQ(modeOf(host("target")), 0444u);
}

// The delete fails (the directory may not change) after the file was made
// writable: its permissions must come back. Runs as an unprivileged user,
// for whom the directory's permissions hold.
TEST_F(FsOps, AFailedDeleteLeavesThePermissions) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        char templ[] = "/tmp/zout-ro-XXXXXX";
        if (!mkdtemp(templ))
            _exit(3);
        std::string d = templ, f = d + "/locked";
        int rc = 0;
        if (FILE* fp = std::fopen(f.c_str(), "w"))
            std::fclose(fp);
        chmod(f.c_str(), 0440);
        chmod(d.c_str(), 0555);
        if (ZoDeleteFile(String(f.c_str())) != 0)
            rc = 4;
        else if (modeOf(f) != 0440u)
            rc = 5;
        chmod(d.c_str(), 0755);
        std::remove(f.c_str());
        rmdir(d.c_str());
        _exit(rc);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FsOps, MakeDir) {
    EXPECT_EQ(ZoMakeDir(dos("New")), 1);
    EXPECT_TRUE(std::filesystem::is_directory(host("New")));
    EXPECT_EQ(ZoMakeDir(dos("NEW")), 0);  // exists under another spelling
    EXPECT_EQ(ZoMakeDir(dos("new\\Inner")), 1);
    EXPECT_TRUE(std::filesystem::is_directory(host("New/Inner")));
    EXPECT_EQ(ZoMakeDir(dos("a\\b")), 0);  // one level only
    EXPECT_EQ(ZoMakeDir(""), 0);
}

TEST_F(FsOps, TempPath) {
    setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_EQ(str(ZoTempPath()), "x:\\");
    unsetenv("ZOUT_DRIVE_X");
    std::string expected = "c:" + dir;
    for (char& c : expected)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(str(ZoTempPath()), expected);
    setenv("TMPDIR", host("missing").c_str(), 1);
    EXPECT_EQ(str(ZoTempPath()), "c:\\tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(str(ZoTempPath()), "c:\\tmp");
}

TEST_F(FsOps, TempName) {
    auto check = [&](const String& name, const std::string& prefix, std::size_t randLen, const std::string& ext) {
        std::string n = str(name);
        std::string head = "x:\\" + prefix;
        ASSERT_EQ(n.compare(0, head.size(), head), 0) << n;
        std::string tail = n.substr(head.size());
        std::string digits = tail.substr(0, randLen);
        EXPECT_EQ(digits.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos) << n;
        EXPECT_EQ(tail.substr(randLen), ext.empty() ? "" : "." + ext) << n;
        EXPECT_FALSE(ZoFileExists(name)) << n;
    };
    check(ZoTempName("x:\\", "logfile", "log", 5), "log", 5, "log");
    check(ZoTempName("x:\\", "logfile", "log", 9), "lo", 6, "log");
    check(ZoTempName("x:\\", "ab", "", 3), "ab", 3, "");
    check(ZoTempName("x:\\", "logfile", "t", -4), "logfile", 1, "t");
    check(ZoTempName("x:\\", "longprefix", "t", 0), "longpref", 0, "t");
    setenv("TMPDIR", dir.c_str(), 1);
    check(ZoTempName("", "tmp", "x", 2), "tmp", 2, "x");
    unsetenv("TMPDIR");

    // Leading zeros fill the random part; with every name taken there is none.
    // (The generator seeds itself from the millisecond tick.)
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) {
        seen.insert(str(ZoTempName("x:\\", "z", "", 2)).substr(4));
        usleep(1500);
    }
    EXPECT_GT(seen.size(), 20u);
    for (const std::string& s : seen)
        EXPECT_EQ(s.size(), 2u) << s;
    const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    for (int i = 0; i < 32; ++i)
        put(std::string("q") + digits[i] + ".t", "");
    EXPECT_EQ(str(ZoTempName("x:\\", "q", "t", 1)), "");
    EXPECT_EQ(str(ZoTempName("x:\\", "q", "t", 0)), "x:\\q.t");
}

TEST(DebugIni, IsTheBuildSetting) { EXPECT_EQ(std::string(ZoDebugIniName().C()), "c:\\zodebug.ini"); }

// With DOS names off a name is the host path as written: no case matching,
// "\" and a drive are ordinary characters.
TEST_F(FsOps, NamesAsWrittenWhenDosNamesAreOff) {
    put("app.ini", "x");
    put("a\\b", "y");
    EXPECT_TRUE(ZoDosNames());
    EXPECT_EQ(ZoFileSize(host("APP.INI").c_str()), 1);
    EXPECT_EQ(std::string(ZoHostPath(dos("APP.INI")).C()), host("app.ini"));
    EXPECT_EQ(std::string(ZoHostPath("q:\\x").C()), "");
    ZoSetDosNames(false);
    const std::string asWritten = ZoHostPath("c:\\X").C();
    const int32_t upper = ZoFileSize(host("APP.INI").c_str()), exact = ZoFileSize(host("app.ini").c_str());
    const int32_t slash = ZoFileSize(host("a\\b").c_str()), drive = ZoFileSize(dos("app.ini"));
    const int made = ZoCreateFile(host("App.Ini").c_str(), "new");
    ZoSetDosNames(true);
    EXPECT_EQ(upper, 0);
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(slash, 1);
    EXPECT_EQ(drive, 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(asWritten, "c:\\X");
    EXPECT_EQ(get("app.ini"), "x");
    EXPECT_EQ(get("App.Ini"), "new");
}
