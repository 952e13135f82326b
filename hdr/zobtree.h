// ZoBTreeBase: the library's ordered map, a counted 2-3 B-tree of untyped
// key/value pointers. Entries are reached by key and by position in key order
// (positions count from 1); every node counts the entries of its subtree, so
// lookup, insertion, removal and positional access are all logarithmic.
//
// The base works on void pointers and calls virtual hooks for ordering
// (compare), disposal (delItem) and copying (_copyKey, _copyVal). ZoBTree<K,V>
// types it; ZoBTreeI<int,V> keeps 16-bit signed keys in the key pointer itself.
// The typed trees iterate (range-for) in key order through an in-order walk
// of the nodes, each step constant time amortised.
// A class that supplies hooks empties the tree in its own destructor, because
// the base destructor runs with the hooks gone.
#ifndef ZOUT_ZOBTREE_H
#define ZOUT_ZOBTREE_H

#include "detail/strimpl.h"
#include "zonocopy.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

class String;

// One key/value pair. Both pointers null marks an empty slot; nothing else does.
struct ZoBTreeEntry {
    void* Key;
    void* Val;

    ZoBTreeEntry() : Key(nullptr), Val(nullptr) {}
    ZoBTreeEntry(void* key, void* val) : Key(key), Val(val) {}

    operator int() const { return Key || Val ? 1 : 0; }

    static ZoBTreeEntry Page0;  // the empty entry that cleared slots receive
};

class ZoBnode;

// Internal to the library's headers; not an interface of its own.
namespace ZoBTreeImpl {
// Typed fast paths that bypass a virtual hook may do so only while the hook is
// known: an object remembers the library class whose constructor claimed the
// fast path, and holds() is true while the object is exactly of that class
// (a class derived from it may have replaced the hook). Always false in a
// program built without run-time type information.
class ExactType {
public:
    template <class T> void claim(const T& obj) { type = of(obj); }
    template <class T> bool holds(const T& obj) const { return type && type == of(obj); }

private:
    template <class T> static const std::type_info* of(const T& obj) {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
        return &typeid(obj);
#else
        (void)obj;
        return nullptr;
#endif
    }
    const std::type_info* type = nullptr;
};
}  // namespace ZoBTreeImpl

class ZO_API ZoBTreeBase : public ZoNoCopy {
public:
    ZoBTreeBase();
    // Releases any nodes left. The hooks are gone by now, so entries still in
    // the tree are not handed to delItem: derived classes Clear() first.
    ~ZoBTreeBase();

    // The value stored under an equal key, or null (also for a stored null).
    void* Get(void* Key) const;
    // Takes both pointers over. 1 for a new entry; 0 when an equal key was
    // present: the new pair takes the slot and the old key and value go to
    // delItem, except a pointer that is the stored one, which is kept (delItem
    // gets null in its place, and is not called when both are kept). 0 and no
    // effect when both are null. When it throws for want of memory the tree
    // is unchanged and the caller still owns Key and Val.
    int Put(void* Key, void* Val);
    int32_t Count() const;
    bool IsEmpty() const { return Count() <= 0; }

    // 1 when an equal key (an entry at position I) was found and deleted.
    int Remove(void* Key);
    int RemoveAt(int32_t I);
    // Removes the entry and returns its value, now the caller's; only the key
    // goes to delItem. Null when there is no such entry.
    void* Extract(void* Key);
    void* ExtractAt(int32_t I);
    // Removes the smallest entry and hands both pointers to the caller
    // (nothing goes to delItem). 0, with both set to null, when empty.
    int Pop(void*& Key, void*& Val);

    // The entry at position I (1 .. Count()); both null outside that range.
    void KeyValAt(int32_t I, void*& Key, void*& Val) const;
    void* At(int32_t I) const;
    void* KeyAt(int32_t I) const;

    // Hands every entry to delItem and releases all nodes, without recursion.
    void Clear();
    // Puts a copy (_copyKey, _copyVal) of every entry of x into this tree.
    void MergeWith(const ZoBTreeBase& x);

    // An in-order walk, for the iterators: the entry at the smallest key (null
    // for an empty tree), then each next one (null after the greatest). pos
    // is the walk's place; any change to the tree ends the walk.
    struct WalkPos {
        ZoBnode* node;
        int slot;
    };
    const ZoBTreeEntry* walkFirst(WalkPos& pos) const;
    static const ZoBTreeEntry* walkNext(WalkPos& pos);

    // Hooks, in this order.
    virtual void outOfMemory() const;  // throws "Out of memory"
    virtual int compare(void* key1, void* key2) const = 0;
    virtual void delItem(void* key, void* val) const = 0;  // either may be null
    virtual void* _copyKey(void* key) const;               // throws "copyKey undefined"
    virtual void* _copyVal(void* val) const;               // throws "copyVal undefined"

    // -1, 0 or 1: the order of 16-bit signed keys held in the key pointers
    // themselves (ZoBTreeI's compare, and its inline searches).
    static int int16Order(const void* key1, const void* key2) {
        const int16_t a = int16_t(reinterpret_cast<intptr_t>(key1));
        const int16_t b = int16_t(reinterpret_cast<intptr_t>(key2));
        return (a > b) - (a < b);
    }

    // How a search orders keys: through the compare hook, or inline, for a
    // tree whose hook is known to be that order: as the 16-bit integers held
    // in the key pointers, or as Strings in byte order (String::compare(b, 1)).
    // The nodes of a tree whose keys are Strings keep the first bytes of each
    // key (StringOrder, or StringHookOrder when the hook orders them); such a
    // tree stores every entry in one of those two orders.
    enum KeyOrder { HookOrder, Int16Order, StringOrder, StringHookOrder };

protected:
    // What the public members do (they search through the hook), searching
    // in the given order.
    void* get(void* Key, KeyOrder order) const;
    int put(void* Key, void* Val, KeyOrder order);
    int remove(void* Key, KeyOrder order);
    void* extract(void* Key, KeyOrder order);
    void mergeWith(const ZoBTreeBase& x, KeyOrder order);

    // The stored entry whose key equals Key, or null.
    const ZoBTreeEntry* find(void* Key, KeyOrder order = HookOrder) const;
    // In a tree searched in StringOrder: the stored entry whose key's text is
    // s[0 .. n), or null.
    const ZoBTreeEntry* findText(const unsigned char* s, uint16_t n) const;
    // Whether the entry under Key stores this very key pointer: after a Put
    // that threw, it tells whether the tree took the pair.
    bool holdsKey(void* Key) const {
        const ZoBTreeEntry* e = find(Key);
        return e && e->Key == Key;
    }

    // A new T made from `from`; a general heap without memory raises "Out of
    // memory" (outOfMemory) as the library's own allocations do.
    template <class T, class A> T* make(const A& from) const {
        try {
            return new T(from);
        } catch (const std::bad_alloc&) {
            outOfMemory();
            throw;
        }
    }

    // Holds the key and value that a Put makes for the tree while the steps
    // that make and store them may throw. put() stores them; if anything
    // throws before the tree holds the key, the destructor gives them back
    // through drop (which frees what the caller's Put made, and only that).
    class Held {
    public:
        using Drop = void (*)(const ZoBTreeBase& tree, void* key, void* val);
        Held(ZoBTreeBase& tree, Drop drop) : itsTree(tree), itsDrop(drop) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            if (!itsStored && (key || val) && !(itsPutting && itsTree.holdsKey(key)))
                itsDrop(itsTree, key, val);
        }
        int put(KeyOrder order) {
            itsPutting = true;
            const int r = itsTree.put(key, val, order);
            itsStored = true;
            return r;
        }

        void* key = nullptr;
        void* val = nullptr;

    private:
        ZoBTreeBase& itsTree;
        Drop itsDrop;
        bool itsPutting = false;
        bool itsStored = false;
    };

    ZoBnode* itsRoot;
};

// Iterates a tree in key order. Make::of turns an entry into what the
// iterator yields (by value: a small view of the key and the value).
template <class Make> class ZoBTreeIterator {
public:
    using value_type = decltype(Make::of(std::declval<const ZoBTreeEntry&>()));
    using reference = value_type;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;

    ZoBTreeIterator() = default;  // the end
    explicit ZoBTreeIterator(const ZoBTreeBase& tree) : entry(tree.walkFirst(pos)) {}

    value_type operator*() const { return Make::of(*entry); }
    ZoBTreeIterator& operator++() {
        entry = ZoBTreeBase::walkNext(pos);
        return *this;
    }
    ZoBTreeIterator operator++(int) {
        ZoBTreeIterator was = *this;
        ++*this;
        return was;
    }
    bool operator==(const ZoBTreeIterator& other) const { return entry == other.entry; }
    bool operator!=(const ZoBTreeIterator& other) const { return entry != other.entry; }

private:
    ZoBTreeBase::WalkPos pos{nullptr, -1};
    const ZoBTreeEntry* entry = nullptr;
};

// What iterating a tree yields, for `for (auto [key, value] : tree)`: the
// key, and the value (a pointer to it, null for a stored null, in the trees
// of objects).
template <class K, class V> struct ZoBTreeItem {
    K key;
    V value;
};

// Typed tree over heap objects K and V. keyOwned / valOwned say whether
// objects that leave the tree by deletion are deleted.
template <class K, class V> class ZoBTree : protected ZoBTreeBase {
public:
    int16_t keyOwned;
    int16_t valOwned;

    ZoBTree(int aKeyOwned, int aValOwned) : keyOwned(int16_t(aKeyOwned)), valOwned(int16_t(aValOwned)) {
        if (std::is_same<K, String>::value)
            itsOwnOrder.claim(*this);
    }
    virtual ~ZoBTree() { Clear(); }

    using ZoBTreeBase::Clear;
    using ZoBTreeBase::Count;
    using ZoBTreeBase::IsEmpty;
    using ZoBTreeBase::RemoveAt;

    V* Get(const K& key) { return static_cast<V*>(this->get(keyPtr(key), order())); }
    const V* Get(const K& key) const { return static_cast<const V*>(this->get(keyPtr(key), order())); }
    const V& Get(const K& key, const V& dflt) const {
        const V* v = Get(key);
        return v ? *v : dflt;
    }

    // Stores new copies of key and val.
    int Put(const K& key, const V& val) {
        ZoBTreeBase::Held h(*this, [](const ZoBTreeBase&, void* k, void* v) {
            delete static_cast<K*>(k);
            delete static_cast<V*>(v);
        });
        h.key = this->template make<K>(key);
        h.val = this->template make<V>(val);
        return h.put(order());
    }

    int Remove(const K& key) { return this->remove(keyPtr(key), order()); }
    V* Extract(const K& key) { return static_cast<V*>(this->extract(keyPtr(key), order())); }
    V* ExtractAt(int32_t I) { return static_cast<V*>(ZoBTreeBase::ExtractAt(I)); }
    // The caller owns both objects afterwards.
    int Pop(K*& key, V*& val) {
        void* k;
        void* v;
        int r = ZoBTreeBase::Pop(k, v);
        key = static_cast<K*>(k);
        val = static_cast<V*>(v);
        return r;
    }

    void KeyValAt(int32_t I, const K*& key, V*& val) {
        void* k;
        void* v;
        ZoBTreeBase::KeyValAt(I, k, v);
        key = static_cast<const K*>(k);
        val = static_cast<V*>(v);
    }
    void KeyValAt(int32_t I, const K*& key, const V*& val) const {
        void* k;
        void* v;
        ZoBTreeBase::KeyValAt(I, k, v);
        key = static_cast<const K*>(k);
        val = static_cast<const V*>(v);
    }
    V* At(int32_t I) { return static_cast<V*>(ZoBTreeBase::At(I)); }
    const V* At(int32_t I) const { return static_cast<const V*>(ZoBTreeBase::At(I)); }
    V* operator[](int32_t I) { return At(I); }
    const V* operator[](int32_t I) const { return At(I); }
    const K* KeyAt(int32_t I) const { return static_cast<const K*>(ZoBTreeBase::KeyAt(I)); }

    void MergeWith(const ZoBTree<K, V>& x) { this->mergeWith(x, order()); }

    // Range-for in key order, yielding ZoBTreeItem<const K&, V*> (const V*
    // through a const tree).
    template <class Val> struct MakeItem {
        static ZoBTreeItem<const K&, Val*> of(const ZoBTreeEntry& e) {
            return {*static_cast<const K*>(e.Key), static_cast<Val*>(e.Val)};
        }
    };
    using iterator = ZoBTreeIterator<MakeItem<V>>;
    using const_iterator = ZoBTreeIterator<MakeItem<const V>>;
    iterator begin() { return iterator(*this); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(*this); }
    const_iterator end() const { return const_iterator(); }

    int compare(void* key1, void* key2) const override {
        return threeWay(*static_cast<const K*>(key1), *static_cast<const K*>(key2), 0);
    }
    void delItem(void* key, void* val) const override {
        if (keyOwned && key)
            delete static_cast<K*>(key);
        if (valOwned && val)
            delete static_cast<V*>(val);
    }
    void* _copyKey(void* key) const override { return copyKey(static_cast<const K*>(key)); }
    void* _copyVal(void* val) const override { return copyVal(static_cast<const V*>(val)); }
    // Override both to return new copies, which is what MergeWith needs.
    virtual K* copyKey(const K* key) const { return static_cast<K*>(ZoBTreeBase::_copyKey(const_cast<K*>(key))); }
    virtual V* copyVal(const V* val) const { return static_cast<V*>(ZoBTreeBase::_copyVal(const_cast<V*>(val))); }

protected:
    static void* keyPtr(const K& key) { return const_cast<K*>(&key); }

    // String keys: compare above is the searches' inline order while no
    // derived class can have replaced it, and the nodes keep key prefixes
    // in any case. Other keys go through the hook.
    ZoBTreeBase::KeyOrder order() const {
        if (!std::is_same<K, String>::value)
            return ZoBTreeBase::HookOrder;
        return itsOwnOrder.holds(*this) ? ZoBTreeBase::StringOrder : ZoBTreeBase::StringHookOrder;
    }
    // Claimed by the constructor of a tree class whose compare is an inline
    // order: ZoBTree<String,V> here, ZoBTreeI.
    ZoBTreeImpl::ExactType itsOwnOrder;

    // -1, 0 or 1 as a < b and a == b say. String keys, whose order is byte
    // order with a proper prefix first, are compared once, their first bytes
    // inline.
    template <class T, std::enable_if_t<std::is_same<T, String>::value, int> = 0>
    static int threeWay(const T& a, const T& b, int) {
        const int c = ZoStrImpl::byteOrder(reinterpret_cast<const unsigned char*>(a.CString()), a.len(),
                                           reinterpret_cast<const unsigned char*>(b.CString()), b.len());
        return (c > 0) - (c < 0);
    }
    template <class T> static int threeWay(const T& a, const T& b, long) {
        if (a < b)
            return -1;
        return a == b ? 0 : 1;
    }
};

// Typed tree whose keys are 16-bit signed integers kept in the key pointer.
// Key 0 with a null value is an empty entry, so Put(0, nullptr) stores nothing.
template <class K, class V> class ZoBTreeI;

template <class V> class ZoBTreeI<int, V> : public ZoBTree<int, V> {
    using Tree = ZoBTree<int, V>;

public:
    // The argument sets valOwned; keys are not objects and never owned.
    explicit ZoBTreeI(int aValOwned) : Tree(0, aValOwned) { this->itsOwnOrder.claim(*this); }
    ~ZoBTreeI() override { this->Clear(); }

    V* Get(int16_t key) { return static_cast<V*>(this->get(ptr(key), order())); }
    const V* Get(int16_t key) const { return static_cast<const V*>(this->get(ptr(key), order())); }
    const V& Get(int16_t key, const V& dflt) const {
        const V* v = Get(key);
        return v ? *v : dflt;
    }
    // Stores a new copy of val.
    int Put(int16_t key, const V& val) {
        ZoBTreeBase::Held h(*this, [](const ZoBTreeBase&, void*, void* v) { delete static_cast<V*>(v); });
        h.key = ptr(key);
        h.val = this->template make<V>(val);
        return h.put(order());
    }
    // Stores val itself; the tree deletes it later only when valOwned is set.
    int Put(int16_t key, const V* val) { return this->put(ptr(key), const_cast<V*>(val), order()); }
    int Remove(int16_t key) { return this->remove(ptr(key), order()); }
    V* Extract(int16_t key) { return static_cast<V*>(this->extract(ptr(key), order())); }
    int Pop(int16_t* key, V*& val) {
        void* k;
        void* v;
        int r = ZoBTreeBase::Pop(k, v);
        if (key)
            *key = num(k);
        val = static_cast<V*>(v);
        return r;
    }
    void KeyValAt(int32_t I, int16_t* key, V*& val) {
        void* k;
        void* v;
        ZoBTreeBase::KeyValAt(I, k, v);
        if (key)
            *key = num(k);
        val = static_cast<V*>(v);
    }
    void KeyValAt(int32_t I, int16_t* key, const V*& val) const {
        void* k;
        void* v;
        ZoBTreeBase::KeyValAt(I, k, v);
        if (key)
            *key = num(k);
        val = static_cast<const V*>(v);
    }
    // 0 outside 1 .. Count().
    int16_t KeyAt(int32_t I) const { return num(ZoBTreeBase::KeyAt(I)); }
    void MergeWith(const ZoBTreeI<int, V>& x) { this->mergeWith(x, order()); }

    // Range-for in key order, yielding ZoBTreeItem<int16_t, V*>.
    template <class Val> struct MakeItem {
        static ZoBTreeItem<int16_t, Val*> of(const ZoBTreeEntry& e) { return {num(e.Key), static_cast<Val*>(e.Val)}; }
    };
    using iterator = ZoBTreeIterator<MakeItem<V>>;
    using const_iterator = ZoBTreeIterator<MakeItem<const V>>;
    iterator begin() { return iterator(*this); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(*this); }
    const_iterator end() const { return const_iterator(); }

    int compare(void* key1, void* key2) const override { return ZoBTreeBase::int16Order(key1, key2); }
    // Keys are numbers: only values are ever deleted.
    void delItem(void* /*key*/, void* val) const override {
        if (this->valOwned && val)
            delete static_cast<V*>(val);
    }
    void* _copyKey(void* key) const override { return key; }

protected:
    // compare above is the searches' inline order: they skip the hook while
    // no derived class can have replaced it.
    ZoBTreeBase::KeyOrder order() const {
        return this->itsOwnOrder.holds(*this) ? ZoBTreeBase::Int16Order : ZoBTreeBase::HookOrder;
    }
    static void* ptr(int16_t key) { return reinterpret_cast<void*>(static_cast<intptr_t>(key)); }
    static int16_t num(const void* p) { return static_cast<int16_t>(reinterpret_cast<intptr_t>(p)); }
};

#endif
