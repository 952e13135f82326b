// StringList: a singly linked queue of Strings for client programs. It splits
// a text into items and gathers them back, adds at the tail and pops from the
// head, moves whole runs of links between lists without copying, merges
// sorted lists and sorts itself (stable, relinking only). Every operation but
// the link-level ones is virtual, so clients may derive their own lists.
// Range-for reads the items from head to tail.
#ifndef ZOUT_STRLIST_H
#define ZOUT_STRLIST_H

#include "str.h"
#include "zonocopy.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

// One node: the item and the next node (null at the tail). Links come from
// the general heap; destroying one destroys its string.
class ZO_API StringLink {
public:
    explicit StringLink(const String& S) : itsString(S), itsNext(nullptr) {}
    virtual ~StringLink();

    String itsString;
    StringLink* itsNext;
};

class ZO_API StringList : public ZoNoCopy {
public:
    StringList() : itsNose(nullptr), itsTail(nullptr), itsCount(0) {}
    virtual ~StringList();

    // Clears the list, then adds the fields of Text one by one: with a
    // delimiter, the pieces between its occurrences (a delimiter at the very
    // end adds no empty field); with an empty one, the runs of bytes above 32.
    virtual StringList& Parse(String Text, String Delim = String());
    // The items from head to tail with Delim between each two.
    virtual String Gather(const String& Delim) const;
    virtual StringList& Clear();
    // Appends a copy of S.
    virtual StringList& Add(const String& S);
    // Takes the head item into S and returns 1; 0 (and S empty) when empty.
    virtual int Pop(String& S);
    // 1 when some item equals S, case-sensitively.
    virtual int Has(const String& S) const;
    virtual int Empty() const { return itsCount <= 0; }
    virtual int32_t Length() const { return itsCount; }
    // Moves links from the head of Loser to the tail of this list, in order:
    // all of them for a negative Limit (in one step), else up to Limit. Null
    // does nothing; this list itself appends (up to Limit of) its own items
    // once more.
    virtual StringList& Append(StringList* Loser, int32_t Limit = -1);
    // A new list on the general heap, owned by the caller, with copies of all items.
    virtual StringList* Copy() const;
    // Merges the ascending list Loser into this ascending list, leaving Loser
    // empty; among equal items this list's come first.
    virtual StringList& Merge(StringList* Loser);
    // Stable ascending sort in byte order; relinks, never copies a string.
    virtual StringList& Sort();

    int32_t Count() const { return itsCount; }
    bool IsEmpty() const { return itsCount <= 0; }
    // Puts New at the tail; its own itsNext is left as it is (pass a single link).
    void AddLink(StringLink* New);
    // Detaches the head link and hands it to the caller; null when empty.
    StringLink* PopLink();

    // The items from head to tail, read-only; changing the list ends the walk.
    class const_iterator {
    public:
        using value_type = String;
        using reference = const String&;
        using pointer = const String*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        explicit const_iterator(const StringLink* at) : link(at) {}
        const String& operator*() const { return link->itsString; }
        const String* operator->() const { return &link->itsString; }
        const_iterator& operator++() {
            link = link->itsNext;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            link = link->itsNext;
            return was;
        }
        bool operator==(const const_iterator& other) const { return link == other.link; }
        bool operator!=(const const_iterator& other) const { return link != other.link; }

    private:
        const StringLink* link = nullptr;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return const_iterator(itsNose); }
    const_iterator end() const { return const_iterator(); }

protected:
    StringLink* itsNose;
    StringLink* itsTail;
    int32_t itsCount;

private:
    void spliceAll(StringList& from);
};

#endif
