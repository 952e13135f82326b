// Message catalogues (ZoLang, ZoTheLang), the substitution of numbered
// placeholders, and catalogue errors (ZoLangErr, ZoLangThrow); zolang.h.
//
// Texts are looked up through ZoIniSection::operator[], which lower-cases the
// code and answers "" for anything missing. ZoLangSubstitute walks the text
// once, noting the pieces of the result, then fills a string of exactly that
// length, so a message is built with one allocation.
#include "zolang.h"

#include <cstring>

namespace {

// Walks msg once, handing each piece of the result to out.put(text, n).
template <class Sink> void substitute(const String& msg, int nArg, const String** args, Sink& out) {
    // What is handed to out is never scanned again, so an argument holding "%2" comes out as those
    // two characters. memchr over zero characters finds nothing, which ends the loop when from has
    // reached end.
    const char* from = msg.C();
    const char* const end = from + msg.len();
    while (const char* pc = static_cast<const char*>(std::memchr(from, '%', std::size_t(end - from)))) {
        out.put(from, std::size_t(pc - from));
        const char* next = pc + 1;
        if (next < end) {
            const char c = *next;
            // One digit counts, so "%12" is argument 1 followed by a plain 2. A number above nArg
            // is no placeholder: with two arguments "%3" stays in the text as written, and so does
            // "%0".
            if (c >= '1' && c <= '9' && c - '0' <= nArg) {
                // A null pointer adds nothing, but its placeholder is still consumed.
                if (const String* a = args[c - '1'])
                    out.put(a->C(), a->len());
                from = next + 1;
                continue;
            }
            // Both signs are skipped, so "%%1" gives the text "%1" and not a percent sign with
            // argument 1 behind it.
            if (c == '%') {
                out.put(pc, 1);
                from = next + 1;
                continue;
            }
        }
        out.put(pc, 1);  // plain text; whatever follows is plain text too
        // Going on at next rather than behind it lets a placeholder there still be seen. For a
        // percent sign that ends the text, next equals end and the last put gets zero characters.
        from = next;
    }
    out.put(from, std::size_t(end - from));
}

// Counts the result and keeps its first pieces, so that filling it seldom
// needs a second walk.
struct Measure {
    enum { MaxPieces = 24 };
    std::size_t n = 0;
    int pieces = 0;  // MaxPieces + 1 once they no longer fit
    // Borrowed pointers into the message, the code, the arguments or a literal; they hold only
    // while those strings stay unchanged, here for the length of one ZoLangSubstitute call.
    const char* at[MaxPieces];
    std::size_t len[MaxPieces];
    void put(const char* s, std::size_t k) {
        // Counted before the return below, so that n is the full length even when the pieces no
        // longer fit. Empty pieces take no place in the table.
        n += k;
        if (k == 0 || pieces > MaxPieces)
            return;
        if (pieces == MaxPieces) {
            pieces = MaxPieces + 1;
            return;
        }
        at[pieces] = s;
        len[pieces++] = k;
    }
};

// Second sink: copies the pieces one behind the other into a buffer of room characters. What goes
// beyond the room is cut off, and once room is 0 later pieces copy nothing.
struct Fill {
    char* at;
    std::size_t room;
    void put(const char* s, std::size_t k) {
        if (k > room)
            k = room;
        std::memcpy(at, s, k);
        at += k;
        room -= k;
    }
};

// The code and a blank before each argument: the text of a message that has
// none anywhere.
template <class Sink> void codeAndArgs(const String& code, int nArg, const String** args, Sink& out) {
    // Code "E5" with the arguments "a" and "b" gives "E5 a b"; a null argument still leaves its
    // blank.
    out.put(code.C(), code.len());
    for (int i = 0; i < nArg; ++i) {
        out.put(" ", 1);
        if (args[i])
            out.put(args[i]->C(), args[i]->len());
    }
}

}  // namespace

// An empty msg makes the result from the code and the arguments instead. Null entries in args are
// allowed, and the result is cut at String::MaxLength.
String ZoLangSubstitute(const String& code, const String& msg, int nArg, const String** args) {
    // With nArg at 0 args is never read: no digit from 1 to 9 passes the test in substitute, and
    // the loop in codeAndArgs does not run.
    if (nArg < 0 || !args)
        nArg = 0;
    Measure m;
    if (msg.empty())
        codeAndArgs(code, nArg, args, m);
    else
        substitute(msg, nArg, args, m);
    // The length has to match as well: "abc%1" with an empty argument also leaves one piece at the
    // start of msg, but of 3 characters against 5.
    if (m.n == msg.len() && m.pieces == 1 && m.at[0] == msg.C())
        return msg;  // no placeholder
    if (m.n == 0)
        return String();
    // Clamped before the narrowing, as a size_t total could otherwise wrap in 16 bits.
    const uint16_t n = m.n > String::MaxLength ? String::MaxLength : uint16_t(m.n);
    String out('\0', n);
    Fill f{out.CString(), n};
    // The noted pieces are replayed if all of them fitted. Otherwise the table is incomplete, and
    // the same walk that was measured runs again, so that it yields the same n characters.
    if (m.pieces <= Measure::MaxPieces)
        for (int i = 0; i < m.pieces; ++i)
            f.put(m.at[i], m.len[i]);
    else if (msg.empty())
        codeAndArgs(code, nArg, args, f);
    else
        substitute(msg, nArg, args, f);
    return out;
}

// ---- ZoTheLang ----

ZoTheLang::ZoTheLang() : ini(&ZoIni::EmptySection) {}

// Keeps the address of the section, not a copy of its texts, so the section has to outlive this
// object and its copies.
ZoTheLang::ZoTheLang(const ZoLang& lang, const String& languageSection)
    : ini(&lang.ini[languageSection]), section(languageSection) {}

ZoTheLang::ZoTheLang(const ZoTheLang& other) : ini(other.ini), section(other.section) {}

ZoTheLang::~ZoTheLang() = default;

ZoTheLang& ZoTheLang::operator=(const ZoTheLang& other) {
    ini = other.ini;
    section = other.section;
    return *this;
}

// The result may refer to msg or alt themselves, so a caller passing temporaries must copy it
// before the statement ends. Placeholders and "%%" are left as they stand.
const String& ZoTheLang::txt(const String& msg, const String& alt) const {
    const String& text = (*ini)[msg];
    if (!text.empty())
        return text;
    return alt.empty() ? msg : alt;
}

// Falls back in three steps: the catalogue text, then alt, and if both are empty the message code
// followed by the arguments.
String ZoTheLang::var(const String& message, const String& alt, int nArg, const String** args) const {
    const String& text = (*ini)[message];
    return ZoLangSubstitute(message, text.empty() ? alt : text, nArg, args);
}

// This and the longer forms below pass pointers to the caller's strings, which live until var has
// returned its own String.
String ZoTheLang::txt(const String& msg, const String& alt, const String& a1) const {
    const String* p[] = {&a1};
    return var(msg, alt, 1, p);
}

String ZoTheLang::txt(const String& msg, const String& alt, const String& a1, const String& a2) const {
    const String* p[] = {&a1, &a2};
    return var(msg, alt, 2, p);
}

String ZoTheLang::txt(const String& msg, const String& alt, const String& a1, const String& a2,
                      const String& a3) const {
    const String* p[] = {&a1, &a2, &a3};
    return var(msg, alt, 3, p);
}

String ZoTheLang::txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
                      const String& a4) const {
    const String* p[] = {&a1, &a2, &a3, &a4};
    return var(msg, alt, 4, p);
}

String ZoTheLang::txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
                      const String& a4, const String& a5) const {
    const String* p[] = {&a1, &a2, &a3, &a4, &a5};
    return var(msg, alt, 5, p);
}

// An entry whose text is empty counts as missing; alternatives play no part.
int ZoTheLang::hasMessage(const String& msg) const { return (*ini)[msg].empty() ? 0 : 1; }

// ---- ZoLang ----

ZoLang::ZoLang(const String& iniName) : ini(iniName) {}

ZoLang::ZoLang() {}

ZoLang::~ZoLang() = default;

void ZoLang::load(const String& iniName) { ini.load(iniName); }

ZoTheLang ZoLang::lang(const String& languageSection) const { return ZoTheLang(*this, languageSection); }

// Decides which section the txt and var calls below search, as they all go through curLang.
void ZoLang::setCurrent(const String& languageSection) const { curLang = lang(languageSection); }

String ZoLang::txt(const String& msg, const String& alt, const String& a1) { return curLang.txt(msg, alt, a1); }

String ZoLang::txt(const String& msg, const String& alt, const String& a1, const String& a2) {
    return curLang.txt(msg, alt, a1, a2);
}

String ZoLang::txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3) {
    return curLang.txt(msg, alt, a1, a2, a3);
}

String ZoLang::txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
                   const String& a4) {
    return curLang.txt(msg, alt, a1, a2, a3, a4);
}

String ZoLang::txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
                   const String& a4, const String& a5) {
    return curLang.txt(msg, alt, a1, a2, a3, a4, a5);
}

String ZoLang::var(const String& msg, const String& alt, int nArg, const String** args) {
    return curLang.var(msg, alt, nArg, args);
}

// ---- ZoLangErr ----

ZoLangErr::ZoLangErr(const String& Msg, const String& Alt) : ZoErr(Msg), alt(Alt), nArgs(0) {}

// Each longer constructor delegates to the one with an argument less, then adds its own, so args
// is filled without gaps up to nArgs.
ZoLangErr::ZoLangErr(const String& Msg, const String& Alt, const String& a1) : ZoLangErr(Msg, Alt) {
    args[0] = a1;
    nArgs = 1;
}

ZoLangErr::ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2)
    : ZoLangErr(Msg, Alt, a1) {
    args[1] = a2;
    nArgs = 2;
}

ZoLangErr::ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2, const String& a3)
    : ZoLangErr(Msg, Alt, a1, a2) {
    args[2] = a3;
    nArgs = 3;
}

ZoLangErr::ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2, const String& a3,
                     const String& a4)
    : ZoLangErr(Msg, Alt, a1, a2, a3) {
    args[3] = a4;
    nArgs = 4;
}

ZoLangErr::ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2, const String& a3,
                     const String& a4, const String& a5)
    : ZoLangErr(Msg, Alt, a1, a2, a3, a4) {
    args[4] = a5;
    nArgs = 5;
}

// Takes copies of the strings in Args. A null Args or a negative count means no arguments, and
// those beyond MaxArgs are dropped before the loop can run past args.
ZoLangErr::ZoLangErr(const String& Msg, const String& Alt, int NArgs, const String* Args) : ZoLangErr(Msg, Alt) {
    if (NArgs < 0 || !Args)
        NArgs = 0;
    if (NArgs > MaxArgs)
        NArgs = MaxArgs;
    for (int i = 0; i < NArgs; ++i)
        args[i] = Args[i];
    nArgs = int16_t(NArgs);
}

ZoLangErr::ZoLangErr(const ZoLangErr& other) : ZoErr(other), alt(other.alt), nArgs(other.nArgs) {
    for (int i = 0; i < MaxArgs; ++i)
        args[i] = other.args[i];
}

ZoLangErr& ZoLangErr::operator=(const ZoLangErr& other) {
    ZoErr::operator=(other);
    alt = other.alt;
    // All places are copied, not just nArgs of them, so no argument of the old error stays behind.
    for (int i = 0; i < MaxArgs; ++i)
        args[i] = other.args[i];
    nArgs = other.nArgs;
    return *this;
}

ZoLangErr::~ZoLangErr() = default;

// p needs room for MaxArgs pointers. They point into this error, and none is null, even beyond
// nArgs.
void ZoLangErr::argPointers(const String** p) const {
    for (int i = 0; i < MaxArgs; ++i)
        p[i] = &args[i];
}

// The text is built at this call and not when the error is thrown, so one error can be shown in
// several languages.
String ZoLangErr::msg(const ZoTheLang& lang) const {
    const String* p[MaxArgs];
    argPointers(p);
    return lang.var(code(), alt, nArgs, p);
}

// For a text the caller already has; an empty one gives way to alt, and then to the code with its
// arguments.
String ZoLangErr::msg(const String& text) const {
    const String* p[MaxArgs];
    argPointers(p);
    return ZoLangSubstitute(code(), text.empty() ? alt : text, nArgs, p);
}

// The error thrown here and below holds its own strings, so the caller's may go away while the
// stack unwinds.
void ZoLangThrow(const String& errMsg, const String& alt) { throw ZoLangErr(errMsg, alt); }

void ZoLangThrow(const String& errMsg, const String& alt, const String& a1) { throw ZoLangErr(errMsg, alt, a1); }

void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2) {
    throw ZoLangErr(errMsg, alt, a1, a2);
}

void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2, const String& a3) {
    throw ZoLangErr(errMsg, alt, a1, a2, a3);
}

void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2, const String& a3,
                 const String& a4) {
    throw ZoLangErr(errMsg, alt, a1, a2, a3, a4);
}

void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2, const String& a3,
                 const String& a4, const String& a5) {
    throw ZoLangErr(errMsg, alt, a1, a2, a3, a4, a5);
}
