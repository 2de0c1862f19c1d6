#include "zentrio/procimg_writer.h"

#include <algorithm>
#include <cstring>

#include "module_state.h"
#include "realtime.h"
#include "text.h"
#include "zentrio/device.h"
#include "zentrio/errors.h"
#include "zentrio/module.h"

namespace zentrio {

using detail::fmt;
using Clock = std::chrono::steady_clock;

ProcimgWriter::ProcimgWriter(Zentrio& mod) : mod_(&mod) {}

ProcimgWriter::~ProcimgWriter() { shutdown(); }

void ProcimgWriter::set_refresh(int milliseconds) {
  if (milliseconds < 5 || milliseconds > 2000) throw ValueError("refresh time must be 5 to 2000 milliseconds");
  refresh_ms_ = milliseconds;
}

bool ProcimgWriter::stop_requested() const {
  std::lock_guard<std::mutex> lk(ctl_lock_);
  return stop_;
}

void ProcimgWriter::start() {
  std::lock_guard<std::mutex> tl(thread_lock_);
  if (thread_.joinable()) {
    if (alive_.load() && !stop_requested()) return;
    // A stopping thread finishes its pass first; it never waits for thread_lock_.
    thread_.join();
  }
  {
    std::lock_guard<std::mutex> lk(ctl_lock_);
    stop_ = false;
    step_target_ = passes_.load();
  }
  ended_.clear();
  alive_ = true;
  thread_ = std::thread([this] { run(); });
  // Given here, under thread_lock_, so that a cycle loop that takes the thread over sees them.
  apply_realtime(thread_.native_handle());
}

void ProcimgWriter::stop() {
  {
    std::lock_guard<std::mutex> lk(ctl_lock_);
    stop_ = true;
  }
  ctl_cv_.notify_all();
}

bool ProcimgWriter::join(std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> tl(thread_lock_);
  if (!thread_.joinable()) return true;
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  if (!ended_.wait_for(timeout)) return false;
  thread_.join();
  return true;
}

void ProcimgWriter::set_stepping(bool on) {
  {
    std::lock_guard<std::mutex> lk(ctl_lock_);
    stepping_ = on;
    step_target_ = passes_.load();
  }
  ctl_cv_.notify_all();
}

bool ProcimgWriter::step(int count) {
  std::unique_lock<std::mutex> lk(ctl_lock_);
  if (!alive_.load() || stop_) return false;
  step_target_ += static_cast<std::uint64_t>(std::max(count, 0));
  const std::uint64_t target = step_target_;
  ctl_cv_.notify_all();
  ctl_cv_.wait(lk, [&] { return passes_.load() >= target || !alive_.load(); });
  return passes_.load() >= target;
}

void ProcimgWriter::pass_done() {
  {
    std::lock_guard<std::mutex> lk(ctl_lock_);
    ++passes_;
  }
  ctl_cv_.notify_all();
}

bool ProcimgWriter::pace(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lk(ctl_lock_);
  ctl_cv_.wait_until(lk, deadline, [&] { return stop_ || stepping_; });
  if (stepping_) ctl_cv_.wait(lk, [&] { return stop_ || !stepping_ || step_target_ > passes_.load(); });
  return !stop_;
}

// The thread

void ProcimgWriter::run() {
  auto& st = detail::state_of(*mod_);
  // Opened by the first pass: a handle that cannot be opened yet (the image file missing, the
  // server away for a moment) is a failed access like any other, counted and retried.
  std::unique_ptr<detail::ProcimgHandle> handle;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(st.length));
  auto cycle = [this] { return std::chrono::milliseconds(refresh_ms_.load()); };
  Clock::duration wait_limit = cycle();
  bool failing = false;
  bool wait_for_step = true;
  // The multiple of the cycle time the next pass is due at; unknown (the epoch) at first and in stepping mode.
  Clock::time_point due{};
  const bool statistics = st.opts.statistics;
  if (statistics) st.sync_stats.begin_series(refresh_ms_.load());

  while (true) {
    // In stepping mode every pass waits for its step; otherwise only the stop flag counts here.
    if (wait_for_step) {
      std::unique_lock<std::mutex> lk(ctl_lock_);
      if (stepping_) ctl_cv_.wait(lk, [&] { return stop_ || !stepping_ || step_target_ > passes_.load(); });
      if (stop_) break;
    }
    wait_for_step = true;
    const auto start = Clock::now();
    std::unique_lock<RefreshLock> lk(lck_refresh, std::defer_lock);
    if (!lk.try_lock_for(wait_limit)) {
      // The cycle function still runs.
      st.warn(WarningCategory::Runtime, fmt("cycle time of {0} ms exceeded in your cycle function", refresh_ms_.load()));
      wait_limit = cycle();
      wait_for_step = false;
      if (stop_requested()) break;
      continue;
    }

    bool ok = true;
    std::string failure;
    try {
      if (!handle) handle = open_handle();
      pass(*handle, image);
    } catch (const detail::IoFailure& e) {
      ok = false;
      failure = e.what();
    } catch (const std::exception& e) {
      // The error limit was reached while a shared IO was written, or worse.
      lk.unlock();
      st.warn(WarningCategory::Runtime, e.what());
      break;
    }

    if (!ok) {
      try {
        st.gotioerror("autorefresh", failure, !failing);
      } catch (const RuntimeError& e) {
        lk.unlock();
        st.warn(WarningCategory::Runtime, e.what());
        break;
      }
    } else if (failing) {
      if (st.debug_level.load() == 0) {
        st.warn(WarningCategory::Runtime, "recover from io errors on process image");
      } else {
        st.warn(WarningCategory::Runtime,
                fmt("recover from io errors on process image - total count of {0} errors now", st.ioerrors.load()));
      }
    }
    if (collecting_.load()) age_delayed();
    lk.unlock();
    if (ok) {
      st.pass_due.store(due.time_since_epoch().count(), std::memory_order_relaxed);
      newdata.set();
    }
    pass_done();

    const auto now = Clock::now();
    if (ok && statistics) st.sync_stats.record(start, now - start, due, refresh_ms_.load(std::memory_order_relaxed));
    due = {};
    if (!ok) {
      // The first failure of a series retries at once; further ones wait for the
      // next cycle, so a missing image does not spin a processor core.
      const bool first = !failing;
      failing = true;
      wait_limit = cycle();
      if (first) continue;
      const auto phase = now.time_since_epoch() % cycle();
      due = now - phase + cycle();
      if (!pace(due)) break;
      wait_for_step = false;
      continue;
    }
    failing = false;
    Clock::duration phase{};
    if (now - start > cycle()) {
      st.warn(WarningCategory::Runtime, fmt("io refresh time of {0} ms exceeded!", refresh_ms_.load()));
      // Due at the multiple that passed meanwhile.
      due = now - now.time_since_epoch() % cycle();
    } else {
      phase = now.time_since_epoch() % cycle();
      due = now - phase + cycle();
      if (!pace(due)) break;
      wait_for_step = false;
    }
    if (stepping()) due = {};
    wait_limit = phase;
  }
  finish(handle.get());
}

bool ProcimgWriter::stepping() const {
  std::lock_guard<std::mutex> lk(ctl_lock_);
  return stepping_;
}

void ProcimgWriter::apply_realtime(pthread_t thread) {
  auto& st = detail::state_of(*mod_);
  Realtime rt = st.sync_realtime();
  if (rt.empty()) return;
  // The rights were checked when the settings were made; what changed since can only be told.
  rt.prefer = true;
  detail::apply_thread_realtime(thread, "the synchronisation thread", rt,
                                [&st](const std::string& text) { st.warn(WarningCategory::Runtime, text); });
}

std::unique_ptr<detail::ProcimgHandle> ProcimgWriter::open_handle() {
  // A changed configuration (ConfigChanged) is no runtime error and ends the thread for good.
  try {
    return detail::state_of(*mod_).create_handle();
  } catch (const RuntimeError& e) {
    throw detail::IoFailure(e.what());
  }
}

void ProcimgWriter::finish(detail::ProcimgHandle* handle) {
  collecting_ = false;
  if (handle) handle->close();
  // Not alive before the waiters wake: a loop woken by the end must not take it for new data.
  {
    std::lock_guard<std::mutex> lk(ctl_lock_);
    alive_ = false;
  }
  newdata.set();
  ctl_cv_.notify_all();
  {
    std::lock_guard<std::mutex> lk(queue_lock_);
  }
  main_cv_.notify_all();
  thread_cv_.notify_all();
  ended_.set();
}

void ProcimgWriter::pass(detail::ProcimgHandle& handle, std::vector<std::uint8_t>& image) {
  auto& st = detail::state_of(*mod_);
  handle.read_at(0, image);
  const bool monitoring = st.monitoring();
  const bool collecting = collecting_.load();
  // Kept per thread so that passes with events reuse its storage; the events of the whole
  // pass are queued at its end, under one lock.
  thread_local std::vector<Triggered> triggered;
  triggered.clear();
  // The outputs are copied into the image under each device's lock and written after the
  // device work and the events, one write per device as before: that work then runs on warm
  // caches instead of after every system call.
  thread_local std::vector<OutputSpan> writes;
  writes.clear();
  try {
    pass_devices(handle, image, monitoring, collecting, triggered, writes);
  } catch (const detail::IoFailure&) {
    // The changes are in the comparison copies already; deliver them before failing the pass.
    // The outputs are written again by the next pass.
    queue_triggered(triggered);
    throw;
  }
  if (!triggered.empty()) queue_triggered(triggered);
  for (const auto& [at, n] : writes) handle.write_at(at, std::span<const std::uint8_t>(image.data() + at, n));
  if (handle.buffered()) handle.flush();
}

void ProcimgWriter::pass_devices(detail::ProcimgHandle& handle, std::vector<std::uint8_t>& image, bool monitoring,
                                 bool collecting, std::vector<Triggered>& triggered, std::vector<OutputSpan>& writes) {
  auto& st = detail::state_of(*mod_);
  for (const auto& dev : st.refresh_list) {
    std::lock_guard<std::mutex> dl(detail::DeviceAccess::lock(*dev));
    Bytes& buf = detail::DeviceAccess::buffer(*dev);
    const auto off = static_cast<std::size_t>(dev->offset());
    const auto len = buf.size();
    const bool shared = dev->is_shared();
    if (shared) {
      auto& pending = detail::DeviceAccess::pending(*dev);
      for (IOBase* io : pending) {
        if (!detail::IOAccess::write_to_procimg_locked(*io)) throw detail::IoFailure("error on _write_to_procimg");
      }
      pending.clear();
      // Read the span again so the device sees its own writes and those of other processes.
      handle.read_at(off, std::span<std::uint8_t>(image.data() + off, len));
    }
    Span out = dev->span_out();
    if (monitoring || shared) {
      std::memcpy(buf.data(), image.data() + off, len);
    } else {
      Span inp = dev->span_inp();
      if (inp.size() > 0) {
        std::memcpy(buf.data() + inp.start, image.data() + off + static_cast<std::size_t>(inp.start),
                    static_cast<std::size_t>(inp.size()));
      }
    }

    auto& events = detail::DeviceAccess::events(*dev);
    Bytes& filter = detail::DeviceAccess::filter(*dev);
    if (collecting && !events.empty() && filter != buf) {
      for (auto& [cio, regs] : events) {
        auto* io = const_cast<IOBase*>(cio);
        const auto s = static_cast<std::size_t>(io->slc_start());
        const auto e = static_cast<std::size_t>(io->slc_stop());
        if (e > buf.size()) continue;
        if (io->is_bit()) {
          const std::uint8_t mask = static_cast<std::uint8_t>(1u << io->bitaddress());
          const bool now = (buf[s] & mask) != 0;
          if (now == ((filter[s] & mask) != 0)) continue;
          for (const IOEvent& reg : regs) {
            if (reg.edge == BOTH || (reg.edge == RISING && now) || (reg.edge == FALLING && !now)) {
              triggered.push_back(Triggered{reg, io, Value(now)});
            }
          }
        } else {
          if (std::memcmp(buf.data() + s, filter.data() + s, e - s) == 0) continue;
          for (const IOEvent& reg : regs) triggered.push_back(Triggered{reg, io, std::nullopt});
        }
      }
      filter = buf;
    }
    if (!monitoring && !shared && out.size() > 0) {
      const std::size_t at = off + static_cast<std::size_t>(out.start);
      const auto n = static_cast<std::size_t>(out.size());
      std::memcpy(image.data() + at, buf.data() + out.start, n);
      writes.emplace_back(at, n);
    }
  }
}

void ProcimgWriter::queue_triggered(std::vector<Triggered>& triggered) {
  const long long cycle = refresh_ms_.load();
  thread_local std::vector<QueuedEvent> now;
  now.clear();
  for (auto& t : triggered) {
    // Byte-oriented IOs give their typed value, read outside the device lock.
    Value value = t.value ? std::move(*t.value) : t.io->value();
    IOEvent& reg = t.registration;
    if (reg.delay == 0) {
      now.push_back(QueuedEvent{std::move(reg), t.io->name(), std::move(value)});
      continue;
    }
    const long long count = (reg.delay + cycle - 1) / cycle;
    auto it = std::find_if(delayed_.begin(), delayed_.end(), [&](const Delayed& d) {
      return d.io == t.io && d.registration.edge == reg.edge && d.registration.func.same(reg.func) && d.iovalue == value;
    });
    if (it == delayed_.end()) {
      delayed_.push_back(Delayed{std::move(reg), t.io, t.io->name(), std::move(value), count});
    } else if (reg.overwrite) {
      it->count = count;
    }
  }
  triggered.clear();
  enqueue_all(now);
}

void ProcimgWriter::age_delayed() {
  for (auto it = delayed_.begin(); it != delayed_.end();) {
    if (it->registration.overwrite && !(it->io->value() == it->iovalue)) {
      it = delayed_.erase(it);
      continue;
    }
    if (--it->count <= 0) {
      enqueue(QueuedEvent{it->registration, it->ioname, it->iovalue});
      it = delayed_.erase(it);
      continue;
    }
    ++it;
  }
}

// Event queues

void ProcimgWriter::enqueue_all(std::vector<QueuedEvent>& events) {
  if (events.empty()) return;
  bool to_main = false, to_threads = false;
  {
    std::lock_guard<std::mutex> lk(queue_lock_);
    for (auto& ev : events) {
      const bool threaded = ev.registration.as_thread;
      (threaded ? to_threads : to_main) = true;
      if (threaded)
        thread_queue_.push_back(std::move(ev));
      else
        main_queue_.push_back(std::move(ev));
    }
  }
  events.clear();
  if (to_main) main_cv_.notify_all();
  if (to_threads) thread_cv_.notify_all();
}

void ProcimgWriter::enqueue(QueuedEvent event) {
  const bool threaded = event.registration.as_thread;
  {
    std::lock_guard<std::mutex> lk(queue_lock_);
    if (threaded)
      thread_queue_.push_back(std::move(event));
    else
      main_queue_.push_back(std::move(event));
  }
  (threaded ? thread_cv_ : main_cv_).notify_all();
}

bool ProcimgWriter::take_main(std::chrono::milliseconds timeout, const std::function<bool()>& wake,
                              std::vector<QueuedEvent>& batch) {
  std::unique_lock<std::mutex> lk(queue_lock_);
  const bool waiting = !main_queue_.empty();
  if (!waiting) main_cv_.wait_for(lk, timeout, [&] { return !main_queue_.empty() || wake() || !alive_.load(); });
  batch.swap(main_queue_);
  return waiting;
}

void ProcimgWriter::notify_main() {
  {
    std::lock_guard<std::mutex> lk(queue_lock_);
  }
  main_cv_.notify_all();
  thread_cv_.notify_all();
}

void ProcimgWriter::clear_queues() {
  std::lock_guard<std::mutex> lk(queue_lock_);
  main_queue_.clear();
  thread_queue_.clear();
}

bool ProcimgWriter::set_collecting(bool on) {
  const bool alive = is_alive();
  if (on && alive) {
    if (!collecting_.load()) {
      std::lock_guard<RefreshLock> lk(lck_refresh);
      collecting_ = true;
    }
    start_starter();
    return true;
  }
  {
    std::lock_guard<RefreshLock> lk(lck_refresh);
    collecting_ = false;
    delayed_.clear();
    clear_queues();
  }
  notify_main();
  stop_starter();
  stop_callbacks();
  return alive;
}

// As-thread events

void ProcimgWriter::start_starter() {
  std::lock_guard<std::mutex> lk(starter_lock_);
  if (starter_.joinable()) {
    if (starter_.get_id() == std::this_thread::get_id()) return;
    starter_.join();
  }
  starter_ = std::thread([this] { starter_run(); });
}

void ProcimgWriter::stop_starter() {
  notify_main();
  std::lock_guard<std::mutex> lk(starter_lock_);
  if (starter_.joinable() && starter_.get_id() != std::this_thread::get_id()) starter_.join();
}

void ProcimgWriter::starter_run() {
  auto& st = detail::state_of(*mod_);
  while (collecting_.load()) {
    std::unique_lock<std::mutex> lk(queue_lock_);
    thread_cv_.wait_for(lk, std::chrono::seconds(1), [&] { return !thread_queue_.empty() || !collecting_.load(); });
    if (!collecting_.load()) break;
    if (thread_queue_.empty()) {
      lk.unlock();
      reap_callbacks(false);
      continue;
    }
    QueuedEvent ev = std::move(thread_queue_.front());
    thread_queue_.pop_front();
    lk.unlock();

    auto cb = std::make_shared<EventCallback>();
    cb->ioname = std::move(ev.ioname);
    cb->iovalue = std::move(ev.iovalue);
    cb->func = ev.registration.func;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([cb, done, &st] {
      try {
        cb->func(*cb);
      } catch (const std::exception& e) {
        // An as-thread event function ends only its own thread.
        st.warn(WarningCategory::Runtime,
                fmt("event function '{0}' of io '{1}' ended with an error: {2}", cb->func.name(), cb->ioname, e.what()));
      }
      done->store(true);
    });
    {
      std::lock_guard<std::mutex> cl(callback_lock_);
      callbacks_.push_back(RunningCallback{cb, done, std::move(t)});
    }
    reap_callbacks(false);
  }
}

void ProcimgWriter::reap_callbacks(bool all) {
  std::list<RunningCallback> finished;
  {
    std::lock_guard<std::mutex> lk(callback_lock_);
    for (auto it = callbacks_.begin(); it != callbacks_.end();) {
      const bool self = it->thread.get_id() == std::this_thread::get_id();
      if (!self && (all || it->done->load())) {
        auto next = std::next(it);
        finished.splice(finished.end(), callbacks_, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  for (auto& r : finished) r.thread.join();
}

void ProcimgWriter::stop_callbacks() {
  std::lock_guard<std::mutex> lk(callback_lock_);
  for (auto& r : callbacks_) r.callback->stop();
}

void ProcimgWriter::shutdown() {
  stop();
  {
    std::lock_guard<std::mutex> tl(thread_lock_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  collecting_ = false;
  stop_starter();
  stop_callbacks();
  reap_callbacks(true);
}

}  // namespace zentrio
