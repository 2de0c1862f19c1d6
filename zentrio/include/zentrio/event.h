// A flag that threads can set, clear and wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zentrio {

class Event {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> lk(m_);
      flag_ = true;
    }
    cv_.notify_all();
  }
  void clear() {
    std::lock_guard<std::mutex> lk(m_);
    flag_ = false;
  }
  // Calls `read` and clears the flag in one step under the flag's lock, so that no set()
  // falls between the two: what `read` saw is older than any flag set afterwards.
  template <class F>
  auto read_and_clear(F&& read) {
    std::lock_guard<std::mutex> lk(m_);
    auto result = read();
    flag_ = false;
    return result;
  }
  bool is_set() const {
    std::lock_guard<std::mutex> lk(m_);
    return flag_;
  }
  void wait() {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [this] { return flag_; });
  }
  // True when the flag was set within the timeout.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, timeout, [this] { return flag_; });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool flag_ = false;
};

}  // namespace zentrio
