// The examples of the pages in docs/: each one is compiled and run here,
// linked to the shared library as a client program would be, and checked for
// the results its comments promise. The region between "// [doc PAGE]" and
// "// [/doc]" is quoted word for word in docs/PAGE (less its indentation), and
// docs/install.md quotes the client project in tests/install/client/; the last
// two tests fail when a page no longer quotes its code as it stands.
#include "str.h"
#include "strlist.h"
#include "zoarray.h"
#include "zobtree.h"
#include "zocopier.h"
#include "zodict.h"
#include "zodirlis.h"
#include "zoerr.h"
#include "zofifo.h"
#include "zoini.h"
#include "zoio.h"
#include "zolang.h"
#include "zologger.h"
#include "zopath.h"
#include "zorand.h"
#include "zosema.h"
#include "zostack.h"
#include "zothread.h"
#include "zotime.h"
#include "zout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unistd.h>

TEST(DocsExamples, Strings) {
    // [doc strings.md]
    String line("  Ada Lovelace ; 1815 ; London  ");
    String rest = line.trim();            // "Ada Lovelace ; 1815 ; London"
    String name = rest.rip(";").trim();   // "Ada Lovelace"; rest is now " 1815 ; London"
    int16_t born = rest.rip(";").atoi();  // 1815: white space before a number is skipped
    String city = rest.trim().upper();    // "LONDON"

    String report(name);
    report << " (" << String(born) << ") of " << city.substr(1, 3);  // positions count from 1
    // report is "Ada Lovelace (1815) of LON"
    uint16_t at = report.contains("(");  // 14; 0 would mean "not found"

    StringList words;
    words.Parse(report);                // split at white space
    words.Sort();                       // byte order: "(1815)" "Ada" "LON" "Lovelace" "of"
    String joined = words.Gather(",");  // "(1815),Ada,LON,Lovelace,of"

    String third = String(1.0 / 3);    // "0.3333333": seven decimals at most
    String hex = String("Hi!").hex();  // "486921"
    // [/doc]

    EXPECT_STREQ(rest.CString(), " London");
    EXPECT_STREQ(name.CString(), "Ada Lovelace");
    EXPECT_EQ(born, 1815);
    EXPECT_STREQ(city.CString(), "LONDON");
    EXPECT_STREQ(report.CString(), "Ada Lovelace (1815) of LON");
    EXPECT_EQ(at, 14);
    EXPECT_STREQ(joined.CString(), "(1815),Ada,LON,Lovelace,of");
    EXPECT_STREQ(third.CString(), "0.3333333");
    EXPECT_STREQ(hex.CString(), "486921");
}

TEST(DocsExamples, Readme) {
    testing::internal::CaptureStdout();
    // [doc ../README.md]
    String line("Hello");
    line << ", " << String(42) << '!';  // appends chain; numbers print exactly
    if (line > "Hello")                 // byte order, shorter first
        std::printf("%s (%u)\n", line.CString(), line.len());
    ZoFile notes("/no/such/dir/notes.txt", "r");  // files keep flags, they do not throw
    try {
        if (!notes.ok())
            ZoThrow("cannot open: %s");  // "%s" becomes the last system error
    } catch (const ZoErr& e) {
        std::printf("%s\n", e.msg().CString());
    }
    // [/doc]
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hello, 42! (10)\ncannot open: No such file or directory\n");
}

TEST(DocsExamples, StringsWithTheStandardLibrary) {
    // [doc strings.md]
    String path("/tmp");
    path << '/' << "notes";               // a char appends that character
    path += '.';                          // += too
    path << "txt";                        // "/tmp/notes.txt"
    String code = String('x');            // "120": String(char) is a number like any integer
    String letter = String('x', 1);       // "x": one copy of the character
    std::string_view view = path;         // the characters, no copy
    String back(std::string("a\0b", 3));  // from a std::string_view (explicit), zeros kept

    std::ostringstream out;
    out << path << " " << back.len();      // "/tmp/notes.txt 3"
    std::unordered_map<String, int> seen;  // std::hash<String> hashes the characters
    ++seen[path];

    StringList words;
    words.Parse("to be or not");
    String firsts;
    for (const String& w : words)  // range-for, head to tail
        firsts << w.get(1);        // "tbon"
    // [/doc]

    EXPECT_STREQ(path.CString(), "/tmp/notes.txt");
    EXPECT_STREQ(code.CString(), "120");
    EXPECT_STREQ(letter.CString(), "x");
    EXPECT_EQ(view, "/tmp/notes.txt");
    EXPECT_EQ(back.len(), 3);
    EXPECT_EQ(out.str(), "/tmp/notes.txt 3");
    EXPECT_EQ(seen[String("/tmp/notes.txt")], 1);
    EXPECT_STREQ(firsts.CString(), "tbon");
}

TEST(DocsExamples, Containers) {
    // [doc containers.md]
    ZoStack<String> names;  // no storage until the first push
    names.push("Ada");
    names.push("Grace");
    names.push("Edsger");
    String last = *names.top();    // "Edsger"
    names[1] = "Barbara";          // indexes count from 0
    names.remove(0, 1);            // now "Barbara", "Edsger"
    String popped = *names.pop();  // "Edsger"; the depth is now 1

    String error;
    try {
        names[5] = "Alan";  // beyond the depth
    } catch (const ZoErr& e) {
        error = e.msg();  // "ZoStack: Invalid index 5"
    }

    ZoArray<int> squares(10);  // a plain array of 10 ints on the heap
    for (int i = 0; i < squares.count(); ++i)
        squares[i] = i * i;
    // [/doc]

    EXPECT_STREQ(last.CString(), "Edsger");
    EXPECT_STREQ(popped.CString(), "Edsger");
    ASSERT_EQ(names.depth(), 1u);
    EXPECT_STREQ(names[0].CString(), "Barbara");
    EXPECT_STREQ(error.CString(), "ZoStack: Invalid index 5");
    EXPECT_EQ(squares[9], 81);
}

TEST(DocsExamples, ContainersByKey) {
    // [doc containers.md]
    ZoBTree<String, int> born(1, 1);  // owns the copies it stores
    born.Put("Grace", 1906);
    born.Put("Ada", 1815);
    born.Put("Edsger", 1930);
    int32_t n = born.Count();        // 3
    int grace = *born.Get("Grace");  // 1906; Get gives null for a missing key
    String first = *born.KeyAt(1);   // "Ada": positions in key order, from 1
    int second = *born.At(2);        // 1930, Edsger's
    born.Remove("Ada");              // Edsger is now at position 1

    ZoDictS colours(CaseInsensitiveTrimmed);  // keys match trimmed and in any case
    colours.Put(" Apple ", "red");
    colours.Put("APPLE", "green");  // the same key: replaces "red"
    colours.Put("cherry", "dark");
    String apple = colours["apple"];       // "green"
    String plum = colours["plum"];         // "": lookups never fail
    String keys = colours.GlueKeys(", ");  // "apple, cherry": keys in their adjusted form
    // [/doc]

    EXPECT_EQ(n, 3);
    EXPECT_EQ(grace, 1906);
    EXPECT_STREQ(first.CString(), "Ada");
    EXPECT_EQ(second, 1930);
    ASSERT_NE(born.KeyAt(1), nullptr);
    EXPECT_STREQ(born.KeyAt(1)->CString(), "Edsger");
    EXPECT_STREQ(apple.CString(), "green");
    EXPECT_TRUE(plum.empty());
    EXPECT_STREQ(keys.CString(), "apple, cherry");
}

TEST(DocsExamples, ContainersRangeFor) {
    // [doc containers.md]
    ZoStack<int> marks;
    for (int m : {3, 1, 2})
        marks.push(m);
    for (int& m : marks)  // elements in place, from index 0
        m *= 10;          // 30, 10, 20

    ZoBTree<String, int> born(1, 1);
    born.Put("Grace", 1906);
    born.Put("Ada", 1815);
    String order;
    for (auto [name, year] : born)                     // key order; year points to the value
        order << name << "=" << String(*year) << " ";  // "Ada=1815 Grace=1906 "

    ZoDictI<int> votes(CaseInsensitive);
    votes.Put("Yes", 3);
    votes.Put("no", 5);
    int total = 0;
    for (auto [key, count] : votes)  // "no" 5, then "yes" 3: integers by value
        total += count;              // 8
    // [/doc]

    EXPECT_EQ(marks[0], 30);
    EXPECT_EQ(marks[2], 20);
    EXPECT_STREQ(order.CString(), "Ada=1815 Grace=1906 ");
    EXPECT_EQ(total, 8);
}

namespace {
int notesAlive = 0;
}  // namespace

TEST(DocsExamples, ContainersListsAndHandles) {
    struct Job : ZoFIFO2Member {
        explicit Job(const char* what) : name(what) {}
        String name;
    };
    struct Note : ZoCopyCounter {
        explicit Note(const char* what) : text(what) { ++notesAlive; }
        ~Note() override { --notesAlive; }
        String text;
    };

    // [doc containers.md]
    // struct Job : ZoFIFO2Member { ... String name; };  a member of at most one list
    ZoFIFO2Base todo(true), done(true);  // true: the lists delete what they still hold
    todo.push(new Job("write"));
    todo.push(new Job("test"));
    Job* review = new Job("review");
    todo.push(review);
    done.toEnd(todo.pop());  // "write" moves to done
    delete review;           // leaves its list by itself: todo holds "test"

    // struct Note : ZoCopyCounter { ... String text; };  counted, made with new
    ZoCopier<Note> note(new Note("shared"));
    {
        ZoCopier<Note> other = note;  // a second handle to the same Note
        other->text << " by two";     // seen through both handles
    }                                 // one handle again
    String text = note->text;         // "shared by two"
    note = nullptr;                   // the last handle lets go: the Note is deleted
    // [/doc]

    EXPECT_EQ(todo.count(), 1u);
    EXPECT_STREQ(static_cast<Job*>(todo.head())->name.CString(), "test");
    EXPECT_EQ(done.count(), 1u);
    EXPECT_STREQ(static_cast<Job*>(done.head())->name.CString(), "write");
    EXPECT_STREQ(text.CString(), "shared by two");
    EXPECT_EQ(notesAlive, 0);
}

TEST(DocsExamples, Files) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);

    // [doc files.md]
    // Run with ZOUT_DRIVE_D naming a directory: drive d: is that directory.
    String dir("d:\\Reports");
    int made = ZoMakeDir(dir);                     // 1
    String name = ZoFullName(dir, "Week", "txt");  // "d:\Reports\Week.txt"
    {
        ZoFile out(name, "w");
        out.putLine("monday: 12");
        out.putLine("tuesday: 15");
    }                                  // flushed and closed here
    int32_t bytes = ZoFileSize(name);  // 25: lines end in CR LF on disk

    ZoFile in("D:\\REPORTS\\week.TXT", "r");  // letter case does not matter
    int total = 0;
    for (String line = in.getLine(); !in.eof(); line = in.getLine())
        total += line.substr(line.contains(":") + 1).atoi();  // 12, then 15
    in.close();

    String folder, file, ext;
    ZoSplitName(name, folder, file, ext);               // "d:\Reports", "Week", "txt"
    ZoPath tidy("d:/Reports/old/../Week.txt");          // tidy.C() is "d:\Reports\Week.txt"
    int found = ZoFileExists("d:\\reports\\WEEK.TXT");  // 1
    int listed = 0;
    for (ZoDirList list(dir, "*.txt"); list.ok(); list.next())
        ++listed;                                       // 1: Week.txt
    int gone = ZoDeleteFile(name) && ZoDeleteDir(dir);  // 1
    // [/doc]

    EXPECT_EQ(made, 1);
    EXPECT_STREQ(name.CString(), "d:\\Reports\\Week.txt");
    EXPECT_EQ(bytes, 25);
    EXPECT_EQ(total, 27);
    EXPECT_STREQ(folder.CString(), "d:\\Reports");
    EXPECT_STREQ(file.CString(), "Week");
    EXPECT_STREQ(ext.CString(), "txt");
    EXPECT_STREQ(tidy.C(), "d:\\Reports\\Week.txt");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(access((std::string(root) + "/Reports").c_str(), F_OK), -1);
    unsetenv("ZOUT_DRIVE_D");
    rmdir(root);
}

TEST(DocsExamples, Shell) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);
    std::string answers = std::string(root) + "/answers";
    std::ofstream(answers) << "ok Ada\n";
    setenv("ZOUT_DIALOG_SCRIPT", answers.c_str(), 1);
    char* here = getcwd(nullptr, 0);
    std::string cwd = here;
    free(here);
    ASSERT_EQ(chdir(root), 0);

    // [doc shell.md]
    // Run with ZOUT_DRIVE_D naming a directory, and ZOUT_DIALOG_SCRIPT naming
    // a file of answers whose one line is "ok Ada".
    String ini("d:\\App.ini");
    int saved = ZoSetIntoIni(ini, "User", "name", "Grace");  // 1, and on disk already
    ZoSetIntoIni(ini, "User", "theme", "dark");
    String name = ZoGetFromIni(ini, "USER", "Name", "nobody");  // "Grace": case does not matter
    String width = ZoGetFromIni(ini, "User", "width", "80");    // "80": the default
    String keys = ZoGetKeysFromIni(ini, "user", ",");           // "name,theme"

    String answer = ZoAsk("Name", "Who are you?", name);  // "Ada", the script's answer
    ZoSay("Hello, " + answer);                            // returns at once under a script
    String again = ZoAsk("Name", "Who are you?", name);   // "": no answer left means Cancel

    // No shell: the program gets "Two words" and "x;y" as its two arguments.
    int32_t ran = ZoRunWait("mkdir \"Two words\" x;y", 1);  // 0 once mkdir has ended
    int32_t bad = ZoRunWait("no-such-program", 1);          // -2147483648: it cannot start
    uint32_t space = ZoSpaceOnDrive('d');                   // free bytes where d: lies
    String libDir = ZoModuleDir("zout");                    // the directory of libzout.so, "c:\..."
    // [/doc]

    EXPECT_EQ(saved, 1);
    EXPECT_STREQ(name.C(), "Grace");
    EXPECT_STREQ(width.C(), "80");
    EXPECT_STREQ(keys.C(), "name,theme");
    EXPECT_STREQ(answer.C(), "Ada");
    EXPECT_STREQ(again.C(), "");
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(bad, INT32_MIN);
    EXPECT_GT(space, 0u);
    EXPECT_EQ(libDir.C()[0], 'c');
    EXPECT_EQ(rmdir((std::string(root) + "/Two words").c_str()), 0);
    EXPECT_EQ(rmdir((std::string(root) + "/x;y").c_str()), 0);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    unsetenv("ZOUT_DIALOG_SCRIPT");
    unsetenv("ZOUT_DRIVE_D");
    std::remove((std::string(root) + "/App.ini").c_str());
    std::remove(answers.c_str());
    rmdir(root);
}

TEST(DocsExamples, FilesNativeNamesAndLongText) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const String tmp(root);

    // [doc files.md]
    // tmp is a directory such as "/tmp/zout-docs.1a2b3c": native names work too.
    String name = ZoFullName(tmp, "big", "txt");  // joined with "/", the separator tmp uses
    String dir, file, ext;
    ZoSplitName(name, dir, file, ext);  // dir is tmp, file "big", ext "txt"
    int full = ZoIsFullName(name);      // 1: it starts with "/"

    ZoCreateFile(name, String('x', 60000));
    ZoAppendToFile(name, String('y', 10000));  // 70000 characters
    ZoFile in(name, "r");
    String text = in.read();  // only the first 64490 fit in a String
    int whole = in.ok();      // 0: the text was cut, and the error flag says so

    ZoBinFile raw(name, "r");  // longer files: read them in blocks
    char block[4096];
    int32_t bytes = 0;
    for (uint16_t n = raw.read(block, sizeof block); n > 0; n = raw.read(block, sizeof block))
        bytes += n;  // 70000 in the end
    // [/doc]

    EXPECT_STREQ(name.CString(), (std::string(root) + "/big.txt").c_str());
    EXPECT_STREQ(dir.CString(), root);
    EXPECT_STREQ(file.CString(), "big");
    EXPECT_STREQ(ext.CString(), "txt");
    EXPECT_EQ(full, 1);
    EXPECT_EQ(text.len(), String::MaxLength);
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(bytes, 70000);
    ZoDeleteFile(name);
    rmdir(root);
}

TEST(DocsExamples, Time) {
    setenv("TZ", "UTC", 1);
    tzset();

    // [doc time.md]
    ZoTime start(2024, 2, 28, 23, 30, 0, Local);   // local time
    ZoTime later = start + 3600;                   // an hour later
    String when = later.format("%Y-%m-%d %H:%M");  // "2024-02-29 00:30"
    String text = later.toString();                // "Thu Feb 29 00:30:00 2024"

    ZoTimeInfo info;
    later.local(&info);                             // info.mday == 29, info.wday == 5
    const char* day = ZoTime::wDayName(info.wday);  // "Thursday" (1 is Sunday)
    int32_t seconds = later - start;                // 3600

    ZoTime tooLate(2040, 1, 1, 0, 0, 0, Local);  // past 2038-01-19 03:14:07 UTC
    bool valid = tooLate.tick() != -1;           // false: -1 is "no valid time"
    String none = tooLate.toString();            // ""

    int32_t t0 = ZoMsec();                              // a millisecond tick for timing
    uint32_t took = uint32_t(ZoMsec()) - uint32_t(t0);  // right across a wrap too
    // [/doc]

    EXPECT_STREQ(when.CString(), "2024-02-29 00:30");
    EXPECT_STREQ(text.CString(), "Thu Feb 29 00:30:00 2024");
    EXPECT_EQ(info.mday, 29);
    EXPECT_EQ(info.wday, 5);
    EXPECT_STREQ(day, "Thursday");
    EXPECT_EQ(seconds, 3600);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(none.empty());
    EXPECT_LT(took, 0x80000000u);  // the tick never runs backwards
}

TEST(DocsExamples, Random) {
    // [doc random.md]
    ZoRand dice(42);                  // a fixed seed: the same numbers on every run
    uint32_t roll = dice.next(1, 6);  // 1 to 6
    uint32_t card = dice.next(52);    // 0 to 51
    uint32_t any = dice.next();       // 0 to 2^31 - 1

    ZoRand replay = dice;                      // a copy goes on from the same point
    bool same = replay.next() == dice.next();  // true; the two stay independent

    ZoRand other;              // seeded from the process, thread and tick
    uint32_t coin = other(2);  // 0 or 1
    // [/doc]

    ZoRand again(42);
    EXPECT_EQ(again.next(1, 6), roll);
    EXPECT_EQ(again.next(52), card);
    EXPECT_EQ(again.next(), any);
    EXPECT_GE(roll, 1u);
    EXPECT_LE(roll, 6u);
    EXPECT_LT(card, 52u);
    EXPECT_LT(any, 0x80000000u);
    EXPECT_TRUE(same);
    EXPECT_LT(coin, 2u);
}

namespace {
// [doc threads.md]
ZoMutex totalLock;
long total = 0;

int addThousand() {
    for (int i = 0; i < 1000; ++i) {
        ZoLock hold(totalLock, false);  // waits for the mutex; released at the }
        ++total;
    }
    return 0;  // the result is dropped
}

long countOnTwoThreads() {
    ZoThreadW<int> a(&addThousand, 0, false);  // default stack, signals blocked
    ZoThreadW<int> b(&addThousand, 0, false);
    if (a.start() != 0 || b.start() != 0)
        ZoThrow("cannot start a thread");
    String me = ZoThreadBase::CurrentThreadId();  // "0" on the process's main thread
    a.wait();
    b.wait();
    return total;  // 2000
}
// [/doc]
}  // namespace

TEST(DocsExamples, Threads) {
    EXPECT_EQ(countOnTwoThreads(), 2000);
    EXPECT_STREQ(ZoThreadBase::CurrentThreadId().CString(), "0");
}

TEST(DocsExamples, Catalogues) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);
    ZoCreateFile("d:\\texts.ini", "[english]\n"
                                  "saved=Saved %1 in %2.\n"
                                  "progress=%1%% done\n"
                                  "[deutsch]\n"
                                  "saved=%1 in %2 gespeichert.\n");

    // [doc catalogues.md]
    // d:\texts.ini:   [english]                  [deutsch]
    //                 saved=Saved %1 in %2.      saved=%1 in %2 gespeichert.
    //                 progress=%1%% done
    ZoLang texts("d:\\texts.ini");
    texts.setCurrent("English");                              // any case, blanks around ignored
    String a = ZoLang::txt("saved", "", "week.txt", "d:\\");  // "Saved week.txt in d:\."
    String b = ZoLang::txt("progress", "", "40");             // "40% done"
    String c = ZoLang::txt("missing", "No %1", "x");          // "No x": the fallback
    String d = ZoLang::txt("missing", "", "x", "y");          // "missing x y": the code and arguments
    texts.setCurrent("deutsch");
    String e = ZoLang::txt("saved", "", "week.txt", "d:\\");  // "week.txt in d:\ gespeichert."

    String shown;
    try {
        ZoLangThrow("saved", "Saved %1", "notes.txt", "c:\\");  // code, fallback, arguments
    } catch (const ZoErr& err) {
        shown = err.msg();  // "saved": through ZoErr a ZoLangErr shows its code
    }
    ZoLangErr err("saved", "Saved %1", "notes.txt", "c:\\");
    String en = err.msg(texts.lang("english"));  // "Saved notes.txt in c:\."
    String de = err.msg(ZoLang::current());      // "notes.txt in c:\ gespeichert."
    String none = err.msg(ZoTheLang());          // "Saved notes.txt": a language without texts
    // [/doc]

    EXPECT_STREQ(a.CString(), "Saved week.txt in d:\\.");
    EXPECT_STREQ(b.CString(), "40% done");
    EXPECT_STREQ(c.CString(), "No x");
    EXPECT_STREQ(d.CString(), "missing x y");
    EXPECT_STREQ(e.CString(), "week.txt in d:\\ gespeichert.");
    EXPECT_STREQ(shown.CString(), "saved");
    EXPECT_STREQ(en.CString(), "Saved notes.txt in c:\\.");
    EXPECT_STREQ(de.CString(), "notes.txt in c:\\ gespeichert.");
    EXPECT_STREQ(none.CString(), "Saved notes.txt");
    ZoLang().setCurrent("");
    ZoDeleteFile("d:\\texts.ini");
    rmdir(root);
}

TEST(DocsExamples, Logging) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);
    setenv("ZOUT_DRIVE_C", root, 1);

    // [doc logging.md]
    // Run with ZOUT_DRIVE_D naming a directory; a logger of your own:
    ZoLogger log("d:\\logs\\app.log", ZoLogKeepOpen | ZoLogShowThread);
    int before = log.state();                       // ZoLogNotChecked: nothing decided, no file touched
    int first = log.log("started");                 // ZoLogNormal: d:\logs made, the file emptied, "[0] started"
    int second = log.log("working");                // appended: "[0] working"
    log.close();                                    // written and closed; silent until init names a file
    int after = log.log("lost");                    // ZoLogDoNot
    String text = ZoReadFile("d:\\logs\\app.log");  // "[0] started\n[0] working\n"

    // The debug log reads ZoDebugIniName() ("c:\zodebug.ini", here under ZOUT_DRIVE_C).
    ZoCreateFile(ZoDebugIniName(), "[myapp]\nlog=d:\\logs\\debug.log\nshowtime=yes\n");
    ZoLogInit("myapp");                           // the section of this program ("DEBUG" when none is given)
    if (ZoLogShouldWe() != ZoLogger::ZoLogDoNot)  // skip building lines no one will read
        ZoLog(String("answer: ") + String(42));   // "Thu Dec 24 21:59:31 2026 : answer: 42"
    // [/doc]

    EXPECT_EQ(before, ZoLogger::ZoLogNotChecked);
    EXPECT_EQ(first, ZoLogger::ZoLogNormal);
    EXPECT_EQ(second, ZoLogger::ZoLogNormal);
    EXPECT_EQ(after, ZoLogger::ZoLogDoNot);
    EXPECT_STREQ(text.CString(), "[0] started\n[0] working\n");
    String logged = ZoReadFile("d:\\logs\\debug.log");
    EXPECT_EQ(logged.len(), 24 + 3 + 10 + 1);
    EXPECT_TRUE(logged.endsWith(" : answer: 42\n"));
    ZoLogInit("");
    ZoDeleteFile("d:\\logs\\app.log");
    ZoDeleteFile("d:\\logs\\debug.log");
    ZoDeleteDir("d:\\logs");
    ZoDeleteFile(ZoDebugIniName());
    unsetenv("ZOUT_DRIVE_C");
    rmdir(root);
}

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Quote {
    std::string page;
    std::string code;
};

// The marked regions of this file, each without the indentation of its marker.
std::vector<Quote> quotes(const std::string& source) {
    std::vector<Quote> found;
    std::istringstream in(source);
    std::string line;
    Quote* open = nullptr;
    std::size_t indent = 0;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(' ');
        const std::string body = start == std::string::npos ? "" : line.substr(start);
        if (!open && body.rfind("// [doc ", 0) == 0 && body.back() == ']') {
            found.push_back({body.substr(8, body.size() - 9), ""});
            open = &found.back();
            indent = start;
        } else if (open && body == "// [/doc]") {
            open = nullptr;
        } else if (open) {
            open->code += line.substr(std::min(indent, line.size())) + "\n";
        }
    }
    return found;
}

}  // namespace

TEST(DocsExamples, Ini) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);
    {
        std::ofstream seed(std::string(root) + "/app.ini", std::ios::binary);
        seed
            << "; settings of the app\n[Window]\nWidth = 640\n; the height follows the width\n\n[Paths]\nlog=app.log\n";
    }

    // [doc ini.md]
    ZoIni ini("d:\\app.ini");                        // [Window] Width = 640, a comment, [Paths] log=app.log
    const ZoIniSection& win = ini["window"];         // section names: any case, trimmed
    int64_t width = win.getInt("WIDTH").valueOr(0);  // 640: keys in any case too
    String height = win.Get("height", "480");        // "480": the default, no such key
    bool none = ini["nowhere"]["x"].empty();         // true: lookups never fail

    bool ok = ini.put("Window", "Height", "480");  // written at once, after Width, ahead of the comment
    ok &= ini.put("Window", "Width", "800");       // the line becomes "Width=800"
    ok &= ini.put("Paths", "home", " /srv ");      // white space at an end: kept between double quotes
    ok &= ini.remove("Paths", "log");              // each is false, errno the cause, when the write fails
    {
        ZoIniBunchUpdates batch(ini);  // one read and one write for all of these
        for (int i = 1; i <= 3; ++i)
            ok &= ini.put("Recent", "file" + String(i), "doc" + String(i) + ".txt");
        ok &= ini.remove("Window", "Height");
        ok &= batch.commit();  // written here: a new [recent] section at the end
    }
    String keys = ini["recent"].GlueKeys(",");  // "file1,file2,file3", in file order
    // [/doc]

    EXPECT_EQ(width, 640);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(height.C(), "480");
    EXPECT_TRUE(none);
    EXPECT_STREQ(keys.C(), "file1,file2,file3");
    std::ifstream in(std::string(root) + "/app.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "; settings of the app\n[Window]\nWidth=800\n; the height follows the width\n\n"
                          "[Paths]\nhome=\" /srv \"\n\n[recent]\nfile1=doc1.txt\nfile2=doc2.txt\nfile3=doc3.txt\n");
    std::remove((std::string(root) + "/app.ini").c_str());
    rmdir(root);
    unsetenv("ZOUT_DRIVE_D");
}

TEST(DocsExamples, IniStyle) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);
    const std::string path = std::string(root) + "/demo.conf";
    {
        std::ofstream seed(path, std::ios::binary);
        seed << "# demo\n[server] # the main one\n    port   = 80\n#   debug = yes\n";
    }

    // [doc ini.md]
    // d:\demo.conf, with LF line ends: "# demo", "[server] # the main one",
    // "    port   = 80", "#   debug = yes"
    ZoIni conf("d:\\demo.conf", ZoIniHashComments | ZoIniHeaderComments | ZoIniKeepStyle);
    bool commented = conf["server"].GetPtr("debug") == nullptr;  // true: "#" starts a comment
    bool ok = conf.put("Server", "PORT", "8080");                // "    port   = 8080": only the value changes
    ok &= conf.put("server", "debug", "no");                     // "    debug = no", after port, ahead of the comment
    conf.startEditBunch();                                       // one read and one write, under one lock, for these:
    ok &= conf.put("client", "retries", "3");                    // "[client]" and "    retries = 3" at the end
    ok &= conf.remove("server", "debug");
    bool written = conf.endBunch();  // true: what the two calls one by one would have written
    // [/doc]

    EXPECT_TRUE(commented);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(path), "# demo\n[server] # the main one\n    port   = 8080\n#   debug = yes\n\n[client]\n"
                              "    retries = 3\n");
    std::remove(path.c_str());
    rmdir(root);
    unsetenv("ZOUT_DRIVE_D");
}

TEST(DocsExamples, IniTypedValues) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);
    {
        std::ofstream seed(std::string(root) + "/server.ini", std::ios::binary);
        seed << "[Server]\nport = 8080\nmax_conn = 100000\ndebug = Yes\nratio = 0.75\nhosts = alpha, beta ,gamma\n"
                "timeout = 30s\n";
    }

    // [doc ini.md]
    ZoIni ini("d:\\server.ini");  // port = 8080, max_conn = 100000, debug = Yes, ratio = 0.75,
    int loaded = errno;           // hosts = alpha, beta ,gamma, timeout = 30s; errno 0: it was read
    const ZoIniSection& server = ini["server"];
    int64_t port = server.getInt("port").valueOr(80);           // 8080
    int64_t conns = ini.getInt("server", "max_conn").value;     // 100000: 64 bits, not 16
    bool debug = server.getBool("debug").valueOr(false);        // true
    double ratio = server.getDouble("ratio").valueOr(1.0);      // 0.75 in any locale
    std::vector<String> hosts = server.getList("hosts").value;  // "alpha", "beta", "gamma"
    ZoIniValue<int64_t> timeout = server.getInt("timeout");     // present, but not a number
    bool bad = timeout.invalid();                               // true; timeout.valueOr(10) is 10
    bool none = server.getInt("retries").absent();              // true: no such key

    std::string key = "port";
    String text = server.Get(key, "none");  // "8080": std::string and std::string_view names work
    ZoIni other("d:\\nowhere.ini");
    int missing = errno;  // ENOENT; EACCES for a file it may not read, EISDIR for a directory
    // [/doc]

    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(conns, 100000);
    EXPECT_TRUE(debug);
    EXPECT_EQ(ratio, 0.75);
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_STREQ(hosts[1].C(), "beta");
    EXPECT_TRUE(bad);
    EXPECT_EQ(timeout.valueOr(10), 10);
    EXPECT_TRUE(none);
    EXPECT_STREQ(text.C(), "8080");
    EXPECT_EQ(missing, ENOENT);
    std::remove((std::string(root) + "/server.ini").c_str());
    rmdir(root);
    unsetenv("ZOUT_DRIVE_D");
}

TEST(DocsExamples, IniWalk) {
    char root[] = "/tmp/zout-docs.XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("ZOUT_DRIVE_D", root, 1);
    {
        std::ofstream seed(std::string(root) + "/walk.ini", std::ios::binary);
        seed << "top=1\n[Server]\nPort=80\nHost=a\n; paths next\n[Paths]\nlog=x\n[SERVER]\nport=8080\n";
    }

    // [doc ini.md]
    ZoIni ini("d:\\walk.ini");  // top=1, [Server] Port=80 Host=a, [Paths] log=x, [SERVER] port=8080
    String seen;
    for (const ZoIniSection& section : ini) {  // "", "Server", "Paths": by first header, as written
        seen << (seen.empty() ? "[" : " [") << section.name() << "]";
        for (const auto& [key, value] : section)  // in file order; a key written twice comes once,
            seen << " " << key << "=" << value;   // where it stands first, as a lookup reads it
    }
    // seen is "[] top=1 [Server] port=8080 Host=a [Paths] log=x"
    bool ok = ini.put("Logs", "level", "2");  // written at the end of the file: walked last, too
    // [/doc]

    EXPECT_STREQ(seen.C(), "[] top=1 [Server] port=8080 Host=a [Paths] log=x");
    EXPECT_TRUE(ok);
    String last;
    for (const ZoIniSection& section : ini)
        last = section.name();
    EXPECT_STREQ(last.C(), "Logs");
    std::remove((std::string(root) + "/walk.ini").c_str());
    rmdir(root);
    unsetenv("ZOUT_DRIVE_D");
}

TEST(DocsExamples, PagesQuoteTheExamples) {
    const std::string self = __FILE__;
    const std::size_t tests = self.rfind("/tests/");
    ASSERT_NE(tests, std::string::npos) << "built from " << self;
    const std::string docs = self.substr(0, tests) + "/docs/";

    const std::vector<Quote> all = quotes(readFile(self));
    EXPECT_EQ(all.size(), 19u);
    for (const Quote& q : all) {
        const std::string page = readFile(docs + q.page);
        if (page.empty()) {
            ADD_FAILURE() << "no page docs/" << q.page;
            continue;
        }
        EXPECT_NE(page.find("```cpp\n" + q.code + "```\n"), std::string::npos)
            << "docs/" << q.page << " does not quote its example as it stands here:\n"
            << q.code;
    }
}

TEST(DocsExamples, InstallPageQuotesTheClientProject) {
    const std::string self = __FILE__;
    const std::string root = self.substr(0, self.rfind("/tests/"));
    const std::string page = readFile(root + "/docs/install.md");
    ASSERT_FALSE(page.empty()) << "no page docs/install.md";
    const struct {
        const char* file;
        const char* fence;
    } quoted[] = {{"/tests/install/client/client.cpp", "```cpp\n"},
                  {"/tests/install/client/CMakeLists.txt", "```cmake\n"}};
    for (const auto& q : quoted) {
        const std::string text = readFile(root + q.file);
        ASSERT_FALSE(text.empty()) << q.file;
        EXPECT_NE(page.find(q.fence + text + "```\n"), std::string::npos)
            << "docs/install.md does not quote " << q.file << " as it stands";
    }
}
