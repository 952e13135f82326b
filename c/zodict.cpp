// The dictionaries' key helpers (ZoDictBase) and the String-valued dictionary
// ZoDictS. Key adjustment relies on String's trim and lowerself, which treat
// white space and letters as ASCII.
#include "zodict.h"

#include "strcase.h"
#include "zoerr.h"

// ---- ZoDictBase -------------------------------------------------------------

ZoDictBase::ZoDictBase(ZoDictionaryMode m)
    : itsShift(m == CaseInsensitive || m == CaseInsensitiveTrimmed),
      itsTrim(m == CaseInsensitiveTrimmed || m == CaseSensitiveTrimmed) {}

// With both adjustments on, " Ab " is trimmed to "Ab" and then lowered to "ab"; with neither, the
// result is a plain copy.
String ZoDictBase::AdjustKey(const String& Key) const {
    if (itsShift && !itsTrim)
        return Key.lower();  // one pass instead of a copy lowered in place
    String k = itsTrim ? Key.trim() : Key;
    if (itsShift)
        k.lowerself();
    return k;
}

// Tells whether AdjustKey would leave Key as it is, without building a string. Trimming only
// touches the ends, so a blank inside the key does not count. The n > 0 test keeps s[n - 1] from
// reading before the start of an empty key.
bool ZoDictBase::inKeyForm(const String& Key) const {
    const char* s = Key.CString();
    uint16_t n = Key.len();
    if (itsTrim && n > 0 && (isWhite(s[0]) || isWhite(s[n - 1])))
        return false;
    return !itsShift || !ZoStrCase::hasCapital(Key);
}

void ZoDictBase::lowerInto(const String& Key, unsigned char* out) {
    const char* s = Key.CString();
    for (uint16_t i = 0, n = Key.len(); i < n; ++i)
        out[i] = static_cast<unsigned char>(lowerAscii(s[i]));
}

String* ZoDictBase::newKey(const String& Key) const {
    if (usesAsItIs(Key))
        return copyKey(&Key);
    const String k = AdjustKey(Key);
    return copyKey(&k);
}

// Copies before deleting, since the text dies with Key. A null Key empties keyCopy, so the caller
// is not left with an old value.
void ZoDictBase::deleteKey(String* Key, String* keyCopy) {
    if (Key) {
        if (keyCopy)
            *keyCopy = *Key;
        delete Key;
    } else if (keyCopy) {
        *keyCopy = String::EmptyString;
    }
}

String ZoDictBase::GlueKeys(const ZoBTreeBase& d, const String& glue) {
    String result;
    ZoBTreeBase::WalkPos pos;
    bool first = true;
    // The flag drops in the loop's step, so glue goes between entries only: a, b, c with "-" give
    // "a-b-c". An entry with a null key adds no text but still gets its glue.
    for (const ZoBTreeEntry* e = d.walkFirst(pos); e; e = ZoBTreeBase::walkNext(pos), first = false) {
        if (!first)
            result << glue;
        if (const String* k = static_cast<const String*>(e->Key))
            result << *k;
    }
    return result;
}

// ---- ZoDictS ----------------------------------------------------------------

ZoDictS::ZoDictS(ZoDictionaryMode m) : ZoDict<String>(m, 1, 1) { claimKeyHooks(); }

const String& ZoDictS::operator[](const String& Key) const {
    const String* v = Get(Key);
    return v ? *v : String::EmptyString;
}

int ZoDictS::Put(const String& Key, const String& Val) { return ZoDict<String>::Put(Key, Val); }

int ZoDictS::Append(const String& Key, const String& Val, const String& Sep) {
    String* v = Get(Key);
    if (!v)
        return Put(Key, Val);
    // When an argument is the stored string itself, the first << would change it before it is
    // read. With "ab" appended to itself and "-" between, direct appending would give "ab-ab-";
    // building "-ab" first gives "ab-ab".
    if (&Val == v || &Sep == v) {
        String tail(Sep);
        tail << Val;
        *v << tail;
    } else {
        *v << Sep << Val;
    }
    return 0;
}

int ZoDictS::Pop(String* Key, String* Val) {
    String* v;
    int r = ZoDict<String>::Pop(Key, v);
    // A value the dictionary does not own is copied and left alive. A null value takes the other
    // branch, where deleteKey empties Val.
    if (v && !valOwned) {
        if (Val)
            *Val = *v;
    } else {
        deleteKey(v, Val);
    }
    return r;
}

void ZoDictS::MergeWith(const ZoDictS& x) { mergeWith(x, order()); }

String* ZoDictS::copyVal(const String* val) const {
    if (!val)
        return nullptr;
    String* v = new String(*val);
    if (!v)
        outOfMemory();
    return v;
}
