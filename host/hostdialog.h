// Platform layer: modal dialogs run from templates in memory, message boxes,
// and the screen and drawing services that dialog procedures use.
//
// A dialog template is the byte format of the host's dialog templates: a
// header (style, item count, position and size in dialog units, menu, class,
// caption, and a font when the style asks for one), then the items packed
// back to back (position and size, identifier, style, class, text, extra
// data). The dialog and each of its items get a window handle of this
// process (0x8000 and up); the dialog procedure receives WM_INITDIALOG, then
// the dialog is handed to a front end (hostfront.h), which plays the user:
// it shows the dialog, fills the first edit item and presses OK or Cancel,
// each press reaching the procedure as WM_COMMAND through the thread's
// message queue (hostmsg.h), until the procedure ends the dialog.
// Dialogs of several threads may be open at once.
//
// The constants below are the protocol between a dialog's template and
// procedure (c/zoutw.cpp) and this layer; both sides use them and no other
// copy. HostWmCommand is in hostmsg.h.
#ifndef ZOUT_HOSTDIALOG_H
#define ZOUT_HOSTDIALOG_H

#include "hostproc.h"

#include <cstddef>
#include <cstdint>

using HostDlgProc = int16_t (*)(uint16_t hDlg, uint16_t message, uint16_t wParam, intptr_t lParam);

// WM_CTLCOLOR asks how to paint a window: wParam is a device context, the
// low word of lParam the window, the high word its kind. WM_INITDIALOG comes
// before the dialog is shown, with the caller's parameter in lParam.
enum : uint16_t { HostWmCtlColor = 0x0019, HostWmInitDialog = 0x0110 };
enum : uint16_t { HostCtlColorStatic = 6 };

// The buttons' identifiers: what WM_COMMAND carries in wParam for a dialog's
// button, and what hostMessageBox returns.
enum : uint16_t {
    HostIdOk = 1,
    HostIdCancel = 2,
    HostIdAbort = 3,
    HostIdRetry = 4,
    HostIdIgnore = 5,
    HostIdYes = 6,
    HostIdNo = 7
};

// The predefined control classes of a template's items.
enum : uint8_t { HostClassButton = 0x80, HostClassEdit = 0x81, HostClassStatic = 0x82 };

// Styles: the window's in the high word; the dialog's (Ds), the edit
// line's (Es) and the button's (Bs) in the low word. A static item's
// left-aligned text and a plain push button are style 0.
enum : uint32_t {
    HostWsPopup = 0x80000000,
    HostWsChild = 0x40000000,
    HostWsVisible = 0x10000000,
    HostWsCaption = 0x00C00000,
    HostWsBorder = 0x00800000,
    HostWsSysMenu = 0x00080000,
    HostWsTabStop = 0x00010000,
    HostDsAbsAlign = 0x0001,  // the position is relative to the screen
    HostDsSetFont = 0x0040,   // a font description follows the caption
    HostDsModalFrame = 0x0080,
    HostDsNoIdleMsg = 0x0100,
    HostEsAutoHScroll = 0x0080,
    HostBsDefPushButton = 0x0001
};

// Runs the dialog of the template (size bytes at tmpl) with proc; the value
// given to hostEndDialog, or -1 when module is 0 or the template is not valid
// within its size.
int hostDialogBoxIndirectParam(HostModule module, const void* tmpl, std::size_t size, uint16_t owner, HostDlgProc proc,
                               intptr_t param);
bool hostEndDialog(uint16_t hDlg, int result);

// The window of the item id of the dialog, 0 when there is none.
uint16_t hostGetDlgItem(uint16_t hDlg, uint16_t id);
// The item's text into buf, cut to size - 1 characters and a zero; the count.
std::size_t hostGetDlgItemText(uint16_t hDlg, uint16_t id, char* buf, std::size_t size);
bool hostSetDlgItemText(uint16_t hDlg, uint16_t id, const char* text);
// A word of the dialog's own for its procedure (0 until set).
intptr_t hostGetDialogData(uint16_t hDlg);
bool hostSetDialogData(uint16_t hDlg, intptr_t data);

// Drawing: a device context here holds a background colour (0x00BBGGRR),
// and the stock objects 0 to 5 are brushes, handles 1 to 6. A procedure that
// sets light grey and returns its brush has a window painted shaded.
constexpr uint32_t HostLightGrey = 0xC0C0C0;
enum : int { HostLtGrayBrush = 1 };
uint32_t hostSetBkColor(uint16_t hdc, uint32_t color);
uint16_t hostGetStockObject(int object);

// The screen: 640 x 480 pixels and dialog base units of 8 x 16 (low word
// the character width, high word its height) unless a test sets others.
enum : int { HostSmCxScreen = 0, HostSmCyScreen = 1 };
int hostGetSystemMetrics(int index);
uint32_t hostGetDialogBaseUnits();
// Zeros and negative values keep the current value.
void hostSetScreen(int width, int height, int baseX, int baseY);

// Shows text with caption and the buttons of flags (one set of buttons,
// possibly an icon and the default button, HostMbDefButton2 for the second)
// and returns the identifier of the button pressed.
enum : unsigned {
    HostMbOk = 0,
    HostMbOkCancel = 1,
    HostMbAbortRetryIgnore = 2,
    HostMbYesNoCancel = 3,
    HostMbYesNo = 4,
    HostMbRetryCancel = 5,
    HostMbIconInformation = 0x0040,
    HostMbDefButton2 = 0x0100
};
int hostMessageBox(uint16_t owner, const char* text, const char* caption, unsigned flags);

#endif
