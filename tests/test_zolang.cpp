// Message catalogues: placeholder substitution, lookups and their fallbacks,
// languages and the current language, and catalogue errors.
#include "zolang.h"

#include "files_fixture.h"

#include <vector>

namespace {

// Calls ZoLangSubstitute with args turned into the array of pointers it takes. The default nArg of
// -2 stands for the real number of arguments, so -1 and -5 stay free for tests of a negative
// count.
std::string subst(const char* code, const char* msg, std::vector<String> args, int nArg = -2) {
    std::vector<const String*> p;
    // The loop variable must be a reference: p keeps addresses, and these have to be the elements
    // of args, which live until the call has returned.
    for (const String& a : args)
        p.push_back(&a);
    return str(ZoLangSubstitute(code, msg, nArg == -2 ? int(p.size()) : nArg, p.data()));
}

// Gives each test a catalogue file in its own directory and starts it with no current language.
class Lang : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The lookups below depend on these details: codes differ in case between the sections,
        // one header has blanks inside its brackets, "hello" stands before any header, and only
        // English has "pair".
        put("msgs.ini", "; the program's texts\r\n"
                        "hello=Hello from nowhere\r\n"
                        "[English]\r\n"
                        "Greet=Hello, %1!\r\n"
                        "pair=%1 and %2\r\n"
                        "raw=100%% of %1\r\n"
                        "empty=\r\n"
                        "NoFile=File %1 not found in %2\r\n"
                        "[ Deutsch ]\r\n"
                        "greet=Hallo, %1!\r\n"
                        "nofile=Datei %1 fehlt in %2\r\n");
        ZoLang none;
        none.setCurrent("");  // no catalogue: every text falls back
    }
    // The current language is shared by the static ZoLang functions, so without this reset the
    // next user of them would start with this test's texts.
    void TearDown() override {
        ZoLang none;
        none.setCurrent("");
        TempDirTest::TearDown();
    }
};

}  // namespace

TEST(LangSubstitute, PlaceholderRules) {
    // In "%%%1" the first two signs give "%" and the rest is placeholder 1, hence "%X". In "%12"
    // only the digit 1 is taken and the 2 stays as text.
    struct Case {
        const char* msg;
        std::vector<String> args;
        const char* want;
    } cases[] = {
        {"plain", {}, "plain"},
        {"%1", {"X"}, "X"},
        {"a%1b%1c", {"X"}, "aXbXc"},     // the same placeholder twice
        {"%1-%2", {"X"}, "X-%2"},        // beyond the arguments given
        {"%0 %1", {"X", "Y"}, "%0 X"},   // 0 is no placeholder
        {"%%", {"X"}, "%"},              //
        {"100%", {"X"}, "100%"},         // last character
        {"%%1", {"X"}, "%1"},            // "%%" comes first
        {"%%%1", {"X"}, "%X"},           //
        {"%%%", {}, "%%"},               //
        {"%12", {"X"}, "X2"},            // one digit only
        {"%a%", {"X"}, "%a%"},           //
        {"<%1>", {"%1 %%"}, "<%1 %%>"},  // arguments are not scanned
        {"%2%1", {"", "Y"}, "Y"},        // empty arguments
        {"%9%1", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "91"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subst("code", c.msg, c.args), c.want) << c.msg;
    EXPECT_EQ(subst("code", "%1", {"X"}, -1), "%1");  // a negative count is none
    // A count of 3 with no array behind it must leave the placeholder alone rather than read
    // through the null pointer.
    EXPECT_EQ(ZoLangSubstitute("code", "%1", 3, nullptr), "%1");
}

TEST(LangSubstitute, EmptyTextGivesCodeAndArguments) {
    EXPECT_EQ(subst("code", "", {}), "code");
    EXPECT_EQ(subst("code", "", {"a", "b"}), "code a b");
    // Each argument is preceded by a blank, even an empty one, which is why the result ends in a
    // blank.
    EXPECT_EQ(subst("code", "", {"%1", ""}), "code %1 ");
    EXPECT_EQ(subst("", "", {}), "");
    // Placeholders reach only as far as %9, but the list after a code has no such limit: the tenth
    // argument appears too.
    std::vector<String> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back(String(i));
    EXPECT_EQ(subst("c", "", ten), "c 1 2 3 4 5 6 7 8 9 10");
    EXPECT_EQ(subst("c", "", ten, -5), "c");
}

TEST(LangSubstitute, LongResultIsCutAtTheLongestString) {
    // Two copies and the dash would need 80001 characters. The dash at index 40000 shows that the
    // first copy is whole and that the cut falls in the second.
    String big('x', 40000);
    const String* p[] = {&big};
    String s = ZoLangSubstitute("c", "%1-%1", 1, p);
    EXPECT_EQ(s.len(), String::MaxLength);
    EXPECT_EQ(s.C()[40000], '-');
}

// The order of choice is the catalogue's text, then the alternative, then the code followed by its
// arguments.
TEST_F(Lang, WithoutCatalogueEverythingFallsBack) {
    EXPECT_EQ(str(ZoLang::txt("greet", "Hi %1")), "Hi %1");
    EXPECT_EQ(str(ZoLang::txt("greet", "")), "greet");
    EXPECT_EQ(str(ZoLang::txt("greet", "Hi %1", "Ada")), "Hi Ada");
    EXPECT_EQ(str(ZoLang::txt("greet", "", "Ada", "Grace")), "greet Ada Grace");
    EXPECT_EQ(ZoLang::hasMessage("greet"), 0);
    EXPECT_TRUE(ZoLang::current().name().empty());
}

TEST_F(Lang, LookupsAndFallbacksOfOneLanguage) {
    ZoLang cat(dos("msgs.ini"));
    ZoTheLang en = cat.lang("english");
    EXPECT_EQ(str(en.name()), "english");
    EXPECT_EQ(str(en["GREET"]), "Hello, %1!");             // codes ignore case
    EXPECT_EQ(str(en.txt("greet", "alt")), "Hello, %1!");  // nothing substituted
    // Only calls with arguments substitute, so "%%" stays doubled here and becomes a single "%" in
    // the call with "it" below.
    EXPECT_EQ(str(en.txt("raw", "")), "100%% of %1");
    EXPECT_EQ(str(en.txt("greet", "alt", "Ada")), "Hello, Ada!");
    EXPECT_EQ(str(en.txt("pair", "", "a", "b")), "a and b");
    EXPECT_EQ(str(en.txt("raw", "", "it")), "100% of it");
    EXPECT_EQ(str(en.txt("pair", "", "1", "2", "3", "4", "5")), "1 and 2");

    // An empty text counts as missing.
    EXPECT_EQ(en.hasMessage("empty"), 0);
    EXPECT_EQ(en.hasMessage("Pair"), 1);
    EXPECT_EQ(str(en.txt("empty", "alt %1")), "alt %1");
    EXPECT_EQ(str(en.txt("empty", "")), "empty");
    EXPECT_EQ(str(en.txt("missing", "", "a", "b")), "missing a b");
    EXPECT_EQ(str(en.txt("missing", "%3%2%1", "a", "b", "c")), "cba");
    EXPECT_EQ(str(en.txt("missing", "", "1", "2", "3", "4")), "missing 1 2 3 4");

    const String a = "a", b = "b";
    const String* p[] = {&a, &b};
    EXPECT_EQ(str(en.var("nofile", "", 2, p)), "File a not found in b");
    EXPECT_EQ(str(en.var("nofile ", "", 2, p)), "nofile  a b");  // a code with a blank is another code
}

TEST_F(Lang, LanguagesAndTheCurrentOne) {
    ZoLang cat(dos("msgs.ini"));
    // Case and blanks at the ends do not count in language names, neither in the header nor in the
    // request.
    EXPECT_EQ(str(cat.lang("  DEUTSCH ").txt("greet", "", "Ada")), "Hallo, Ada!");
    EXPECT_EQ(str(cat.lang("").txt("hello", "")), "Hello from nowhere");  // before the first header
    EXPECT_EQ(str(cat.lang("klingon").txt("greet", "Hi %1", "Ada")), "Hi Ada");

    cat.setCurrent("English");
    EXPECT_EQ(str(ZoLang::current().name()), "English");
    EXPECT_EQ(str(ZoLang::txt("greet", "", "Ada")), "Hello, Ada!");
    EXPECT_EQ(ZoLang::hasMessage("pair"), 1);
    cat.setCurrent("deutsch");
    EXPECT_EQ(str(ZoLang::txt("greet", "", "Ada")), "Hallo, Ada!");
    // There is no fallback from one language to another: "pair" exists in English, yet with German
    // current only the alternative is left.
    EXPECT_EQ(ZoLang::hasMessage("pair"), 0);
    EXPECT_EQ(str(ZoLang::txt("pair", "%2/%1", "a", "b")), "b/a");

    // A copy refers to the same section; a view follows later loads only
    // when taken again.
    ZoTheLang copy = ZoLang::current();
    EXPECT_EQ(str(copy.txt("greet", "")), "Hallo, %1!");
    put("other.ini", "[deutsch]\r\ngreet=Servus, %1!\r\n");
    ZoLang other(dos("other.ini"));
    other.setCurrent("Deutsch");
    EXPECT_EQ(str(ZoLang::txt("greet", "", "Ada")), "Servus, Ada!");
    EXPECT_EQ(str(copy.txt("greet", "")), "Hallo, %1!");

    // load replaces what cat held, so a view taken afterwards gives the new text.
    cat.load(dos("other.ini"));
    EXPECT_EQ(str(cat.lang("deutsch").txt("greet", "", "Ada")), "Servus, Ada!");
    EXPECT_EQ(str(ZoLang().lang("deutsch").txt("greet", "x")), "x");
    EXPECT_EQ(str(ZoLang(dos("missing.ini")).lang("deutsch").txt("greet", "x")), "x");
}

TEST_F(Lang, ErrorsAreCaughtAsZoErrAndBuiltInAnyLanguage) {
    ZoLang cat(dos("msgs.ini"));
    try {
        // ZoLangErr has to stay derived from ZoErr: a handler that knows only ZoErr still catches
        // it, but sees no text or arguments.
        ZoLangThrow("nofile", "No %1 in %2", "a.txt", "c:\\");
    } catch (const ZoErr& e) {
        EXPECT_EQ(str(e.msg()), "nofile");  // through ZoErr, the code alone
    }
    try {
        ZoLangThrow("nofile", "No %1 in %2", "a.txt", "c:\\");
    } catch (const ZoLangErr& e) {
        // The code, the alternative and the arguments must all survive copying, so the copy goes
        // through the same checks.
        const ZoLangErr copy(e);
        for (const ZoLangErr* x : {&e, &copy}) {
            EXPECT_EQ(str(x->code()), "nofile");
            EXPECT_EQ(str(x->alt), "No %1 in %2");
            EXPECT_EQ(x->nArgs, 2);
            EXPECT_EQ(str(x->args[1]), "c:\\");
            EXPECT_EQ(str(x->msg(cat.lang("english"))), "File a.txt not found in c:\\");
            EXPECT_EQ(str(x->msg(cat.lang("deutsch"))), "Datei a.txt fehlt in c:\\");
            EXPECT_EQ(str(x->msg(cat.lang("klingon"))), "No a.txt in c:\\");
            // msg also takes a text in place of a language; an empty one falls back to the
            // alternative, as the next line shows.
            EXPECT_EQ(str(x->msg(String("%2: %1"))), "c:\\: a.txt");
            EXPECT_EQ(str(x->msg(String())), "No a.txt in c:\\");
        }
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(LangErr, ArgumentCountsAndFallbacks) {
    String given[12];
    for (int i = 0; i < 12; ++i)
        given[i] = String(i + 1);
    // Twelve arguments are cut to MaxArgs: "10" is the last one kept, and "11" and "12" do not
    // appear in the text.
    ZoLangErr many("c", "", 12, given);
    EXPECT_EQ(many.nArgs, ZoLangErr::MaxArgs);
    EXPECT_EQ(str(many.args[9]), "10");
    EXPECT_EQ(str(many.msg(String())), "c 1 2 3 4 5 6 7 8 9 10");
    // A negative count is stored as 0, and the entries of args that were not given are empty
    // strings.
    ZoLangErr none("c", "alt %1", -1, given);
    EXPECT_EQ(none.nArgs, 0);
    EXPECT_EQ(str(none.msg(ZoTheLang())), "alt %1");
    for (const String& a : none.args)
        EXPECT_TRUE(a.empty());

    ZoLangErr five("c", "", "1", "2", "3", "4", "5");
    EXPECT_EQ(five.nArgs, 5);
    EXPECT_EQ(str(five.msg(ZoTheLang())), "c 1 2 3 4 5");
    EXPECT_TRUE(five.args[5].empty());
    ZoLangErr assigned("x", "y");
    // Assignment must replace everything the target held: "%5%1" picks "5" and "1" from the
    // arguments of five, and the code changes from "x" to "c".
    assigned = five;
    EXPECT_EQ(str(assigned.msg(String("%5%1"))), "51");
    EXPECT_EQ(str(assigned.code()), "c");

    try {
        ZoLangThrow("c", "", "1", "2", "3");
    } catch (const ZoLangErr& e) {
        EXPECT_EQ(str(e.msg(String())), "c 1 2 3");
        return;
    }
    FAIL() << "nothing thrown";
}
