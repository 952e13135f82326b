// The line logger and the debug log: states, modes, the settings file, the
// multiprocess names, failures that stay silent, and many threads at once.
// Drive X (and drive C, where the debug settings file lies) are mapped onto
// a fresh directory for each test.
#include "zologger.h"

#include "files_fixture.h"
#include "hostmem.h"
#include "zodlog.h"
#include "zout.h"

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test an empty directory for its log files, with helpers that read the results back
// through the host's file system instead of the logger.
class Log : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The drive has to be mapped before ZoLogInit, or the debug log would look for its
        // settings outside this test's directory.
        setenv("ZOUT_DRIVE_C", dir.c_str(), 1);
        ZoLogInit(nullptr);  // the debug log starts afresh from this directory
    }
    void TearDown() override {
        unsetenv("ZOUT_DRIVE_C");
        TempDirTest::TearDown();
    }

    // The lines of a file written with CR LF ends; a line without its CR LF
    // at the end is reported as a failure.
    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> out;
        std::string text = get(name);
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                // ADD_FAILURE records the failure and goes on, because the ASSERT macros can
                // return only from functions without a result. The break is needed since no
                // further line end can follow.
                ADD_FAILURE() << "unended line: " << text.substr(at);
                break;
            }
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    // Files directly in the directory dir/sub.
    std::vector<std::string> filesIn(const std::string& sub) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(host(sub)))
            out.push_back(e.path().filename().string());
        return out;
    }
};

// The layout of ctime without its line end: weekday, month, day of the month padded with a blank,
// time and year.
const std::string StampPattern = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";

}  // namespace

// Follows the state through a logger's life. It is ZoLogNotChecked until open or log decides,
// ZoLogFirstTime while the first line is still to come, ZoLogNormal after a successful write, and
// ZoLogDoNot when there is no name to write to.
TEST_F(Log, StatesFollowNameWritesAndClose) {
    ZoLogger none;
    EXPECT_EQ(none.state(), ZoLogger::ZoLogNotChecked);
    EXPECT_EQ(none.open(), ZoLogger::ZoLogDoNot);
    EXPECT_EQ(none.log("x"), ZoLogger::ZoLogDoNot);

    ZoLogger log(dos("a.log"), 0);
    EXPECT_EQ(log.state(), ZoLogger::ZoLogNotChecked);
    EXPECT_EQ(log.open(), ZoLogger::ZoLogFirstTime);
    EXPECT_FALSE(exists("a.log"));  // deciding touches no file
    EXPECT_EQ(log.log("one"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(log.open(), ZoLogger::ZoLogNormal);
    EXPECT_EQ(lines("a.log"), std::vector<std::string>{"one"});

    // close also forgets the file name, so later lines are refused until init gives a new one.
    // What was written before stays in the file.
    log.close();
    EXPECT_EQ(log.state(), ZoLogger::ZoLogNotChecked);
    EXPECT_TRUE(log.fileName().empty());
    EXPECT_EQ(log.log("lost"), ZoLogger::ZoLogDoNot);
    EXPECT_EQ(lines("a.log"), std::vector<std::string>{"one"});

    log.init(dos("b.log"), 0);
    EXPECT_EQ(log.state(), ZoLogger::ZoLogNotChecked);
    EXPECT_EQ(log.log("two"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(lines("b.log"), std::vector<std::string>{"two"});
}

// A failure is remembered, not tried again. The second call finds its directory in place and still
// writes nothing, because only init takes the logger out of ZoLogDoNot.
TEST_F(Log, AFailureStaysSilentUntilInit) {
    ZoLogger log(dos("missing\\deeper\\a.log"), 0);
    EXPECT_EQ(log.log("x"), ZoLogger::ZoLogDoNot);
    EXPECT_FALSE(exists("missing"));  // one level is made, never two
    std::filesystem::create_directories(host("missing/deeper"));
    EXPECT_EQ(log.log("y"), ZoLogger::ZoLogDoNot);
    EXPECT_FALSE(exists("missing/deeper/a.log"));
    log.init(dos("missing\\deeper\\a.log"), 0);
    EXPECT_EQ(log.log("z"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(lines("missing/deeper/a.log"), std::vector<std::string>{"z"});
}

TEST_F(Log, MissingDirectoryIsMadeOneLevel) {
    ZoLogger log(dos("new\\a.log"), 0);
    EXPECT_EQ(log.log("x"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(lines("new/a.log"), std::vector<std::string>{"x"});
}

TEST_F(Log, FirstLineEmptiesLaterLinesAppendInEveryMode) {
    struct Case {
        int mode;
        const char* kept;  // what stays of the old file's content
    } cases[] = {{0, ""},
                 {ZoLogFlush, ""},
                 {ZoLogKeepOpen, ""},
                 {ZoLogFlush | ZoLogKeepOpen, ""},
                 {ZoLogAppend, "old\r\n"},
                 {ZoLogAppend | ZoLogKeepOpen, "old\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The old content is put back for each mode. With mode 0 the line "one" replaces it and
        // "two" is appended; with ZoLogAppend the result is "old", "one", "two".
        put("a.log", "old\r\n");
        {
            // The inner block ends the logger before the last check. With ZoLogKeepOpen and no
            // ZoLogFlush, lines may still sit in the buffer until the file is closed.
            ZoLogger log(dos("a.log"), c.mode);
            EXPECT_EQ(log.log("one"), ZoLogger::ZoLogNormal);
            EXPECT_EQ(log.log("two"), ZoLogger::ZoLogNormal);
            if (c.mode & ZoLogFlush) {  // on disk line by line
                EXPECT_EQ(get("a.log"), std::string(c.kept) + "one\r\ntwo\r\n");
            }
        }
        EXPECT_EQ(get("a.log"), std::string(c.kept) + "one\r\ntwo\r\n");
    }
}

TEST_F(Log, TimeAndThreadPrefixes) {
    struct Case {
        // When both prefixes are asked for, the time comes before the thread number.
        int mode;
        std::string pattern;
    } cases[] = {{0, "msg"},
                 {ZoLogShowTime, StampPattern + " : msg"},
                 {ZoLogShowThread, "\\[0\\] msg"},
                 {ZoLogShowTime | ZoLogShowThread, StampPattern + " : \\[0\\] msg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new logger starts the file again at its first line, so exactly one line is expected in
        // each round.
        ZoLogger log(dos("t.log"), c.mode);
        EXPECT_EQ(log.log("msg"), ZoLogger::ZoLogNormal);
        std::vector<std::string> got = lines("t.log");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(std::regex_match(got[0], std::regex(c.pattern))) << got[0];
    }
    ZoLogger log(dos("t.log"), ZoLogShowThread);
    // The thread is joined before the file is read. The thread that runs the tests is number 0, so
    // a line from another thread must carry a number from 1 up.
    std::thread([&] { log.log("other"); }).join();
    std::vector<std::string> got = lines("t.log");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex("\\[[1-9][0-9]*\\] other"))) << got[0];
}

TEST_F(Log, MultiProcessWritesAFreshFileBesideTheName) {
    std::filesystem::create_directory(host("logs"));
    put("logs/logfile.txt", "keep");
    // The fresh name is made of the first three letters of the given one, five characters out of
    // 0-9 and a-v, and the same extension: "logfile.txt" gives "log", five characters, ".txt".
    ZoLogger log(dos("logs\\logfile.txt"), ZoLogMultiProcess);
    EXPECT_EQ(log.log("one"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(log.log("two"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(get("logs/logfile.txt"), "keep");

    // After the first write fileName gives the name really used, not the one passed to the
    // constructor.
    std::string name = str(log.fileName());
    ASSERT_TRUE(std::regex_match(name, std::regex("x:\\\\logs\\\\log[0-9a-v]{5}\\.txt"))) << name;
    // The prefix "x:\\logs\\" has 8 characters; what follows is the bare file name.
    std::string file = name.substr(8);
    EXPECT_EQ(lines("logs/" + file), (std::vector<std::string>{"one", "two"}));
    // Two files, the untouched one and a single fresh one, show that the second line went to the
    // same file as the first.
    EXPECT_EQ(filesIn("logs").size(), 2u);

    // Without a directory the file goes to the temporary directory.
    std::filesystem::create_directory(host("tmp"));
    // The variable must be in place before the first line is logged, since that is when the fresh
    // file is made.
    setenv("TMPDIR", host("tmp").c_str(), 1);
    ZoLogger bare("debug.log", ZoLogMultiProcess);
    EXPECT_EQ(bare.log("x"), ZoLogger::ZoLogNormal);
    unsetenv("TMPDIR");
    std::vector<std::string> made = filesIn("tmp");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(std::regex_match(made[0], std::regex("deb[0-9a-v]{5}\\.log"))) << made[0];
    EXPECT_EQ(lines("tmp/" + made[0]), std::vector<std::string>{"x"});
}

// openNew has to create the file itself or fail. An existing file, the same name in another case,
// a link to a file and a link to nowhere must each be refused, and neither the files nor the
// targets of the links may change.
TEST_F(Log, NewFileNeverWritesThroughAnEntryThatIsThere) {
    put("file", "mine");
    put("target", "precious");
    ASSERT_EQ(symlink(host("target").c_str(), host("link").c_str()), 0);
    ASSERT_EQ(symlink(host("nowhere").c_str(), host("dangling").c_str()), 0);
    for (const char* name : {"file", "FILE", "link", "dangling"}) {
        SCOPED_TRACE(name);
        ZoFile f;
        f.openNew(dos(name));
        EXPECT_FALSE(f.ok());
        // The line might be taken into a buffer without an error, so the test asks only that
        // putLine or the flush after it fails.
        EXPECT_EQ(f.putLine("x") && f.flush(), 0);
    }
    EXPECT_EQ(get("file"), "mine");
    EXPECT_EQ(get("target"), "precious");
    EXPECT_FALSE(exists("nowhere"));

    ZoFile f;
    f.openNew(dos("fresh"));
    EXPECT_TRUE(f.ok());
    EXPECT_TRUE(f.putLine("x"));
    f.close();
    EXPECT_EQ(get("fresh"), "x\r\n");
}

TEST_F(Log, FailuresNeverThrowAndSwitchTheLogOff) {
    put("plain", "");
    // Four ways to fail: a plain file used as a directory, two missing directory levels, a drive
    // these tests do not map, and a device that can be opened but refuses each write for lack of
    // space.
    const String names[] = {dos("plain\\a.log"), dos("q\\r\\a.log"), "q:\\a.log", "/dev/full"};
    for (int mode : {0, ZoLogFlush, ZoLogMultiProcess}) {
        for (const String& name : names) {
            if (mode == ZoLogMultiProcess && name == "/dev/full")
                continue;  // a fresh name there would be one in the temporary directory
            SCOPED_TRACE(str(name) + " mode " + std::to_string(mode));
            ZoLogger log(name, mode);
            EXPECT_EQ(log.log("x"), ZoLogger::ZoLogDoNot);
            // The second line shows that the logger stays off after the first failure.
            EXPECT_EQ(log.log("y"), ZoLogger::ZoLogDoNot);
        }
    }
    // A full disk with the file kept open shows once the buffer goes out.
    ZoLogger log("/dev/full", ZoLogKeepOpen);
    String line(std::string(100, 'x').c_str());
    ZoLogger::ZoLogState s = ZoLogger::ZoLogNormal;
    // Up to 100 lines of 102 bytes, 10200 in all, go into the buffer. The loop stops at the first
    // line that reports the failure, and that must happen before the lines run out.
    for (int i = 0; i < 100 && s == ZoLogger::ZoLogNormal; ++i)
        s = log.log(line);
    EXPECT_EQ(s, ZoLogger::ZoLogDoNot);
}

TEST_F(Log, OutOfMemoryIsSilent) {
    // The time prefix matters here: the logger has to build a longer string from the stamp and the
    // text, and that is the allocation made to fail. The text itself is allocated before the
    // failure is armed.
    ZoLogger log(dos("m.log"), ZoLogShowTime);
    EXPECT_EQ(log.log("first"), ZoLogger::ZoLogNormal);
    const String big('x', 5000);  // the stamped line needs a chunk of its own
    hostFailNextAllocs(1);
    ZoLogger::ZoLogState s = log.log(big);
    // Disarms the failure in case it was not used up, so that it cannot hit an allocation of the
    // test itself.
    hostFailNextAllocs(0);
    EXPECT_EQ(s, ZoLogger::ZoLogDoNot);
    EXPECT_EQ(lines("m.log").size(), 1u);
}

TEST_F(Log, ReadOnlyDirectoryIsSilent) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::filesystem::create_directory(host("ro"));
    // Mode 0555 allows listing and entering the directory but not creating files in it.
    chmod(host("ro").c_str(), 0555);
    for (int mode : {0, ZoLogKeepOpen, ZoLogMultiProcess}) {
        ZoLogger log(dos("ro\\a.log"), mode);
        EXPECT_EQ(log.log("x"), ZoLogger::ZoLogDoNot);
    }
    EXPECT_TRUE(filesIn("ro").empty());
}

TEST_F(Log, ConcurrentThreadsWriteWholeLinesAndLoseNone) {
    constexpr int Threads = 8, Lines = 1000;
    for (int mode : {0, ZoLogFlush, ZoLogKeepOpen, ZoLogShowThread | ZoLogKeepOpen}) {
        SCOPED_TRACE(mode);
        std::set<std::string> expected;
        {
            // The logger is destroyed at the end of this block, which puts the last buffered lines
            // on disk before the file is read.
            ZoLogger log(dos("c.log"), mode);
            std::vector<std::thread> pool;
            for (int t = 0; t < Threads; ++t)
                pool.emplace_back([&log, t] {
                    for (int i = 0; i < Lines; ++i) {
                        std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                           std::string(std::size_t(i % 50), char('a' + t));
                        log.log(String(text.c_str()));
                    }
                });
            for (std::thread& th : pool)
                th.join();
            EXPECT_EQ(log.state(), ZoLogger::ZoLogNormal);
        }
        for (int t = 0; t < Threads; ++t)
            for (int i = 0; i < Lines; ++i)
                expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                std::string(std::size_t(i % 50), char('a' + t)));
        std::vector<std::string> got = lines("c.log");
        // The count and the set work together. The count finds lost or doubled lines, and the set
        // finds damaged ones; with 8000 different texts both must match.
        EXPECT_EQ(got.size(), std::size_t(Threads * Lines));
        std::set<std::string> seen;
        // Each line is taken as a copy, because the thread prefix is cut off before the
        // comparison.
        for (std::string l : got) {
            if (mode & ZoLogShowThread) {
                std::smatch m;
                ASSERT_TRUE(std::regex_search(l, m, std::regex("^\\[[1-9][0-9]*\\] "))) << l;
                l = m.suffix();
            }
            seen.insert(l);
        }
        EXPECT_EQ(seen, expected);
    }
}

// The name and the mode change under the writers' hands. How many lines arrive depends on timing,
// since those logged between a close and the next init are dropped, so only the wholeness of the
// lines is checked.
TEST_F(Log, ConcurrentInitAndCloseBesideWriters) {
    ZoLogger log(dos("a.log"), ZoLogKeepOpen);
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&log] {
            for (int i = 0; i < 500; ++i)
                log.log("line");
        });
    for (int i = 0; i < 50; ++i) {
        log.init(dos(i % 2 ? "a.log" : "b.log"), i % 3 ? ZoLogKeepOpen : 0);
        if (i % 7 == 0)
            log.close();
    }
    for (std::thread& th : pool)
        th.join();
    // No writer is left by now, and closing brings buffered lines to disk before the files are
    // read.
    log.close();
    for (const char* name : {"a.log", "b.log"}) {
        // With unlucky timing a name may never have received a line, and then its file does not
        // exist.
        if (!exists(name))
            continue;
        for (const std::string& l : lines(name))
            EXPECT_EQ(l, "line");
    }
}

// ---- The debug log and its settings file ----

TEST_F(Log, DebugLogWithoutSettingsIsOff) {
    EXPECT_EQ(ZoLogShouldWe(), ZoLogger::ZoLogDoNot);
    EXPECT_EQ(ZoLog("x"), ZoLogger::ZoLogDoNot);
    EXPECT_EQ(filesIn("").size(), 0u);
}

// A process of its own, where nothing has used the debug log yet: the child
// runs this test again from its start and reports through its exit code.
TEST(DebugLog, ReadsItsSettingsAtFirstUse) {
    // The "fast" style would fork this process, where other tests may already have started the
    // debug log.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child never calls ZoLogInit, so ZoLogShouldWe itself has to find the settings. It exits
    // with 0 if state, result and file content are all right, 1 if one is wrong, and 2 if it got
    // no directory.
    EXPECT_EXIT(
        {
            char templ[] = "/tmp/zout-log-XXXXXX";
            if (!mkdtemp(templ))
                std::exit(2);
            std::string d = templ;
            setenv("ZOUT_DRIVE_C", d.c_str(), 1);
            setenv("ZOUT_DRIVE_X", d.c_str(), 1);
            std::ofstream(d + "/zodebug.ini") << "[debug]\r\nlog=x:\\first.log\r\n";
            int should = ZoLogShouldWe();
            int logged = ZoLog("hello");
            std::stringstream got;
            got << std::ifstream(d + "/first.log").rdbuf();
            std::filesystem::remove_all(d);
            std::exit(should == ZoLogger::ZoLogFirstTime && logged == ZoLogger::ZoLogNormal && got.str() == "hello\r\n"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Log, DebugLogSettingsKeys) {
    // The sections vary on purpose: keys with and without blanks around the equals sign, "Yes" and
    // "YES" as values, and log files in directories that do not exist yet.
    put("zodebug.ini", "[DEBUG]\r\n"
                       "log=x:\\d\\debug.log\r\n"
                       "showtime=Yes\r\n"
                       "[app]\r\n"
                       "log = x:\\app.log\r\n"
                       "showthread=YES\r\n"
                       "showtime=no\r\n"
                       "[multi]\r\n"
                       "log=x:\\m\\multi.txt\r\n"
                       "multiprocess=yes\r\n"
                       "[nolog]\r\n"
                       "showtime=yes\r\n");
    // An empty name, like a null one further down, selects the section "DEBUG".
    ZoLogInit("");
    EXPECT_EQ(ZoLogShouldWe(), ZoLogger::ZoLogFirstTime);
    EXPECT_EQ(ZoLog("one"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(ZoLog("two"), ZoLogger::ZoLogNormal);
    std::vector<std::string> got = lines("d/debug.log");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex(StampPattern + " : one"))) << got[0];
    EXPECT_TRUE(std::regex_match(got[1], std::regex(StampPattern + " : two"))) << got[1];

    // Each ZoLogInit starts the file afresh at its first line.
    ZoLogInit(nullptr);
    EXPECT_EQ(ZoLog("three"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(lines("d/debug.log").size(), 1u);

    // Section names ignore case. This section shows the thread but not the time, and takes over no
    // setting from "DEBUG", so the line is just "[0] a".
    ZoLogInit("App");
    EXPECT_EQ(ZoLog("a"), ZoLogger::ZoLogNormal);
    EXPECT_EQ(lines("app.log"), std::vector<std::string>{"[0] a"});

    ZoLogInit("multi");
    EXPECT_EQ(ZoLog("m"), ZoLogger::ZoLogNormal);
    std::vector<std::string> made = filesIn("m");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(std::regex_match(made[0], std::regex("mul[0-9a-v]{5}\\.txt"))) << made[0];

    // A section without "log", and a missing one, switch the log off even
    // though "DEBUG" names a file.
    for (const char* app : {"nolog", "absent"}) {
        ZoLogInit(app);
        EXPECT_EQ(ZoLogShouldWe(), ZoLogger::ZoLogDoNot) << app;
        EXPECT_EQ(ZoLog("x"), ZoLogger::ZoLogDoNot) << app;
    }
    // Still only "three": the refused lines did not end up in the file named by "DEBUG".
    EXPECT_EQ(lines("d/debug.log").size(), 1u);
}

// ZOUT_DEBUG_INI names the settings file, a DOS or a native name, over the
// build's default (c:\zodebug.ini, here in the test's directory), which
// serves when it is unset or empty.
TEST_F(Log, TheEnvironmentNamesTheSettingsFile) {
    std::filesystem::create_directory(host("conf"));
    put("zodebug.ini", "[debug]\r\nlog=x:\\default.log\r\n");
    put("conf/env.ini", "[debug]\r\nlog=x:\\env.log\r\n");
    const struct {
        bool set;
        std::string env;  // "@" stands for the test's directory
        const char* log;
    } cases[] = {
        {false, "", "default.log"},
        {true, "", "default.log"},
        {true, "x:\\CONF\\env.ini", "env.log"},
        {true, "@/conf/env.ini", "env.log"},
        {true, "@/conf/missing.ini", nullptr},
    };
    for (const auto& c : cases) {
        std::string env = c.env.rfind('@', 0) == 0 ? dir + c.env.substr(1) : c.env;
        if (c.set)
            setenv("ZOUT_DEBUG_INI", env.c_str(), 1);
        else
            unsetenv("ZOUT_DEBUG_INI");
        EXPECT_EQ(std::string(ZoDebugIniName().C()), env.empty() ? "c:\\zodebug.ini" : env);
        ZoLogInit(nullptr);
        EXPECT_EQ(ZoLog(env.c_str()), c.log ? ZoLogger::ZoLogNormal : ZoLogger::ZoLogDoNot) << env;
        if (c.log) {
            EXPECT_EQ(lines(c.log), std::vector<std::string>{env});
            std::filesystem::remove(host(c.log));
        }
    }
    unsetenv("ZOUT_DEBUG_INI");
}

TEST_F(Log, ConcurrentFirstUseOfTheDebugLogLosesNoLine) {
    put("zodebug.ini", "[debug]\r\nlog=x:\\c.log\r\n");
    // SetUp called ZoLogInit before the settings file existed, so it has to be called again here.
    ZoLogInit(nullptr);
    std::vector<std::thread> pool;
    // The threads race for the first line, which is the one that empties the file. If two of them
    // did so, lines already written would vanish and fewer than 8 * 100 = 800 would be left.
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                ZoLog(String((std::to_string(t) + ":" + std::to_string(i)).c_str()));
        });
    for (std::thread& th : pool)
        th.join();
    EXPECT_EQ(lines("c.log").size(), 800u);
}
