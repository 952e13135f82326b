// Compiled by check-compile.sh, which expects a warning for each dropped
// result below (their count is on the DROPPED line) and no other warning.
#include "zoini.h"

#include <string>

void dropped(ZoIni& ini, ZoIniBunchUpdates& batch) {
    // DROPPED 11
    ini.put("a", "k", "v");
    ini.put(std::string("a"), "k", "v");
    ini.putChanged("a", "k", "v");
    ini.remove("a", "k");
    ini.remove("a");
    ini.endBunch();
    ini.doSyncBunch();
    ini.maySyncBunch();
    batch.sync();
    batch.commit();
    ini.remove(std::string("a"));
}

int main() { return 0; }
