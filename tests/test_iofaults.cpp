// Every writer of the library against a full file system, a read-only
// directory and a device that takes a few bytes per write: a failure is a
// result (false or 0), never an exception; a file the library replaces keeps
// its old text; an INI object's memory stays as it was. A short write is no
// failure at all: the whole text arrives.
//
// The full and the read-only file system are small tmpfs mounts the test
// makes when it runs as the superuser (a read-only remount holds back even
// the superuser); otherwise the INI writers meet the commit failure switch of
// the platform layer and a directory without write permission, and the rest
// of those cases is skipped.
#include "files_fixture.h"
#include "hostfile.h"
#include "hostsave.h"
#include "zoini.h"
#include "zologger.h"
#include "zout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Old = "; kept\r\n[a]\r\nk=old\r\n";
// Longer than the old file, so that emptying that makes no room for it.
const std::string NewText = std::string(30000, 'n') + "\n";  // written as CR LF

// One writer: what it changes in the directory d ("fs/..."), given the files
// prepared there, and how its result and the files look afterwards.
struct Writer {
    const char* name;
    std::function<bool(const std::string& d)> run;
    // The name of the file the writer changes, relative to the test directory.
    std::string target;
    // Whether it replaces the file (whose old text must then survive a failure).
    bool replaces;
};

class IoFaults : public TempDirTest {
protected:
    void TearDown() override {
        hostFailCommitsAfter(-1);
        hostCapWrites(0);
        umount2(host("fs").c_str(), MNT_DETACH);
        TempDirTest::TearDown();
    }
    // A tmpfs at fs/ of the given size; false when it cannot be mounted.
    bool mountFs(const char* size) {
        mkdir(host("fs").c_str(), 0755);
        const std::string opts = std::string("size=") + size;
        return geteuid() == 0 && mount("tmpfs", host("fs").c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    void prepare() {
        put("fs/w.ini", Old);
        put("fs/w.txt", Old);
        put("src.txt", NewText);
    }
    // Takes every free byte of the file system at fs/.
    void fill() {
        FILE* f = std::fopen(host("fs/filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
        for (char c = 'a'; c <= 'z'; ++c) {  // and the last partial block
            FILE* g = std::fopen(host("fs/filler").c_str(), "ab");
            if (!g || std::fputc(c, g) == EOF || std::fflush(g) != 0) {
                if (g)
                    std::fclose(g);
                break;
            }
            std::fclose(g);
        }
    }

    std::vector<Writer> writers() {
        std::vector<Writer> w;
        w.push_back({"ZoIni put",
                     [](const std::string& d) {
                         ZoIni ini(dos(d + "/w.ini"));
                         const bool ok = ini.put("a", "k", NewText.substr(0, 30000).c_str());
                         // Memory changes only with the file.
                         EXPECT_EQ(str(ini["a"]["k"]), ok ? NewText.substr(0, 30000) : "old");
                         return ok;
                     },
                     "fs/w.ini", true});
        w.push_back({"ZoIni batched sync",
                     [](const std::string& d) {
                         ZoIni ini(dos(d + "/w.ini"));
                         ini.startBunch();
                         EXPECT_TRUE(ini.put("a", "k", NewText.substr(0, 30000).c_str()));
                         const bool ok = ini.endBunch();
                         EXPECT_EQ(ini.changesPending(), !ok);  // a failed batch stays pending
                         EXPECT_EQ(str(ini["a"]["k"]), NewText.substr(0, 30000));
                         return ok;
                     },
                     "fs/w.ini", true});
        w.push_back({"ZoCreateFile",
                     [](const std::string& d) { return ZoCreateFile(dos(d + "/w.txt"), NewText.c_str()) == 1; },
                     "fs/w.txt", true});
        w.push_back({"ZoCopyFile",
                     [this](const std::string& d) { return ZoCopyFile(at("src.txt"), dos(d + "/w.txt")) == 1; },
                     "fs/w.txt", true});
        w.push_back({"ZoAppendToFile",
                     [](const std::string& d) { return ZoAppendToFile(dos(d + "/w.txt"), NewText.c_str()) == 1; },
                     "fs/w.txt", false});
        w.push_back({"ZoFile::flush",
                     [](const std::string& d) {
                         ZoFile f(dos(d + "/new.txt"), "w");
                         f.putLine(String(NewText.substr(0, 30000).c_str()));
                         return f.flush() == 1 && f.ok();
                     },
                     "fs/new.txt", false});
        w.push_back({"ZoLogger",
                     [](const std::string& d) {
                         ZoLogger log(dos(d + "/l.log"), ZoLogFlush);
                         return log.log(String(NewText.substr(0, 30000).c_str())) == ZoLogger::ZoLogNormal;
                     },
                     "fs/l.log", false});
        return w;
    }

    // Runs every writer on fs/, which refuses writes; each must fail quietly.
    void expectQuietFailures(const std::vector<Writer>& list) {
        for (const Writer& w : list) {
            SCOPED_TRACE(w.name);
            const std::string before = exists(w.target) ? get(w.target) : "";
            bool ok = true;
            EXPECT_NO_THROW(ok = w.run("fs"));
            EXPECT_FALSE(ok);
            if (w.replaces) {
                EXPECT_TRUE(get(w.target) == before) << "the old text is lost";
            } else if (exists(w.target)) {
                // Nothing but the old text, perhaps with part of the new after it.
                EXPECT_TRUE(get(w.target).compare(0, before.size(), before) == 0);
            }
            EXPECT_FALSE(exists(w.target + ".lock"));
        }
    }
};

}  // namespace

TEST_F(IoFaults, AFullFileSystem) {
    if (!mountFs("256k")) {
        // The platform's switch stands in for the full disk of the INI writers.
        put("fs/w.ini", Old);
        hostFailCommitsAfter(100);
        std::vector<Writer> ini = writers();
        ini.resize(2);
        expectQuietFailures(ini);
        GTEST_SKIP() << "no small file system to fill: only the INI writers were tried";
    }
    prepare();
    fill();
    expectQuietFailures(writers());
}

TEST_F(IoFaults, AReadOnlyDirectory) {
    if (mountFs("256k")) {
        prepare();
        ASSERT_EQ(mount("tmpfs", host("fs").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0);
        expectQuietFailures(writers());
        return;
    }
    prepare();
    ASSERT_EQ(chmod(host("fs/w.ini").c_str(), 0444), 0);
    ASSERT_EQ(chmod(host("fs/w.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(host("fs").c_str(), 0555), 0);
    expectQuietFailures(writers());
    chmod(host("fs").c_str(), 0755);
}

TEST_F(IoFaults, ShortWritesAreCompleted) {
    mkdir(host("fs").c_str(), 0755);
    const std::string crlf = std::string(30000, 'n') + "\r\n";
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        prepare();
        hostCapWrites(3);
        bool ok = false;
        EXPECT_NO_THROW(ok = w.run("fs"));
        hostCapWrites(0);
        EXPECT_TRUE(ok);
        const std::string now = get(w.target);
        const std::string want = w.target == "fs/w.ini"                    ? "; kept\r\n[a]\r\nk=" + crlf
                                 : std::string(w.name) == "ZoAppendToFile" ? Old + crlf
                                 : std::string(w.name) == "ZoCopyFile"     ? NewText  // bytes as they are
                                                                           : crlf;
        EXPECT_TRUE(now == want) << now.size() << " bytes, not " << want.size();
        ZoDeleteFile(at(w.target));
    }
}

namespace {
// Change number i of the killed writer: three immediate puts, then a batch of
// two puts and a remove, written by one sync.
void change(ZoIni& ini, int i) {
    const std::string n = std::to_string(i);
    if (i % 4) {
        EXPECT_TRUE(ini.put("count", "n", n.c_str()));
        return;
    }
    ZoIniBunchUpdates batch(ini);
    EXPECT_TRUE(ini.put("batch", ("b" + std::to_string(i % 7)).c_str(), n.c_str()));
    EXPECT_TRUE(ini.put("batch", "c", n.c_str()));
    EXPECT_TRUE(ini.remove("batch", ("b" + std::to_string((i + 3) % 7)).c_str()));
}
}  // namespace

TEST_F(IoFaults, AKilledWriterLeavesTheOldTextOrTheNew) {
    std::string start = "; settings\r\n[count]\r\nn=0\r\n[batch]\r\n[filler]\r\n";
    for (int k = 0; start.size() < 60000; ++k)
        start += "line" + std::to_string(k) + "=" + std::string(40, 'f') + "\r\n";
    // Every text the file passes through, in order.
    const int changes = 300;
    std::map<std::string, int> texts{{start, 0}};
    put("t.ini", start);
    {
        ZoIni ref(dos("t.ini"));
        for (int i = 1; i <= changes; ++i) {
            change(ref, i);
            texts.emplace(get("t.ini"), i);
        }
    }
    ASSERT_EQ(texts.size(), std::size_t(changes + 1));

    std::mt19937 rng(17);
    int reachedEnd = 0, untouched = 0, furthest = 0;
    for (int round = 0; round < 200; ++round) {
        put("t.ini", start);
        const pid_t pid = fork();
        if (pid == 0) {
            ZoIni w(dos("t.ini"));
            for (int i = 1; i <= changes; ++i)
                change(w, i);
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        usleep(useconds_t(rng() % 30000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status))
            ++reachedEnd;
        const std::string now = get("t.ini");
        const auto it = texts.find(now);
        ASSERT_TRUE(it != texts.end()) << "round " << round << ": a text no change wrote, " << now.size() << " bytes";
        untouched += it->second == 0;
        furthest = std::max(furthest, it->second);
        ZoIni back(dos("t.ini"));
        ASSERT_EQ(str(back["filler"]["line0"]), std::string(40, 'f'));
    }
    EXPECT_LT(reachedEnd + untouched, 200) << "no kill met the writer at work";
    RecordProperty("finished", reachedEnd);
    RecordProperty("untouched", untouched);
    RecordProperty("furthest", furthest);
    // The lock file a killed writer leaves blocks no one.
    ZoIni next(dos("t.ini"));
    EXPECT_TRUE(next.put("count", "n", "done"));
}

// A writer looks at what the name is before it reads it: a FIFO (or a link
// to one) is refused at once with EINVAL instead of waiting for a writer,
// and no lock file is made. Reading a FIFO stays allowed.
TEST_F(IoFaults, WritersRefuseWhatIsNoRegularFile) {
    ASSERT_EQ(mkfifo(host("p.ini").c_str(), 0600), 0);
    ASSERT_EQ(symlink("p.ini", host("link.ini").c_str()), 0);
    // Runs f, and if it still waits after a while, opens the FIFO's other
    // end so that it ends, and fails.
    auto promptly = [this](const char* what, std::function<bool()> f) {
        auto run = std::async(std::launch::async, [&] {
            errno = 0;
            const bool ok = f();
            return std::make_pair(ok, errno);
        });
        if (run.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << what << " waits on the FIFO";
            const int fd = open(host("p.ini").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
        return run.get();
    };
    for (const char* name : {"p.ini", "link.ini"}) {
        SCOPED_TRACE(name);
        const String file = dos(name);
        const std::pair<bool, int> refused(false, EINVAL);
        EXPECT_EQ(promptly("ZoSetIntoIni", [&] { return ZoSetIntoIni(file, "s", "k", "v") == 1; }), refused);
        EXPECT_EQ(promptly("ZoIni put",
                           [&] {
                               ZoIni ini;
                               ini.setFileName(file.C());
                               return ini.put("s", "k", "v");
                           }),
                  refused);
        EXPECT_EQ(promptly("ZoIni batched sync",
                           [&] {
                               ZoIni ini;
                               ini.setFileName(file.C());
                               ini.startBunch();
                               EXPECT_TRUE(ini.put("s", "k", "v"));
                               return ini.endBunch();
                           }),
                  refused);
        EXPECT_FALSE(exists("p.ini.lock"));
        EXPECT_FALSE(exists("link.ini.lock"));
    }
    struct stat st;
    ASSERT_EQ(lstat(host("p.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    std::thread writer([this] {
        std::ofstream out(host("p.ini"), std::ios::binary);
        out << "[s]\nk=from the pipe\n";
    });
    EXPECT_STREQ(ZoGetFromIni(dos("p.ini"), "s", "k", "").C(), "from the pipe");
    writer.join();
}
