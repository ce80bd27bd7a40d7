/*
 * Collects calls posted from any thread and runs them, in posting order, on the thread that calls
 * Drain. PostMessage wraps a by-name message as such a call.
 */
#include "engine/core/MainThreadQueue.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace lumo::engine {

void MainThreadQueue::Post(std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(action));
}

void MainThreadQueue::PostMessage(std::string objectName, std::string method, std::string arg) {
    World* world = &m_world;
    Post([world, o = std::move(objectName), m = std::move(method), a = std::move(arg)] { world->DeliverMessage(o, m, a); });
}

size_t MainThreadQueue::Drain() {
    std::deque<std::function<void()>> items;
    {
        std::lock_guard lock(m_mutex);
        // Swapping the list out lets the calls run without the lock, so they may Post themselves;
        // what they add waits for the next Drain.
        items.swap(m_items);
    }
    for (auto& item : items) {
        try {
            item();
        } catch (const std::exception& e) {
            Log::Exception(std::string("queued call: ") + e.what());
        } catch (...) {
            Log::Exception("queued call: unknown exception");
        }
    }
    // Counts calls that threw as well.
    return items.size();
}

size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

}  // namespace lumo::engine
