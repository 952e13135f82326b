// Internal: the library's debug log, a ZoLogger that reads its settings from
// the debug settings file at its first use. Client code reaches it only
// through ZoLogInit, ZoLogShouldWe and ZoLog (zologger.h).
#ifndef ZOUT_ZODLOG_H
#define ZOUT_ZODLOG_H

#include "zologger.h"

#include <atomic>

class ZoDebugLog : public ZoLogger {
public:
    ZoDebugLog() : inited(false) {}
    ~ZoDebugLog() override;

    // Reads the settings of AppName ("DEBUG" when empty or null) and starts
    // the log afresh with them.
    void init(const char* AppName);
    ZoLogState open();
    ZoLogState log(const String& msg);

private:
    void initOnce();

    std::atomic<bool> inited;
};

// Defined among the ordered static objects (c/zostatics.cpp); destroyed at
// unload after the empty string, so its destructor uses no other static.
extern ZoDebugLog theDebugLog;

#endif
