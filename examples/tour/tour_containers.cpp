// Tour: a block stack of numbers, a doubly linked work queue whose jobs leave
// it on their own, and a shared note that lives as long as its last handle.
#include "tour.h"

#include "str.h"
#include "zocopier.h"
#include "zoerr.h"
#include "zofifo.h"
#include "zostack.h"

#include <cstdio>

namespace {

// The queue links sit in the base class, so a job is its own queue node and must not be in two
// queues at once.
struct Job : ZoFIFO2Member {
    explicit Job(const char* what) : name(what) {}
    String name;
};

struct Note : ZoCopyCounter {
    explicit Note(const char* what) : text(what) {}
    ~Note() override { std::printf("  note \"%s\" deleted with its last handle\n", text.CString()); }
    String text;
};

// The count bounds the walk, so an empty queue never has its head followed. The downcast holds
// only while every member queued here is a Job.
void showQueue(const char* title, const ZoFIFO2Base& q) {
    std::printf("  %s (%u):", title, q.count());
    ZoFIFO2Member* m = q.head();
    for (uint32_t i = 0; i < q.count(); ++i, m = m->next)
        std::printf(" %s", static_cast<Job*>(m)->name.CString());
    std::printf("\n");
}

}  // namespace

void tourContainers() {
    std::printf("== containers\n");

    ZoStack<long> squares(16);
    // The largest square, 19999 * 19999 = 399960001, still fits a 32-bit long.
    for (long i = 0; i < 20000; ++i)
        squares.push(i * i);
    squares.remove(0, 10);
    std::printf("  stack of %u squares, [0] = %ld, top = %ld\n", squares.depth(), squares[0], *squares.top());
    try {
        // Valid indexes end at depth() - 1, so this one is just past the top and is read only for
        // the error it raises.
        squares[squares.depth()];
    } catch (const ZoErr& e) {
        std::printf("  caught: %s\n", e.msg().CString());
    }

    ZoFIFO2Base todo(true), done(true);
    todo.push(new Job("write"));
    todo.push(new Job("test"));
    todo.insert(new Job("plan"));
    Job* review = new Job("review");
    todo.push(review);
    showQueue("to do", todo);
    done.toEnd(todo.pop());
    delete review;  // leaves its queue by itself
    showQueue("to do", todo);
    showQueue("done", done);

    ZoCopier<Note> first(new Note("shared"));
    {
        // The inner block ends this second handle before hasCopies() is asked again.
        ZoCopier<Note> second(first);
        std::printf("  two handles, shared: %s\n", first.hasCopies() ? "yes" : "no");
    }
    std::printf("  one handle left, shared: %s\n", first.hasCopies() ? "yes" : "no");
    // Dropping the last handle deletes the note, so its destructor prints before the next line
    // does.
    first = nullptr;
    std::printf("  handle empty: %s\n", first.p() ? "no" : "yes");
}
