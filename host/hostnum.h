// Platform layer: the C library's text-to-number conversion, read the same
// way whatever locale the process has chosen.
#ifndef ZOUT_HOSTNUM_H
#define ZOUT_HOSTNUM_H

// The runtime's atof of the zero-terminated text s, always with "." as the
// decimal point: leading white space skipped, conversion stops at the first
// character that does not fit, 0.0 when nothing converts. errno is unchanged.
double hostAtof(const char* s);

#endif
