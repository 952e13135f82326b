// The client program of bench_ini's "whole process" workload: one change of
// an INI file, as a small program that links the library alone would make it.
//   ini_put FILE SECTION KEY VALUE
#include "zoini.h"

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    ZoIni ini(argv[1]);
    return ini.put(argv[2], argv[3], argv[4]) ? 0 : 1;
}
