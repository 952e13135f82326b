// Name text (split, join, extension, slashes, base 32, pointer dumps), ZoPath
// normalising and joining, ZoOurDir, the current directory in DOS form, and
// directory lists and existence tests through mapped drives.
#include "zopath.h"

#include "files_fixture.h"
#include "zodirlis.h"
#include "zotime.h"
#include "zout.h"

#include <algorithm>
#include <map>
#include <set>

#include <sys/stat.h>
#include <utime.h>

namespace {

class DirList : public TempDirTest {};
class CurDir : public TempDirTest {};

std::string normal(const char* p) { return str(ZoPath(String(p))); }

std::string added(const char* base, const char* more) {
    ZoPath p{String(base)};
    p.add(ZoPath(String(more)));
    return str(p);
}

std::set<std::string> names(const String& dir, const String& wildCard) {
    std::set<std::string> out;
    for (ZoDirList l(dir, wildCard); l.ok(); l.next())
        out.insert(str(l.fileName()));
    return out;
}

}  // namespace

// ---- Name text ----

TEST(Names, SplitName) {
    struct Case {
        const char *in, *dir, *fil, *ext;
    } cases[] = {
        {"c:\\dir.x\\file", "c:\\dir.x", "file", ""},  // no dot taken from the directory
        {"c:\\file.txt", "c:\\", "file", "txt"},       // the root keeps its backslash
        {"file.tar.gz", "", "file.tar", "gz"},
        {".profile", "", "", "profile"},
        {"a\\b\\", "a\\b", "", ""},
        {"\\x", "", "x", ""},
        {"c:x.y", "", "c:x", "y"},
        {"", "", "", ""},
        // Native names: "/" separates steps as "\" does.
        {"/tmp/a/b.txt", "/tmp/a", "b", "txt"},
        {"/tmp.d/file", "/tmp.d", "file", ""},
        {"c:/file.txt", "c:/", "file", "txt"},
        {"a\\b/c.d", "a\\b", "c", "d"},
        {"/x", "", "x", ""},
    };
    for (const Case& c : cases) {
        String dir("junk"), fil("junk"), ext("junk");
        ZoSplitName(String(c.in), dir, fil, ext);
        EXPECT_EQ(str(dir), c.dir) << c.in;
        EXPECT_EQ(str(fil), c.fil) << c.in;
        EXPECT_EQ(str(ext), c.ext) << c.in;
        EXPECT_EQ(str(ZoExtension(String(c.in))), c.ext) << c.in;
        String d2, f2;
        ZoSplitName(String(c.in), d2, f2);
        EXPECT_EQ(str(d2), c.dir) << c.in;
        EXPECT_EQ(str(f2), std::string(c.fil) + (*c.ext || std::string(c.in).back() == '.' ? "." : "") + c.ext) << c.in;
    }
}

TEST(Names, FullNameIsFullNameAndLastSlash) {
    EXPECT_EQ(str(ZoFullName("c:\\", "a", "txt")), "c:\\a.txt");
    EXPECT_EQ(str(ZoFullName("", "a", "")), "a");
    EXPECT_EQ(str(ZoFullName("d", "\\a", "")), "d\\a");
    EXPECT_EQ(str(ZoFullName("d", "a", "")), "d\\a");
    EXPECT_EQ(str(ZoFullName("c:", "a", "b")), "c:\\a.b");
    // A native name is joined with its own separator, and never doubled.
    EXPECT_EQ(str(ZoFullName("/tmp/x", "a", "txt")), "/tmp/x/a.txt");
    EXPECT_EQ(str(ZoFullName("/tmp/", "a", "")), "/tmp/a");
    EXPECT_EQ(str(ZoFullName("d", "/a", "")), "d/a");
    EXPECT_EQ(str(ZoFullName("c:\\a/b", "x", "")), "c:\\a/b/x");

    for (const char* full : {"c:", "c:\\x", "\\x", "\\", "z:rel", "/x", "/", "/tmp/x"})
        EXPECT_EQ(ZoIsFullName(full), 1) << full;
    for (const char* rel : {"", "x", "x\\y", "x/y", ".\\x", "./x", "c"})
        EXPECT_EQ(ZoIsFullName(rel), 0) << rel;

    struct Case {
        int last;
        const char *in, *out;
    } cases[] = {{0, "c:\\dir\\", "c:\\dir"},
                 {1, "c:\\dir", "c:\\dir\\"},
                 {1, "c:\\dir\\", "c:\\dir\\"},
                 {1, "", "\\"},
                 {0, "", ""},
                 {0, "a\\\\", "a\\"},
                 {0, "a", "a"},
                 {0, "/tmp/x/", "/tmp/x"},
                 {1, "/tmp/x", "/tmp/x/"},
                 {1, "/tmp/x/", "/tmp/x/"},
                 {1, "c:\\a/b", "c:\\a/b/"}};
    for (const Case& c : cases) {
        String s(c.in);
        ZoLastSlash(c.last, s);
        EXPECT_EQ(str(s), c.out) << c.last << " " << c.in;
    }
}

TEST(Names, Code32) {
    EXPECT_EQ(str(ZoCode32(0)), "0");
    EXPECT_EQ(str(ZoCode32(31)), "v");
    EXPECT_EQ(str(ZoCode32(32)), "10");
    EXPECT_EQ(str(ZoCode32(32 * 32 * 5 + 17)), "50h");
    EXPECT_EQ(str(ZoCode32(0xFFFFFFFFu)), "3vvvvvv");
}

TEST(Names, SeePtrAndDump) {
    EXPECT_EQ(str(ZoSeePtr(nullptr)), "00000000:00000000");
    EXPECT_EQ(str(ZoSeePtr(reinterpret_cast<void*>(uintptr_t(0x00007FFD1234ABCDull)))), "00007FFD:1234ABCD");
    unsigned char bytes[] = {0x41, 0x0A, 0xFF};
    String p = ZoSeePtr(bytes);
    EXPECT_EQ(p.len(), 17);
    EXPECT_EQ(str(p).find(' '), std::string::npos);
    EXPECT_EQ(str(ZoDump("buf", bytes, 3)), "buf: @" + str(p) + " '410AFF'");
    EXPECT_EQ(str(ZoDump("none", bytes, 0)), "none: @" + str(p) + " ''");
    std::string big(70000, 'A');
    String whole = ZoDump("b", big.data(), 65535);  // as much as a String holds
    EXPECT_EQ(whole.len() % 2, 0);
    EXPECT_EQ(whole.C()[whole.len() - 1], '\'');
}

// ---- ZoPath ----

TEST(Path, Normalize) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"c:/dir/sub/../file.txt", "c:\\dir\\file.txt"},
        {"c:\\a\\b\\..\\c", "c:\\a\\c"},
        {"c:\\a\\b\\..", "c:\\a"},
        {"c:\\a\\.\\b", "c:\\a\\b"},
        {"c:/a/b/", "c:\\a\\b\\"},  // a trailing backslash stays
        {"c:\\a\\", "c:\\a\\"},
        {"c:\\a\\.", "c:\\a"},
        {"\\a\\b\\..\\..\\..\\c", "\\..\\c"},  // the step above the root stays
        {"a\\.\\.\\b", "a\\.\\b"},             // one replacing pass
        {"a\\.\\.\\.\\.\\b", "a\\.\\.\\b"},    // every second of a run stays
        {".\\x", ".\\x"},                      // a leading "." step stays
        {"..\\..\\x", "..\\..\\x"},
        {"\\..\\x", "\\..\\x"},
        {"..\\x\\..\\y", "..\\y"},
        {"c:\\", "c:\\"},
        {"c:", "c:"},
        {"", ""},
        {"a\\\\b", "a\\\\b"},  // doubled backslashes and case are kept
        {"C:\\Mixed\\Case", "C:\\Mixed\\Case"},
        // Where a ".." meets a first step without "\" before it:
        {"a\\..\\b", "b"},
        {"c:a\\..\\b", "c:b"},
        {"c:\\a\\..\\..\\b", "c:\\..\\b"},
        {"a\\b\\..\\..\\c", "c"},
        {"a\\..\\..\\x", "..\\x"},
        {"c:a\\..\\..\\x", "c:..\\x"},
        {"c:..\\..\\x", "c:..\\..\\x"},
        // and where folding leaves only the root:
        {"c:\\a\\..", "c:\\"},
        {"\\a\\..", "\\"},
        {"a\\..", ""},
        {"c:a\\..", "c:"},
        {"a\\..\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normal(c.in), c.out) << c.in;
    EXPECT_STREQ(ZoPath(String("x/y")).C(), "x\\y");
}

TEST(Path, Add) {
    EXPECT_EQ(added("c:\\w", "..\\bin"), "c:\\bin");
    EXPECT_EQ(added("c:\\w", "d:\\x"), "d:\\x");  // full names replace
    EXPECT_EQ(added("c:\\w", "\\x"), "\\x");
    EXPECT_EQ(added("c:\\w\\.", ""), "c:\\w");  // nothing to add: only normalises
    EXPECT_EQ(added("", "a\\.\\b"), "a\\b");
    EXPECT_EQ(added("c:\\", "x"), "c:\\x");  // no doubled backslash after a root
    EXPECT_EQ(added("c:\\w\\", "x"), "c:\\w\\x");
    EXPECT_EQ(added("c:\\w", "x/y"), "c:\\w\\x\\y");
    EXPECT_EQ(added("c:\\w", "/x"), "\\x");  // a native full name replaces too
    EXPECT_EQ(added("/srv/data", "in/x"), "\\srv\\data\\in\\x");
}

// ---- The current directory and ZoOurDir ----

TEST_F(CurDir, ComesBackInDosFormAndLeadsBackThere) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string expected = "c:" + dir;
    std::replace(expected.begin(), expected.end(), '/', '\\');
    // With drive X on the same directory the nearest root wins.
    EXPECT_EQ(str(ZoCurDir()), "x:\\");
    unsetenv("ZOUT_DRIVE_X");
    EXPECT_EQ(str(ZoCurDir()), expected);

    std::filesystem::create_directory(host("Sub"));
    EXPECT_EQ(ZoChDir("sub"), 1);  // a relative name, case ignored
    EXPECT_EQ(str(ZoCurDir()), expected + "\\Sub");
    EXPECT_EQ(ZoChDir(String(expected.c_str())), 1);  // what ZoCurDir gave leads back
    EXPECT_EQ(std::filesystem::current_path(), dir);
    EXPECT_EQ(ZoChDir("missing"), 0);
    EXPECT_EQ(ZoChDir(""), 0);

    setenv("ZOUT_DRIVE_Q", host("Sub").c_str(), 1);
    EXPECT_EQ(ZoChDir("q:\\"), 1);
    EXPECT_EQ(str(ZoCurDir()), "q:\\");
    EXPECT_EQ(ZoChDir("C:\\"), 1);
    EXPECT_EQ(str(ZoCurDir()), "c:\\");
    unsetenv("ZOUT_DRIVE_Q");
    EXPECT_EQ(ZoChDir("q:\\"), 0);  // a drive without a mapping
}

TEST_F(CurDir, OurDirFollowsTheProgramsName) {
    EXPECT_EQ(str(ZoOurDir::get()), "");
    std::filesystem::create_directories(host("Work/Bin"));
    ASSERT_EQ(chdir(host("Work").c_str()), 0);
    ZoOurDir::init("Bin\\Prog.exe");
    EXPECT_EQ(str(ZoOurDir::get()), "x:\\work\\bin");  // lower-cased, and it still leads there
    EXPECT_EQ(ZoChDir(ZoOurDir::get()), 1);
    EXPECT_EQ(std::filesystem::current_path(), host("Work/Bin"));
    ZoOurDir::init("./tools/../prog");  // the host's separator works too
    EXPECT_EQ(str(ZoOurDir::get()), "x:\\work\\bin");
    ZoOurDir::init("prog");
    EXPECT_EQ(str(ZoOurDir::get()), "x:\\work\\bin");
    ZoOurDir::init("D:\\Apps\\Prog.exe");
    EXPECT_EQ(str(ZoOurDir::get()), "d:\\apps");
    ZoOurDir::init("D:\\prog.exe");
    EXPECT_EQ(str(ZoOurDir::get()), "d:\\");
    ZoOurDir::init("D:prog.exe");  // no directory part: the current one
    EXPECT_EQ(str(ZoOurDir::get()), "x:\\work\\bin");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ZoOurDir::init("p");
    EXPECT_EQ(str(ZoOurDir::get()), "x:\\");
}

// ---- ZoDirList and ZoFileExists ----

TEST_F(DirList, ListsEveryEntryWithSizeAndTime) {
    put("a.txt", "12345");
    put("B.TXT", "");
    put("noext", "xy");
    put(".hidden", "h");
    std::filesystem::create_directory(host("sub"));
    chmod(host("a.txt").c_str(), 0444);
    struct utimbuf stamp = {1000000000, 1000000000};
    utime(host("a.txt").c_str(), &stamp);

    std::map<std::string, int32_t> sizes;
    std::map<std::string, uint8_t> attribs;
    for (ZoDirList l(dos("")); l.ok(); l.next()) {
        sizes[str(l.fileName())] = l.fileSize();
        attribs[str(l.fileName())] = l.fileInfo.ff_attrib;
        if (l.fileName() == "a.txt") {
            EXPECT_EQ(l.modTime(), 1000000000);
        }
    }
    EXPECT_EQ(sizes, (std::map<std::string, int32_t>{
                         {".", 0}, {"..", 0}, {"a.txt", 5}, {"B.TXT", 0}, {"noext", 2}, {".hidden", 1}, {"sub", 0}}));
    EXPECT_EQ(attribs["a.txt"], 0x01);
    EXPECT_EQ(attribs[".hidden"], 0x02);
    EXPECT_EQ(attribs["sub"], 0x10);
    EXPECT_EQ(attribs["noext"], 0);
    EXPECT_EQ(attribs["."], 0x10);
}

TEST_F(DirList, WildcardsIgnoreCase) {
    for (const char* n : {"a.txt", "B.TXT", "ab.txt", "noext", "x.txt.bak", "Readme"})
        put(n, "");
    using Set = std::set<std::string>;
    EXPECT_EQ(names(dos(""), "*.TXT"), (Set{"a.txt", "B.TXT", "ab.txt"}));
    EXPECT_EQ(names(dos(""), "?.txt"), (Set{"a.txt", "B.TXT"}));
    EXPECT_EQ(names(dos(""), "*.*").size(), 8u);  // every name, with a dot or not, "." and ".."
    EXPECT_EQ(names(dos(""), "*").size(), 8u);
    EXPECT_EQ(names(dos(""), "read*"), (Set{"Readme"}));
    EXPECT_EQ(names(dos(""), "*e*"), (Set{"noext", "Readme"}));
    EXPECT_EQ(names(dos("README"), ""), (Set{"Readme"}));                   // a pattern with no wildcards
    EXPECT_EQ(names(String(dir.c_str()), "A*"), (Set{"a.txt", "ab.txt"}));  // host names work too
    EXPECT_EQ(names(dos(""), "*.zip"), Set{});
}

TEST_F(DirList, AnEmptyPatternNamingAFileGivesThatFile) {
    std::filesystem::create_directory(host("Dir"));
    put("Dir/File.Dat", "hello");
    ZoDirList l(dos("dir\\file.dat"), "");
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(str(l.fileName()), "File.Dat");  // the name as it is on disk
    EXPECT_EQ(l.fileSize(), 5);
    struct stat st;
    stat(host("Dir/File.Dat").c_str(), &st);
    EXPECT_LE(std::abs(l.modTime() - int32_t(st.st_mtime)), 2);  // DOS times count in 2 seconds
    l.next();
    EXPECT_FALSE(l.ok());
    l.next();
    EXPECT_FALSE(l.ok());
    EXPECT_EQ(str(l.fileName()), "");
    EXPECT_EQ(l.fileSize(), 0);
    EXPECT_EQ(l.modTime(), 0);
    l.init(dos("Dir"), "*.dat");  // starts again
    EXPECT_TRUE(l.ok());
}

TEST_F(DirList, NothingToListIsNotOk) {
    for (const char* where : {"x:\\missing", "q:\\", "x:\\missing\\deeper"}) {
        ZoDirList l{String(where)};
        EXPECT_FALSE(l.ok()) << where;
        l.next();
        EXPECT_FALSE(l.ok());
        EXPECT_EQ(str(l.fileName()), "");
        EXPECT_EQ(l.fileSize(), 0);
        EXPECT_EQ(l.modTime(), 0);
    }
}

TEST_F(DirList, ModTimeOfTheFirstDosDay) {
    put("old", "");
    ZoTime first(1980, 1, 1, 0, 0, 0, Local);
    struct utimbuf stamp = {first.tick(), first.tick()};
    ASSERT_EQ(utime(host("old").c_str(), &stamp), 0);
    ZoDirList l(dos("old"), "");
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.fileInfo.ff_fdate, (1 << 5) | 1);
    EXPECT_EQ(l.fileInfo.ff_ftime, 0);
    EXPECT_EQ(l.modTime(), first.tick());
}

TEST_F(DirList, FileExists) {
    put("f.bat", "");
    std::filesystem::create_directory(host("D"));
    put(".h", "");
    EXPECT_EQ(ZoFileExists(dos("f.bat")), 1);
    EXPECT_EQ(ZoFileExists(dos("F.BAT")), 1);
    EXPECT_EQ(ZoFileExists(dos("d")), 1);   // a directory
    EXPECT_EQ(ZoFileExists(dos(".h")), 1);  // hidden
    EXPECT_EQ(ZoFileExists(dos("*.bat")), 1);
    EXPECT_EQ(ZoFileExists("x:\\"), 1);  // a bare root: any entry
    EXPECT_EQ(ZoFileExists("c:\\"), 1);
    EXPECT_EQ(ZoFileExists(dos("*.exe")), 0);
    EXPECT_EQ(ZoFileExists(dos("nothing")), 0);
    EXPECT_EQ(ZoFileExists(""), 0);
    EXPECT_EQ(ZoFileExists("q:\\f.bat"), 0);
    EXPECT_EQ(ZoFileExists(String(host("f.bat").c_str())), 1);
}

// Found by fuzzing: a ".." folded a "." step left by the single pass, or the
// empty step of a doubled "\", instead of the step before them, and a doubled
// "\" after a folded first step made a relative path rooted.
TEST(Path, DotDotFoldsANamedStep) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\\.\\.\\..\\b", "b"},            // was "a\b"
        {"a\\b\\.\\.\\..\\c", "a\\c"},      // was "a\b\c"
        {"a\\\\..\\b", "b"},                // was "a\b"
        {"c:\\a\\b\\\\..\\c", "c:\\a\\c"},  // was "c:\a\b\c"
        {"a\\..\\\\b", "b"},                // was "\b"
        {".\\a\\..\\..\\b", "..\\b"},       // was "b"
        {".\\..\\x", "..\\x"},              // was "x"
        {"\\\\..\\x", "\\x"},
        {"a\\.\\.\\b", "a\\.\\b"},  // no ".." to fold: the single pass as before
    };
    for (const Case& c : cases)
        EXPECT_EQ(normal(c.in), c.out) << c.in;
}
