// Platform layer: the library's settings that come from the environment.
#ifndef ZOUT_HOSTENV_H
#define ZOUT_HOSTENV_H

// The value of ZOUT_LINE_END: 1 for "lf", 0 for "crlf" (in any case), -1 when
// it is unset or neither.
int hostLineEndSetting();
// The value of ZOUT_DEBUG_INI, the debug log's settings file; null when it is
// unset or empty.
const char* hostDebugIniSetting();

#endif
