// Platform layer: the library's settings that come from the environment.
#include "hostenv.h"

#include <cstdlib>
#include <strings.h>

int hostLineEndSetting() {
    const char* v = std::getenv("ZOUT_LINE_END");
    if (!v)
        return -1;
    if (strcasecmp(v, "lf") == 0)
        return 1;
    return strcasecmp(v, "crlf") == 0 ? 0 : -1;
}

const char* hostDebugIniSetting() {
    const char* v = std::getenv("ZOUT_DEBUG_INI");
    return v && *v ? v : nullptr;
}
