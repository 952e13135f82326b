// Platform layer: dialogs from templates and their modal loop, message
// boxes, device contexts and screen metrics. See hostdialog.h.
#include "hostdialog.h"

#include "hostfront.h"
#include "hostmsg.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// An item's class byte with this bit set is a predefined class (hostdialog.h);
// otherwise a class name is there.
constexpr uint8_t PredefinedClass = 0x80;

// Reads a template without passing its end; ok turns false when it would.
struct Reader {
    const uint8_t* p;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    // The subtraction cannot wrap, since at moves only over bytes known to exist. ok never returns
    // to true, so after one short read each later have() fails as well.
    bool have(std::size_t n) {
        if (size - at < n)
            ok = false;
        return ok;
    }
    uint8_t u8() { return have(1) ? p[at++] : 0; }
    uint16_t u16() {
        if (!have(2))
            return 0;
        uint16_t v = uint16_t(p[at] | (p[at + 1] << 8));
        at += 2;
        return v;
    }
    // Low word first, read in two statements to fix the order: bytes 78 56 34 12 (hex) give
    // 0x12345678.
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    int16_t s16() { return int16_t(u16()); }
    // Needs a zero byte within the remaining data; the text is returned without it, and at moves
    // past it.
    std::string text() {
        const void* end = at < size ? std::memchr(p + at, 0, size - at) : nullptr;
        if (!end) {
            ok = false;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(p + at), static_cast<const uint8_t*>(end) - (p + at));
        at += s.size() + 1;
        return s;
    }
    // A name that may be empty (0), an ordinal (0xFF and 16 bits) or a text.
    void name() {
        if (!have(1))
            return;
        if (p[at] == 0xFF) {
            at += 1;
            u16();
        } else {
            text();
        }
    }
    void skip(std::size_t n) {
        if (have(n))
            at += n;
    }
};

struct Item {
    uint16_t hwnd = 0;
    int16_t x, y, w, h;
    uint16_t id;
    uint32_t style;
    uint8_t cls;  // predefined class, 0 for a named one
    std::string text;
};

struct Dialog {
    uint16_t hwnd = 0;
    HostDlgProc proc = nullptr;
    uint32_t style = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;
    std::string caption;
    std::vector<Item> items;
    intptr_t data = 0;
    bool ended = false;
    int result = 0;
};

bool parse(const void* tmpl, std::size_t size, Dialog* d) {
    Reader r{static_cast<const uint8_t*>(tmpl), size};
    d->style = r.u32();
    unsigned count = r.u8();
    d->x = r.s16();
    d->y = r.s16();
    d->w = r.s16();
    d->h = r.s16();
    r.name();  // menu
    r.name();  // class
    d->caption = r.text();
    if (d->style & HostDsSetFont) {
        r.u16();
        r.text();
    }
    for (unsigned i = 0; i < count && r.ok; ++i) {
        Item it;
        it.x = r.s16();
        it.y = r.s16();
        it.w = r.s16();
        it.h = r.s16();
        it.id = r.u16();
        it.style = r.u32();
        it.cls = r.have(1) && (r.p[r.at] & PredefinedClass) ? r.u8() : 0;
        if (!it.cls)
            r.text();
        if (r.have(1) && r.p[r.at] == 0xFF) {
            r.skip(1);
            r.u16();
        } else {
            it.text = r.text();
        }
        r.skip(r.u8());
        d->items.push_back(it);
    }
    return r.ok;
}

// The dialogs open in this process: each handle (a dialog's or an item's) to
// its dialog. Every field of a Dialog is read and written under this lock.
std::mutex dialogsLock;
std::map<uint16_t, Dialog*> dialogs;
uint16_t lastHandle = 0x7FFF;

// Handles run from 0x8000 to 0xFFFF and then start over, passing those in use; 0x8000 tries cover
// the whole range. The caller holds dialogsLock.
uint16_t newHandle() {
    for (unsigned tries = 0; tries < 0x8000; ++tries) {
        lastHandle = lastHandle == 0xFFFF ? 0x8000 : uint16_t(lastHandle + 1);
        if (!dialogs.count(lastHandle))
            return lastHandle;
    }
    return 0;
}

// The table also maps item handles to their dialog, so the second test rejects an item's handle.
// The caller holds dialogsLock, here and in itemOf().
Dialog* dialogOf(uint16_t hwnd) {
    auto it = dialogs.find(hwnd);
    return it == dialogs.end() || it->second->hwnd != hwnd ? nullptr : it->second;
}

// Takes null so that the result of dialogOf() can be passed straight in. With duplicate ids the
// first item wins.
Item* itemOf(Dialog* d, uint16_t id) {
    if (!d)
        return nullptr;
    for (Item& it : d->items)
        if (it.id == id)
            return &it;
    return nullptr;
}

bool enter(Dialog* d) {
    std::lock_guard<std::mutex> hold(dialogsLock);
    // Room for the dialog and its items is checked beforehand, so newHandle() cannot return 0
    // below.
    if (dialogs.size() + 1 + d->items.size() > 0x8000)
        return false;
    d->hwnd = newHandle();
    dialogs[d->hwnd] = d;
    for (Item& it : d->items)
        dialogs[it.hwnd = newHandle()] = d;
    return true;
}

void leave(Dialog* d) {
    std::lock_guard<std::mutex> hold(dialogsLock);
    dialogs.erase(d->hwnd);
    for (Item& it : d->items)
        dialogs.erase(it.hwnd);
}

intptr_t dispatchToDialog(void* context, const HostMsg& m) {
    Dialog* d = static_cast<Dialog*>(context);
    return d->proc(m.hwnd, m.message, m.wParam, m.lParam);
}

// ---- Device contexts ----

std::mutex dcLock;
std::map<uint16_t, uint32_t> dcColours;
uint16_t lastDc = 0;

// Skips 0 when the counter wraps. The colour starts as white, so a procedure that sets none does
// not count as choosing light grey.
uint16_t newDc() {
    std::lock_guard<std::mutex> hold(dcLock);
    do
        lastDc = uint16_t(lastDc + 1);
    while (lastDc == 0 || dcColours.count(lastDc));
    dcColours[lastDc] = 0xFFFFFF;
    return lastDc;
}

uint32_t releaseDc(uint16_t dc) {
    std::lock_guard<std::mutex> hold(dcLock);
    uint32_t c = dcColours[dc];
    dcColours.erase(dc);
    return c;
}

// Asks the procedure how to paint the window hwnd (the dialog or an item):
// true when it chose a light background.
bool shadedByProc(Dialog* d, uint16_t hwnd, uint16_t type) {
    uint16_t dc = newDc();
    intptr_t brush = d->proc(d->hwnd, HostWmCtlColor, dc, intptr_t(uint32_t(hwnd) | (uint32_t(type) << 16)));
    uint32_t colour = releaseDc(dc);
    return brush != 0 && colour == HostLightGrey;
}

HostDialogView viewOf(Dialog* d) {
    HostDialogView v;
    std::vector<std::pair<uint16_t, Item>> statics;
    {
        std::lock_guard<std::mutex> hold(dialogsLock);
        v.caption = d->caption;
        for (const Item& it : d->items) {
            if (it.cls == HostClassStatic)
                statics.emplace_back(it.hwnd, it);
            if (it.cls == HostClassEdit && !v.hasEdit) {
                v.hasEdit = true;
                v.edit = it.text;
            }
            if (it.cls == HostClassButton && it.id == HostIdOk)
                v.okText = it.text;
            if (it.cls == HostClassButton && it.id == HostIdCancel)
                v.cancelText = it.text;
        }
    }
    for (const auto& s : statics) {
        int rows = s.second.h / 8;
        v.texts.push_back({s.second.text, unsigned(rows > 0 ? rows : 1), shadedByProc(d, s.first, HostCtlColorStatic)});
    }
    return v;
}

// Runs the messages queued for this thread until the dialog has ended or the
// queue is empty.
void pump(Dialog* d) {
    HostMsg m;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(dialogsLock);
            if (d->ended)
                return;
        }
        if (!hostPeekMessage(&m, 0, 0, 0, HostPmRemove))
            return;
        hostTranslateMessage(&m);
        hostDispatchMessage(&m);
    }
}

// Each value is atomic by itself, not as a set: a reader may see a new width with the old height.
std::atomic<int> screenW{640}, screenH{480}, baseUnitX{8}, baseUnitY{16};

}  // namespace

int hostDialogBoxIndirectParam(HostModule module, const void* tmpl, std::size_t size, uint16_t, HostDlgProc proc,
                               intptr_t param) {
    Dialog d;
    if (!module || !tmpl || !proc || !parse(tmpl, size, &d))
        return -1;
    d.proc = proc;
    if (!enter(&d))
        return -1;
    if (!hostRegisterWindow(d.hwnd, dispatchToDialog, &d)) {
        leave(&d);
        return -1;
    }
    uint16_t focus = 0;
    for (const Item& it : d.items)
        if (it.style & HostWsTabStop) {
            focus = it.hwnd;
            break;
        }
    proc(d.hwnd, HostWmInitDialog, focus, param);

    std::unique_ptr<HostFrontEnd> user = hostChooseFrontEnd();
    for (;;) {
        pump(&d);
        {
            std::lock_guard<std::mutex> hold(dialogsLock);
            if (d.ended)
                break;
        }
        HostAnswer a = user->ask(viewOf(&d));
        uint16_t button = 0;
        {
            std::lock_guard<std::mutex> hold(dialogsLock);
            for (Item& it : d.items) {
                if (a.ok && it.cls == HostClassEdit) {
                    it.text = a.text;
                    break;
                }
            }
            if (Item* b = itemOf(&d, a.ok ? HostIdOk : HostIdCancel))
                button = b->hwnd;
        }
        hostPostMessage(d.hwnd, HostWmCommand, uint16_t(a.ok ? HostIdOk : HostIdCancel), intptr_t(button));
        if (a.final) {
            pump(&d);
            // The procedure did not end the dialog, and no further answer
            // can come to end it.
            std::lock_guard<std::mutex> hold(dialogsLock);
            if (!d.ended) {
                d.ended = true;
                d.result = -1;
            }
        }
    }
    hostUnregisterWindow(d.hwnd);
    leave(&d);
    return d.result;
}

// Only marks the dialog; pump() sees the mark once the current message has been handled. A
// repeated call before then replaces the result.
bool hostEndDialog(uint16_t hDlg, int result) {
    std::lock_guard<std::mutex> hold(dialogsLock);
    Dialog* d = dialogOf(hDlg);
    if (!d)
        return false;
    d->ended = true;
    d->result = result;
    return true;
}

uint16_t hostGetDlgItem(uint16_t hDlg, uint16_t id) {
    std::lock_guard<std::mutex> hold(dialogsLock);
    Item* it = itemOf(dialogOf(hDlg), id);
    return it ? it->hwnd : 0;
}

// Cuts to size - 1 characters and returns the count without the zero: "hello" into 4 bytes gives
// "hel" and 3. A missing item gives "" and 0.
std::size_t hostGetDlgItemText(uint16_t hDlg, uint16_t id, char* buf, std::size_t size) {
    if (!buf || size == 0)
        return 0;
    std::lock_guard<std::mutex> hold(dialogsLock);
    Item* it = itemOf(dialogOf(hDlg), id);
    std::size_t n = 0;
    if (it) {
        n = it->text.size() < size - 1 ? it->text.size() : size - 1;
        std::memcpy(buf, it->text.data(), n);
    }
    buf[n] = 0;
    return n;
}

bool hostSetDlgItemText(uint16_t hDlg, uint16_t id, const char* text) {
    std::lock_guard<std::mutex> hold(dialogsLock);
    Item* it = itemOf(dialogOf(hDlg), id);
    if (!it)
        return false;
    it->text = text ? text : "";
    return true;
}

intptr_t hostGetDialogData(uint16_t hDlg) {
    std::lock_guard<std::mutex> hold(dialogsLock);
    Dialog* d = dialogOf(hDlg);
    return d ? d->data : 0;
}

bool hostSetDialogData(uint16_t hDlg, intptr_t data) {
    std::lock_guard<std::mutex> hold(dialogsLock);
    Dialog* d = dialogOf(hDlg);
    if (!d)
        return false;
    d->data = data;
    return true;
}

uint32_t hostSetBkColor(uint16_t hdc, uint32_t color) {
    std::lock_guard<std::mutex> hold(dcLock);
    auto it = dcColours.find(hdc);
    if (it == dcColours.end())
        return 0x80000000u;  // the host's failure value
    uint32_t old = it->second;
    // Keeping 24 bits makes the comparison with LightGrey ignore the top byte, and no stored
    // colour can equal the failure value.
    it->second = color & 0xFFFFFFu;
    return old;
}

// One is added so that object 0 also gets a non-zero handle; shadedByProc() takes 0 as no brush.
uint16_t hostGetStockObject(int object) { return object >= 0 && object <= 5 ? uint16_t(object + 1) : 0; }

int hostGetSystemMetrics(int index) {
    return index == HostSmCxScreen ? screenW.load() : index == HostSmCyScreen ? screenH.load() : 0;
}

// Width in the low half, height in the high half: 8 and 16 give 0x00100008.
uint32_t hostGetDialogBaseUnits() { return uint32_t(baseUnitX.load()) | (uint32_t(baseUnitY.load()) << 16); }

// A value out of range leaves the old one in place. Base units stop at 0xFFFF because each must
// fit half of the packed result.
void hostSetScreen(int width, int height, int baseX, int baseY) {
    if (width > 0)
        screenW = width;
    if (height > 0)
        screenH = height;
    if (baseX > 0 && baseX <= 0xFFFF)
        baseUnitX = baseX;
    if (baseY > 0 && baseY <= 0xFFFF)
        baseUnitY = baseY;
}

int hostMessageBox(uint16_t, const char* text, const char* caption, unsigned flags) {
    static const std::vector<int> buttons[] = {{HostIdOk},
                                               {HostIdOk, HostIdCancel},
                                               {HostIdAbort, HostIdRetry, HostIdIgnore},
                                               {HostIdYes, HostIdNo, HostIdCancel},
                                               {HostIdYes, HostIdNo},
                                               {HostIdRetry, HostIdCancel}};  // by HostMbOk ... HostMbRetryCancel
    std::vector<int> b = buttons[(flags & 0xF) < std::size(buttons) ? (flags & 0xF) : HostMbOk];
    unsigned def = (flags >> 8) & 0xF;
    if (def < b.size())
        std::swap(b[0], b[def]);
    return hostChooseFrontEnd()->tell(caption ? caption : "", text ? text : "", b);
}
