// Dictionaries: counted B-trees (zobtree.h) keyed by String, with a key mode
// that decides whether keys match regardless of letter case and of white space
// around them. A key is brought to its adjusted form (trimmed, then
// lower-cased, as the mode says) when it enters or is looked up; the tree
// stores and compares adjusted keys byte by byte, so listing a dictionary
// gives the adjusted keys in byte order.
//
// ZoDictBase holds the mode and the key helpers; ZoDict<T> joins it to a
// ZoBTree<String,T>; ZoDictS holds String values and ZoDictI<int> 16-bit
// integers kept in the value pointer. Range-for yields the (adjusted) key
// and the value in key order, as the tree's iteration does.
#ifndef ZOUT_ZODICT_H
#define ZOUT_ZODICT_H

#include "str.h"
#include "zobtree.h"

#include <cstdint>
#include <cstring>

enum ZoDictionaryMode {
    CaseInsensitive = 0,         // lower-cased
    CaseSensitive = 1,           // unchanged
    CaseInsensitiveTrimmed = 2,  // trimmed, then lower-cased
    CaseSensitiveTrimmed = 3     // trimmed
};

class ZO_API ZoDictBase {
public:
    explicit ZoDictBase(ZoDictionaryMode m);

    // The key trimmed (itsTrim) and then lower-cased (itsShift).
    virtual String AdjustKey(const String& Key) const;
    // A new heap String holding the adjusted key, made by copyKey.
    virtual String* newKey(const String& Key) const;
    virtual String* copyKey(const String* Key) const = 0;
    // Destroys and frees a dictionary made with new: the way to delete one
    // through a ZoDictBase pointer.
    virtual void del() = 0;

    // Copies *Key into *keyCopy (the empty string when Key is null) and
    // deletes Key: hands a removed key or value out as a plain String.
    static void deleteKey(String* Key, String* keyCopy);
    // The stored keys of d in positional order, glue between each two.
    static String GlueKeys(const ZoBTreeBase& d, const String& glue);

    // Whether the AdjustKey above would give Key itself.
    bool inKeyForm(const String& Key) const;

protected:
    // Two fast paths hold only while the key hooks are known to be the
    // library's: keys in key form are used as they are, without the copy
    // AdjustKey makes, while AdjustKey is the one above; searches order keys
    // inline while compare is ZoDict's. Each library dictionary claims both
    // in its constructor (none of them replaces either hook; a class derived
    // from them may, and then every key goes through the hooks).
    void claimKeyHooks() { itsKeyHooks.claim(*this); }
    bool ownKeyHooks() const { return itsKeyHooks.holds(*this); }
    bool usesAsItIs(const String& Key) const { return ownKeyHooks() && inKeyForm(Key); }
    // The lower-casing of AdjustKey, of Key's bytes into out.
    static void lowerInto(const String& Key, unsigned char* out);
    static constexpr uint16_t LoweredOnStack = 128;  // the longest key lowerInto serves lookups

    int16_t itsShift;  // keys are lower-cased
    int16_t itsTrim;   // keys are trimmed

private:
    ZoBTreeImpl::ExactType itsKeyHooks;
};

template <class T> class ZoDict : public ZoDictBase, public ZoBTree<String, T> {
    using Tree = ZoBTree<String, T>;

public:
    // Keys made by newKey are always the dictionary's own: the one-flag form
    // sets valOwned and owns the keys; the two-flag form sets keyOwned and
    // valOwned in that order.
    ZoDict(ZoDictionaryMode m, int aValOwned) : ZoDictBase(m), Tree(1, aValOwned) { claimKeyHooks(); }
    ZoDict(ZoDictionaryMode m, int aKeyOwned, int aValOwned) : ZoDictBase(m), Tree(aKeyOwned, aValOwned) {
        claimKeyHooks();
    }
    ~ZoDict() override { this->Clear(); }

    void del() override { delete this; }

    T* Get(const String& key) { return static_cast<T*>(valueOf(lookup(key))); }
    const T* Get(const String& key) const { return static_cast<const T*>(valueOf(lookup(key))); }
    const T& Get(const String& key, const T& dflt ZO_LIFETIMEBOUND) const {
        const T* v = Get(key);
        return v ? *v : dflt;
    }
    // Null when the key is absent.
    T* operator[](const String& key) { return Get(key); }
    const T* operator[](const String& key) const { return Get(key); }
    using Tree::operator[];

    // Stores val itself; the tree deletes it later when valOwned is set. When
    // Put throws, val is still the caller's.
    int Put(const String& key, const T* val) {
        ZoBTreeBase::Held h(*this, dropKey);
        h.key = newKey(key);
        h.val = const_cast<T*>(val);
        return h.put(order());
    }
    // Stores a new copy of val.
    int Put(const String& key, const T& val) {
        ZoBTreeBase::Held h(*this, [](const ZoBTreeBase&, void* k, void* v) {
            delete static_cast<String*>(k);
            delete static_cast<T*>(v);
        });
        h.val = this->template make<T>(val);
        h.key = newKey(key);
        return h.put(order());
    }

    int Remove(const String& key) {
        return onKey(key, [this](const String& k) { return this->remove(Tree::keyPtr(k), order()); });
    }
    // The caller owns the value.
    T* Extract(const String& key) {
        return onKey(key, [this](const String& k) { return static_cast<T*>(this->extract(Tree::keyPtr(k), order())); });
    }
    // Removes the smallest key, copied into *key; the caller owns *val.
    int Pop(String* key, T*& val) {
        String* k;
        int r = Tree::Pop(k, val);
        handOut(k, key);
        return r;
    }

    // Keys as std::string or std::string_view.
    template <class K, ZoIfStdText<K> = 0> T* Get(const K& key) { return Get(ZoText(key)); }
    template <class K, ZoIfStdText<K> = 0> const T* Get(const K& key) const { return Get(ZoText(key)); }
    template <class K, ZoIfStdText<K> = 0> const T& Get(const K& key, const T& dflt ZO_LIFETIMEBOUND) const {
        return Get(ZoText(key), dflt);
    }
    template <class K, ZoIfStdText<K> = 0> T* operator[](const K& key) { return Get(ZoText(key)); }
    template <class K, ZoIfStdText<K> = 0> const T* operator[](const K& key) const { return Get(ZoText(key)); }
    template <class K, ZoIfStdText<K> = 0> int Put(const K& key, const T* val) { return Put(ZoText(key), val); }
    template <class K, ZoIfStdText<K> = 0> int Put(const K& key, const T& val) { return Put(ZoText(key), val); }
    template <class K, ZoIfStdText<K> = 0> int Remove(const K& key) { return Remove(ZoText(key)); }
    template <class K, ZoIfStdText<K> = 0> T* Extract(const K& key) { return Extract(ZoText(key)); }

    String GlueKeys(const String& glue) const { return ZoDictBase::GlueKeys(*this, glue); }

    String* copyKey(const String* Key) const override {
        String* k = new String(*Key);
        if (!k)
            this->outOfMemory();
        return k;
    }
    int compare(void* Key1, void* Key2) const override {
        return compareKeys(*static_cast<const String*>(Key1), *static_cast<const String*>(Key2));
    }
    // Copies from another dictionary are put in this one's key form.
    void* _copyKey(void* key) const override { return newKey(*static_cast<const String*>(key)); }

protected:
    // compare above is the searches' inline order while the hooks are known.
    ZoBTreeBase::KeyOrder order() const {
        return ownKeyHooks() ? ZoBTreeBase::StringOrder : ZoBTreeBase::StringHookOrder;
    }
    // String::compare(b, 1), its first bytes inline.
    static int compareKeys(const String& a, const String& b) {
        return ZoStrImpl::byteOrder(reinterpret_cast<const unsigned char*>(a.CString()), a.len(),
                                    reinterpret_cast<const unsigned char*>(b.CString()), b.len());
    }

    // The entry under the adjusted form of key, or null. While the hooks are
    // known, a key that only needs lower-casing is lower-cased into a buffer
    // on the stack rather than into a new String.
    const ZoBTreeEntry* lookup(const String& key) const {
        if (usesAsItIs(key))
            return this->find(Tree::keyPtr(key), order());
        unsigned char text[LoweredOnStack];
        if (ownKeyHooks() && itsShift && !itsTrim && key.len() <= sizeof text) {
            const uint16_t n = key.len();
            lowerInto(key, text);
            return this->findText(text, n);
        }
        const String k = AdjustKey(key);
        return this->find(Tree::keyPtr(k), order());
    }
    static void* valueOf(const ZoBTreeEntry* e) { return e ? e->Val : nullptr; }

    // Runs op on the adjusted form of key, copying it only when needed.
    template <class Op> auto onKey(const String& key, Op op) const -> decltype(op(key)) {
        if (usesAsItIs(key))
            return op(key);
        const String k = AdjustKey(key);
        return op(k);
    }
    // Gives back a key made for a Put that failed; the value is the caller's.
    static void dropKey(const ZoBTreeBase&, void* k, void*) { delete static_cast<String*>(k); }
    // A removed key object handed out as a String; deleted only when owned.
    void handOut(String* k, String* out) const {
        if (k && !this->keyOwned) {
            if (out)
                *out = *k;
        } else if (out) {
            deleteKey(k, out);
        } else {
            delete k;
        }
    }
};

// A dictionary of String values that owns its keys and values.
class ZO_API ZoDictS : public ZoDict<String> {
public:
    explicit ZoDictS(ZoDictionaryMode m);

    // The value under the key, or String::EmptyString.
    const String& operator[](const String& Key) const;
    // Stores a copy of Val: 1 for a new key, 0 for a replacement.
    int Put(const String& Key, const String& Val);
    // Appends Sep and Val to the value present (result 0), or puts Val.
    int Append(const String& Key, const String& Val, const String& Sep);
    // Removes the smallest key into *Key and its value into *Val: 1, or 0
    // with both empty when there is nothing.
    int Pop(String* Key, String* Val);
    void MergeWith(const ZoDictS& x);
    // Keys as std::string or std::string_view.
    template <class K, ZoIfStdText<K> = 0> const String& operator[](const K& Key) const { return (*this)[ZoText(Key)]; }
    template <class K, ZoIfStdText<K> = 0> int Put(const K& Key, const String& Val) { return Put(ZoText(Key), Val); }
    template <class K, ZoIfStdText<K> = 0> int Append(const K& Key, const String& Val, const String& Sep) {
        return Append(ZoText(Key), Val, Sep);
    }

    String* copyVal(const String* val) const override;

    using ZoDict<String>::Get;
    using ZoDict<String>::Put;
};

// A dictionary of 16-bit integers held in the value pointer itself; it owns
// its keys only.
template <class T> class ZoDictI;

template <> class ZoDictI<int> : public ZoDict<int> {
    using Tree = ZoBTree<String, int>;

public:
    explicit ZoDictI(ZoDictionaryMode m) : ZoDict<int>(m, 1, 0) { claimKeyHooks(); }
    ~ZoDictI() override { Clear(); }

    int Put(const String& key, int16_t val) {
        ZoBTreeBase::Held h(*this, dropKey);
        h.key = newKey(key);
        h.val = ptr(val);
        return h.put(order());
    }
    // 0 (or dflt) when the key is absent.
    int16_t Get(const String& key) const { return Get(key, 0); }
    int16_t Get(const String& key, int16_t dflt) const {
        const ZoBTreeEntry* e = lookup(key);
        return e ? num(e->Val) : dflt;
    }
    int16_t operator[](const String& key) const { return Get(key); }
    // The value, 0 when there is no such entry.
    int16_t Extract(const String& key) { return num(ZoDict<int>::Extract(key)); }
    int16_t ExtractAt(int32_t I) { return num(Tree::ExtractAt(I)); }
    int16_t At(int32_t I) const { return num(Tree::At(I)); }
    int Pop(String* key, int16_t* val) {
        String* k;
        int* v;
        int r = Tree::Pop(k, v);
        handOut(k, key);
        if (val)
            *val = num(v);
        return r;
    }
    void KeyValAt(int32_t I, const String*& key, int16_t* val) const {
        const int* v;
        Tree::KeyValAt(I, key, v);
        if (val)
            *val = num(v);
    }
    void MergeWith(const ZoDictI<int>& x) { mergeWith(x, order()); }
    // Keys as std::string or std::string_view.
    template <class K, ZoIfStdText<K> = 0> int Put(const K& key, int16_t val) { return Put(ZoText(key), val); }
    template <class K, ZoIfStdText<K> = 0> int16_t Get(const K& key, int16_t dflt = 0) const {
        return Get(ZoText(key), dflt);
    }
    template <class K, ZoIfStdText<K> = 0> int16_t operator[](const K& key) const { return Get(ZoText(key)); }
    template <class K, ZoIfStdText<K> = 0> int16_t Extract(const K& key) { return Extract(ZoText(key)); }

    // Range-for in key order, yielding ZoBTreeItem<const String&, int16_t>.
    struct MakeItem {
        static ZoBTreeItem<const String&, int16_t> of(const ZoBTreeEntry& e) {
            return {*static_cast<const String*>(e.Key), num(e.Val)};
        }
    };
    using iterator = ZoBTreeIterator<MakeItem>;
    using const_iterator = iterator;
    iterator begin() const { return iterator(*this); }
    iterator end() const { return iterator(); }

    void* _copyVal(void* aVal) const override { return aVal; }
    // Values are numbers: only keys are ever deleted.
    void delItem(void* key, void* /*val*/) const override {
        if (keyOwned && key)
            delete static_cast<String*>(key);
    }

private:
    static void* ptr(int16_t v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }
    static int16_t num(const void* p) { return static_cast<int16_t>(reinterpret_cast<intptr_t>(p)); }
};

#endif
