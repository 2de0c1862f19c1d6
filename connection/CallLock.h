// A lock that can be waited for with a time limit, built on a mutex and a condition variable.
// (std::timed_mutex waits in a call that thread checkers cannot follow.)
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class CallLock final {
public:
    void lock()
    {
        std::unique_lock guard(mutex_);
        free_.wait(guard, [this] { return !busy_; });
        busy_ = true;
    }

    template <typename Rep, typename Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period> &limit)
    {
        std::unique_lock guard(mutex_);
        if (!free_.wait_for(guard, limit, [this] { return !busy_; }))
            return false;
        busy_ = true;
        return true;
    }

    bool try_lock()
    {
        std::lock_guard guard(mutex_);
        if (busy_)
            return false;
        busy_ = true;
        return true;
    }

    void unlock()
    {
        {
            std::lock_guard guard(mutex_);
            busy_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool busy_ = false;
};
