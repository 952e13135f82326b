// Message boxes and the one-line prompt dialog. ZoAsk builds a dialog
// template in the host's format at every call (BuildDialogResource), sized to
// the question and centred on the screen, and runs it through the host; the
// answer goes to a buffer of the dialog's own, so that dialogs of several
// threads can be open at once. Relies on hostdialog.h (and the protocol
// constants declared there), hostmsg.h, hostwin.h, hostmem.h.
#include "zout.h"

#include "hostdialog.h"
#include "hostmem.h"
#include "hostmsg.h"
#include "hostwin.h"
#include "zoarray.h"
#include "zoutw.h"

#include <cstring>

namespace {

// Bounds the default text going in as well as the answer coming out, since both use the same
// buffer.
constexpr uint16_t AnswerSize = 1024;

constexpr uint32_t DialogStyle =
    HostWsPopup | HostWsVisible | HostWsCaption | HostWsSysMenu | HostDsNoIdleMsg | HostDsModalFrame | HostDsAbsAlign;
constexpr uint32_t QuestionStyle = HostWsChild | HostWsVisible;
constexpr uint32_t EditStyle = HostWsChild | HostWsVisible | HostWsBorder | HostWsTabStop | HostEsAutoHScroll;
constexpr uint32_t OkStyle = HostWsChild | HostWsVisible | HostBsDefPushButton;
constexpr uint32_t CancelStyle = HostWsChild | HostWsVisible;

// Measured in character cells; SetCoords turns them into dialog units.
constexpr int16_t Margin = 2, EditWidth = 60, EditHeight = 1, ButtonWidth = 10, ButtonHeight = 2;

// The bytes of v, least significant first.
String littleEndian(uint32_t v, unsigned bytes) {
    // Room for four bytes, so bytes must not exceed 4. The value 200 in two bytes gives C8 00; the
    // explicit length below keeps the zero in the String.
    char b[4];
    for (unsigned i = 0; i < bytes; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return String(b, uint16_t(bytes));
}

// The host reads the four numbers by position. A negative coordinate keeps its 16-bit pattern: -4
// is stored as FC FF.
String coordBytes(const Coords& c) {
    return littleEndian(uint16_t(c.x), 2) + littleEndian(uint16_t(c.y), 2) + littleEndian(uint16_t(c.width), 2) +
           littleEndian(uint16_t(c.height), 2);
}

// A zero-terminated text: its bytes up to its first zero, then a zero.
String zeroTerminated(const String& s) {
    // A zero inside the text would make the host take the rest of it for the fields that follow,
    // so the copy stops there.
    String out(s.C());
    out << String('\0', 1);
    return out;
}

// The module the host records as owner of this library's memory.
HostModule CurrentModule() { return hostModuleOf(reinterpret_cast<const void*>(&ZoDialogProc)); }

}  // namespace

// A dialog unit is a quarter of the average character width and an eighth of the character height:
// a width of 60 cells becomes 240, a height of 2 becomes 16.
void SetCoords(Coords& c, int16_t x, int16_t y, int16_t width, int16_t height) {
    c.x = int16_t(x * 4);
    c.y = int16_t(y * 8);
    c.width = int16_t(width * 4);
    c.height = int16_t(height * 8);
}

// NumberOfItems must equal the number of AddControl records appended afterwards, because the host
// reads that many.
String BuildDialogHeader(int16_t x, int16_t y, int16_t width, int16_t height, uint32_t Style, const String& Title,
                         uint8_t NumberOfItems) {
    Coords c;
    SetCoords(c, x, y, width, height);
    String out = littleEndian(Style, 4) + littleEndian(NumberOfItems, 1) + coordBytes(c);
    out << String('\0', 2);  // no menu, the standard dialog class
    out << zeroTerminated(Title);
    return out;
}

String AddControl(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t ID, uint8_t Class, uint32_t Style,
                  const String& Text) {
    Coords c;
    SetCoords(c, x, y, width, height);
    if (Class == HostClassEdit)
        c.height = int16_t(c.height * 3 / 2);
    String out = coordBytes(c) + littleEndian(ID, 2) + littleEndian(Style, 4) + littleEndian(Class, 1);
    out << zeroTerminated(Text) << String('\0', 1);  // no creation data
    return out;
}

// The low half of the base units is the character width in pixels: at 8, 640 pixels are 320 units.
// The product is held in 16 bits, so Pixels may be at most 8191.
int16_t PixelsToDialogXUnits(int16_t Pixels) {
    return int16_t(int16_t(Pixels * 4) / int16_t(hostGetDialogBaseUnits() & 0xFFFF));
}

// The high half is the character height: at 16, 480 pixels are 240 units. Here Pixels may be at
// most 4095.
int16_t PixelsToDialogYUnits(int16_t Pixels) {
    return int16_t(int16_t(Pixels * 8) / int16_t(hostGetDialogBaseUnits() >> 16));
}

// Takes and returns cells, since BuildDialogHeader scales them again. On a screen 320 units wide,
// a dialog of 64 cells leaves 320 - 256 = 64 units, half of which is 32, so X is 8.
void CenterizeDialog(int16_t& X, int16_t& Y, int16_t DialogWidth, int16_t DialogHeight) {
    int16_t screenW = PixelsToDialogXUnits(int16_t(hostGetSystemMetrics(HostSmCxScreen)));
    int16_t screenH = PixelsToDialogYUnits(int16_t(hostGetSystemMetrics(HostSmCyScreen)));
    X = int16_t(int16_t(int16_t(screenW - DialogWidth * 4) / 2) / 4);
    Y = int16_t(int16_t(int16_t(screenH - DialogHeight * 8) / 2) / 8);
}

// One row more than the text has lines: without a line feed the result is 2, with two line feeds
// 4.
int16_t TextHeight(const String& Text) {
    int16_t rows = 2;
    for (uint16_t i = 0; i < Text.len(); ++i)
        if (Text.C()[i] == '\n')
            ++rows;
    return rows;
}

String BuildDialogResource(const String& Title, const String& What) {
    int16_t MaxDialogHeight = int16_t(PixelsToDialogYUnits(480) / 8);
    int16_t BoxWidth = EditWidth;
    int16_t BoxHeight = TextHeight(What);
    int16_t RestHeight = 3 * Margin + EditHeight + ButtonHeight + Margin / 2;
    if (MaxDialogHeight - RestHeight < BoxHeight)
        BoxHeight = int16_t(MaxDialogHeight - RestHeight);
    int16_t DialogWidth = 2 * Margin + EditWidth;
    int16_t DialogHeight = int16_t(BoxHeight + RestHeight);
    int16_t X, Y;
    CenterizeDialog(X, Y, DialogWidth, DialogHeight);

    String out = BuildDialogHeader(X, Y, DialogWidth, DialogHeight, DialogStyle, Title, 4);
    X = Y = Margin;
    out << AddControl(X, Y, BoxWidth, BoxHeight, DialogQuestionId, HostClassStatic, QuestionStyle, What);
    Y = int16_t(Y + BoxHeight + Margin);
    out << AddControl(X, Y, EditWidth, EditHeight, DialogEditId, HostClassEdit, EditStyle, " ");
    Y = int16_t(Y + EditHeight + Margin);
    out << AddControl(X, Y, ButtonWidth, ButtonHeight, HostIdOk, HostClassButton, OkStyle, "OK");
    X = int16_t(X + EditWidth - ButtonWidth);
    out << AddControl(X, Y, ButtonWidth, ButtonHeight, HostIdCancel, HostClassButton, CancelStyle, "Cancel");
    return out;
}

// Returns a block the caller must give back through FreeDialog, or null. The lengths are added up
// before building because a String's own length has just 16 bits.
unsigned char* BuildDialog(const String& title, const String& what) {
    // A template that fills the block (or that a String had to cut) would
    // reach the host incomplete: such a dialog is refused instead.
    if (unsigned(title.len()) + what.len() >= DialogBlockSize)
        return nullptr;
    String tmpl = BuildDialogResource(title, what);
    if (tmpl.len() >= DialogBlockSize)
        return nullptr;
    auto* block = static_cast<unsigned char*>(hostAlloc(DialogBlockSize));
    if (!block)
        return nullptr;
    std::memset(block, 0, DialogBlockSize);
    std::memcpy(block, tmpl.C(), tmpl.len());
    return block;
}

void FreeDialog(unsigned char* Dialog) { hostFree(Dialog); }

void ZoSay(const String& what) { hostMessageBox(hostGetFocus(), what.C(), " ", HostMbOk | HostMbIconInformation); }

String ZoAsk(const String& title, const String& what, const String& defval) {
    // Releases the template on each way out, including an exception while the answer buffer is
    // made.
    struct Block {
        unsigned char* p;
        ~Block() { FreeDialog(p); }
    } dialog{BuildDialog(title, what)};
    if (!dialog.p)
        return String();
    ZoArray<char> answer(AnswerSize);
    defval.ToCString(answer, AnswerSize);
    HostModule module = CurrentModule();
    if (!module)
        return String();
    // The buffer's address travels as lParam to WmInitDialog. The buffer belongs to this call, so
    // it must outlive the dialog, which has ended when the host returns.
    int r = hostDialogBoxIndirectParam(module, dialog.p, DialogBlockSize, 0, ZoDialogProc,
                                       reinterpret_cast<intptr_t>(answer.p()));
    // OK gives 1, Cancel 0. An empty answer confirmed with OK looks the same to the caller as
    // Cancel.
    return r > 0 ? String(answer.p()) : String();
}

int16_t ZoDialogProc(uint16_t hDlg, uint16_t message, uint16_t wParam, intptr_t lParam) {
    switch (message) {
    case HostWmCtlColor: {
        uint16_t control = uint16_t(lParam & 0xFFFF);
        if (control != hDlg && control != hostGetDlgItem(hDlg, DialogQuestionId))
            return 0;
        hostSetBkColor(wParam, HostLightGrey);
        return int16_t(hostGetStockObject(HostLtGrayBrush));
    }
    case HostWmInitDialog:
        hostSetDialogData(hDlg, lParam);
        if (lParam)
            hostSetDlgItemText(hDlg, DialogEditId, reinterpret_cast<const char*>(lParam));
        return 1;
    case HostWmCommand:
        if (wParam == HostIdOk) {
            if (char* buf = reinterpret_cast<char*>(hostGetDialogData(hDlg)))
                hostGetDlgItemText(hDlg, DialogEditId, buf, AnswerSize);
            hostEndDialog(hDlg, 1);
            return 1;
        }
        if (wParam == HostIdCancel) {
            hostEndDialog(hDlg, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
