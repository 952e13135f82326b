// ZoLogger and the debug log (zologger.h, zodlog.h).
//
// A line is built before the write lock is taken (the time stamp too); the
// lock covers opening, writing, flushing and closing the file and the state
// change after a write. The state and the mode are atomics so that the quick
// checks before the lock may run beside a writer.
//
// With ZoLogMultiProcess the first line goes to a file that the logger
// creates itself under a name ZoTempName chose; when another entry took the
// name first, a file or a link alike, it is never written through: a few new
// names are tried, then the logger gives up.
#include "zodlog.h"

#include "zoerr.h"
#include "zoini.h"
#include "zothread.h"
#include "zotime.h"
#include "zout.h"

#include <cstdint>

namespace {

constexpr int FreshNameTries = 4;
constexpr int FreshNameDigits = 5;

// Serialises reading the debug settings with the first use of the debug log.
// Trivially destructible, so it outlives every other static.
ZoMutex DebugInitMutex;
// Set when theDebugLog has been destroyed: the free functions then do nothing.
bool DebugLogGone = false;

// The text of ZoNow(), remembered by each thread for the second it stands
// for: building it takes far longer than writing a line.
void appendStamp(String& out) {
    thread_local int32_t stampTick;
    thread_local char stamp[32];  // empty until the first stamp
    const ZoTime now;
    if (!stamp[0] || now.tick() != stampTick) {
        const String text = now.toString();
        text.ToCString(stamp, sizeof stamp);
        stampTick = now.tick();
    }
    out << stamp;
}

}  // namespace

// ---- ZoLogger ----

ZoLogger::ZoLogger() : itsState(ZoLogNotChecked), itsMode(0) {}

ZoLogger::ZoLogger(const String& fileName, int mode)
    : itsFileName(fileName), itsState(ZoLogNotChecked), itsMode(int16_t(mode)) {}

ZoLogger::~ZoLogger() = default;

void ZoLogger::init(const String& fileName, int mode) {
    ZoLock hold(itsWriteMutex, false);
    close();
    itsFileName = fileName;
    itsMode.store(int16_t(mode), std::memory_order_relaxed);
}

void ZoLogger::close() {
    ZoLock hold(itsWriteMutex, false);
    itsFile.close();
    itsFileName = String();
    itsState.store(ZoLogNotChecked, std::memory_order_release);
}

ZoLogger::ZoLogState ZoLogger::open() {
    ZoLogState s = itsState.load(std::memory_order_acquire);
    if (s != ZoLogNotChecked)
        return s;
    ZoLock hold(itsWriteMutex, false);
    return decide();
}

// Under the write lock.
ZoLogger::ZoLogState ZoLogger::decide() {
    ZoLogState s = itsState.load(std::memory_order_relaxed);
    if (s == ZoLogNotChecked) {
        s = itsFileName.empty() ? ZoLogDoNot : ZoLogFirstTime;
        itsState.store(s, std::memory_order_release);
    }
    return s;
}

ZoLogger::ZoLogState ZoLogger::log(const String& msg) {
    try {
        if (open() <= ZoLogDoNot)
            return ZoLogDoNot;
        const int shown = itsMode.load(std::memory_order_relaxed);
        String stamped;
        const String* line = &msg;
        if (shown & (ZoLogShowTime | ZoLogShowThread)) {
            if (shown & ZoLogShowTime) {
                appendStamp(stamped);
                stamped << " : ";
            }
            if (shown & ZoLogShowThread)
                stamped << "[" << ZoThreadBase::CurrentThreadId() << "] ";
            stamped << msg;
            line = &stamped;
        }

        ZoLock hold(itsWriteMutex, false);
        ZoLogState s = decide();  // init or close may have run meanwhile
        if (s == ZoLogDoNot)
            return s;
        const int mode = itsMode.load(std::memory_order_relaxed);
        const bool keepOpen = mode & (ZoLogFlush | ZoLogKeepOpen);
        bool ok;
        if (s != ZoLogNormal) {
            ok = openFirst(mode);
        } else {
            if (!keepOpen)
                itsFile.open(itsFileName, "a");
            ok = itsFile.ok();
        }
        ok = ok && itsFile.putLine(*line);
        // A line that waits in the buffer of a file about to be closed is
        // written here, so that a full disk shows as a failure.
        if (ok && ((mode & ZoLogFlush) || !keepOpen))
            ok = itsFile.flush();
        if (!ok || !keepOpen)
            itsFile.close();
        s = ok ? ZoLogNormal : ZoLogDoNot;
        itsState.store(s, std::memory_order_release);
        return s;
    } catch (const ZoErr&) {
        // Out of memory while building or writing the line: the log goes
        // silent like after any other failure, and the caller never knows.
        itsState.store(ZoLogDoNot, std::memory_order_release);
        return ZoLogDoNot;
    }
}

// The first line since construction, init or close: the file is emptied
// (or appended to with ZoLogAppend) after making its directory, one level.
// Under the write lock.
bool ZoLogger::openFirst(int mode) {
    String dir, file, ext;
    if (mode & ZoLogMultiProcess) {
        ZoSplitName(itsFileName, dir, file, ext);
        if (!dir.empty())
            ZoMakeDir(dir);
        return openFresh(dir, file, ext);
    }
    ZoSplitName(itsFileName, dir, file);
    if (!dir.empty())
        ZoMakeDir(dir);
    itsFile.open(itsFileName, (mode & ZoLogAppend) ? "a" : "w");
    return itsFile.ok();
}

// A file of a new name in dir (the temporary directory when empty), created
// here and now; itsFileName becomes its name.
bool ZoLogger::openFresh(const String& dir, const String& stem, const String& ext) {
    for (int attempt = 0; attempt < FreshNameTries; ++attempt) {
        String name = ZoTempName(dir, stem, ext, FreshNameDigits);
        if (name.empty())
            return false;
        itsFile.openNew(name);
        if (itsFile.ok()) {
            itsFileName = name;
            return true;
        }
    }
    return false;
}

// ---- The debug log ----

ZoDebugLog::~ZoDebugLog() { DebugLogGone = true; }

void ZoDebugLog::init(const char* AppName) {
    String app(AppName ? AppName : "");
    String fileName;
    int mode = 0;
    {
        ZoIni settings(ZoDebugIniName());
        const ZoIniSection& sect = settings[app.empty() ? String("DEBUG") : app];
        struct Flag {
            const char* key;
            int bit;
        };
        static const Flag Flags[] = {
            {"showtime", ZoLogShowTime}, {"showthread", ZoLogShowThread}, {"multiprocess", ZoLogMultiProcess}};
        for (const Flag& f : Flags)
            if (sect[f.key].lower() == "yes")
                mode |= f.bit;
        fileName = sect["log"];
    }
    ZoLock hold(DebugInitMutex, false);
    ZoLogger::init(fileName, mode);
    inited.store(true, std::memory_order_release);
}

void ZoDebugLog::initOnce() {
    if (inited.load(std::memory_order_acquire))
        return;
    ZoLock hold(DebugInitMutex, false);
    if (!inited.load(std::memory_order_relaxed))
        init("");
}

ZoLogger::ZoLogState ZoDebugLog::open() {
    initOnce();
    return ZoLogger::open();
}

ZoLogger::ZoLogState ZoDebugLog::log(const String& msg) {
    initOnce();
    return ZoLogger::log(msg);
}

void ZoLogInit(const char* AppName) {
    if (DebugLogGone)
        return;
    try {
        theDebugLog.init(AppName);
    } catch (const ZoErr&) {
        // Out of memory while reading the settings: the log stays as it was.
    }
}

uint8_t ZoLogShouldWe() {
    if (DebugLogGone)
        return ZoLogger::ZoLogDoNot;
    try {
        return uint8_t(theDebugLog.open());
    } catch (const ZoErr&) {
        return ZoLogger::ZoLogDoNot;
    }
}

uint8_t ZoLog(const String& Text) {
    if (DebugLogGone)
        return ZoLogger::ZoLogDoNot;
    try {
        return uint8_t(theDebugLog.log(Text));
    } catch (const ZoErr&) {
        return ZoLogger::ZoLogDoNot;
    }
}
