// ZoLogger, a line logger that appends text lines to a named file, and the
// library's debug log, configured from the settings file ZoDebugIniName()
// and reached through ZoLogInit, ZoLogShouldWe and ZoLog.
//
// A logger decides lazily, at its first line, whether it can log at all; once
// opening or writing its file has failed it stays silent (ZoLogDoNot) until
// init or close. A logging failure is never reported and never throws: the
// state each call returns is its whole outcome.
//
// A line is the message alone, or with ZoLogShowTime the 24 characters of
// ZoNow(), " : " and the message. With ZoLogShowThread the message is
// preceded by the calling thread's ZoThreadBase::CurrentThreadId() in
// brackets and a blank ("[3] message", "<time> : [3] message"). Lines end
// with CR LF on disk.
//
// One logger may be used from many threads at once: each line reaches the
// file whole, never mixed with another.
#ifndef ZOUT_ZOLOGGER_H
#define ZOUT_ZOLOGGER_H

#include "str.h"
#include "zoio.h"
#include "zonocopy.h"
#include "zosema.h"

#include <atomic>
#include <cstdint>

// Option bits of a logger's mode.
constexpr int ZoLogAppend = 1;         // the first line appends instead of emptying the file
constexpr int ZoLogFlush = 2;          // the file stays open and is flushed after every line
constexpr int ZoLogKeepOpen = 4;       // the file stays open between lines, without flushing
constexpr int ZoLogShowTime = 8;       // every line starts with the time stamp
constexpr int ZoLogShowThread = 16;    // every message is preceded by "[thread id] "
constexpr int ZoLogMultiProcess = 32;  // the first line goes to a fresh file of a new name

class ZO_API ZoLogger : private ZoNoCopy {
public:
    enum ZoLogState { ZoLogNotChecked = 0, ZoLogDoNot = 1, ZoLogFirstTime = 2, ZoLogNormal = 3 };

    ZoLogger();
    ZoLogger(const String& fileName, int mode);
    virtual ~ZoLogger();

    // close(), then a new file name and mode.
    void init(const String& fileName, int mode);
    // Decides, without touching any file, whether lines are to be written:
    // from ZoLogNotChecked to ZoLogDoNot (no file name) or ZoLogFirstTime.
    ZoLogState open();
    // Writes one line; the state after it.
    ZoLogState log(const String& msg);
    ZoLogState state() const { return itsState.load(std::memory_order_acquire); }
    // With ZoLogMultiProcess the fresh name once the first line is written;
    // read it while no other thread logs.
    const String& fileName() const { return itsFileName; }
    // Closes the file and forgets its name: silent until init names another.
    virtual void close();

private:
    ZoLogState decide();
    bool openFirst(int mode);
    bool openFresh(const String& dir, const String& stem, const String& ext);

    String itsFileName;
    ZoMutex itsWriteMutex;
    ZoFile itsFile;
    std::atomic<ZoLogState> itsState;
    std::atomic<int16_t> itsMode;
};

// The debug log's settings are read at its first use, or by ZoLogInit, from
// the section of ZoDebugIniName() named by the application ("DEBUG" when the
// name is empty or null). Its keys: "log", the log file (no logging when it
// is missing or empty); "showtime", "showthread" and "multiprocess", each on
// when "yes" in any letter case. The debug log empties its file at its first
// line after each ZoLogInit and opens and closes it for every line.
ZO_API void ZoLogInit(const char* AppName);
// 1 (ZoLogDoNot) when nothing will be written, 2 or 3 when lines are to be.
ZO_API uint8_t ZoLogShouldWe();
// Writes Text as one line of the debug log; the state after it.
ZO_API uint8_t ZoLog(const String& Text);

#endif
