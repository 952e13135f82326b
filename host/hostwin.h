// Platform layer: the top-level windows of the host's tasks, and the few
// words of the library's data that all its client tasks share.
//
// There is no window system here; a window is an entry of a table that every
// process of the user sees: a POSIX shared memory segment, private to the
// user (mode 0600, refused when it belongs to anyone else), named
// "/zout-windows-UID" or by the environment variable ZOUT_WINDOW_TABLE (a
// name of the form "/name", for tests that want a table of their own),
// made by the first operation that changes something. A
// window belongs to the task (hostCurrentTask) of the process that made it;
// entries of processes that have ended count as gone. The table holds at
// most 255 windows. What is read from the segment is checked before it is
// used: handles, counts and texts are bounded and stale entries ignored.
// A window handle is 16 bits, never 0; handles below 0x8000 are windows of
// the table, those from 0x8000 on the dialogs of this process (hostdialog.h).
#ifndef ZOUT_HOSTWIN_H
#define ZOUT_HOSTWIN_H

#include <cstdint>

enum : int {
    HostSwHide = 0,
    HostSwShowNormal = 1,
    HostSwShowMinimized = 2,
    HostSwShow = 5,
    HostSwMinimize = 6,
    HostSwRestore = 9
};

// A new hidden window of the calling process's task; 0 when the table is
// full or cannot be opened.
uint16_t hostCreateWindow(const char* title);
// Only the calling process's own windows; false for others.
bool hostDestroyWindow(uint16_t hwnd);
bool hostIsWindow(uint16_t hwnd);
bool hostIsWindowVisible(uint16_t hwnd);
bool hostIsIconic(uint16_t hwnd);
// HostSwHide hides; HostSwShowMinimized and HostSwMinimize show minimised;
// HostSwShowNormal and HostSwRestore show neither hidden nor minimised;
// HostSwShow shows as it was. Whether the window was visible before.
bool hostShowWindow(uint16_t hwnd, int cmd);
// The window with the input focus (there is one for the whole table); the
// previous one, or 0 with nothing changed for a window that does not exist.
uint16_t hostSetFocus(uint16_t hwnd);
uint16_t hostGetFocus();

// Calls proc for each window of task, oldest first, until it returns 0.
// False when proc stopped the enumeration.
using HostEnumProc = int (*)(uint16_t hwnd, int32_t lParam);
bool hostEnumTaskWindows(uint16_t task, HostEnumProc proc, int32_t lParam);

// Words of the library's data shared by all its tasks; kept in the process
// alone when the table cannot be opened.
enum HostSharedWord { HostWordOurTask = 0, HostWordAwakee = 1 };
uint16_t hostSharedWord(HostSharedWord which);
void hostSetSharedWord(HostSharedWord which, uint16_t value);

#endif
