// Runs synchronisation passes in the calling thread, without the thread's
// pacing, for measurements of the pass itself.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "module_state.h"
#include "zentrio/device.h"

namespace zentrio::detail {

struct WriterProbe {
  Zentrio& mod;
  std::unique_ptr<ProcimgHandle> handle;
  std::vector<std::uint8_t> image;

  // Puts every device on the refresh list without starting the thread.
  explicit WriterProbe(Zentrio& m) : mod(m), handle(state_of(m).create_handle()), image(static_cast<std::size_t>(state_of(m).length)) {
    auto& st = state_of(m);
    m.readprocimg();
    std::lock_guard<RefreshLock> lk(st.writer.lck_refresh);
    for (const auto& dev : m.device.all()) {
      {
        std::lock_guard<std::mutex> dl(DeviceAccess::lock(*dev));
        DeviceAccess::filter(*dev) = DeviceAccess::buffer(*dev);
      }
      DeviceAccess::set_autorefresh(*dev, true);
      st.refresh_list.push_back(dev);
    }
  }
  void collect(bool on) { state_of(mod).writer.collecting_ = on; }
  void pass() {
    auto& w = state_of(mod).writer;
    std::lock_guard<RefreshLock> lk(w.lck_refresh);
    w.pass(*handle, image);
    if (w.collecting_.load()) w.age_delayed();
  }
  // Calls the event functions waiting for mainloop in this thread, as mainloop does; returns
  // how many ran.
  std::size_t run_events() {
    auto& w = state_of(mod).writer;
    thread_local std::vector<QueuedEvent> batch;
    batch.clear();
    w.take_main(std::chrono::milliseconds(0), [] { return true; }, batch);
    for (QueuedEvent& ev : batch) ev.registration.func(ev.ioname, ev.iovalue);
    return batch.size();
  }
  // Empties the event queues; returns how many events waited.
  std::size_t drain() {
    auto& w = state_of(mod).writer;
    std::lock_guard<std::mutex> lk(w.queue_lock_);
    std::size_t n = w.main_queue_.size() + w.thread_queue_.size();
    w.main_queue_.clear();
    w.thread_queue_.clear();
    return n;
  }
};

}  // namespace zentrio::detail
