// INI files in memory, written back with their layout kept.
//
// A ZoIni is a dictionary of sections; each ZoIniSection keeps its entries
// in a list in file order, one counted ZoIniLine each (zocopier.h), and
// finds them by key through a table of positions in that list (ZoIniDict).
// Reading keeps only the entries; comments, blank lines and the exact form of
// each line live in the file alone, where the writers find them again.
//
// Names and keys: section names match trimmed and without regard to case;
// keys are stored trimmed and matched lower-cased (a lookup is lower-cased
// but not trimmed). Lookups never fail: a missing section is EmptySection, a
// missing key the empty string, the default or null. Typed getters read a
// value as an integer, a boolean, a floating-point number or a list, telling
// a missing key from one that is not of the type (c/zoinitype.cpp); names
// may also be std::string or std::string_view. Range-for walks the sections
// and the keys of each in file order (c/zoiniwalk.cpp).
//
// Changes (put, remove) go to the file at once, each under a lock on the
// file, through an atomic replace; inside a batch (startBunch .. endBunch,
// or a ZoIniBunchUpdates scope) they change memory only, and the end of the
// outermost batch writes them in one go. A failed write returns false with
// errno set and leaves both the file and memory as they were (a batch stays
// pending).
//
// Line ends: a line a change replaces keeps its own line end; a line it
// inserts ends as the file's first line does (the library's line end for
// new text, ZoLineEnd() in zoio.h, when no line has one). Options of one
// object (setOptions) choose how it reads and writes: the dialects of
// other programs' files, and the mode that keeps the style of the lines a
// change writes.
#ifndef ZOUT_ZOINI_H
#define ZOUT_ZOINI_H

#include "str.h"
#include "zocopier.h"
#include "zodict.h"
#include "zostack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// One entry: the key as written and the value. Keys match without regard to
// the case of A-Z; a put may change the case a key is spelled in, never the
// key itself.
class ZoIniLine : public ZoCopyCounter {
public:
    ZoIniLine(const String& k, const String& v);
    // From the pieces of a line as read (each at most String::MaxLength).
    ZoIniLine(const char* k, uint16_t kn, const char* v, uint16_t vn);

    // Lines are many and small: they come from the small-object heap.
    static void* operator new(std::size_t n) { return ZoMem::operator new(n); }
    static void operator delete(void* p, std::size_t n) noexcept { ZoMem::operator delete(p, n); }

    String key;
    String val;

    // The key as written and the value, for const auto& [key, value].
    template <std::size_t I> const String& get() const {
        static_assert(I < 2, "a line binds its key and its value");
        return I == 0 ? key : val;
    }
};

namespace std {
template <> struct tuple_size<ZoIniLine> : integral_constant<size_t, 2> {};
template <size_t I> struct tuple_element<I, ZoIniLine> { using type = const String; };
}  // namespace std

// The options of a ZoIni, one word of flags (setOptions). The two dialects
// change how the file reads, so they are set before init or load; every
// writer then follows them too.
// - ZoIniHashComments: a line whose first character that is not white space
//   is "#" is a comment, like one that begins with ";".
// - ZoIniHeaderComments: a header followed by white space and a comment
//   ("[a] ; note", "[a] # note") is the header of a.
// - ZoIniKeepStyle: a line a put rewrites keeps its indentation, its key as
//   spelled in the file and the white space around "=" and at its end (only
//   the value changes); a new entry copies the indentation of the section's
//   last entry (the file's last entry in a new or empty section) and puts
//   " = " between key and value when that entry has white space at its "=";
//   and comment lines directly above a header stay with it when the section
//   before them is removed.
constexpr unsigned ZoIniHashComments = 1;
constexpr unsigned ZoIniHeaderComments = 2;
constexpr unsigned ZoIniKeepStyle = 4;

// What put would say of an entry before it writes anything: the one rule of
// what a change may write, for callers that check arguments themselves.
// section and key are taken as put takes them (trimmed, after the check for
// line breaks); options are the object's (a "#" key is a comment line with
// ZoIniHashComments).
enum ZoIniPutCheck {
    ZoIniPutOk,
    ZoIniPutLineBreak,   // a line break in the section name, the key or the value
    ZoIniPutEmptyKey,    // a key that is empty once trimmed
    ZoIniPutTooLong,     // the header ("[" name "]") or the entry line (key "="
                         // value, with its quotes) is longer than a String holds
    ZoIniPutNotReadBack  // the entry line would not read back as that key and
                         // value: a key with "=", a comment, a header
};
ZO_API ZoIniPutCheck ZoIniCheckPut(const String& section, const String& key, const String& value, unsigned options = 0);

struct ZoIniJournal;  // the changes of an open batch, in the order made

// A counted handle to one line.
class ZoIniLinePtr : public ZoCopier<ZoIniLine> {
public:
    ZoIniLinePtr() {}
    ZoIniLinePtr(const String& k, const String& v);
    explicit ZoIniLinePtr(ZoIniLine* line) : ZoCopier<ZoIniLine>(line) {}
    using ZoCopier<ZoIniLine>::operator=;
};

// The lines of one section by key, for lookups: an open-addressing table of
// positions in the section's order list, matched without regard to case.
// Each slot is 32 bits, the position in its low bits and the high bits of
// the key's hash above them, so that a probe reads a line only when the
// hashes agree. A key that stands more than once has the position of its
// last line. The table grows as lines are added to the order list; after
// lines leave it, rebuild() finds the positions again. A lookup always
// compares the key of the line it lands on, so a table that missed a change
// of the order list finds less, never a wrong line. (c/zoinidict.cpp)
class ZO_API ZoIniDict {
public:
    explicit ZoIniDict(const ZoStack<ZoIniLinePtr>& lines) : order(&lines) {}
    ~ZoIniDict();
    ZoIniDict(const ZoIniDict&) = delete;
    ZoIniDict& operator=(const ZoIniDict&) = delete;

    // The handle in the order list of the line that key (any case, not
    // trimmed) reads, or null.
    const ZoIniLinePtr* Get(const String& key) const { return find(key.C(), key.len()); }
    ZoIniLinePtr* Get(const String& key) { return const_cast<ZoIniLinePtr*>(find(key.C(), key.len())); }
    const ZoIniLinePtr* find(const char* key, std::size_t n) const;
    // The keys (a key that stands twice counts once).
    int32_t Count() const { return int32_t(keys); }
    bool IsEmpty() const { return keys == 0; }

    // Enters the line the order list just took at its end; the key's earlier
    // lines stay in the list but no longer answer. Raises "Out of memory"
    // when the table cannot grow, and is then unchanged.
    void added();
    // Finds every line of the order list again (after lines left it, this
    // needs no memory).
    void rebuild();
    // Forgets every line (the order list is emptied beside it).
    void Clear();

private:
    // Whether the table takes that many lines (at most four fifths full).
    bool holds(uint32_t lines) const;
    // A table for lines lines, filled from the order list.
    void grow(uint32_t lines);
    // Fills the table anew from the order list.
    void refill();
    // The slot of the n bytes at key, whose hash is h: the one that holds
    // the key, else the empty one where it would go.
    uint32_t* slotOf(const char* key, std::size_t n, uint64_t h) const;
    // Enters the line at pos, replacing a line of its key.
    void enter(uint32_t pos);

    const ZoStack<ZoIniLinePtr>* order;
    uint32_t* slots = nullptr;
    uint32_t mask = 0;  // the table's size less one (a power of two), or 0 without a table
    uint32_t keys = 0;
};

// What a typed getter found: no such key (Absent), a value that is not one
// of the type asked for (Invalid), or the value (Valid, in value).
enum class ZoIniFound : uint8_t { Absent, Invalid, Valid };
template <class T> struct ZoIniValue {
    ZoIniFound found = ZoIniFound::Absent;
    T value{};  // T() unless found is Valid

    bool ok() const { return found == ZoIniFound::Valid; }
    bool absent() const { return found == ZoIniFound::Absent; }
    bool invalid() const { return found == ZoIniFound::Invalid; }
    explicit operator bool() const { return ok(); }
    // The value, or dflt when the key is absent or its value not valid.
    T valueOr(const T& dflt) const { return ok() ? value : dflt; }
};

// The typed readings of a value (c/zoinitype.cpp); null reads as Absent.
// Integer: optional blanks, an optional sign, then decimal digits or "0x"
// and hex digits, then optional blanks; int64_t's whole range, no more.
ZO_API ZoIniValue<int64_t> ZoIniInt(const String* text);
// Boolean: 1/0, true/false, yes/no, on/off in any case, blanks around.
ZO_API ZoIniValue<bool> ZoIniBool(const String* text);
// Floating point in the C locale whatever the process's locale: blanks, an
// optional sign, digits with an optional "." and exponent, or inf, infinity
// and nan; a value past double's range is not valid.
ZO_API ZoIniValue<double> ZoIniDouble(const String* text);
// The items between the separators, each trimmed; empty items are dropped,
// so "a, ,b," gives {"a", "b"} and an empty value the empty list.
ZO_API ZoIniValue<std::vector<String>> ZoIniList(const String* text, char sep = ',');

// A section's place in its file's list of sections in file order: the
// ZoIni links a section in when it makes it, and a section leaves the list
// when it is destroyed, however the dictionary came to delete it.
class ZoIniLink {
public:
    ZoIniLink() = default;
    ZoIniLink(const ZoIniLink&) = delete;
    ZoIniLink& operator=(const ZoIniLink&) = delete;
    ~ZoIniLink() { unlink(); }

private:
    friend class ZoIni;
    void unlink() {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Into the list just before at (the list's head itself: at the end).
    void linkBefore(ZoIniLink* at) {
        next = at;
        prev = at->prev;
        prev->next = this;
        at->prev = this;
    }
    ZoIniLink* prev = this;
    ZoIniLink* next = this;
};

class ZO_API ZoIniSection : public ZoIniLink {
public:
    ZoIniSection();
    ~ZoIniSection();
    ZoIniSection(const ZoIniSection&) = delete;
    ZoIniSection& operator=(const ZoIniSection&) = delete;

    // The name as written in the section's first header (or given to the
    // put that made it), trimmed; "" for the unnamed section. The ZoIni
    // keeps the section under this name trimmed and lower-cased.
    const String& name() const { return itsName; }

    // Range-for yields the const ZoIniLine of each key in file order, once
    // (for (const auto& [key, value] : section)): the key as written and
    // the value. A key that stands more than once comes where it stands
    // first, as the line a lookup reads (its last). Values may change during
    // the walk; adding or removing a key of the section ends it.
    class iterator {
    public:
        using value_type = ZoIniLine;
        using reference = const ZoIniLine&;
        using pointer = const ZoIniLine*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;  // the end
        const ZoIniLine& operator*() const { return *line(); }
        const ZoIniLine* operator->() const { return line(); }
        iterator& operator++() {
            ++i;
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++i;
            return was;
        }
        bool operator==(const iterator& o) const { return atEnd() ? o.atEnd() : !o.atEnd() && i == o.i; }
        bool operator!=(const iterator& o) const { return !(*this == o); }

    private:
        friend class ZoIniSection;
        iterator(const ZoIniSection& s, std::shared_ptr<const std::vector<const ZoIniLine*>> p);
        bool atEnd() const { return i >= n; }
        const ZoIniLine* line() const { return picked ? (*picked)[i] : sect->order.get(i)->p(); }

        const ZoIniSection* sect = nullptr;
        // The lines to yield when some key stands twice; else the order list's.
        std::shared_ptr<const std::vector<const ZoIniLine*>> picked;
        uint32_t i = 0, n = 0;
    };
    using const_iterator = iterator;
    iterator begin() const;
    iterator end() const { return iterator(); }

    // The value of ent (lower-cased, not trimmed), or String::EmptyString.
    const String& operator[](const String& ent) const;
    // The value of ent, or dflt itself.
    const String& Get(const String& ent, const String& dflt ZO_LIFETIMEBOUND) const;
    // A temporary default ("x", String(...)) would die with the call: the
    // value comes back as a copy instead.
    String Get(const String& ent, String&& dflt) const;
    // The address of the value of ent, or null.
    const String* GetPtr(const String& ent) const;

    // Names as std::string or std::string_view.
    template <class K, ZoIfStdText<K> = 0> const String& operator[](const K& ent) const { return (*this)[ZoText(ent)]; }
    template <class K, ZoIfStdText<K> = 0> const String& Get(const K& ent, const String& dflt ZO_LIFETIMEBOUND) const {
        return Get(ZoText(ent), dflt);
    }
    template <class K, ZoIfStdText<K> = 0> String Get(const K& ent, String&& dflt) const {
        return Get(ZoText(ent), std::move(dflt));
    }
    template <class K, ZoIfStdText<K> = 0> const String* GetPtr(const K& ent) const { return GetPtr(ZoText(ent)); }

    // The value of ent read as a type (see ZoIniInt and the others above).
    template <class K> ZoIniValue<int64_t> getInt(const K& ent) const { return ZoIniInt(GetPtr(ZoText(ent))); }
    template <class K> ZoIniValue<bool> getBool(const K& ent) const { return ZoIniBool(GetPtr(ZoText(ent))); }
    template <class K> ZoIniValue<double> getDouble(const K& ent) const { return ZoIniDouble(GetPtr(ZoText(ent))); }
    template <class K> ZoIniValue<std::vector<String>> getList(const K& ent, char sep = ',') const {
        return ZoIniList(GetPtr(ZoText(ent)), sep);
    }

    // The key as written (the value) of the n-th line in file order, counted
    // from 1; String::EmptyString out of range. A key that stands twice in
    // the section has two lines here.
    const String& nthKey(unsigned long n) const;
    const String& nthVal(unsigned long n) const;
    // The lines in file order, as nthKey counts them.
    long count() const { return long(order.depth()); }
    bool isEmpty() const { return order.IsEmpty(); }
    // The keys as written in the file (or passed to put), in file order,
    // glue between each two.
    String GlueKeys(const String& glue) const;

    ZoStack<ZoIniLinePtr> order;  // the entries in file order
    ZoIniDict ini;                // the entries by key, as positions in order

private:
    friend class ZoIni;
    String itsName;
};

class ZO_API ZoIni {
public:
    ZoIni();
    explicit ZoIni(const char* FileName);
    explicit ZoIni(const String& FileName);
    // The file read with these options (ZoIniHashComments, ...).
    ZoIni(const char* FileName, unsigned options);
    ZoIni(const String& FileName, unsigned options);
    // Pending batched changes are not written: close the batch first.
    ~ZoIni();
    ZoIni(const ZoIni&) = delete;
    ZoIni& operator=(const ZoIni&) = delete;

    // ---- Lookups ----

    // The section (name trimmed, any case), or EmptySection. Never creates one.
    const ZoIniSection& operator[](const String& sect) const;
    const ZoIniSection& Get(const String& sect) const { return (*this)[sect]; }
    // The section, or null.
    const ZoIniSection* GetPtr(const String& sect) const { return ini.Get(sect); }
    // The value of entry in sect, or dflt itself; a temporary dflt comes back
    // as a copy (see ZoIniSection::Get).
    const String& Get(const String& sect, const String& entry, const String& dflt ZO_LIFETIMEBOUND) const {
        return (*this)[sect].Get(entry, dflt);
    }
    String Get(const String& sect, const String& entry, String&& dflt) const {
        return (*this)[sect].Get(entry, std::move(dflt));
    }
    // The value of entry in sect read as a type (see ZoIniInt and the others).
    template <class S, class K> ZoIniValue<int64_t> getInt(const S& sect, const K& entry) const {
        return (*this)[ZoText(sect)].getInt(entry);
    }
    template <class S, class K> ZoIniValue<bool> getBool(const S& sect, const K& entry) const {
        return (*this)[ZoText(sect)].getBool(entry);
    }
    template <class S, class K> ZoIniValue<double> getDouble(const S& sect, const K& entry) const {
        return (*this)[ZoText(sect)].getDouble(entry);
    }
    template <class S, class K>
    ZoIniValue<std::vector<String>> getList(const S& sect, const K& entry, char sep = ',') const {
        return (*this)[ZoText(sect)].getList(entry, sep);
    }
    // The n-th section (from 1) in the order of stored names, and its stored
    // name (trimmed, lower case); both null out of range.
    void nth(long n, const String*& name, const ZoIniSection*& sect) const { ini.KeyValAt(int32_t(n), name, sect); }
    const ZoIniSection* nthSect(long n) const { return ini.At(int32_t(n)); }
    const String* nthName(long n) const { return ini.KeyAt(int32_t(n)); }
    // The stored section names in their order, glue between each two.
    String GlueSections(const String& glue) const { return ini.GlueKeys(glue); }
    long count() const { return long(ini.Count()); }
    bool isEmpty() const { return ini.IsEmpty(); }
    const String& fileName() const { return fName; }
    // Makes FileName the object's file without reading it: what the object
    // holds stays, and its changes go to that file from now on.
    void setFileName(const char* FileName) { fName = FileName ? FileName : ""; }

    // The section of that name, made (empty) when there is none.
    ZoIniSection* getNewSection(const String& sect);

    // ---- Options ----

    // The dialect options decide how the file reads: set them before init
    // or load (a loaded object keeps what it read until it reads again).
    void setOptions(unsigned options) { opts = options; }
    unsigned options() const { return opts; }

    // Names as std::string or std::string_view.
    template <class S, ZoIfStdText<S> = 0> const ZoIniSection& operator[](const S& sect) const {
        return (*this)[ZoText(sect)];
    }
    template <class S, ZoIfStdText<S> = 0> const ZoIniSection& Get(const S& sect) const {
        return (*this)[ZoText(sect)];
    }
    template <class S, ZoIfStdText<S> = 0> const ZoIniSection* GetPtr(const S& sect) const {
        return GetPtr(ZoText(sect));
    }
    template <class S, class K, ZoIfStdText<S, K> = 0>
    const String& Get(const S& sect, const K& entry, const String& dflt ZO_LIFETIMEBOUND) const {
        return Get(ZoText(sect), ZoText(entry), dflt);
    }
    template <class S, class K, ZoIfStdText<S, K> = 0> String Get(const S& sect, const K& entry, String&& dflt) const {
        return Get(ZoText(sect), ZoText(entry), std::move(dflt));
    }
    template <class S, ZoIfStdText<S> = 0> ZoIniSection* getNewSection(const S& sect) {
        return getNewSection(ZoText(sect));
    }

    // ---- Reading ----

    // Adds the entries of the file to this object and makes it the object's
    // file. A missing or unreadable file adds nothing and creates nothing.
    // After init, load, refresh and the constructors that read, errno is 0
    // when the file was read (an empty one too), else why not: ENOENT (no
    // such file), EACCES (not readable), EISDIR (a directory), ...
    void init(const char* FileName);
    // Writes pending batched changes to the current file, then reads the
    // object anew from FileName. When they cannot be written, nothing is
    // read and they stay pending (unless the object has no file, which can
    // never take them). An open batch stays open.
    void load(const char* FileName);
    void load(const String& FileName) { load(FileName.C()); }
    // load() of the object's own file.
    void refresh();

    // ---- Changes ----
    // Refused (false with errno EINVAL, nothing changes), in a batch too:
    // what ZoIniCheckPut refuses, and for remove a line break in a name, an
    // empty key or (for a whole section) an empty section name. Outside a
    // batch: false when the file could not be locked, read or written, with
    // errno the cause (the file then holds its old text and memory is
    // unchanged).

    // Sets the value of entry (trimmed) in section (trimmed; empty for the
    // entries before the first header), making both when needed. When the
    // key stands more than once in the section, its last line (the one a
    // lookup reads) is rewritten and the others stay. Any value reads back
    // as given: one that begins or ends with white space, or begins and ends
    // with a double quote, is written between double quotes. Keys are
    // trimmed when written and looked up as given.
    [[nodiscard]] bool put(const String& section, const String& entry, const String& value);
    // put, except that the file is not written when reading it would give
    // entry that value already (its line stays as it stands); memory takes
    // the value either way. It needs no loaded object: with setFileName
    // alone it changes one key of a file as put would.
    [[nodiscard]] bool putChanged(const String& section, const String& entry, const String& value);
    // Deletes the key (section empty: of the entries before the first
    // header); true also when there was none.
    [[nodiscard]] bool remove(const String& section, const String& entry);
    // Deletes the section with its entries and its comments; true also when
    // there was none.
    [[nodiscard]] bool remove(const String& section);

    // Names and values as std::string or std::string_view.
    template <class S, class K, class V, ZoIfStdText<S, K, V> = 0>
    [[nodiscard]] bool put(const S& section, const K& entry, const V& value) {
        return put(ZoText(section), ZoText(entry), ZoText(value));
    }
    template <class S, class K, class V, ZoIfStdText<S, K, V> = 0>
    [[nodiscard]] bool putChanged(const S& section, const K& entry, const V& value) {
        return putChanged(ZoText(section), ZoText(entry), ZoText(value));
    }
    template <class S, class K, ZoIfStdText<S, K> = 0> [[nodiscard]] bool remove(const S& section, const K& entry) {
        return remove(ZoText(section), ZoText(entry));
    }
    template <class S, ZoIfStdText<S> = 0> [[nodiscard]] bool remove(const S& section) {
        return remove(ZoText(section));
    }

    // ---- Batches ----

    // A batch whose sync makes the file agree with its changes: under the
    // file's lock the file is read again and only the batch's own puts and
    // removals are applied to it (new keys sorted after each section's last
    // entry, new sections at the end sorted by name); every other line,
    // another program's changes included, stays. Memory then takes what the
    // file holds, keeping the lines (and the references to their values) that
    // stay.
    void startBunch();
    // A batch of immediate changes: at the sync its puts and removals are
    // applied in order, by the rules of the immediate writers, to one copy
    // of the file read again under its lock, and written once, all or
    // nothing: byte for byte what the same calls one by one would give.
    // Which kind a batch is decides its outermost start.
    void startEditBunch();
    // doSyncBunch() when exactly one batch is open, else true.
    [[nodiscard]] bool maySyncBunch();
    // Writes pending batched changes (true at once when none are pending).
    // When the write fails (errno the cause, as for put) the changes stay
    // pending for the next try. Of a key that stands more than once in a
    // section and that a startBunch batch put, the file keeps the first line,
    // with the value put.
    [[nodiscard]] bool doSyncBunch();
    // maySyncBunch(), then one batch fewer; its result.
    [[nodiscard]] bool endBunch();
    unsigned bunchDepth() const { return bunchMode; }
    bool changesPending() const { return !bunchEmpty; }

    static const ZoIni EmptyIni;
    static const ZoIniSection EmptySection;

    // ---- Walking the file ----

    // Range-for yields each section as a const ZoIniSection& in the order of
    // its first header in the file, the unnamed section first when it has
    // entries; name() gives each name as written. Sections that put or
    // getNewSection make come at the end (the unnamed one first), as put
    // writes them; the end of a batch takes the order and the names of the
    // text it wrote. Removing the section at hand ends the walk.
    class iterator {
    public:
        using value_type = ZoIniSection;
        using reference = const ZoIniSection&;
        using pointer = const ZoIniSection*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        const ZoIniSection& operator*() const { return static_cast<const ZoIniSection&>(*at); }
        const ZoIniSection* operator->() const { return &**this; }
        iterator& operator++() {
            at = at->next;
            skipEmptyUnnamed();
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator& o) const { return at == o.at; }
        bool operator!=(const iterator& o) const { return at != o.at; }

    private:
        friend class ZoIni;
        iterator(const ZoIniLink* first, const ZoIniLink* last) : at(first), end(last) { skipEmptyUnnamed(); }
        void skipEmptyUnnamed() {
            if (at != end && (**this).name().empty() && (**this).isEmpty())
                at = at->next;
        }
        const ZoIniLink* at = nullptr;
        const ZoIniLink* end = nullptr;
    };
    using const_iterator = iterator;
    iterator begin() const { return iterator(sections.next, &sections); }
    iterator end() const { return iterator(&sections, &sections); }

protected:
    // put and putChanged; keepSame: no write when the file gives the value already.
    bool putLine(const String& section, const String& entry, const String& value, bool keepSame);

    // Opens a batch (editing: one of immediate changes).
    void openBunch(bool editing);
    // Writes a change (a ZoIniChange::Kind, its arguments checked) to the
    // file, or adds it to the open batch; false when the write failed.
    bool change(int kind, const String& sect, const ZoIniLinePtr& line);
    // Makes memory agree with the text a sync left in the file, keeping the
    // sections and lines that stay.
    void mergeText(const char* text, std::size_t n);

    ZoDict<ZoIniSection> ini;  // the sections by trimmed, lower-case name
    String fName;
    uint16_t bunchMode;
    bool bunchEmpty;
    unsigned opts = 0;
    std::unique_ptr<ZoIniJournal> journal;  // the open batch's changes

private:
    // Moves s to its place in the order of the file and gives it the name
    // written there, for text read in order, header by header.
    void placeAsRead(ZoIniSection* s, const String& written);

    ZoIniLink sections;  // the head of the sections in file order
};

// A batch for the life of a scope: declared after the ZoIni it refers to,
// it writes the batch when the scope ends.
class ZO_API ZoIniBunchUpdates {
public:
    explicit ZoIniBunchUpdates(ZoIni& ini);
    // endBunch() unless commit() ended the batch already. Its result is
    // dropped: a failed write stays pending, which changesPending() of the
    // ZoIni tells, and the next sync, endBunch, load or refresh tries again.
    // Call commit() to see the result.
    ~ZoIniBunchUpdates();
    ZoIniBunchUpdates(const ZoIniBunchUpdates&) = delete;
    ZoIniBunchUpdates& operator=(const ZoIniBunchUpdates&) = delete;

    // Writes what is pending now; the batch goes on.
    [[nodiscard]] bool sync() { return itsIni.doSyncBunch(); }
    // Ends the batch now with endBunch() and returns its result (false with
    // errno the cause: the changes stay pending); the destructor then does
    // nothing more. A second commit returns the first one's result.
    [[nodiscard]] bool commit();

private:
    ZoIni& itsIni;
    bool committed = false;
    bool result = true;
};

// One pass over an INI text without a model: the text is read as ZoIni reads
// it (the same line reader, grammar and options) and each header and entry
// goes to a hook in file order, so memory stays that of one line whatever
// the text's size. The pieces point into the reader's buffer, valid during
// the call only, and are whole: a piece longer than String::MaxLength is one
// that a ZoIni would hold cut.
class ZO_API ZoIniScanner {
public:
    // options: the ZoIni reading options.
    explicit ZoIniScanner(unsigned options = 0) : opts(options) {}
    virtual ~ZoIniScanner();
    ZoIniScanner(const ZoIniScanner&) = delete;
    ZoIniScanner& operator=(const ZoIniScanner&) = delete;

    // Reads the file named; false (errno the cause) when it cannot be opened.
    bool scanFile(const char* FileName);
    // Reads a stream to its end (standard input, a pipe); false on a read
    // error, with errno the cause.
    bool scanStream(std::FILE* f);
    // Reads n bytes at text.
    void scanText(const char* text, std::size_t n);
    // The number of the line the hook is called for, counted from 1.
    unsigned long lineNumber() const { return line; }
    unsigned options() const { return opts; }

protected:
    // A header line: the text between its brackets, as written (not trimmed).
    virtual void header(const char* name, std::size_t n) = 0;
    // An entry line: the key (trimmed, possibly empty) and the value as read
    // (trimmed, one pair of enclosing quotes removed); equals is false for a
    // line without "=", which reads as a key with an empty value.
    virtual void entry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool equals) = 0;

private:
    friend struct ZoIniScanRun;
    unsigned opts;
    unsigned long line = 0;
};

#endif
