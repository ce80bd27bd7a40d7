/*
 * Keeps timed callbacks in one mutex-guarded list and fires them in order of due time. With a real
 * clock a thread sleeps until the nearest entry is due; with a virtual clock FireDue takes the due
 * entries instead. OneShotTimer builds on this: its entry posts to the main thread queue, and a
 * generation number decides there whether the expiry still counts.
 */
#include "engine/time/Timer.h"

#include <algorithm>
#include <chrono>

#include "engine/core/World.h"
#include "engine/time/Time.h"

namespace lumo::engine {

TimerService::TimerService(World& world) : m_world(world) {}

TimerService::~TimerService() {
    {
        // Setting the flag under the lock keeps the thread from missing it between its test and
        // its wait. Entries not yet due are dropped.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void TimerService::Schedule(double due, std::function<void()> fire) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back({due, m_seq++, std::move(fire)});
    if (!m_world.GetClock().IsVirtual()) {
        // The thread starts with the first real-clock entry, so a virtual clock never creates one.
        if (!m_thread.joinable()) m_thread = std::thread([this] { ThreadMain(); });
        m_cv.notify_all();
    }
}

void TimerService::FireDue(double now) {
    std::vector<Entry> due;
    {
        std::lock_guard lock(m_mutex);
        // Moves due entries to the back. At now 5.0, entries due at 4.9 and 5.0 are taken and one
        // at 5.1 stays.
        auto split = std::stable_partition(m_entries.begin(), m_entries.end(), [now](const Entry& e) { return e.due > now + kTimeEpsilon; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(m_entries.end()));
        m_entries.erase(split, m_entries.end());
    }
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    // Runs without the lock, so a callback may call Schedule.
    for (auto& e : due) e.fire();
}

size_t TimerService::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void TimerService::ThreadMain() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_entries.empty()) {
            m_cv.wait(lock);
            continue;
        }
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        double wait = next->due - m_world.GetClock().Now();
        if (wait > 0) {
            // A new entry wakes this early, and the loop then picks the nearest one again.
            m_cv.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        // Taken out before unlocking, because a Schedule meanwhile may reallocate the list and
        // invalidate the iterator.
        auto fire = std::move(next->fire);
        m_entries.erase(next);
        lock.unlock();
        fire();  // only posts to the main thread
        lock.lock();
    }
}

OneShotTimer::OneShotTimer(World& world) : m_world(world), m_state(std::make_shared<State>()) {}

OneShotTimer::~OneShotTimer() { Stop(); }

void OneShotTimer::Start(double seconds, std::function<void()> onExpired) {
    // Starting twice gives generations 1 and 2; the first expiry then finds 2 and does nothing.
    unsigned long long gen = ++m_state->generation;
    m_state->running = true;
    m_state->onExpired = std::move(onExpired);
    std::weak_ptr<State> weak = m_state;
    MainThreadQueue* queue = &m_world.Queue();
    m_world.Timers().Schedule(m_world.GetClock().Now() + seconds, [weak, gen, queue] {
        queue->Post([weak, gen] {
            auto s = weak.lock();
            if (!s || s->generation != gen || !s->running) return;  // stopped or re-armed since
            // Cleared before the callback, which may re-arm the timer. The callback is copied
            // because that Start replaces the stored one.
            s->running = false;
            auto cb = s->onExpired;
            if (cb) cb();
        });
    });
}

void OneShotTimer::Stop() {
    ++m_state->generation;
    m_state->running = false;
}

bool OneShotTimer::Running() const { return m_state->running; }

}  // namespace lumo::engine
