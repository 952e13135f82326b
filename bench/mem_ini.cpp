// Peak resident memory of the 1 MB INI file of bench_ini held in memory:
// ZoIni against SimpleIni and GKeyFile (those installed), and the growth as
// a multiple of the file's size, whose target is 3.5. Run one case per
// process:
//   mem_ini --list      the case names
//   mem_ini <case>      prints "<workload>|<implementation>|<kB before>|<kB peak>"
#include "ini_data.h"
#include "mem_util.h"

#include "zoini.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {
const char* const Workload = "a 1 MB INI file loaded";

// The file, written before the measurement starts and removed after it.
struct File {
    std::string path;
    explicit File(char comment) {
        char templ[] = "/tmp/zout-mem-ini-XXXXXX";
        const int fd = mkstemp(templ);
        if (fd < 0)
            std::abort();
        close(fd);
        path = templ;
        inidata::writeFile(path, comment);
    }
    ~File() { std::remove(path.c_str()); }
};

File* file;

void zout() {
    ZoIni ini(file->path.c_str());
    mem::touch(&ini);
}
#ifdef ZOUT_BENCH_SIMPLEINI
void simpleIni() {
    CSimpleIniA ini;
    ini.LoadFile(file->path.c_str());
    mem::touch(&ini);
}
#endif
#ifdef ZOUT_BENCH_GLIB
void keyFile() {
    GKeyFile* kf = g_key_file_new();
    g_key_file_load_from_file(kf, file->path.c_str(), G_KEY_FILE_NONE, nullptr);
    mem::touch(kf);
    g_key_file_free(kf);
}
#endif
}  // namespace

int main(int argc, char** argv) {
    // GKeyFile knows "#" comments only; the others read ";" ones.
    File f(argc == 2 && std::string(argv[1]) == "GKeyFile" ? '#' : ';');
    file = &f;
    std::error_code ec;
    const long bytes = long(std::filesystem::file_size(f.path, ec));
    return mem::run(argc, argv, Workload,
                    {
                        {"ZOUT", zout},
#ifdef ZOUT_BENCH_SIMPLEINI
                        {"SimpleIni", simpleIni},
#endif
#ifdef ZOUT_BENCH_GLIB
                        {"GKeyFile", keyFile},
#endif
                    },
                    {ec ? 0 : bytes, 3.5});
}
