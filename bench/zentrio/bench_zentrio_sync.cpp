// The synchronisation pass of 30 devices with 1000 IOs beside one raw pread of
// the used image plus one pwrite per device; the same pass with 50 changes whose
// event functions are called, beside the raw pass plus the write of the changed
// bytes (each pair alternating in random order, see paired.h); the latency from a change written by another process to the
// start of its event function beside bare polling at the same cycle; and the
// cycle-start jitter of cycleloop beside a bare absolute-time sleep loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_files.h"
#include "paired.h"
#include "writer_probe.h"
#include "zentrio/zentrio.h"

namespace {

using json = nlohmann::json;

using sync_layout::DEVICES;
using sync_layout::device_length;
using sync_layout::sync_config;
constexpr int CHANGED_DEVICES = 10;  // bits 0-4 of the first 10 devices change: 50 events

struct Files : BenchFiles {
  Files() : BenchFiles(sync_config()) {}
};

// A module object with events on 200 inputs (bits 0-5 of every device and word
// 0 of the first 20), passes run in the benchmark's thread.
struct PassFixture {
  Files files;
  std::unique_ptr<zentrio::Zentrio> mod;
  std::unique_ptr<zentrio::detail::WriterProbe> probe;
  int events = 0;
  long long calls = 0;
  PassFixture() {
    mod = std::make_unique<zentrio::Zentrio>(files.options());
    zentrio::EventFunction f([this](const std::string&, const zentrio::Value&) { ++calls; }, "count");
    for (int d = 0; d < DEVICES; ++d) {
      std::string p = "m" + std::to_string(d) + "_";
      for (int b = 0; b < 6; ++b, ++events) mod->io[p + "ib" + std::to_string(b)].reg_event(f);
      if (d < 20) {
        mod->io[p + "iw0"].reg_event(f);
        ++events;
      }
    }
    probe = std::make_unique<zentrio::detail::WriterProbe>(*mod);
    probe->collect(true);
  }
};

PassFixture& pass_fixture() {
  static PassFixture f;
  return f;
}

// The raw work of one pass: one read of the used image, one write per device's outputs.
void raw_pass(int fd, unsigned char* image, int length) {
  if (::pread(fd, image, static_cast<size_t>(length), 0) != length) std::abort();
  int offset = 0;
  for (int d = 0; d < DEVICES; ++d) {
    const int out = offset + 18, n = device_length(d) - 18;
    if (::pwrite(fd, image + out, static_cast<size_t>(n), out) != n) std::abort();
    offset += device_length(d);
  }
}

// Bits 0-4 of the first byte of the first 10 devices, toggled each call.
struct Toggler {
  std::vector<unsigned char> span;
  bool on = false;
  Toggler() {
    int n = 0;
    for (int d = 0; d < CHANGED_DEVICES; ++d) n += device_length(d);
    span.assign(static_cast<std::size_t>(n), 0);
  }
  void toggle(int fd) {
    on = !on;
    int offset = 0;
    for (int d = 0; d < CHANGED_DEVICES; ++d) {
      span[static_cast<std::size_t>(offset)] = on ? 0x1F : 0x00;
      offset += device_length(d);
    }
    rewrite(fd);
  }
  // The same write without a change, for the baseline: a toggle there would undo the
  // figure's change before its next pass.
  void rewrite(int fd) {
    if (::pwrite(fd, span.data(), span.size(), 0) != static_cast<ssize_t>(span.size())) std::abort();
  }
};

void BM_sync_pass_no_change_vs_raw(benchmark::State& state) {
  auto& f = pass_fixture();
  int fd = ::open(f.files.procimg.c_str(), O_RDWR);
  unsigned char image[zentrio::PROCESS_IMAGE_SIZE];
  f.probe->pass();
  paired::run(state, [&] { f.probe->pass(); }, [&] { raw_pass(fd, image, f.mod->length()); });
  ::close(fd);
  state.counters["ios"] = static_cast<double>(f.mod->io.size());
  state.counters["events"] = f.events;
}
BENCHMARK(BM_sync_pass_no_change_vs_raw);

void BM_sync_pass_50_events_vs_raw(benchmark::State& state) {
  auto& f = pass_fixture();
  int fd = ::open(f.files.procimg.c_str(), O_RDWR);
  unsigned char image[zentrio::PROCESS_IMAGE_SIZE];
  Toggler t;
  const long long calls_before = f.calls;
  std::size_t ran = 0;
  paired::run(
      state,
      [&] {
        t.toggle(fd);
        f.probe->pass();
        ran += f.probe->run_events();
      },
      [&] {
        t.rewrite(fd);
        raw_pass(fd, image, f.mod->length());
      });
  if (t.on) t.toggle(fd);
  f.probe->pass();
  f.probe->drain();
  ::close(fd);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["events_per_pass"] = static_cast<double>(ran) / iterations;
  state.counters["calls_per_pass"] = static_cast<double>(f.calls - calls_before) / iterations;
  if (f.calls - calls_before != static_cast<long long>(ran)) state.SkipWithError("event functions were not called");
}
BENCHMARK(BM_sync_pass_50_events_vs_raw);

// Latency: a child process writes changes at random points of the cycle and
// reports the monotonic time just before each write.

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

constexpr int CHANGES = 1000;

struct Writer {
  pid_t pid = -1;
  int go[2]{-1, -1}, stamps[2]{-1, -1};
  // Only async-signal-safe calls after fork.
  explicit Writer(const std::string& procimg) {
    if (::pipe(go) != 0 || ::pipe(stamps) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);  // else the end of the go pipe never shows
      ::close(stamps[0]);
      int fd = ::open(procimg.c_str(), O_RDWR);
      unsigned int seed = 12345;
      unsigned char on = 0;
      char c;
      while (::read(go[0], &c, 1) == 1) {
        seed = seed * 1103515245u + 12345u;
        timespec pause{0, static_cast<long>((seed >> 8) % 5000) * 1000};  // 0 to 5 ms
        ::nanosleep(&pause, nullptr);
        on ^= 1;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        double t0 = static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
        if (::pwrite(fd, &on, 1, 0) != 1) ::_exit(1);
        if (::write(stamps[1], &t0, sizeof t0) != sizeof t0) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(stamps[1]);
  }
  void next() {
    char c = 1;
    if (::write(go[1], &c, 1) != 1) std::abort();
  }
  double stamp() {
    double t0 = 0;
    if (::read(stamps[0], &t0, sizeof t0) != sizeof t0) std::abort();
    return t0;
  }
  ~Writer() {
    ::close(go[1]);
    ::close(stamps[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
};

void report(benchmark::State& state, std::vector<double> v, const char* unit_prefix) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))]; };
  state.counters[std::string(unit_prefix) + "p50_ms"] = at(0.5);
  state.counters[std::string(unit_prefix) + "p99_ms"] = at(0.99);
  state.counters[std::string(unit_prefix) + "max_ms"] = v.back();
}

void BM_event_latency_5ms(benchmark::State& state) {
  Files files;
  for (auto _ : state) {
    Writer writer(files.procimg);
    zentrio::Options o = files.options();
    zentrio::Zentrio mod(o);
    mod.set_cycletime(5);
    mod.autorefresh_all();
    std::vector<double> latency;
    mod.io["m0_ib0"].reg_event([&](const std::string&, const zentrio::Value&) {
      const double t1 = now_ms();
      latency.push_back(t1 - writer.stamp());
      if (latency.size() == CHANGES) mod.exit(false);
      else writer.next();
    });
    // The first change is asked for once mainloop collects events: prefire runs then.
    mod.io["m1_ib0"].reg_event([&](const std::string&, const zentrio::Value&) { writer.next(); }, 0, zentrio::BOTH,
                               false, true);
    mod.mainloop();
    report(state, latency, "");
  }
}
BENCHMARK(BM_event_latency_5ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_baseline_poll_latency_5ms(benchmark::State& state) {
  Files files;
  for (auto _ : state) {
    Writer writer(files.procimg);
    int fd = ::open(files.procimg.c_str(), O_RDWR);
    std::vector<double> latency;
    unsigned char last = 0;
    writer.next();
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (latency.size() < CHANGES) {
      // Wake on multiples of 5 ms and read the image, as a bare polling loop would.
      long long ns = static_cast<long long>(next.tv_sec) * 1000000000LL + next.tv_nsec;
      ns = (ns / 5000000LL + 1) * 5000000LL;
      next.tv_sec = static_cast<time_t>(ns / 1000000000LL);
      next.tv_nsec = static_cast<long>(ns % 1000000000LL);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      unsigned char now = 0;
      if (::pread(fd, &now, 1, 0) != 1) std::abort();
      if (now != last) {
        last = now;
        latency.push_back(now_ms() - writer.stamp());
        if (latency.size() < CHANGES) writer.next();
      }
    }
    ::close(fd);
    report(state, latency, "");
  }
}
BENCHMARK(BM_baseline_poll_latency_5ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int CYCLES = 1000;

// Jitter: how late each cycle starts after its multiple of the cycle time on
// the monotonic clock (the passes are aligned to those multiples).
std::vector<double> jitter_of(const std::vector<double>& starts, double cycle_ms) {
  std::vector<double> j;
  for (std::size_t i = 1; i < starts.size(); ++i) j.push_back(std::fmod(starts[i], cycle_ms));
  return j;
}

void BM_cycleloop_jitter_20ms(benchmark::State& state) {
  Files files;
  for (auto _ : state) {
    zentrio::Zentrio mod(files.options());
    mod.autorefresh_all();
    std::vector<double> starts;
    mod.cycleloop(
        [&](zentrio::Cycletools&) -> zentrio::Value {
          starts.push_back(now_ms());
          return starts.size() == CYCLES ? zentrio::Value(true) : zentrio::Value();
        },
        20);
    report(state, jitter_of(starts, 20.0), "");
  }
}
BENCHMARK(BM_cycleloop_jitter_20ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_baseline_sleep_jitter_20ms(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> starts;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int i = 0; i < CYCLES; ++i) {
      long long ns = static_cast<long long>(next.tv_sec) * 1000000000LL + next.tv_nsec;
      ns = (ns / 20000000LL + 1) * 20000000LL;
      next.tv_sec = static_cast<time_t>(ns / 1000000000LL);
      next.tv_nsec = static_cast<long>(ns % 1000000000LL);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      starts.push_back(now_ms());
    }
    report(state, jitter_of(starts, 20.0), "");
  }
}
BENCHMARK(BM_baseline_sleep_jitter_20ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cycle statistics on a cycle loop at the shortest cycle time the library takes (5 ms; the
// library refuses shorter ones): the process's CPU time of loops with statistics beside the same
// loops without, alternating.

double process_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

constexpr int STAT_CYCLES = 300;
constexpr int SHORTEST_CYCLE_MS = 5;

// CPU time of one cycle loop of STAT_CYCLES cycles that reads and writes a few IOs.
double loop_cpu_ms(const Files& files, bool statistics) {
  zentrio::Options o = files.options();
  o.statistics = statistics;
  zentrio::Zentrio mod(o);
  mod.autorefresh_all();
  auto& in = mod.io["m0_iw0"];
  auto& out = mod.io["m0_ow0"];
  int cycles = 0;
  const double c0 = process_cpu_ms();
  mod.cycleloop(
      [&](zentrio::Cycletools&) -> zentrio::Value {
        out.set_value(in.value());
        return ++cycles == STAT_CYCLES ? zentrio::Value(true) : zentrio::Value();
      },
      SHORTEST_CYCLE_MS);
  return process_cpu_ms() - c0;
}

void BM_cycleloop_5ms_statistics_cpu_vs_without(benchmark::State& state) {
  Files files;
  std::mt19937 order(7);
  std::vector<double> with, without;
  for (auto _ : state) {
    if (order() & 1u) {
      with.push_back(loop_cpu_ms(files, true));
      without.push_back(loop_cpu_ms(files, false));
    } else {
      without.push_back(loop_cpu_ms(files, false));
      with.push_back(loop_cpu_ms(files, true));
    }
  }
  const double w = paired::median(with), wo = paired::median(without);
  state.counters["cpu_us_per_cycle"] = w * 1e3 / STAT_CYCLES;
  state.counters["base_cpu_us_per_cycle"] = wo * 1e3 / STAT_CYCLES;
  state.counters["cpu_ratio"] = wo > 0 ? w / wo : 0;
}
BENCHMARK(BM_cycleloop_5ms_statistics_cpu_vs_without)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 99th percentile of the start lateness of a 5 ms cycle loop with two busy loops beside it,
// with SCHED_FIFO (priority 50) beside normal scheduling. Skipped without the right to SCHED_FIFO.
struct BusyLoops {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  BusyLoops() {
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~BusyLoops() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

constexpr int LATENESS_CYCLES = 1000;

zentrio::CycleStatistics lateness_of(const Files& files, const zentrio::Realtime& rt) {
  zentrio::Zentrio mod(files.options());
  mod.autorefresh_all();
  int cycles = 0;
  mod.cycleloop([&](zentrio::Cycletools&) -> zentrio::Value {
    return ++cycles == LATENESS_CYCLES ? zentrio::Value(true) : zentrio::Value();
  }, SHORTEST_CYCLE_MS, true, rt);
  return mod.cycle_statistics();
}

void BM_lateness_p99_5ms_fifo_vs_normal_two_busy_loops(benchmark::State& state) {
  Files files;
  zentrio::Realtime fifo;
  fifo.scheduling = zentrio::Scheduling::Fifo;
  fifo.priority = 50;
  fifo.lock_memory = true;
  try {
    zentrio::Zentrio probe([&] {
      zentrio::Options o = files.options();
      o.realtime = fifo;
      return o;
    }());
  } catch (const zentrio::RuntimeError& e) {
    state.SkipWithError(e.what());
    return;
  }
  BusyLoops busy;
  for (auto _ : state) {
    const auto normal = lateness_of(files, {});
    const auto realtime = lateness_of(files, fifo);
    state.counters["normal_p99_ms"] = normal.lateness_p99_ms;
    state.counters["normal_max_ms"] = normal.lateness_max_ms;
    state.counters["normal_overruns"] = static_cast<double>(normal.overruns);
    state.counters["fifo_p99_ms"] = realtime.lateness_p99_ms;
    state.counters["fifo_max_ms"] = realtime.lateness_max_ms;
    state.counters["fifo_overruns"] = static_cast<double>(realtime.overruns);
  }
}
BENCHMARK(BM_lateness_p99_5ms_fifo_vs_normal_two_busy_loops)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
