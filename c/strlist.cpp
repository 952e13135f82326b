// StringList and StringLink. Links are plain heap objects owned by their
// list; links move between lists by relinking, so Append, Merge and Sort never
// copy a string (but for a list appended to or merged with itself, which
// works on a copy).
#include "strlist.h"

#include "zoerr.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

StringLink::~StringLink() = default;

StringList::~StringList() { Clear(); }

void StringList::AddLink(StringLink* New) {
    if (!New)
        return;
    if (itsTail)
        itsTail->itsNext = New;
    else
        itsNose = New;
    itsTail = New;
    ++itsCount;
}

StringLink* StringList::PopLink() {
    StringLink* head = itsNose;
    if (!head)
        return nullptr;
    itsNose = head->itsNext;
    head->itsNext = nullptr;
    if (!itsNose)
        itsTail = nullptr;
    --itsCount;
    return head;
}

// Moves every link of from to the tail of this list in one step.
void StringList::spliceAll(StringList& from) {
    if (!from.itsNose)
        return;
    if (itsTail)
        itsTail->itsNext = from.itsNose;
    else
        itsNose = from.itsNose;
    itsTail = from.itsTail;
    itsCount += from.itsCount;
    from.itsNose = from.itsTail = nullptr;
    from.itsCount = 0;
}

StringList& StringList::Clear() {
    while (StringLink* link = PopLink())
        delete link;
    return *this;
}

StringList& StringList::Add(const String& S) {
    AddLink(ZoCheckNew(new (std::nothrow) StringLink(S)));
    return *this;
}

// The item is copied out before its link leaves the list, so that running out
// of memory for S loses nothing.
int StringList::Pop(String& S) {
    if (!itsNose) {
        S = "";
        return 0;
    }
    S = itsNose->itsString;
    delete PopLink();
    return 1;
}

int StringList::Has(const String& S) const {
    for (const StringLink* link = itsNose; link; link = link->itsNext)
        if (link->itsString == S)
            return 1;
    return 0;
}

// Fields are found by scanning Text once; each goes through the virtual Add.
StringList& StringList::Parse(String Text, String Delim) {
    Clear();
    const char* text = Text.CString();
    const uint16_t n = Text.len();
    uint16_t pos = 0;  // 0-based start of what is left of Text
    if (Delim.exists()) {
        while (pos < n) {
            uint16_t at = Text.contains(Delim, uint16_t(pos + 1));
            uint16_t end = at ? uint16_t(at - 1) : n;
            Add(String(text + pos, uint16_t(end - pos)));
            pos = at ? uint16_t(end + Delim.len()) : n;
        }
    } else {
        auto separator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
        while (pos < n) {
            while (pos < n && separator(text[pos]))
                ++pos;
            uint16_t start = pos;
            while (pos < n && !separator(text[pos]))
                ++pos;
            if (pos > start)
                Add(String(text + start, uint16_t(pos - start)));
        }
    }
    return *this;
}

String StringList::Gather(const String& Delim) const {
    if (!itsNose)
        return String();
    uint32_t total = 0;
    for (const StringLink* link = itsNose; link && total < String::MaxLength; link = link->itsNext)
        total += link->itsString.len() + (link->itsNext ? Delim.len() : 0);
    const uint16_t room = uint16_t(total < String::MaxLength ? total : String::MaxLength);
    String result(' ', room);
    char* out = result.CString();
    uint16_t used = 0;
    auto put = [&](const String& s) {
        uint16_t n = s.len() < room - used ? s.len() : uint16_t(room - used);
        std::memcpy(out + used, s.CString(), n);
        used = uint16_t(used + n);
    };
    for (const StringLink* link = itsNose; link && used < room; link = link->itsNext) {
        put(link->itsString);
        if (link->itsNext)
            put(Delim);
    }
    return result;
}

StringList& StringList::Append(StringList* Loser, int32_t Limit) {
    if (!Loser)
        return *this;
    if (Loser == this) {
        std::unique_ptr<StringList> copy(Copy());
        return Append(copy.get(), Limit);
    }
    if (Limit < 0) {
        spliceAll(*Loser);
        return *this;
    }
    for (; Limit > 0 && Loser->itsNose; --Limit)
        AddLink(Loser->PopLink());
    return *this;
}

StringList* StringList::Copy() const {
    std::unique_ptr<StringList> copy(ZoCheckNew(new (std::nothrow) StringList));
    for (const StringLink* link = itsNose; link; link = link->itsNext)
        copy->Add(link->itsString);
    return copy.release();
}

StringList& StringList::Merge(StringList* Loser) {
    if (!Loser)
        return *this;
    if (Loser == this) {
        std::unique_ptr<StringList> copy(Copy());
        return Merge(copy.get());
    }
    StringList mine;
    mine.spliceAll(*this);
    while (mine.itsNose && Loser->itsNose)
        AddLink(mine.itsNose->itsString <= Loser->itsNose->itsString ? mine.PopLink() : Loser->PopLink());
    spliceAll(mine);
    spliceAll(*Loser);
    return *this;
}

// Bottom-up merge sort: runs of width items are paired off and merged, the
// width doubling each pass, until one run holds everything.
StringList& StringList::Sort() {
    if (itsCount <= 1)
        return *this;
    std::unique_ptr<StringList> out(new (std::nothrow) StringList);
    std::unique_ptr<StringList> run(new (std::nothrow) StringList);
    std::unique_ptr<StringList> run2(new (std::nothrow) StringList);
    if (!out || !run || !run2)
        return *this;
    StringList* in = this;
    StringList* work = out.get();  // the list being filled by this pass
    int64_t width = 1;
    while (in->itsCount > width) {
        const int32_t limit = int32_t(width);
        while (!in->IsEmpty()) {
            run->Append(in, limit);
            run2->Append(in, limit);
            run->Merge(run2.get());
            work->Append(run.get(), -1);
        }
        std::swap(in, work);
        width *= 2;
    }
    if (in != this)
        Append(in, -1);
    return *this;
}
