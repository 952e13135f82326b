// Platform layer: the message queues of the host's windowing.
//
// Every thread has its own queue, made when it first uses one. A message for
// a window goes to the queue of the thread that registered the window (the
// dialogs of hostdialog.h register theirs); one for window 0 or for a window
// this process did not register goes to the calling thread's own queue.
// Dispatching calls the window's handler on its own thread only; windows
// without one (those of the shared table, hostwin.h) take messages and do
// nothing with them. Any thread may post; each takes only its own.
#ifndef ZOUT_HOSTMSG_H
#define ZOUT_HOSTMSG_H

#include <cstdint>

struct HostMsg {
    uint16_t hwnd;
    uint16_t message;
    uint16_t wParam;
    intptr_t lParam;  // pointer-wide, so that it can carry an address
};

enum : uint16_t { HostWmCommand = 0x0111, HostWmQuit = 0x0012, HostWmUser = 0x0400 };
enum : unsigned { HostPmNoRemove = 0, HostPmRemove = 1 };

// The handler of a window registered by this process.
using HostMsgHandler = intptr_t (*)(void* context, const HostMsg& msg);

// Registers hwnd as a window of the calling thread; false when hwnd is 0 or
// already registered.
bool hostRegisterWindow(uint16_t hwnd, HostMsgHandler handler, void* context);
// Forgets hwnd; messages still queued for it are dispatched to nobody.
void hostUnregisterWindow(uint16_t hwnd);

// Queues a message for hwnd (see above); false when the thread that
// registered hwnd has ended.
bool hostPostMessage(uint16_t hwnd, uint16_t message, uint16_t wParam, intptr_t lParam);

// The first message of the calling thread's queue for hwnd (0: any window)
// with a number in first..last (both 0: any), taken off with HostPmRemove.
// False when there is none; then the thread gives up the processor for a
// moment (up to a millisecond, less when a message arrives), as a
// cooperative host lets other tasks run, so that a polling loop does not
// spin.
bool hostPeekMessage(HostMsg* msg, uint16_t hwnd, uint16_t first, uint16_t last, unsigned flags);
// Would turn key strokes into characters; there are none here: false.
bool hostTranslateMessage(const HostMsg* msg);
// The result of the window's handler, 0 when it has none.
intptr_t hostDispatchMessage(const HostMsg* msg);

#endif
