// A tour of the library: a client program that uses each facility and prints
// what it does. Each facility has its own tour_<facility>.cpp.
#include "tour.h"

#include "zoerr.h"

#include <cstdio>

int main() {
    try {
        tourStrings();
        tourDict();
        tourContainers();
        tourStrops();
        tourTime();
        tourFiles();
        tourIni();
        tourLang();
    } catch (const ZoErr& e) {
        std::printf("unexpected error: %s\n", e.msg().CString());
        return 1;
    }
    return 0;
}
