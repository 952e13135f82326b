// INI files for client programs: values read as types, names as standard
// strings, defaults passed as temporaries, the scope batch's commit and why a
// load failed. (The overloads' resolution under both compilers and both
// standards, and the warnings for dropped results, are checked by
// tests/compile/.)
#include "files_fixture.h"
#include "zoini.h"
#include "zolang.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniTyped : public TempDirTest {
protected:
    ZoIni& load(const std::string& bytes) {
        put("t.ini", bytes);
        ini.load(dos("t.ini"));
        return ini;
    }
    ZoIni ini;
};

String S(const char* s) { return String(s); }

TEST(IniValues, IntegersAsATable) {
    const int64_t Max = std::numeric_limits<int64_t>::max(), Min = std::numeric_limits<int64_t>::min();
    const struct {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"100000", true, 100000},  // past 16 bits
        {"40000", true, 40000},
        {"-5", true, -5},
        {"+7", true, 7},
        {" 12", true, 12},
        {"12 \t", true, 12},
        {"007", true, 7},  // decimal, not octal
        {"9223372036854775807", true, Max},
        {"-9223372036854775808", true, Min},
        {"0x7fffffffffffffff", true, Max},
        {"-0x8000000000000000", true, Min},
        {"0x1F", true, 31},
        {"0XfF", true, 255},
        {"-0x10", true, -16},
        {"9223372036854775808", false, 0},  // one past the top
        {"-9223372036854775809", false, 0},
        {"0x8000000000000000", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"0x", false, 0},
        {"0x-5", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"- 5", false, 0},
        {"--5", false, 0},
        {"1.5", false, 0},
        {"0xg", false, 0},
        {"١", false, 0},  // a digit of another script
    };
    for (const auto& c : cases) {
        const String t(c.text);
        const ZoIniValue<int64_t> v = ZoIniInt(&t);
        EXPECT_EQ(v.ok(), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(v.invalid(), !c.ok) << "'" << c.text << "'";
        EXPECT_EQ(v.value, c.value) << "'" << c.text << "'";
    }
    EXPECT_TRUE(ZoIniInt(nullptr).absent());
    EXPECT_EQ(ZoIniInt(nullptr).valueOr(-1), -1);
}

TEST(IniValues, BooleansAsATable) {
    const struct {
        const char* text;
        ZoIniFound found;
        bool value;
    } cases[] = {
        {"1", ZoIniFound::Valid, true},       {"0", ZoIniFound::Valid, false},
        {"true", ZoIniFound::Valid, true},    {"FALSE", ZoIniFound::Valid, false},
        {"Yes", ZoIniFound::Valid, true},     {"nO", ZoIniFound::Valid, false},
        {"on", ZoIniFound::Valid, true},      {"OFF", ZoIniFound::Valid, false},
        {"  yes ", ZoIniFound::Valid, true},  {"", ZoIniFound::Invalid, false},
        {"2", ZoIniFound::Invalid, false},    {"y", ZoIniFound::Invalid, false},
        {"yess", ZoIniFound::Invalid, false}, {"t rue", ZoIniFound::Invalid, false},
        {"01", ZoIniFound::Invalid, false},   {"enabled", ZoIniFound::Invalid, false},
    };
    for (const auto& c : cases) {
        const String t(c.text);
        const ZoIniValue<bool> v = ZoIniBool(&t);
        EXPECT_EQ(v.found, c.found) << "'" << c.text << "'";
        EXPECT_EQ(v.value, c.value) << "'" << c.text << "'";
    }
    EXPECT_TRUE(ZoIniBool(nullptr).absent());
}

// The cases of floating point, checked in whatever locale is current.
void checkDoubles() {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5}, {"-0.25", true, -0.25}, {"+2", true, 2},     {" 3.0e2 ", true, 300}, {".5", true, 0.5},
        {"5.", true, 5},    {"1E-3", true, 0.001},  {"1,5", false, 0},   {"", false, 0},         {"1.5x", false, 0},
        {"+-1", false, 0},  {"--1", false, 0},      {"1e999", false, 0}, {"0x10", false, 0},     {"1.2.3", false, 0},
        {"e5", false, 0},   {"- 1", false, 0},      {"1 000", false, 0},
    };
    for (const auto& c : cases) {
        const String t(c.text);
        const ZoIniValue<double> v = ZoIniDouble(&t);
        EXPECT_EQ(v.ok(), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(v.value, c.value) << "'" << c.text << "'";
    }
    const String inf("-inf"), nan("nan");
    EXPECT_EQ(ZoIniDouble(&inf).value, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(ZoIniDouble(&nan).value));
    EXPECT_TRUE(ZoIniDouble(nullptr).absent());
}

TEST(IniValues, FloatingPointAsATable) { checkDoubles(); }

// A locale whose decimal mark is a comma, built for this test when the
// system has the definitions; it changes nothing in what is read.
TEST_F(IniTyped, FloatingPointIgnoresALocaleWithADecimalComma) {
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + host("de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot build de_DE here";
    const char* old = std::getenv("LOCPATH");
    const std::string oldPath = old ? old : "";
    setenv("LOCPATH", dir.c_str(), 1);
    const std::string was = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);  // the C library now reads commas
    checkDoubles();
    load("[m]\nratio = 0.75\n");
    EXPECT_EQ(ini.getDouble("m", "ratio").value, 0.75);
    std::setlocale(LC_ALL, was.c_str());
    if (old)
        setenv("LOCPATH", oldPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

TEST(IniValues, ListsTrimTheirItemsAndDropEmptyOnes) {
    const struct {
        const char* text;
        char sep;
        std::vector<std::string> items;
    } cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {" a , b ,c ", ',', {"a", "b", "c"}},
        {"a,,b,", ',', {"a", "b"}},
        {", ,", ',', {}},
        {"", ',', {}},
        {"one", ',', {"one"}},
        {"x;y z;", ';', {"x", "y z"}},
        {"a,b", ';', {"a,b"}},
    };
    for (const auto& c : cases) {
        const String t(c.text);
        const ZoIniValue<std::vector<String>> v = ZoIniList(&t, c.sep);
        ASSERT_TRUE(v.ok()) << c.text;
        std::vector<std::string> got;
        for (const String& s : v.value)
            got.emplace_back(s.C());
        EXPECT_EQ(got, c.items) << "'" << c.text << "'";
    }
    EXPECT_TRUE(ZoIniList(nullptr).absent());
}

TEST_F(IniTyped, GettersOnSectionsAndOnTheFileTellAbsentFromInvalid) {
    load("port = 40000\nmax_conn=100000\n[Server]\nPort=0x1F90\ndebug = On\nratio=\" 2.5 \"\nbad = 12abc\n"
         "hosts = a, b ,,c\n");
    const ZoIniSection& server = ini["server"];
    EXPECT_EQ(server.getInt("port").value, 8080);
    EXPECT_TRUE(server.getInt("bad").invalid());
    EXPECT_TRUE(server.getInt("none").absent());
    EXPECT_EQ(server.getInt("bad").valueOr(7), 7);
    EXPECT_TRUE(server.getBool("DEBUG").value);
    EXPECT_EQ(server.getDouble("ratio").value, 2.5);  // blanks kept by the quotes are allowed
    EXPECT_EQ(server.getList("hosts").value.size(), 3u);
    EXPECT_EQ(ini.getInt("", "max_conn").value, 100000);
    EXPECT_EQ(ini.getInt(" SERVER ", "port").value, 8080);
    EXPECT_TRUE(ini.getBool("nowhere", "debug").absent());
    EXPECT_TRUE(ini.getDouble("server", "debug").invalid());
    EXPECT_EQ(ini.getList(std::string("server"), std::string_view("hosts")).value[2], S("c"));
    const std::string key = "port";
    EXPECT_TRUE(ini.getInt("server", key).ok());
}

TEST_F(IniTyped, NamesAsStandardStrings) {
    load("[Main]\nKey=v\n");
    const std::string sect = "main", key = "KEY";
    const std::string_view sv = "key";
    EXPECT_EQ(ini[sect][key], S("v"));
    EXPECT_EQ(ini[std::string_view("MAIN")][sv], S("v"));
    EXPECT_EQ(ini.Get(sect).count(), 1);
    EXPECT_NE(ini.GetPtr(sect), nullptr);
    EXPECT_EQ(ini.Get(sect, key, "d"), S("v"));
    EXPECT_EQ(ini.Get(sect, "nokey", "d"), S("d"));
    EXPECT_EQ(*ini[sect].GetPtr(sv), S("v"));
    EXPECT_TRUE(ini.put(sect, "n", std::string("1")));
    EXPECT_TRUE(ini.put("main", std::string_view("m"), "2"));
    EXPECT_TRUE(ini.putChanged(sect, key, "w"));
    EXPECT_TRUE(ini.remove(sect, std::string("n")));
    EXPECT_EQ(ini[sect].count(), 2);
    EXPECT_TRUE(ini.remove(std::string("main")));
    EXPECT_TRUE(ini.isEmpty());
    EXPECT_NE(ini.getNewSection(std::string("new")), nullptr);

    ZoDictS d(CaseInsensitiveTrimmed);
    d.Put(std::string(" A "), "1");
    EXPECT_EQ(d[std::string_view("a")], S("1"));
    d.Append(std::string("a"), "2", "+");
    EXPECT_EQ(*d.Get(std::string("A")), S("1+2"));
    EXPECT_EQ(d.Remove(std::string("a")), 1);
    ZoDictI<int> n(CaseInsensitive);
    n.Put(std::string("x"), 5);
    EXPECT_EQ(n[std::string("X")], 5);
    EXPECT_EQ(n.Get(std::string_view("y"), 9), 9);
    EXPECT_EQ(n.Extract(std::string("x")), 5);
}

TEST_F(IniTyped, CatalogueIdsAsStandardStrings) {
    put("t.ini", "[en]\nhello=Hello %1\nbye=Bye\n");
    ZoLang texts(dos("t.ini"));
    const ZoTheLang en = texts.lang(std::string("EN"));
    const std::string code = "bye";
    EXPECT_EQ(en.txt(code, "alt"), S("Bye"));
    EXPECT_EQ(en.txt(std::string("missing"), ""), S("missing"));
    EXPECT_EQ(en.txt(std::string("hello"), "", "Ada"), S("Hello Ada"));
    EXPECT_EQ(en[std::string_view("BYE")], S("Bye"));
    EXPECT_EQ(en.hasMessage(code), 1);
    const String* args[] = {nullptr};
    EXPECT_EQ(en.var(code, "", 0, args), S("Bye"));
    texts.setCurrent(std::string("en"));
    EXPECT_EQ(ZoLang::txt(code, "alt"), S("Bye"));
    EXPECT_EQ(ZoLang::txt(std::string_view("hello"), "", "you"), S("Hello you"));
    EXPECT_EQ(ZoLang::hasMessage(std::string("nope")), 0);
    ZoLang().setCurrent("");
}

// Under AddressSanitizer a reference to a dead temporary is reported at the
// read; these read the results after the statement that made them.
TEST_F(IniTyped, TemporaryDefaultsComeBackAsValuesAndLvaluesByIdentity) {
    load("[s]\nk=v\n");
    const ZoIniSection& s = ini["s"];
    const String& a = s.Get("none", "fallback");
    const String& b = s.Get("none", String("made"));
    const String& c = ini.Get("s", "none", "fallback");
    const String& d = ini.Get(std::string("s"), "none", String("made"));
    const String& found = s.Get("k", "fallback");
    EXPECT_EQ(a, S("fallback"));
    EXPECT_EQ(b, S("made"));
    EXPECT_EQ(c, S("fallback"));
    EXPECT_EQ(d, S("made"));
    EXPECT_EQ(found, S("v"));

    const String dflt("mine");
    EXPECT_EQ(&s.Get("none", dflt), &dflt);
    EXPECT_EQ(&ini.Get("s", "none", dflt), &dflt);
    EXPECT_EQ(&s.Get("k", dflt), s.GetPtr("k"));
    EXPECT_EQ(&ini.Get("s", "k", dflt), s.GetPtr("k"));

    const String& t = ZoLang::txt("no.such.code", "fallback text");
    const String& u = ZoLang::txt(String("no.such.code"), dflt);
    const String& w = ZoLang::txt("no.such.code", "");
    EXPECT_EQ(t, S("fallback text"));
    EXPECT_EQ(u, S("mine"));
    EXPECT_EQ(w, S("no.such.code"));
    const String code("no.such.code");
    EXPECT_EQ(&ZoLang::txt(code, dflt), &dflt);
    EXPECT_EQ(&ZoLang::current().txt(code, String::EmptyString), &code);
}

TEST_F(IniTyped, AFailedLoadSaysWhyThroughErrno) {
    ZoIni a(dos("missing.ini"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(a.isEmpty());
    ASSERT_EQ(mkdir(host("dir.ini").c_str(), 0755), 0);
    ZoIni b(dos("dir.ini"));
    EXPECT_EQ(errno, EISDIR);
    put("empty.ini", "");
    errno = EBADF;
    ZoIni c(dos("empty.ini"));
    EXPECT_EQ(errno, 0);
    put("one.ini", "[a]\nx=1\n");
    c.load(dos("one.ini"));
    EXPECT_EQ(errno, 0);
    c.load(dos("missing.ini"));
    EXPECT_EQ(errno, ENOENT);
    if (geteuid() != 0) {  // root reads any file
        ASSERT_EQ(chmod(host("one.ini").c_str(), 0), 0);
        ZoIni d(dos("one.ini"));
        EXPECT_EQ(errno, EACCES);
    }
}

TEST_F(IniTyped, CommitReturnsTheBatchResultAndAFailedOneStaysPending) {
    load("[a]\nx=1\n");
    {
        ZoIniBunchUpdates batch(ini);
        EXPECT_TRUE(ini.put("a", "x", "2"));
        EXPECT_TRUE(batch.commit());
        EXPECT_EQ(ini.bunchDepth(), 0u);
        EXPECT_EQ(get("t.ini"), "[a]\nx=2\n");
        EXPECT_TRUE(ini.put("a", "x", "3"));  // after the commit: at once
    }
    EXPECT_EQ(get("t.ini"), "[a]\nx=3\n");
    EXPECT_EQ(ini.bunchDepth(), 0u);  // the destructor ended no second batch

    ini.setFileName(host("no/such/dir/t.ini").c_str());
    {
        ZoIniBunchUpdates batch(ini);
        EXPECT_TRUE(ini.put("a", "x", "4"));
        EXPECT_FALSE(batch.commit());
        EXPECT_EQ(errno, ENOENT);
        EXPECT_FALSE(batch.commit());  // the first result again
        EXPECT_TRUE(ini.changesPending());
    }
    EXPECT_TRUE(ini.changesPending());
    EXPECT_EQ(ini["a"]["x"], S("4"));
    ini.setFileName(host("t.ini").c_str());
    EXPECT_TRUE(ini.doSyncBunch());
    EXPECT_EQ(get("t.ini"), "[a]\nx=4\n");
}

}  // namespace
