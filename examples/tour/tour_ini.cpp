// Tour: a commented INI file read (values as text and as numbers and
// booleans), changed one entry at a time and then in one batch, printed
// before and after, and walked in file order: the comments and the layout
// of every line the changes do not concern stay as they were. Then a Linux
// program's file, with LF line ends and "#" comments, changed in the mode
// that keeps the style of the lines it writes.
#include "tour.h"

#include "zoini.h"
#include "zoio.h"
#include "zout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
void show(const char* title, const String& name) {
    std::printf("%s:\n", title);
    ZoFile in(name, "r");
    for (String line = in.getLine(); !in.eof(); line = in.getLine())
        std::printf("  | %s\n", line.C());
}
}  // namespace

void tourIni() {
    std::printf("== INI files\n");
    String dir = ZoTempName("", "tour", "", 4);
    if (dir.empty() || !ZoMakeDir(dir)) {
        std::printf("cannot make a temporary directory\n");
        return;
    }
    String name = ZoFullName(dir, "editor", "ini");
    {
        ZoFile out(name, "w");
        out.write("; Settings of the editor\n"
                  "[Display]\n"
                  "  font   =  Courier New\n"
                  "size=10\n"
                  "; colours follow\n"
                  "\n"
                  "[Files]\n"
                  "backup=yes\n"
                  "last=notes.txt\n");
    }
    show("before", name);

    ZoIni ini(name);
    const ZoIniValue<int64_t> size = ini.getInt("display", "size");
    const ZoIniValue<bool> backup = ini.getBool("files", "backup");
    std::printf("display font is \"%s\", size %lld; backup %s; files has %ld entries\n", ini["DISPLAY"]["font"].C(),
                static_cast<long long>(size.valueOr(0)), backup.ok() ? (backup.value ? "on" : "off") : "not set",
                ini["files"].count());
    std::printf("the font read as a number: %s\n", ini.getInt("display", "font").invalid() ? "not valid" : "valid");
    bool ok = ini.put("Display", "size", "12");   // set: the line is rewritten in place
    ok &= ini.put("Display", "theme", " dark ");  // add: after the last entry, ahead of the comment
    ok &= ini.remove("Files", "backup");          // remove one line
    {
        ZoIniBunchUpdates batch(ini);  // one read and one write for all of these
        ok &= ini.put("Recent", "file1", "todo.txt");
        ok &= ini.put("Recent", "file2", "plan.txt");
        ok &= ini.put("Files", "last", "todo.txt");
        ok &= batch.commit();
    }
    if (!ok)
        std::printf("a change was not written: %s\n", std::strerror(errno));
    show("after", name);
    std::printf("walked in file order:\n");
    for (const ZoIniSection& section : ini) {
        std::printf("  [%s]", section.name().C());
        for (const auto& [key, value] : section)
            std::printf(" %s=\"%s\"", key.C(), value.C());
        std::printf("\n");
    }
    std::printf("theme reads back as \"%s\" (the quotes keep its blanks)\n", ini["display"]["theme"].C());

    ZoDeleteFile(name);

    // New text with LF line ends, as Linux programs write it.
    ZoSetLineEnd(ZoLineEndLf);
    String conf = ZoFullName(dir, "server", "conf");
    ZoCreateFile(conf, "# written by hand\n"
                       "[server] # the main one\n"
                       "    host   = 0.0.0.0\n"
                       "    port   = 80\n"
                       "#   debug  = yes\n");
    show("a Linux file before", conf);
    ZoIni server(conf, ZoIniHashComments | ZoIniHeaderComments | ZoIniKeepStyle);
    if (!server.put("Server", "PORT", "8080") ||  // only the value changes: "    port   = 8080"
        !server.put("server", "workers", "4"))    // "    workers = 4", in the style of the section
        std::printf("a change was not written: %s\n", std::strerror(errno));
    show("after", conf);
    const String bytes = ZoReadFile(conf);
    std::printf("lines end in LF alone: %s\n", std::strchr(bytes.C(), '\r') ? "no" : "yes");
    ZoSetLineEnd(ZoLineEndCrLf);
    ZoDeleteFile(conf);
    std::printf("cleaned up: %s\n", ZoDeleteDir(dir) ? "yes" : "no");
}
