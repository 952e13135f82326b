// Tour: a text file written and read back line by line in a fresh temporary
// directory, the directory listed, and a few paths normalised. Names are DOS
// names throughout; the library maps them onto the Linux file system.
#include "tour.h"

#include "zodirlis.h"
#include "zoio.h"
#include "zopath.h"
#include "zout.h"

#include <cstdio>

void tourFiles() {
    std::printf("== files and paths\n");
    String dir = ZoTempName("", "tour", "", 4);
    if (dir.empty() || !ZoMakeDir(dir)) {
        std::printf("cannot make a temporary directory\n");
        return;
    }
    std::printf("temporary directory: %s\n", dir.C());

    String name = ZoFullName(dir, "Notes", "txt");
    {
        ZoFile out(name, "w");
        out.putLine("first line");
        out.putLine("second line");  // gathered in memory until 4096 characters wait
        out.flush();
        out.write("third line, written straight through\n");
    }
    std::printf("%s holds %ld bytes (lines end in CR LF on disk)\n", name.C(), long(ZoFileSize(name)));

    ZoFile in(ZoFullName(dir, "NOTES", "TXT"), "r");  // letter case does not matter
    for (int n = 1; !in.eof(); ++n) {
        String line = in.getLine();
        if (!line.empty() || !in.eof())
            std::printf("  line %d: %s\n", n, line.C());
    }
    in.close();

    ZoCopyFile(name, ZoFullName(dir, "copy", "txt"));
    std::printf("listing %s:\n", dir.C());
    for (ZoDirList list(dir, "*.txt"); list.ok(); list.next())
        std::printf("  %-10s %5ld bytes\n", list.fileName().C(), long(list.fileSize()));

    const char* paths[] = {"c:/dir/sub/../file.txt", "a\\.\\b\\..\\c", "..\\x\\..\\y", "c:\\a\\.."};
    for (const char* p : paths)
        std::printf("ZoPath(%s) = %s\n", p, ZoPath(p).C());
    ZoPath here(ZoCurDir());
    here.add(ZoPath("..\\elsewhere"));
    std::printf("the current directory is %s; ..\\elsewhere from it is %s\n", ZoCurDir().C(), here.C());

    for (ZoDirList list(dir, "*.*"); list.ok(); list.next())
        if (list.fileName() != "." && list.fileName() != "..")
            ZoDeleteFile(ZoFullName(dir, list.fileName(), ""));
    std::printf("cleaned up: %s\n", ZoDeleteDir(dir) ? "yes" : "no");
}
