// Cyclic synchronisation of devices with the process image.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zentrio/event.h"
#include "zentrio/io_event.h"
#include "zentrio/value.h"

namespace zentrio {

class Zentrio;
class IOBase;
namespace detail {
class ProcimgHandle;
struct WriterProbe;
}  // namespace detail

// A detected change waiting for its event function.
struct QueuedEvent {
  IOEvent registration;
  std::string ioname;
  Value iovalue;
};

// A mutex that can also be waited for with a time limit (the synchronisation
// pass waits for the cycle function only so long). Built on a condition
// variable, so that thread checkers see every hand-over.
class RefreshLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [this] { return !locked_; });
    locked_ = true;
  }
  bool try_lock() {
    std::lock_guard<std::mutex> lk(m_);
    if (locked_) return false;
    locked_ = true;
    return true;
  }
  template <class Rep, class Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock<std::mutex> lk(m_);
    if (!cv_.wait_for(lk, timeout, [this] { return !locked_; })) return false;
    locked_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> lk(m_);
      locked_ = false;
    }
    cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool locked_ = false;
};

// The synchronisation thread of a module object. Each pass reads the used
// image once, copies the inputs of every device under automatic
// synchronisation into its buffer, detects the changes that trigger events
// and writes the device's outputs back. Passes start on multiples of the cycle
// time on the monotonic clock, so a late pass does not shift the later ones.
//
// There is one ProcimgWriter per module object; stopping ends its thread and
// the next start() runs a fresh one. lck_refresh is held for every pass and by
// the cycle loop while the cycle function runs; newdata is set after every
// successful pass and when the thread ends.
class ProcimgWriter {
 public:
  explicit ProcimgWriter(Zentrio& mod);
  ~ProcimgWriter();
  ProcimgWriter(const ProcimgWriter&) = delete;
  ProcimgWriter& operator=(const ProcimgWriter&) = delete;

  // Cycle time in whole milliseconds, 5 to 2000 (else ValueError).
  int refresh() const { return refresh_ms_.load(); }
  void set_refresh(int milliseconds);

  // The thread runs and has not been asked to stop.
  bool is_alive() const { return alive_.load() && !stop_requested(); }
  // Starts the thread unless it runs; a stopping thread is waited for first.
  void start();
  // Ends the thread after its current pass.
  void stop();
  // Waits up to timeout for the thread to end; true when it has ended.
  bool join(std::chrono::milliseconds timeout);

  // Event detection, on only while mainloop runs. Switching off empties both
  // event queues and forgets delayed events. Returns false when the thread
  // does not run (detection then stays off).
  bool set_collecting(bool on);
  bool collecting() const { return collecting_.load(); }

  // Stepping: the thread runs a pass only when step() asks for one instead of
  // on the clock. For tests and for simulations that drive time themselves.
  void set_stepping(bool on);
  // Lets the thread run that many passes and returns when they are done;
  // false when the thread ended or does not run.
  bool step(int passes = 1);
  // Passes finished since the module object was made (failed ones included).
  std::uint64_t passes() const { return passes_.load(); }

  RefreshLock lck_refresh;
  Event newdata;

 private:
  friend class Zentrio;
  friend struct detail::WriterProbe;

  struct Delayed {
    IOEvent registration;
    IOBase* io;
    std::string ioname;
    Value iovalue;
    long long count;
  };
  struct Triggered {
    IOEvent registration;
    IOBase* io;
    std::optional<Value> value;  // bits carry their value, byte IOs read it afterwards
  };
  struct RunningCallback {
    std::shared_ptr<EventCallback> callback;
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };

  bool stop_requested() const;
  bool stepping() const;
  // Gives the thread the module's real-time settings.
  void apply_realtime(std::thread::native_handle_type thread);
  void run();
  void finish(detail::ProcimgHandle* handle);
  // The thread's own handle on the image; IoFailure when it cannot be opened now.
  std::unique_ptr<detail::ProcimgHandle> open_handle();
  // One pass over the refresh list; throws IoFailure on I/O failures.
  void pass(detail::ProcimgHandle& handle, std::vector<std::uint8_t>& image);
  // Offset and length of a device's outputs in the image.
  using OutputSpan = std::pair<std::size_t, std::size_t>;
  // The pass's work per device: inputs in, changes found, outputs copied into the image
  // and their spans listed in `writes`.
  void pass_devices(detail::ProcimgHandle& handle, std::vector<std::uint8_t>& image, bool monitoring, bool collecting,
                    std::vector<Triggered>& triggered, std::vector<OutputSpan>& writes);
  void queue_triggered(std::vector<Triggered>& triggered);
  void age_delayed();
  // Sleeps until the deadline, a stop request or (stepping) a step; false when stopped.
  bool pace(std::chrono::steady_clock::time_point deadline);
  void pass_done();

  // Queues an event for mainloop or for its own thread.
  void enqueue(QueuedEvent event);
  // Queues all of them under one lock, in their order, and empties the list.
  void enqueue_all(std::vector<QueuedEvent>& events);
  // Swaps every event waiting for mainloop into `batch` (which must be empty), under
  // one lock; waits up to timeout for the first, ends early when wake() says so or
  // when the thread ends. Returns how the queue was found: true when events were
  // already waiting, false when it had to wait (or `batch` stays empty).
  bool take_main(std::chrono::milliseconds timeout, const std::function<bool()>& wake, std::vector<QueuedEvent>& batch);
  void notify_main();
  void clear_queues();

  void start_starter();
  void stop_starter();
  void starter_run();
  void reap_callbacks(bool all);
  // Asks every running as-thread event function to end.
  void stop_callbacks();
  // Stops the thread, the starter and all event threads and waits for them.
  void shutdown();

  Zentrio* mod_;
  std::atomic<int> refresh_ms_{50};

  // Thread handle; guarded by thread_lock_.
  std::mutex thread_lock_;
  std::thread thread_;
  std::atomic<bool> alive_{false};
  Event ended_;

  // Stop and stepping requests; guarded by ctl_lock_.
  mutable std::mutex ctl_lock_;
  std::condition_variable ctl_cv_;
  bool stop_ = false;
  bool stepping_ = false;
  std::uint64_t step_target_ = 0;
  std::atomic<std::uint64_t> passes_{0};

  std::atomic<bool> collecting_{false};
  // Guarded by lck_refresh.
  std::vector<Delayed> delayed_;

  // Both queues are guarded by queue_lock_.
  std::mutex queue_lock_;
  std::condition_variable main_cv_;
  std::condition_variable thread_cv_;
  // A vector, swapped with mainloop's batch, so that both keep their storage.
  std::vector<QueuedEvent> main_queue_;
  std::deque<QueuedEvent> thread_queue_;

  std::mutex starter_lock_;
  std::thread starter_;

  std::mutex callback_lock_;
  std::list<RunningCallback> callbacks_;
};

}  // namespace zentrio
