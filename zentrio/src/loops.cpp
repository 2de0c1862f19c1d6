// Automatic synchronisation, the event loop, the cycle loop and end signals.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// Automatic synchronisation

void Zentrio::autorefresh_device(Device& d, bool activate) {
  auto& st = *st_;
  std::shared_ptr<Device> dev;
  for (const auto& kept : chosen(d)) dev = kept;
  if (!dev) return;
  auto& writer = st.writer;
  if (activate) {
    {
      std::lock_guard<RefreshLock> lk(writer.lck_refresh);
      if (std::find(st.refresh_list.begin(), st.refresh_list.end(), dev) != st.refresh_list.end()) return;
    }
    readprocimg(d);
    {
      std::lock_guard<std::mutex> lk(detail::DeviceAccess::lock(d));
      detail::DeviceAccess::filter(d) = detail::DeviceAccess::buffer(d);
    }
    detail::DeviceAccess::set_autorefresh(d, true);
    {
      std::lock_guard<RefreshLock> lk(writer.lck_refresh);
      if (std::find(st.refresh_list.begin(), st.refresh_list.end(), dev) == st.refresh_list.end()) {
        st.refresh_list.push_back(dev);
      }
    }
    writer.start();
    return;
  }
  bool empty;
  {
    std::lock_guard<RefreshLock> lk(writer.lck_refresh);
    auto it = std::find(st.refresh_list.begin(), st.refresh_list.end(), dev);
    if (it == st.refresh_list.end()) return;
    st.refresh_list.erase(it);
    empty = st.refresh_list.empty();
  }
  detail::DeviceAccess::set_autorefresh(d, false);
  if (empty) writer.stop();
  if (!st.monitoring()) writeprocimg(d);
}

void Zentrio::autorefresh_all() {
  for (const auto& dev : device.all()) dev->autorefresh(true);
}

ProcimgWriter& Zentrio::imgwriter() { return st_->writer; }

// Loops

void Zentrio::refuse_loop(const char* which) {
  auto& st = *st_;
  if (st.scope_flag.load()) {
    throw RuntimeError(fmt("Can not start {0} inside a context manager (with statement)", which));
  }
  if (st.loop_running.load()) throw RuntimeError("can not start multiple loops mainloop/cycleloop");
  bool any;
  {
    std::lock_guard<RefreshLock> lk(st.writer.lck_refresh);
    any = !st.refresh_list.empty();
  }
  if (!any) {
    throw RuntimeError(fmt("no device with autorefresh activated - use autorefresh=True or call .autorefresh_all() "
                           "before entering {0}",
                           which));
  }
}

void Zentrio::claim_loop() {
  auto& st = *st_;
  bool expected = false;
  if (!st.loop_running.compare_exchange_strong(expected, true)) {
    throw RuntimeError("can not start multiple loops mainloop/cycleloop");
  }
  // Cleared before a loop thread starts, so that an exit() right after this call is not lost.
  exitsignal.clear();
  st.exit_request.clear();
}

void Zentrio::start_loop_thread(std::function<void()> body) {
  auto& st = *st_;
  std::lock_guard<std::mutex> lk(st.loop_lock);
  // A loop that cannot get its thread gives its claim back.
  struct Release {
    std::atomic<bool>* running;
    ~Release() {
      if (running) *running = false;
    }
  } release{&st.loop_running};
  // A loop thread that ended earlier is collected before the next one starts.
  if (st.loop_thread.joinable()) st.loop_thread.join();
  st.loop_done.clear();
  st.loop_thread = std::thread([this, body = std::move(body)] {
    auto& s = *st_;
    try {
      body();
    } catch (const std::exception& e) {
      s.warn(WarningCategory::Runtime, e.what());
    }
    s.loop_done.set();
  });
  release.running = nullptr;
}

void Zentrio::mainloop(bool blocking) {
  refuse_loop("mainloop");
  claim_loop();
  if (!blocking) {
    start_loop_thread([this] { main_body(); });
    return;
  }
  main_body();
}

void Zentrio::main_body() {
  auto& st = *st_;
  auto& writer = st.writer;
  std::exception_ptr error;
  try {
    // Prefire: registrations that ask for it run once with the current values.
    std::vector<std::shared_ptr<Device>> devices;
    {
      std::lock_guard<RefreshLock> lk(writer.lck_refresh);
      devices = st.refresh_list;
    }
    for (const auto& dev : devices) {
      std::vector<std::pair<IOEvent, IOBase*>> prefire;
      {
        std::lock_guard<std::mutex> lk(detail::DeviceAccess::lock(*dev));
        detail::DeviceAccess::filter(*dev) = detail::DeviceAccess::buffer(*dev);
        for (const auto& [io, regs] : detail::DeviceAccess::events(*dev)) {
          for (const IOEvent& reg : regs) {
            if (reg.prefire) prefire.emplace_back(reg, const_cast<IOBase*>(io));
          }
        }
      }
      for (auto& [reg, io] : prefire) {
        Value value = io->value();
        const bool on = value.truth();
        if (reg.edge == BOTH || (reg.edge == RISING && on) || (reg.edge == FALLING && !on)) {
          writer.enqueue(QueuedEvent{reg, io->name(), std::move(value)});
        }
      }
    }
    writer.set_collecting(true);

    const int level = st.debug_level.load();
    bool measuring = false;
    bool muted = false;
    Clock::time_point measure_start;
    auto wake = [&st] { return st.exit_request.is_set(); };
    // The waiting events are taken in one batch; the measurement runs over events that
    // follow each other without the queue running empty, as one backlog.
    std::vector<QueuedEvent> batch;
    while (!st.exit_request.is_set()) {
      batch.clear();
      const bool backlog = writer.take_main(std::chrono::seconds(1), wake, batch);
      if (!backlog) measuring = muted = false;
      if (batch.empty()) {
        if (!st.exit_request.is_set() && !writer.is_alive()) throw RuntimeError("autorefresh thread not running");
        continue;
      }
      for (QueuedEvent& ev : batch) {
        // An event function may end the loop; the events after it are not run.
        if (st.exit_request.is_set()) break;
        if (level >= 0 && !measuring && !muted) {
          measuring = true;
          measure_start = Clock::now();
        }
        ev.registration.func(ev.ioname, ev.iovalue);
        if (measuring && Clock::now() - measure_start > std::chrono::milliseconds(writer.refresh())) {
          st.warn(WarningCategory::Runtime,
                  "can not execute all event functions in one cycle - optimize your event functions or rise .cycletime");
          measuring = false;
          muted = true;
        }
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  writer.set_collecting(false);
  st.loop_running = false;
  if (error) {
    exit(false);
    exit_jobs();
    std::rethrow_exception(error);
  }
  exit_jobs();
}

// A cycle loop's real-time settings: applied to the loop's thread and to the
// synchronisation thread while the loop runs, the old settings given back at its end.
class Zentrio::LoopRealtime {
 public:
  LoopRealtime(Zentrio& mod, const Realtime& rt) : st_(*mod.st_), active_(!rt.empty()) {
    if (!active_) return;
    {
      std::lock_guard<std::mutex> lk(st_.rt_lock);
      st_.loop_realtime = rt;
    }
    // Checked before the loop started; what a thread still refuses can only be told.
    Realtime applied = rt;
    applied.prefer = true;
    auto warn = [this](const std::string& text) { st_.warn(WarningCategory::Runtime, text); };
    self_ = ::pthread_self();
    self_old_ = detail::thread_settings(self_);
    detail::apply_thread_realtime(self_, "the cycle thread", applied, warn);
    std::lock_guard<std::mutex> tl(st_.writer.thread_lock_);
    if (st_.writer.thread_.joinable() && st_.writer.alive_.load()) {
      writer_ = st_.writer.thread_.native_handle();
      writer_id_ = st_.writer.thread_.get_id();
      writer_old_ = detail::thread_settings(writer_);
      detail::apply_thread_realtime(writer_, "the synchronisation thread", applied, warn);
    }
  }
  ~LoopRealtime() {
    if (!active_) return;
    {
      std::lock_guard<std::mutex> lk(st_.rt_lock);
      st_.loop_realtime.reset();
    }
    detail::restore_thread(self_, self_old_);
    std::lock_guard<std::mutex> tl(st_.writer.thread_lock_);
    // A synchronisation thread started during the loop ends with it or keeps the loop's settings
    // until it ends; the one that ran before gets its own back.
    if (writer_old_.valid && st_.writer.thread_.joinable() && st_.writer.thread_.get_id() == writer_id_ &&
        st_.writer.alive_.load()) {
      detail::restore_thread(writer_, writer_old_);
    }
  }
  LoopRealtime(const LoopRealtime&) = delete;
  LoopRealtime& operator=(const LoopRealtime&) = delete;

 private:
  detail::ModuleState& st_;
  bool active_;
  pthread_t self_{};
  detail::ThreadSettings self_old_;
  pthread_t writer_{};
  std::thread::id writer_id_;
  detail::ThreadSettings writer_old_;
};

Value Zentrio::cycleloop(const CycleFunction& func, int cycletime, bool blocking) {
  Realtime rt;
  {
    std::lock_guard<std::mutex> lk(st_->rt_lock);
    rt = st_->realtime;
  }
  return start_cycleloop(func, cycletime, blocking, std::move(rt));
}

Value Zentrio::cycleloop(const CycleFunction& func, int cycletime, bool blocking, const Realtime& realtime) {
  detail::validate_realtime(realtime);
  Realtime rt = realtime;
  auto warn = [this](const std::string& text) { st_->warn(WarningCategory::Runtime, text); };
  // Checked here, in the caller's thread, so that a missing right fails the call itself.
  if (!detail::check_scheduling_right(rt, warn)) rt.scheduling = Scheduling::Normal, rt.priority = 0;
  if (!detail::apply_memory_lock(rt, warn)) rt.lock_memory = false;
  return start_cycleloop(func, cycletime, blocking, std::move(rt));
}

Value Zentrio::start_cycleloop(const CycleFunction& func, int cycletime, bool blocking, Realtime rt) {
  refuse_loop("cycleloop");
  if (!func.callable()) throw ValueError(fmt("registered function '{0}' is not callable", func.name()));
  if (cycletime < 5 || cycletime > 2000) throw ValueError("refresh time must be 5 to 2000 milliseconds");
  claim_loop();
  if (!blocking) {
    start_loop_thread([this, func, cycletime, rt] { cycle_body(func, cycletime, true, rt); });
    return Value();
  }
  return cycle_body(func, cycletime, false, rt);
}

Value Zentrio::cycle_body(const CycleFunction& func, int cycletime, bool own_thread, const Realtime& rt) {
  auto& st = *st_;
  auto& writer = st.writer;
  const int old_cycletime = writer.refresh();
  Value result;
  std::exception_ptr error;
  LoopRealtime realtime(*this, rt);
  const bool statistics = st.opts.statistics;
  if (statistics) st.cycle_stats.begin_series(cycletime);
  try {
    if (cycletime != old_cycletime) {
      writer.set_refresh(cycletime);
      writer.newdata.clear();
      writer.newdata.wait_for(std::chrono::milliseconds(cycletime));
    }
    Cycletools tools(cycletime, *this);
    writer.newdata.clear();

    bool last_ran = false;
    while (result.is_none() && !last_ran) {
      // The synchronisation thread sets newdata when it ends, too: that wakes us at once, but is
      // no data to run on, unless an exit was asked for, which gets its last cycle.
      auto ended = [&] { return !writer.is_alive() && !st.exit_request.is_set(); };
      while (ended() || !writer.newdata.wait_for(std::chrono::milliseconds(2500)) || ended()) {
        if (!writer.is_alive()) {
          exit(false);
          throw RuntimeError("autorefresh thread not running");
        }
        st.warn(WarningCategory::Runtime, "no new io data in cycle loop for 2500 milliseconds");
        tools.last = st.exit_request.is_set();
      }
      // The synchronisation waits meanwhile: inputs stay as read, outputs are written together.
      std::lock_guard<RefreshLock> lk(writer.lck_refresh);
      // Cleared under the lock: a pass that ended while we waited for it is the one we
      // run on, and the next cycle waits for a pass that starts after this one.
      writer.newdata.clear();
      tools.begin_run();
      const Clock::time_point due{Clock::duration(st.pass_due.load(std::memory_order_relaxed))};
      tools.last = st.exit_request.is_set();
      result = func(tools);
      if (statistics) st.cycle_stats.record(tools.run_start_, Clock::now() - tools.run_start_, due, cycletime);
      tools.end_cycle();
      last_ran = tools.last;
    }
  } catch (...) {
    error = std::current_exception();
    if (!own_thread) {
      // The caller is to see the cycle function's error; a failure while ending the module on
      // top of it goes to the warning sink rather than hiding the first one.
      try {
        exit(false);
      } catch (const std::exception& e) {
        st.warn(WarningCategory::Runtime, std::string("could not end after an error in the cycle loop: ") + e.what());
      }
    }
  }
  st.loop_running = false;
  // The old cycle time came from the writer itself, so it is always one the writer takes.
  writer.set_refresh(old_cycletime);
  exit_jobs();
  if (error) std::rethrow_exception(error);
  return result;
}

// End signals

namespace {

// Write end of the self-pipe of the module object that handles the signals.
std::atomic<int> g_signal_fd{-1};

extern "C" void on_end_signal(int signo) {
  const int saved = errno;
  // A second signal ends the program at once.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGINT, &dfl, nullptr);
  sigaction(SIGTERM, &dfl, nullptr);
  const int fd = g_signal_fd.load();
  if (fd >= 0) {
    const unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
  }
  errno = saved;
}

}  // namespace

void Zentrio::handlesignalend(std::function<void()> cleanupfunc) {
  auto& st = *st_;
  {
    std::lock_guard<std::recursive_mutex> lk(st.exit_lock);
    st.cleanupfunc = std::move(cleanupfunc);
  }
  std::lock_guard<std::mutex> lk(st.signal_lock);
  if (st.signal_pipe[0] < 0) {
    if (::pipe2(st.signal_pipe, O_CLOEXEC) != 0) {
      throw RuntimeError(fmt("can not prepare the signal handling | {0}", std::strerror(errno)));
    }
    ::fcntl(st.signal_pipe[1], F_SETFL, O_NONBLOCK);
    const int fd = st.signal_pipe[0];
    st.signal_thread = std::thread([this, fd] { signal_watch(fd); });
  }
  g_signal_fd = st.signal_pipe[1];
  struct sigaction sa {};
  sa.sa_handler = on_end_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void Zentrio::signal_watch(int fd) {
  auto& st = *st_;
  while (true) {
    unsigned char b = 0;
    const ssize_t n = ::read(fd, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || b == 0) return;  // the module object ends
    try {
      st.exit_level |= 4;
      exit(true);
    } catch (const std::exception& e) {
      st.warn(WarningCategory::Runtime, e.what());
    }
  }
}

void Zentrio::stop_signal_watch() {
  auto& st = *st_;
  std::lock_guard<std::mutex> lk(st.signal_lock);
  if (st.signal_pipe[0] < 0) return;
  int mine = st.signal_pipe[1];
  if (g_signal_fd.compare_exchange_strong(mine, -1)) {
    // The handlers would write into a closed pipe; give the signals back.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGINT, &dfl, nullptr);
    sigaction(SIGTERM, &dfl, nullptr);
  }
  const unsigned char stop = 0;
  [[maybe_unused]] ssize_t n = ::write(st.signal_pipe[1], &stop, 1);
  if (st.signal_thread.joinable() && st.signal_thread.get_id() != std::this_thread::get_id()) st.signal_thread.join();
  ::close(st.signal_pipe[0]);
  ::close(st.signal_pipe[1]);
  st.signal_pipe[0] = st.signal_pipe[1] = -1;
}

// run_plc

Value run_plc(const CycleFunction& func, int cycletime, Options options) {
  options.autorefresh = true;
  Zentrio mod(std::move(options));
  mod.handlesignalend();
  return mod.cycleloop(func, cycletime);
}

}  // namespace zentrio
