// Tour: a message catalogue in two languages, switching between them, a
// catalogue error shown in each, and a few lines of the debug log. Everything
// lives in a fresh temporary directory mapped as drive X; the debug settings
// file is "c:\zodebug.ini", so drive C is mapped there too for this chapter.
#include "tour.h"

#include "zolang.h"
#include "zologger.h"
#include "zout.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

void showFile(const String& name) {
    std::printf("%s:\n", name.C());
    String text = ZoReadFile(name);
    while (!text.empty())
        std::printf("  | %s\n", text.rip("\n").C());
}

}  // namespace

void tourLang() {
    std::printf("== message catalogues and the debug log\n");
    char templ[] = "/tmp/zout-tour-XXXXXX";
    if (!mkdtemp(templ)) {
        std::printf("cannot make a temporary directory\n");
        return;
    }
    const char* oldC = std::getenv("ZOUT_DRIVE_C");
    const std::string savedC = oldC ? oldC : "";
    setenv("ZOUT_DRIVE_X", templ, 1);
    setenv("ZOUT_DRIVE_C", templ, 1);

    ZoCreateFile("x:\\texts.ini", "[english]\n"
                                  "hello=Hello, %1!\n"
                                  "files=%1 files in %2, 100%% checked\n"
                                  "nofile=File %1 not found in %2\n"
                                  "[deutsch]\n"
                                  "hello=Hallo, %1!\n"
                                  "files=%1 Dateien in %2, 100%% geprüft\n"
                                  "nofile=Datei %1 fehlt in %2\n");
    ZoLang texts("x:\\texts.ini");
    for (const char* language : {"English", "Deutsch", "Klingon"}) {
        texts.setCurrent(language);
        std::printf("%-8s %s / %s\n", language, ZoLang::txt("hello", "Hi %1", "Ada").C(),
                    ZoLang::txt("files", "", "12", "x:\\").C());
    }

    try {
        ZoLangThrow("nofile", "No %1 in %2", "report.txt", "x:\\work");
    } catch (const ZoLangErr& e) {
        std::printf("caught %s: \"%s\", \"%s\", or without a catalogue \"%s\"\n", e.code().C(),
                    e.msg(texts.lang("english")).C(), e.msg(texts.lang("deutsch")).C(), e.msg(ZoTheLang()).C());
    }

    ZoCreateFile(ZoDebugIniName(), "[tour]\n"
                                   "log=x:\\logs\\tour.log\n"
                                   "showtime=yes\n"
                                   "showthread=yes\n");
    std::printf("before ZoLogInit the debug log answers %d (the section DEBUG is missing)\n", ZoLogShouldWe());
    ZoLogInit("tour");
    std::printf("after ZoLogInit(\"tour\") it answers %d\n", ZoLogShouldWe());
    ZoLog("the tour starts logging");
    texts.setCurrent("english");
    ZoLog(ZoLang::txt("nofile", "", "a.txt", "x:\\"));
    std::printf("ZoLog answers %d once a line is written\n", ZoLog("the last line"));
    showFile("x:\\logs\\tour.log");

    ZoLogInit("nothing here");  // a section that does not exist: the log is off
    std::printf("with a missing section the debug log answers %d\n", ZoLog("never written"));

    ZoLang().setCurrent("");  // no current catalogue before this one goes away
    ZoDeleteFile("x:\\logs\\tour.log");
    ZoDeleteDir("x:\\logs");
    ZoDeleteFile("x:\\texts.ini");
    ZoDeleteFile(ZoDebugIniName());
    if (oldC)
        setenv("ZOUT_DRIVE_C", savedC.c_str(), 1);
    else
        unsetenv("ZOUT_DRIVE_C");
    unsetenv("ZOUT_DRIVE_X");
    std::printf("cleaned up: %s\n", rmdir(templ) == 0 ? "yes" : "no");
}
