// One-shot timers. On a real clock they wait on the timer thread; on a virtual
// clock the world checks them each frame. Either way an expiry only posts to the
// main thread, and Stop drops an expiry that was already posted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo::engine {

class World;

class TimerService {
public:
    explicit TimerService(World& world);
    ~TimerService();

    // `fire` runs on the timer thread (real clock) or the main thread (virtual clock),
    // at real time `due` in the clock's seconds.
    void Schedule(double due, std::function<void()> fire);
    // Virtual clock: fires what is due at `now`.
    void FireDue(double now);
    size_t Pending() const;

private:
    struct Entry {
        double due;
        unsigned long long seq;
        std::function<void()> fire;
    };
    void ThreadMain();

    World& m_world;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Entry> m_entries;
    unsigned long long m_seq = 0;
    bool m_quit = false;
    std::thread m_thread;
};

class OneShotTimer {
public:
    explicit OneShotTimer(World& world);
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // (Re)arms the timer; `onExpired` runs on the main thread after `seconds` of real time.
    void Start(double seconds, std::function<void()> onExpired);
    void Stop();
    bool Running() const;

private:
    struct State {
        std::atomic<unsigned long long> generation{0};
        bool running = false;
        std::function<void()> onExpired;
    };
    World& m_world;
    std::shared_ptr<State> m_state;
};

}  // namespace lumo::engine
