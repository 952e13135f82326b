// INI files: the layout rules of put and remove, batches, and what a write
// may never do: cut a file short, leave it half written, lose a batch, or
// lose another process's change.
#include "files_fixture.h"
#include "hostsave.h"
#include "zoini.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class IniWriteTest : public TempDirTest {
protected:
    void TearDown() override {
        hostFailCommitsAfter(-1);
        umount2(host("small").c_str(), MNT_DETACH);
        TempDirTest::TearDown();
    }
    // A fresh object over t.ini holding bytes.
    ZoIni& fresh(const std::string& bytes) {
        put("t.ini", bytes);
        ini.load(dos("t.ini"));
        return ini;
    }
    std::string file() const { return get("t.ini"); }
    ino_t inode(const std::string& name = "t.ini") const {
        struct stat st;
        return stat(host(name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Memory as text: every section's name and lines in file order.
    static std::string dump(const ZoIni& ini) {
        std::string out;
        for (long i = 1; i <= ini.count(); ++i) {
            const ZoIniSection& s = *ini.nthSect(i);
            out += "[" + str(*ini.nthName(i)) + "]";
            for (long k = 1; k <= s.count(); ++k)
                out += " " + str(s.nthKey(k)) + "=" + str(s.nthVal(k));
        }
        return out;
    }

    ZoIni ini;
};

struct Op {
    const char* what;
    std::function<bool(ZoIni&)> run;
};
Op Put(const char* s, const char* k, const char* v) {
    return {"put", [=](ZoIni& i) { return i.put(s, k, v); }};
}
Op Del(const char* s, const char* k) {
    return {"remove", [=](ZoIni& i) { return i.remove(s, k); }};
}
Op Cut(const char* s) {
    return {"remove section", [=](ZoIni& i) { return i.remove(s); }};
}

// errno after a change that fails (set to 0 before it); -1 when it succeeds.
template <class Change> int errnoOf(Change change) {
    errno = 0;
    const bool ok = change();
    return ok ? -1 : errno;
}

struct Case {
    const char* before;
    Op op;
    const char* after;
    bool sameMemory = true;
};

}  // namespace

TEST_F(IniWriteTest, ImmediateChangesKeepTheLayout) {
    const Case cases[] = {
        // A new key goes after the section's last entry, ahead of its trailing comments.
        {"[a]\nx=1\n; about b\n\n[b]\ny=2\n", Put("a", "z", "3"), "[a]\nx=1\nz=3\n; about b\n\n[b]\ny=2\n"},
        // An existing key is replaced by the canonical line; comments stay.
        {"[a]\n; c\n  X = old \ny=2\n", Put("A", "x", "new"), "[a]\n; c\nx=new\ny=2\n", false},
        {"[a]\nx=1\n", Put("a", "k", " padded"), "[a]\nx=1\nk=\" padded\"\n"},
        {"[a]\n", Put("a", "k", ""), "[a]\nk=\n"},
        // A value that begins and ends with a double quote gets one pair more.
        {"[a]\nk=1\n", Put("a", "k", "\"x\""), "[a]\nk=\"\"x\"\"\n"},
        {"[a]\nk=1\n", Put("a", "k", "\""), "[a]\nk=\"\"\"\n"},
        // A new section: a line end, the header as passed (trimmed), the entry.
        {"[a]\nx=1\n", Put(" New Sect ", "k", "v"), "[a]\nx=1\n\n[New Sect]\nk=v\n"},
        {"", Put("s", "k", "v"), "[s]\r\nk=v\r\n"},
        {"[a]\nx=1", Put("b", "k", "v"), "[a]\nx=1\n[b]\nk=v\n"},
        // The unnamed section: before the first line, or after its last entry.
        {"; top\n[a]\nx=1\n", Put("", "k", "v"), "k=v\n; top\n[a]\nx=1\n"},
        {"u=1\n\n[a]\n", Put("", "k", "v"), "u=1\nk=v\n\n[a]\n"},
        {"", Put("", "k", "v"), "k=v\r\n"},
        // A last line without a line end gets the file's first.
        {"[a]\nx=1", Put("a", "y", "2"), "[a]\nx=1\ny=2\n"},
        {"[a]\rx=1", Put("a", "y", "2"), "[a]\rx=1\ry=2\r"},
        {"[a]", Put("a", "y", "2"), "[a]\r\ny=2\r\n"},
        {"[a]\nx=1", Put("a", "x", "2"), "[a]\nx=2"},
        // Each line keeps its own line end; new ones take the first line's.
        {"[a]\r\nx=1\r\n", Put("a", "y", "2"), "[a]\r\nx=1\r\ny=2\r\n"},
        {"[a]\rx=1\r\n;c\n", Put("a", "y", "2"), "[a]\rx=1\r\ny=2\r;c\n"},
        {"[a]\rx=1\r\n;c\n", Put("a", "x", "2"), "[a]\rx=2\r\n;c\n"},
        {"[a]\r\nx=1\n", Put("a", "x", "2"), "[a]\r\nx=2\n"},
        // A CR that ends one line and an LF that ends the next never meet.
        {"[a]\rx=1\n\n", Put("a", "y", "2"), "[a]\rx=1\ny=2\r\n\n"},
        {"[a]\rx=1\r", Put("b", "k", "v"), "[a]\rx=1\r\r[b]\rk=v\r"},
        // A key that stands twice, in one block or in two: its last line (the
        // one reading takes) is replaced. New keys go to the last block.
        {"[a]\nk=1\n[b]\n[A]\nk=2\n", Put("a", "k", "3"), "[a]\nk=1\n[b]\n[A]\nk=3\n"},
        {"[a]\nk=1\nj=x\n k = 2\n;c\n[b]\nk=9\n", Put("a", "K", "3"), "[a]\nk=1\nj=x\nK=3\n;c\n[b]\nk=9\n", false},
        {"[a]\nk=1\nj=x\n k = 2\n;c\n[b]\nk=9\n", Put("a", "k", "3"), "[a]\nk=1\nj=x\nk=3\n;c\n[b]\nk=9\n"},
        {"k=1\nk=2\n[a]\nk=3\n", Put("", "k", "4"), "k=1\nk=4\n[a]\nk=3\n"},
        {"[a]\nk=1\n[b]\n[A]\nj=2\n;end\n", Put("a", "n", "3"), "[a]\nk=1\n[b]\n[A]\nj=2\nn=3\n;end\n"},
        // Blanks inside the brackets; a header followed by a comment is no header.
        {"[  My Sect  ]\nk=1\n", Put("my sect", "k", "2"), "[  My Sect  ]\nk=2\n"},
        {"[a] ;c\nk=1\n", Put("a", "k", "2"), "[a] ;c\nk=1\n\n[a]\nk=2\n"},
        // A byte order mark stays in front, and hides no header.
        {"\xEF\xBB\xBF[a]\nk=1\n", Put("a", "k", "2"), "\xEF\xBB\xBF[a]\nk=2\n"},
        {"\xEF\xBB\xBF[a]\nk=1\n", Put("", "u", "1"), "\xEF\xBB\xBFu=1\n[a]\nk=1\n"},
        {"\xEF\xBB\xBF", Put("a", "k", "v"), "\xEF\xBB\xBF[a]\r\nk=v\r\n"},
        // remove(section, entry): every line of the key, in every block.
        {"[a]\nk=1\nj=0\n[b]\nk=9\n[a]\nK = 2\n", Del("A", "k"), "[a]\nj=0\n[b]\nk=9\n[a]\n"},
        {"[  My Sect  ]\nk=1\nx", Del("my sect", "x"), "[  My Sect  ]\nk=1\n"},
        // ... and of the entries before the first header: those alone.
        // (Memory keeps the unnamed section, empty; the file has no header to keep.)
        {"k=1\n; c\nK = 2\n[a]\nk=3\n", Del("", "k"), "; c\n[a]\nk=3\n", false},
        {"[a]\nk=3\n", Del(" ", "k"), "[a]\nk=3\n"},
        // ... and keeps a CR and an LF that were two line ends apart.
        {"[s]\rk=1\n\nz=1\n", Del("s", "k"), "[s]\r\n\nz=1\n"},
        {"[s]\rk=1\r\n\nz=1\n", Del("s", "k"), "[s]\r\n\nz=1\n"},
        // remove(section): header to the next header, comments inside it included.
        {"; about a\n[a]\nx=1\n; inside\n[b]\ny=2\n[a]\nz=3\n", Cut("a"), "; about a\n[b]\ny=2\n"},
        {"[a]\nx=1\n[b]\ny=2\n", Cut("B"), "[a]\nx=1\n"},
        {"[a]\n[ A ]\nx=1\n[b]\ny=2", Cut("a"), "[b]\ny=2"},
    };
    for (const Case& c : cases) {
        fresh(c.before);
        EXPECT_TRUE(c.op.run(ini)) << c.op.what << " on " << c.before;
        EXPECT_EQ(file(), c.after) << c.op.what << " on " << c.before;
        // Memory agrees with the file, but for the forms a key keeps in
        // memory and keys that stand twice.
        ZoIni back(dos("t.ini"));
        if (c.sameMemory) {
            EXPECT_EQ(dump(ini), dump(back)) << c.op.what << " on " << c.before;
        }
    }
}

TEST_F(IniWriteTest, PutsAndRemovesInMemory) {
    fresh("[a]\nKey=1\nkey=2\n");
    ASSERT_TRUE(ini.put("a", "KEY", "3"));
    ASSERT_TRUE(ini.put("a", "key", "4"));
    // The key's last line is rewritten, the one memory's lookup holds too.
    EXPECT_EQ(file(), "[a]\nKey=1\nkey=4\n");
    const ZoIniSection& a = ini["a"];
    EXPECT_EQ(str(a["key"]), "4");
    EXPECT_EQ(str(a.nthVal(1)), "1");
    EXPECT_EQ(str(a.nthVal(2)), "4");
    EXPECT_EQ(str(a.nthKey(2)), "key");
    // A missing key or section: true, and the file is not written.
    const ino_t before = inode();
    EXPECT_TRUE(ini.remove("a", "none"));
    EXPECT_TRUE(ini.remove("none"));
    EXPECT_EQ(inode(), before);
    EXPECT_FALSE(exists("t.ini.lock"));
    // Removing from a missing file creates nothing.
    ZoIni none(dos("none.ini"));
    EXPECT_TRUE(none.remove("a", "k"));
    EXPECT_TRUE(none.remove("a"));
    EXPECT_FALSE(exists("none.ini"));
    // Without a file name nothing can be written.
    ZoIni bare;
    EXPECT_EQ(errnoOf([&] { return bare.put("a", "k", "v"); }), ENOENT);
    ZoIni nowhere(dos("no/such/dir/t.ini"));
    EXPECT_EQ(errnoOf([&] { return nowhere.put("a", "k", "v"); }), ENOENT);
    EXPECT_TRUE(bare.isEmpty());
}

TEST_F(IniWriteTest, BatchesWriteOnceAndMatchMemory) {
    const std::string before = "; head\n"
                               "[keep]\n"
                               "quoted = \"  spaced  \"\n"
                               "  odd   =   spacing\n"
                               "; inside keep\n"
                               "[gone]\n"
                               "a=1\n"
                               "; about gone\n"
                               "[edit]\n"
                               "dup=first\n"
                               "x=old\n"
                               "dup=second\n"
                               "drop=1\n";
    fresh(before);
    put("t.ini", before + "[edit]\nforeign=added by another program\n");
    {
        ZoIniBunchUpdates outer(ini);
        {
            ZoIniBunchUpdates inner(ini);
            EXPECT_TRUE(ini.put("edit", "x", "new"));
            EXPECT_TRUE(ini.put("edit", "b", "2"));
            EXPECT_TRUE(ini.put("edit", "A", "1"));
            EXPECT_TRUE(ini.remove("edit", "drop"));
            EXPECT_TRUE(ini.remove("gone"));
            EXPECT_TRUE(ini.put("Zeta", "k", "v"));
            EXPECT_TRUE(ini.put("Alpha", "k", "v"));
        }
        EXPECT_EQ(ini.bunchDepth(), 1u);
        EXPECT_TRUE(ini.changesPending());
        EXPECT_NE(file().find("foreign"), std::string::npos);  // nothing written yet
    }
    EXPECT_EQ(ini.bunchDepth(), 0u);
    EXPECT_FALSE(ini.changesPending());
    EXPECT_EQ(file(), "; head\n"
                      "[keep]\n"
                      "quoted = \"  spaced  \"\n"
                      "  odd   =   spacing\n"
                      "; inside keep\n"
                      "[edit]\n"
                      "dup=first\n"  // a repeated key the batch did not touch keeps both lines
                      "x=new\n"
                      "dup=second\n"
                      "[edit]\n"  // the block another program added stays
                      "foreign=added by another program\n"
                      "A=1\n"  // new keys sorted by lower-case key, after the last block's last line
                      "b=2\n"
                      "\n"
                      "[alpha]\n"  // new sections sorted, in lower case
                      "k=v\n"
                      "\n"
                      "[zeta]\n"
                      "k=v\n");
    EXPECT_EQ(dump(ini), dump(ZoIni(dos("t.ini"))));  // memory took the other program's key
    // Nothing pending: nothing is touched.
    const ino_t at = inode();
    EXPECT_TRUE(ini.doSyncBunch());
    EXPECT_TRUE(ini.endBunch());  // without a batch: does nothing
    EXPECT_EQ(inode(), at);

    // sync writes at once and the batch goes on.
    ZoIniBunchUpdates batch(ini);
    EXPECT_TRUE(ini.put("keep", "odd", "even"));
    EXPECT_TRUE(batch.sync());
    EXPECT_NE(file().find("\nodd=even\n"), std::string::npos);
    EXPECT_EQ(ini.bunchDepth(), 1u);
}

// A key that stands more than once: whatever writes it, the file reads back
// the value memory gives.
TEST_F(IniWriteTest, AKeyThatStandsTwiceReadsBackWhatWasPut) {
    const std::string before = "[s]\nk=1\nother=x\nK = 2\n; c\n[t]\nk=5\n[S]\nk=3\n";
    fresh(before);
    ASSERT_EQ(str(ini["s"]["k"]), "3");
    ASSERT_TRUE(ini.put("s", "k", "new"));
    EXPECT_EQ(file(), "[s]\nk=1\nother=x\nK = 2\n; c\n[t]\nk=5\n[S]\nk=new\n");
    EXPECT_EQ(str(ini["s"]["k"]), "new");
    EXPECT_EQ(str(ZoIni(dos("t.ini"))["s"]["k"]), "new");
    ASSERT_TRUE(ini.put("s", "other", "y"));  // a key that stands once: as before
    EXPECT_EQ(dump(ini), dump(ZoIni(dos("t.ini"))));

    // The batch keeps the first line only, with memory's value.
    fresh(before);
    ini.startBunch();
    ASSERT_TRUE(ini.put("s", "k", "batched"));
    ASSERT_TRUE(ini.put("t", "k", "6"));
    ASSERT_TRUE(ini.endBunch());
    EXPECT_EQ(file(), "[s]\nk=batched\nother=x\n; c\n[t]\nk=6\n[S]\n");
    ZoIni back(dos("t.ini"));
    for (const char* sect : {"s", "t"}) {
        const ZoIniSection& mem = ini[sect];
        for (const auto& [key, value] : mem)
            EXPECT_EQ(str(back[sect][key]), str(value)) << sect << " " << str(key);
        EXPECT_EQ(back[sect].ini.Count(), mem.ini.Count());
    }
}

// putChanged leaves the file alone exactly when reading it gives the key the
// value already, and otherwise writes what put writes; it needs no load.
TEST_F(IniWriteTest, PutChangedWritesOnlyWhatReadingWouldNotGive) {
    const struct {
        const char* before;
        const char* sect;
        const char* key;
        const char* val;
        bool writes;
    } cases[] = {
        {"[a]\n  X =  1 \n", "A", "x", "1", false},  // as read: trimmed, any case
        {"[a]\nk = \" v \"\n", "a", "k", " v ", false},
        {"[a]\nk=\n", "a", "k", "", false},
        {"[  A  ]\nk=1\n", "a", "k", "1", false},
        {"k=1\n[a]\nk=2\n", "", "k", "1", false},
        // A key that stands twice: reading takes its last line, in whichever block.
        {"[a]\nk=1\nk=2\n", "a", "k", "2", false},
        {"[a]\nk=1\nk=2\n", "a", "k", "1", true},
        {"[a]\nk=2\n[b]\n[a]\nk=1\n", "a", "k", "2", true},
        {"[a]\nk=1\n[b]\nk=2\n", "a", "k", "2", true},
        {"[a]\nk=1\n", "a", "j", "1", true},
        {"[a]\nk=1\n", "b", "k", "1", true},
        {"", "a", "k", "", true},
        // A header longer than a String holds reads cut, then trimmed: as
        // "ab" here (sect null), which put does not find.
        {"k=v\n", nullptr, "k", "v", false},
        {"k=v\n", nullptr, "k", "w", true},
    };
    const std::string longHeader = "[ab" + std::string(String::MaxLength, ' ') + "c]\n";
    for (const auto& c : cases) {
        const std::string before = c.sect ? c.before : longHeader + c.before;
        const char* sect = c.sect ? c.sect : "ab";
        put("t.ini", before);
        ZoIni expected(dos("t.ini"));
        ASSERT_TRUE(expected.put(sect, c.key, c.val));
        const std::string written = file();
        put("t.ini", before);
        const ino_t at = inode();
        ZoIni bare;
        bare.setFileName(dos("t.ini").C());
        EXPECT_TRUE(bare.putChanged(sect, c.key, c.val)) << c.before;
        EXPECT_EQ(file() == (c.writes ? written : before), true) << c.before;
        EXPECT_EQ(inode() == at, !c.writes) << c.before;
        EXPECT_FALSE(exists("t.ini.lock")) << c.before;
        EXPECT_EQ(str(bare[sect][c.key]), c.val) << c.before;  // memory takes the value
    }
    // Refused as put refuses; in a batch it changes memory only.
    ZoIni bare;
    bare.setFileName(dos("t.ini").C());
    EXPECT_EQ(errnoOf([&] { return bare.putChanged("a", "k=", "v"); }), EINVAL);
    bare.startBunch();
    EXPECT_TRUE(bare.putChanged("a", "k", "v"));
    EXPECT_TRUE(bare.changesPending());
}

// Keys whose line would not read back as the same entry are refused, at once
// and in a batch alike; near misses are written and read back whole.
TEST_F(IniWriteTest, KeysThatWouldNotReadBackAreRefused) {
    const std::string before = "; c\n[s]\nk=1\n";
    const struct {
        const char* key;
        const char* val;
        bool readsBack;
    } cases[] = {
        {"a=b", "v", false},                                           // would read as the key "a"
        {"=", "v", false},    {";k", "v", false},                      // a comment: the entry would be lost
        {" ;k", "v", false},                                           // the key is trimmed first
        {"[x", "y]", false},                                           // "[x=y]" is a header
        {"[", "]", false},    {"[x", "y] ", true},                     // quoted: "[x=\"y] \"" is an entry
        {"[x", " y]", true},  {"[x", "y", true},   {"[x]", "", true},  // "[x]=" is an entry
        {"x]", "[y]", true},  {"a;b", "v", true},                      // ";" only begins a comment
        {"k", "=v", true},                                             // the first "=" ends the key
        {"k", "a=b;c", true},
    };
    for (const auto& c : cases) {
        for (bool batch : {false, true}) {
            fresh(before);
            const std::string memory = dump(ini);
            if (batch)
                ini.startBunch();
            errno = 0;
            const bool ok = ini.put("s", c.key, c.val);
            const int e = errno;
            if (batch) {
                EXPECT_EQ(ini.changesPending(), c.readsBack) << c.key;
                EXPECT_TRUE(ini.endBunch());
            }
            EXPECT_EQ(ok, c.readsBack) << c.key << " " << c.val << (batch ? " in a batch" : "");
            if (!c.readsBack) {
                EXPECT_EQ(e, EINVAL) << c.key;
                EXPECT_EQ(file(), before) << c.key;
                EXPECT_EQ(dump(ini), memory) << c.key;
            } else {
                ZoIni back(dos("t.ini"));
                EXPECT_EQ(str(back["s"][String(c.key).trim().lower()]), c.val) << c.key;
                EXPECT_EQ(dump(back), dump(ini)) << c.key;
            }
        }
    }
}

TEST_F(IniWriteTest, BatchedUnnamedEntriesAndLastLines) {
    const Case cases[] = {
        {"; c\n[a]\nx=1", Put("", "k", "v"), "k=v\n; c\n[a]\nx=1"},
        {"u=1\n; c\n[a]\nx=1", Put("", "k", "v"), "u=1\nk=v\n; c\n[a]\nx=1"},
        {"[a]\nx=1", Put("a", "y", "2"), "[a]\nx=1\ny=2\n"},
        {"[a]\nx=1", Put("b", "y", "2"), "[a]\nx=1\n[b]\ny=2\n"},
        {"[a]\nx=1\n\n", Put("b", "y", "2"), "[a]\nx=1\n\n[b]\ny=2\n"},
        {"[a]\rx=1\r\n", Put("b", "y", "2"), "[a]\rx=1\r\n\r[b]\ry=2\r"},
        {"", Put("b", "y", "2"), "[b]\r\ny=2\r\n"},
        {"\xEF\xBB\xBFx=1\n[a]\n", Put("", "k", "v"), "\xEF\xBB\xBFx=1\nk=v\n[a]\n"},
        {"\xEF\xBB\xBF[a]\n", Put("", "k", "v"), "\xEF\xBB\xBFk=v\n[a]\n"},
        // A CR and an LF that were two line ends stay two.
        {"[s]\rk=1\n\nz=1\n", Del("s", "k"), "[s]\r\n\nz=1\n"},
    };
    for (const Case& c : cases) {
        fresh(c.before);
        ini.startBunch();
        EXPECT_TRUE(c.op.run(ini));
        EXPECT_EQ(file(), c.before);
        EXPECT_TRUE(ini.endBunch());
        EXPECT_EQ(file(), c.after) << c.before;
    }
}

TEST_F(IniWriteTest, LoadDuringABatchWritesTheOldFileFirst) {
    fresh("[a]\nx=1\n");
    put("other.ini", "[b]\ny=2\n");
    ini.startBunch();
    EXPECT_TRUE(ini.put("a", "x", "2"));
    ini.load(dos("other.ini"));
    EXPECT_EQ(file(), "[a]\nx=2\n");
    EXPECT_EQ(str(ini["b"]["y"]), "2");
    EXPECT_EQ(ini.bunchDepth(), 1u);
}

// ---- What a write may never do ----

TEST_F(IniWriteTest, LargeFilesAreNeverCutShort) {
    // 10 MB: every line that a change does not concern stays byte for byte.
    std::string head, tail;
    for (int s = 0; head.size() < 5000000; ++s) {
        head += "[s" + std::to_string(s) + "]\r\n; comment " + std::to_string(s) + "\n";
        for (int k = 0; k < 100; ++k)
            head += "key" + std::to_string(k) + " = value " + std::to_string(s * 100 + k) + "\r\n";
    }
    for (int k = 0; tail.size() < 5000000; ++k)
        tail += "k" + std::to_string(k) + "=" + std::string(40, 'v') + (k % 3 ? "\n" : "\r");
    const std::string text = head + "[target]\r\nold=1\r\n; end of target\r\n[rest]\r\n" + tail;
    fresh(text);
    EXPECT_EQ(str(ini["s7"]["key5"]), "value 705");

    ASSERT_TRUE(ini.put("target", "new", "2"));
    std::string want = head + "[target]\r\nold=1\r\nnew=2\r\n; end of target\r\n[rest]\r\n" + tail;
    ASSERT_EQ(file(), want);
    ASSERT_TRUE(ini.remove("target", "old"));
    want = head + "[target]\r\nnew=2\r\n; end of target\r\n[rest]\r\n" + tail;
    ASSERT_EQ(file(), want);
    {
        ZoIniBunchUpdates batch(ini);
        EXPECT_TRUE(ini.put("target", "new", "3"));
    }
    want = head + "[target]\r\nnew=3\r\n; end of target\r\n[rest]\r\n" + tail;
    ASSERT_EQ(file(), want);
    ASSERT_TRUE(ini.remove("target"));
    ASSERT_EQ(file(), head + "[rest]\r\n" + tail);

    // A line longer than a String holds is refused, never cut.
    const String key(std::string(40000, 'k').c_str());
    const String value(std::string(30000, 'v').c_str());
    EXPECT_FALSE(ini.put("rest", key, value));
    EXPECT_FALSE(ini.put(String(std::string(String::MaxLength - 1, 's').c_str()), "k", "v"));
    EXPECT_EQ(file(), head + "[rest]\r\n" + tail);
    EXPECT_EQ(ini["rest"].GetPtr(key), nullptr);
}

TEST_F(IniWriteTest, WritesKeepPermissionsAndLinks) {
    fresh("[a]\nx=1\n");
    ASSERT_EQ(chmod(host("t.ini").c_str(), 0640), 0);
    ASSERT_TRUE(ini.put("a", "x", "2"));
    struct stat st;
    ASSERT_EQ(stat(host("t.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link the target gets the new text; the link stays a link.
    ASSERT_EQ(mkdir(host("real").c_str(), 0755), 0);
    put("real/target.ini", "[a]\nx=1\n");
    ASSERT_EQ(symlink("real/target.ini", host("link.ini").c_str()), 0);
    ZoIni linked(dos("link.ini"));
    ASSERT_TRUE(linked.put("a", "x", "3"));
    ASSERT_EQ(lstat(host("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(get("real/target.ini"), "[a]\nx=3\n");
    EXPECT_FALSE(exists("real/target.ini.lock"));
    EXPECT_FALSE(exists("link.ini.lock"));
}

TEST_F(IniWriteTest, AFailedWriteChangesNothing) {
    fresh("; c\n[a]\nx=1\n");
    const std::string before = file();
    const std::string memory = dump(ini);
    hostFailCommitsAfter(2);  // the disk fills up during the write
    // Each failure says why in errno, whatever cleaning up came after it.
    EXPECT_EQ(errnoOf([&] { return ini.put("a", "x", "2"); }), ENOSPC);
    EXPECT_EQ(errnoOf([&] { return ini.put("b", "y", "2"); }), ENOSPC);
    EXPECT_EQ(errnoOf([&] { return ini.remove("a", "x"); }), ENOSPC);
    EXPECT_EQ(errnoOf([&] { return ini.remove("a"); }), ENOSPC);
    EXPECT_EQ(file(), before);
    EXPECT_EQ(dump(ini), memory);
    EXPECT_FALSE(exists("t.ini.lock"));

    // A batch whose write fails stays pending, and the next sync writes it.
    ini.startBunch();
    EXPECT_TRUE(ini.put("a", "x", "3"));
    EXPECT_EQ(errnoOf([&] { return ini.endBunch(); }), ENOSPC);
    EXPECT_TRUE(ini.changesPending());
    EXPECT_EQ(file(), before);
    {
        ZoIniBunchUpdates batch(ini);
        EXPECT_EQ(errnoOf([&] { return batch.sync(); }), ENOSPC);
        EXPECT_EQ(errnoOf([&] { return ini.doSyncBunch(); }), ENOSPC);
    }
    ini.refresh();  // cannot write them, so it keeps them instead of reading
    EXPECT_TRUE(ini.changesPending());
    EXPECT_EQ(str(ini["a"]["x"]), "3");
    hostFailCommitsAfter(-1);
    ini.refresh();
    EXPECT_FALSE(ini.changesPending());
    EXPECT_EQ(file(), "; c\n[a]\nx=3\n");

    if (geteuid() != 0) {  // permissions do not hold back the superuser
        ASSERT_EQ(chmod(host("t.ini").c_str(), 0444), 0);
        EXPECT_EQ(errnoOf([&] { return ini.put("a", "x", "4"); }), EACCES);
        ASSERT_EQ(chmod(host("t.ini").c_str(), 0644), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        EXPECT_EQ(errnoOf([&] { return ini.put("a", "x", "4"); }), EACCES);
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        EXPECT_EQ(file(), "; c\n[a]\nx=3\n");
    }
}

TEST_F(IniWriteTest, AFullFileSystemChangesNothing) {
    // A small file system of its own when the test may mount one.
    const std::string mnt = host("small");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system (the failure switch covers this)";
    std::string text = "[a]\r\n";
    for (int k = 0; text.size() < 40000; ++k)
        text += "key" + std::to_string(k) + "=" + std::string(50, 'v') + "\r\n";
    put("small/t.ini", text);
    {
        ZoIni full(dos("small/t.ini"));
        EXPECT_EQ(errnoOf([&] { return full.put("a", "key1", "changed"); }), ENOSPC);  // no room for the new copy
        EXPECT_EQ(str(full["a"]["key1"]), std::string(50, 'v'));
        EXPECT_EQ(get("small/t.ini"), text);
        EXPECT_FALSE(exists("small/t.ini.lock"));
        full.startBunch();
        EXPECT_TRUE(full.put("a", "key2", "x"));
        EXPECT_FALSE(full.endBunch());
        EXPECT_TRUE(full.changesPending());
    }
    EXPECT_EQ(get("small/t.ini"), text);
    EXPECT_EQ(umount(mnt.c_str()), 0);
}

namespace {
// Runs body in a child process; its exit status.
int inChild(const std::function<int()>& body, pid_t* pid = nullptr) {
    const pid_t p = fork();
    if (p == 0)
        _exit(body());
    if (pid) {
        *pid = p;
        return 0;
    }
    int status = 0;
    waitpid(p, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
}  // namespace

TEST_F(IniWriteTest, ProcessesPuttingIntoOneFileKeepEveryKey) {
    fresh("; shared\n[shared]\n");
    const int procs = 4, puts = 200;
    std::vector<pid_t> pids(procs);
    for (int p = 0; p < procs; ++p) {
        inChild(
            [&, p] {
                ZoIni mine(dos("t.ini"));
                for (int k = 0; k < puts; ++k)
                    if (!mine.put("shared", ("p" + std::to_string(p) + "k" + std::to_string(k)).c_str(), "v"))
                        return 1;
                return 0;
            },
            &pids[p]);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ZoIni back(dos("t.ini"));
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(back["shared"].count(), procs * puts);
    for (int p = 0; p < procs; ++p)
        for (int k = 0; k < puts; ++k)
            ASSERT_EQ(str(back["shared"][("p" + std::to_string(p) + "k" + std::to_string(k)).c_str()]), "v");
    EXPECT_EQ(file().substr(0, 19), "; shared\n[shared]\np");
    EXPECT_FALSE(exists("t.ini.lock"));
}

TEST_F(IniWriteTest, AKilledWriterLeavesTheOldTextOrTheNew) {
    // Each put rewrites a 2 MB file; the writer is killed at random moments.
    std::string filler = "[filler]\r\n";
    while (filler.size() < 2000000)
        filler += "line" + std::to_string(filler.size()) + "=" + std::string(60, 'f') + "\r\n";
    fresh(filler + "[count]\r\nn=0\r\n");
    std::mt19937 rng(12345);
    for (int round = 0; round < 8; ++round) {
        pid_t pid;
        inChild(
            [&]() -> int {
                ZoIni w(dos("t.ini"));
                for (int i = 1;; ++i)
                    EXPECT_TRUE(w.put("count", "n", std::to_string(i).c_str()));
            },
            &pid);
        usleep(useconds_t(rng() % 200000));
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
        const std::string now = file();
        const std::string prefix = filler + "[count]\r\nn=";
        ASSERT_EQ(now.compare(0, prefix.size(), prefix), 0) << "round " << round;
        const std::string rest = now.substr(prefix.size());
        ASSERT_GE(rest.size(), 3u);
        EXPECT_EQ(rest.substr(rest.size() - 2), "\r\n");
        EXPECT_EQ(rest.find_first_not_of("0123456789"), rest.size() - 2) << rest;
        // The lock file a killed writer leaves blocks no one.
        ZoIni next(dos("t.ini"));
        ASSERT_TRUE(next.put("count", "n", "0"));
    }
}
