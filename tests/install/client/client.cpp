// A tiny client of the installed library: two threads count under a lock,
// then a String reports the total, the text of a caught ZoErr and the
// library's version. It prints "client: 2000 done (zout 0.3.0)".
#include <zout/str.h>
#include <zout/zoerr.h>
#include <zout/zosema.h>
#include <zout/zothread.h>
#include <zout/zoutversion.h>

#include <cstdio>

namespace {

ZoMutex counterLock;
int counter = 0;

int count() {
    for (int i = 0; i < 1000; ++i) {
        ZoLock guard(counterLock, false);
        ++counter;
    }
    return 0;
}

}  // namespace

int main() {
    ZoThreadW<int> worker(&count, 0, false);
    if (worker.start() != 0)
        return 1;
    count();
    worker.wait();

    String line("client: ");
    line << String(counter);
    try {
        ZoThrow("done");
    } catch (const ZoErr& e) {
        line << " " << e.msg();
    }
    line << " (zout " << String(ZOUT_VERSION_MAJOR) << '.' << String(ZOUT_VERSION_MINOR) << '.'
         << String(ZOUT_VERSION_PATCH) << ")";
    std::printf("%s\n", line.CString());
    return 0;
}
