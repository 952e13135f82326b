// Platform layer: per-thread message queues. See hostmsg.h.
#include "hostmsg.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<HostMsg> msgs;
};

// The thread holds the only lasting reference; windows keep weak ones. When the thread ends its
// queue goes with it, and posting to its windows fails instead of filling a queue nobody reads.
std::shared_ptr<Queue>& ownQueue() {
    thread_local std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    return queue;
}

struct Window {
    HostMsgHandler handler;
    void* context;
    std::weak_ptr<Queue> queue;
};

std::mutex windowsLock;
std::map<uint16_t, Window>& windows() {
    static auto* table = new std::map<uint16_t, Window>;  // outlives every thread
    return *table;
}

bool matches(const HostMsg& m, uint16_t hwnd, uint16_t first, uint16_t last) {
    return (hwnd == 0 || m.hwnd == hwnd) && ((first == 0 && last == 0) || (m.message >= first && m.message <= last));
}

}  // namespace

bool hostRegisterWindow(uint16_t hwnd, HostMsgHandler handler, void* context) {
    std::lock_guard<std::mutex> hold(windowsLock);
    // emplace leaves an existing entry alone, so registering a number twice returns false and the
    // first handler stays.
    return hwnd != 0 && windows().emplace(hwnd, Window{handler, context, ownQueue()}).second;
}

void hostUnregisterWindow(uint16_t hwnd) {
    std::lock_guard<std::mutex> hold(windowsLock);
    windows().erase(hwnd);
}

bool hostPostMessage(uint16_t hwnd, uint16_t message, uint16_t wParam, intptr_t lParam) {
    // The shared pointer keeps the queue alive after windowsLock is released, even if its thread
    // ends before the push. The two locks are never held together here, so no lock order arises.
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> hold(windowsLock);
        auto it = windows().find(hwnd);
        if (it == windows().end())
            queue = ownQueue();
        else if (!(queue = it->second.queue.lock()))
            return false;
    }
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->msgs.push_back(HostMsg{hwnd, message, wParam, lParam});
    }
    queue->arrived.notify_one();
    return true;
}

bool hostPeekMessage(HostMsg* msg, uint16_t hwnd, uint16_t first, uint16_t last, unsigned flags) {
    Queue& q = *ownQueue();
    std::unique_lock<std::mutex> hold(q.lock);
    for (auto it = q.msgs.begin(); it != q.msgs.end(); ++it) {
        if (!matches(*it, hwnd, first, last))
            continue;
        *msg = *it;
        if (flags & HostPmRemove)
            q.msgs.erase(it);
        return true;
    }
    // The wait releases the queue's lock so that other threads can post. A message arriving
    // meanwhile is not returned by this call but found by the next.
    q.arrived.wait_for(hold, std::chrono::milliseconds(1));
    return false;
}

bool hostTranslateMessage(const HostMsg*) { return false; }

intptr_t hostDispatchMessage(const HostMsg* msg) {
    if (!msg)
        return 0;
    // The entry is copied so that the handler runs without windowsLock, and may itself post
    // messages or register and unregister windows.
    Window w{};
    {
        std::lock_guard<std::mutex> hold(windowsLock);
        auto it = windows().find(msg->hwnd);
        if (it == windows().end() || it->second.queue.lock() != ownQueue())
            return 0;
        w = it->second;
    }
    return w.handler ? w.handler(w.context, *msg) : 0;
}
