// Bringing an application's previous instance to the front (ZoAwaken), and
// the windows of the calling task that it works on. The task recorded by the
// first instance (OurTask) and the window chosen by the last enumeration
// (Awakee) are words shared by every task of the library, kept by the
// platform layer (hostwin.h) with its window table.
#include "zout.h"

#include "hostthread.h"
#include "hostwin.h"

int ZoAwaken(int App_PrevInstance) {
    if (App_PrevInstance == 0) {
        hostSetSharedWord(HostWordOurTask, hostCurrentTask());
        return 0;
    }
    hostSetSharedWord(HostWordAwakee, 0);
    hostEnumTaskWindows(hostSharedWord(HostWordOurTask), ZoForEachWin, 0);
    uint16_t chosen = hostSharedWord(HostWordAwakee);
    if (!chosen)
        return -1;
    hostSetFocus(chosen);
    hostShowWindow(chosen, HostSwRestore);
    return 1;
}

// The first visible window, unless it is not minimised and the next visible
// one is.
int ZoForEachWin(uint16_t hwnd, int32_t) {
    if (!hostIsWindowVisible(hwnd))
        return 1;
    if (hostSharedWord(HostWordAwakee) == 0) {
        hostSetSharedWord(HostWordAwakee, hwnd);
        return hostIsIconic(hwnd) ? 0 : 1;
    }
    if (hostIsIconic(hwnd))
        hostSetSharedWord(HostWordAwakee, hwnd);
    return 0;
}

uint16_t ZoCreateWindow(const String& title) { return hostCreateWindow(title.C()); }

int ZoDestroyWindow(uint16_t hwnd) { return hostDestroyWindow(hwnd) ? 1 : 0; }

int ZoShowWindow(uint16_t hwnd, int cmd) { return hostShowWindow(hwnd, cmd) ? 1 : 0; }

int ZoIsWindowVisible(uint16_t hwnd) { return hostIsWindowVisible(hwnd) ? 1 : 0; }

int ZoIsIconic(uint16_t hwnd) { return hostIsIconic(hwnd) ? 1 : 0; }

uint16_t ZoGetFocus() { return hostGetFocus(); }
