// Cycle statistics and real-time settings of the cycle loop and the synchronisation thread.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <dirent.h>
#include <thread>

#include "realtime.h"
#include "stats_recorder.h"
#include "support.h"

namespace {

using namespace zentrio;
using namespace ztest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds a Realtime value from positional arguments so each case fits on one line. The CPU list is
// moved in. prefer defaults to false, and the last test shows that with it false, settings that
// cannot be applied are errors rather than warnings.
Realtime rt(Scheduling scheduling, int priority, bool lock_memory = false, std::vector<int> cpus = {},
            bool prefer = false) {
  Realtime r;
  r.scheduling = scheduling;
  r.priority = priority;
  r.lock_memory = lock_memory;
  r.cpus = std::move(cpus);
  r.prefer = prefer;
  return r;
}

// The tests here read no IO values; this configuration only gives the module one device to
// synchronise.
json timing_config() {
  return lumexa({device("d", "LEFT_RIGHT", 118, 32, 0, ios({ioe("in0", 0, 1, 0, 0, "0")}),
                        ios({ioe("out0", 0, 1, 1, 0, "0"), ioe("ow", 0, 16, 2)}))});
}

// Statistics

TEST(Statistics, RecorderFigures) {
  detail::StatsRecorder rec;
  // begin_series takes the series' cycle time in ms. record repeats it as its last argument, and
  // the snapshot reports it as cycletime_ms.
  rec.begin_series(1);
  // Starting an hour past the clock's epoch keeps every due time here apart from the zero
  // time_point that the reset part passes as an unknown due time.
  const Clock::time_point t0{1h};
  // 100 cycles 1 ms apart, each due 1 ms after the previous one and i microseconds late, running
  // 100 us; cycle 50 runs 1.5 ms (an overrun).
  for (int i = 0; i < 100; ++i) {
    const auto due = t0 + std::chrono::milliseconds(i);
    // Each start is i us after its due time, so consecutive starts lie 1 ms + 1 us apart, and
    // lateness runs from 0 to 99 us.
    const auto start = due + std::chrono::microseconds(i);
    // An execution time of 1.5 ms exceeds the 1 ms cycle time, which is the single overrun
    // expected below.
    rec.record(start, i == 50 ? 1500us : 100us, due, 1);
  }
  const CycleStatistics s = rec.snapshot();
  EXPECT_EQ(s.cycles, 100u);
  EXPECT_EQ(s.cycletime_ms, 1);
  // There are 99 intervals between 100 starts, and each one is 1.001 ms, so min and max agree.
  EXPECT_DOUBLE_EQ(s.cycle_time.min_ms, 1.001);
  EXPECT_DOUBLE_EQ(s.cycle_time.max_ms, 1.001);
  EXPECT_DOUBLE_EQ(s.exec_time.min_ms, 0.1);
  EXPECT_DOUBLE_EQ(s.exec_time.max_ms, 1.5);
  // The mean works out as (9.9 + 1.5) / 100 = 0.114 ms.
  EXPECT_NEAR(s.exec_time.mean_ms, (99 * 0.1 + 1.5) / 100, 1e-12);
  EXPECT_EQ(s.overruns, 1u);
  // Lateness 0..99 us: std dev sqrt((100^2 - 1) / 12) us, 99th value 98 us (bucket 96-97.99).
  EXPECT_NEAR(s.lateness_stddev_ms, std::sqrt((100.0 * 100.0 - 1) / 12) / 1e3, 1e-9);
  // p99 is read from a histogram bucket rather than from the exact values, so the 2 us tolerance
  // allows for the bucket's width.
  EXPECT_NEAR(s.lateness_p99_ms, 0.098, 0.002);
  // The maximum is expected exactly, unlike p99, so it does not pass through the buckets.
  EXPECT_DOUBLE_EQ(s.lateness_max_ms, 0.099);

  // A reset shows at once and starts the next series afresh; an unknown due time counts no lateness.
  rec.reset();
  EXPECT_EQ(rec.snapshot().cycles, 0u);
  // 2 ms of execution against a 1 ms cycle time counts as an overrun even though the due time is
  // unknown.
  rec.record(t0 + 200ms, 2ms, Clock::time_point{}, 1);
  const CycleStatistics r = rec.snapshot();
  EXPECT_EQ(r.cycles, 1u);
  EXPECT_EQ(r.overruns, 1u);
  EXPECT_EQ(r.cycle_time.max_ms, 0);  // one start is no interval
  // The due time is the zero time_point, so no lateness is recorded.
  EXPECT_EQ(r.lateness_max_ms, 0);
}

// bucket_of must rise strictly over these rising values, so each listed value, from 0 us to 60 s,
// gets a bucket of its own.
TEST(Statistics, HistogramBucketsHoldTheirValues) {
  int last = -1;
  for (std::uint64_t us : {0ull, 1ull, 31ull, 32ull, 33ull, 100ull, 1000ull, 12345ull, 1000000ull, 60000000ull}) {
    const int b = detail::StatsRecorder::bucket_of(us);
    EXPECT_GT(b, last) << us;
    last = b;
    // The middle of the bucket lies within 1/32 of the value (1/2 us for small ones).
    EXPECT_LE(std::abs(detail::StatsRecorder::bucket_middle_us(b) - static_cast<double>(us)),
              std::max(0.5, static_cast<double>(us) / 32))
        << us;
  }
  // The largest 64-bit value falls into the top bucket index rather than past the array.
  EXPECT_EQ(detail::StatsRecorder::bucket_of(~0ull), detail::StatsRecorder::BUCKETS - 1);
}

// Readers never see half a record: every cycle here runs exactly 1 ms, so any snapshot whose
// mean is not exactly 1 ms mixed two records.
TEST(Statistics, SnapshotsWhileRecordingAreConsistent) {
  detail::StatsRecorder rec;
  // Cycle time 5 is checked on every snapshot below, so a snapshot taken before the series is set
  // would show up.
  rec.begin_series(5);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    Clock::time_point t{1h};
    // Start equals due, and runs last exactly 1 ms, 1 ms apart. 300000 records give the reader
    // time to overlap many writes.
    for (int i = 0; i < 300000; ++i, t += 1ms) rec.record(t, 1ms, t, 5);
    done = true;
  });
  std::uint64_t seen = 0;
  int torn = 0;
  while (!done.load()) {
    const CycleStatistics s = rec.snapshot();
    // The cycle count must never go backwards between two snapshots.
    if (s.cycles < seen) ++torn;
    seen = s.cycles;
    if (s.cycles > 0 && (s.exec_time.mean_ms != 1.0 || s.exec_time.max_ms != 1.0)) ++torn;
    // The cycle-time mean needs at least two starts to exist.
    if (s.cycles > 1 && s.cycle_time.mean_ms != 1.0) ++torn;
    if (s.cycles > 0 && s.cycletime_ms != 5) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  // Every one of the writer's records is counted; none is lost to the concurrent reads.
  EXPECT_EQ(rec.snapshot().cycles, 300000u);
}

TEST(Statistics, CycleLoopAndSynchronisationKeepTheirFigures) {
  Rig rig;
  Zentrio mod(rig.options(timing_config()));
  mod.autorefresh_all();
  std::uint64_t seen_in_cycle_5 = 0;
  int cycles = 0;
  // Returning Value(true) ends the loop after cycle 12. The 10 passed after the callback is the
  // cycle time in ms, as cycletime_ms confirms.
  mod.cycleloop(
      [&](Cycletools& t) -> Value {
        ++cycles;
        if (cycles == 5) seen_in_cycle_5 = t.statistics().cycles;
        // Every 4th cycle runs longer than the cycle time.
        if (cycles % 4 == 0) std::this_thread::sleep_for(12ms);
        if (cycles == 12) return Value(true);
        return Value();
      },
      10);
  EXPECT_EQ(seen_in_cycle_5, 4u);  // a cycle is counted when it ends
  const CycleStatistics c = mod.cycle_statistics();
  EXPECT_EQ(c.cycles, 12u);
  EXPECT_EQ(c.cycletime_ms, 10);
  EXPECT_EQ(c.overruns, 3u);
  EXPECT_GE(c.exec_time.max_ms, 12.0);
  EXPECT_LE(c.exec_time.min_ms, c.exec_time.mean_ms);
  EXPECT_LE(c.exec_time.mean_ms, c.exec_time.max_ms);
  EXPECT_GT(c.cycle_time.min_ms, 0);
  EXPECT_LE(c.lateness_p99_ms, c.lateness_max_ms);

  const CycleStatistics s = mod.sync_statistics();
  // The synchronisation keeps its own series, which must hold at least as many cycles as the loop
  // ran.
  EXPECT_GE(s.cycles, 12u);
  EXPECT_GT(s.exec_time.max_ms, 0);

  // One reset clears both series.
  mod.reset_statistics();
  EXPECT_EQ(mod.cycle_statistics().cycles, 0u);
  EXPECT_EQ(mod.sync_statistics().cycles, 0u);
}

TEST(Statistics, SwitchedOffKeepsNone) {
  Rig rig;
  Options o = rig.options(timing_config());
  // The loop still runs its 3 cycles, but neither series counts any of them.
  o.statistics = false;
  Zentrio mod(o);
  mod.autorefresh_all();
  int cycles = 0;
  mod.cycleloop([&](Cycletools&) -> Value { return ++cycles == 3 ? Value(true) : Value(); }, 5);
  EXPECT_EQ(mod.cycle_statistics().cycles, 0u);
  EXPECT_EQ(mod.sync_statistics().cycles, 0u);
}

TEST(Statistics, PeriodicReportsGoToTheSinkOrAFile) {
  Rig rig;
  Options o = rig.options(timing_config());
  // A 20 ms report interval against a 50 ms cycle set without a cycleloop; autorefresh_all starts
  // the synchronisation being reported on.
  o.statistics_interval = 20;
  o.debug_level = -1;  // the reports are asked for, so the warning level does not hide them
  Zentrio mod(o);
  mod.set_cycletime(50);
  mod.autorefresh_all();
  auto report_lines = [&] {
    int n = 0;
    for (const auto& [category, text] : rig.warnings.all()) {
      // Only synchronisation reports that name the 50 ms cycle time count, so other warnings
      // cannot satisfy the wait.
      if (category == WarningCategory::Statistics && text.rfind("synchronisation: ", 0) == 0 &&
          text.find(" cycles of 50 ms, cycle time ") != std::string::npos)
        ++n;
    }
    return n;
  };
  // One 20 s deadline bounds both polling loops below.
  const auto deadline = Clock::now() + 20s;
  while (report_lines() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_GE(report_lines(), 2);

  const std::string file = rig.dir.file("stats.log");
  // From here the reports go to the file every 10 ms instead of to the sink.
  mod.report_statistics(10, file);
  while (read_file(file).find("synchronisation: ") == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  const std::string text = read_file(file);
  // In the file the report line carries a leading "Z " that the sink's text lacks.
  EXPECT_NE(text.find("Z synchronisation: "), std::string::npos) << text;
  // An interval of 0 stops the reports.
  mod.report_statistics(0);

  // An unwritable path fails at once with a RuntimeError; only the message's start is compared.
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.report_statistics(10, rig.dir.file("no/such/dir/stats.log")); })
                .rfind("can not write cycle statistics to '", 0),
            0u);
  EXPECT_EQ(error_of<ValueError>([&] { mod.report_statistics(-1); }),
            "statistics interval must be 0 or a positive number of milliseconds");
}

// Real-time settings

TEST(Realtime, SettingsNoProcessCouldApplyAreValueErrors) {
  // Each case pairs settings with an expected error prefix, compared by length so that a varying
  // tail, such as the list of usable CPUs, does not matter.
  struct Case {
    Realtime realtime;
    std::string error;
  } cases[] = {
      {rt(Scheduling::Fifo, 0), "priority must be 1 to 99 for SCHED_FIFO"},
      {rt(Scheduling::RoundRobin, 100), "priority must be 1 to 99 for SCHED_RR"},
      {rt(Scheduling::Normal, 5), "priority must be 0 with normal scheduling"},
      {rt(Scheduling::Normal, 0, false, {9999}), "cpu 9999 is not available to this process (it may use "},
  };
  Rig rig;
  for (const auto& c : cases) {
    Options o = rig.options(timing_config());
    o.realtime = c.realtime;
    // Construction alone must throw, before any loop runs.
    EXPECT_EQ(error_of<ValueError>([&] { Zentrio mod(o); }).substr(0, c.error.size()), c.error);
  }
}

bool has_sys_nice() {
  try {
    // Checks whether SCHED_FIFO priority 1 could be applied, ignoring any message. A RuntimeError
    // counts as no right, and the test then skips.
    return detail::check_scheduling_right(rt(Scheduling::Fifo, 1), [](const std::string&) {});
  } catch (const RuntimeError&) {
    return false;
  }
}

// Threads of this process that run with SCHED_FIFO.
int fifo_threads() {
  int n = 0;
  // If opendir fails, d stays null, the loop never runs and the count is 0.
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = d ? readdir(d) : nullptr) {
    // Skips "." and "..".
    if (e->d_name[0] == '.') continue;
    // Each entry's name is a thread id, which sched_getscheduler accepts in place of a pid.
    if (sched_getscheduler(std::atoi(e->d_name)) == SCHED_FIFO) ++n;
  }
  if (d) closedir(d);
  return n;
}

TEST(Realtime, CycleAndSynchronisationThreadsRunWithTheSettings) {
  if (!has_sys_nice()) GTEST_SKIP() << "the process may not use SCHED_FIFO";
  Rig rig;
  Options o = rig.options(timing_config());
  o.autorefresh = true;
  // SCHED_FIFO priority 10 with locked memory, pinned to CPU 0.
  o.realtime = rt(Scheduling::Fifo, 10, true, {0});
  Zentrio mod(o);
  int policy = -1, priority = -1, fifo = 0;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  mod.cycleloop(
      [&](Cycletools&) -> Value {
        sched_param p{};
        // Read inside a cycle, so these values describe the thread running the loop while the
        // settings apply.
        pthread_getschedparam(pthread_self(), &policy, &p);
        priority = p.sched_priority;
        pthread_getaffinity_np(pthread_self(), sizeof cpus, &cpus);
        // Counted while both the loop and the synchronisation run.
        fifo = fifo_threads();
        return Value(true);
      },
      5);
  EXPECT_EQ(policy, SCHED_FIFO);
  EXPECT_EQ(priority, 10);
  EXPECT_EQ(CPU_COUNT(&cpus), 1);
  EXPECT_TRUE(CPU_ISSET(0, &cpus));
  EXPECT_EQ(fifo, 2);  // the cycle loop's and the synchronisation's
  // The caller gets its own scheduling back; the synchronisation thread keeps the options'.
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
  // Only mod's synchronisation thread still runs SCHED_FIFO.
  EXPECT_EQ(fifo_threads(), 1);

  // A loop's own settings apply while it runs and are taken back afterwards.
  Zentrio plain(rig.options(timing_config()));
  plain.autorefresh_all();
  plain.cycleloop([&](Cycletools&) -> Value { fifo = fifo_threads(); return Value(true); }, 5, true,
                  rt(Scheduling::RoundRobin, 5));
  EXPECT_EQ(fifo, 1);  // mod's synchronisation thread; plain's two run SCHED_RR
  EXPECT_EQ(fifo_threads(), 1);
}

// Runs f in a child process without CAP_SYS_NICE and CAP_IPC_LOCK and with RLIMIT_RTPRIO and
// RLIMIT_MEMLOCK at 0; returns what it wrote.
std::string without_rights(const std::function<std::string()>& f) {
  int fds[2];
  // The pipe carries the child's output back to the parent.
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rlimit zero{0, 0};
    // Both soft and hard limits go to 0, so the child cannot raise them again.
    setrlimit(RLIMIT_RTPRIO, &zero);
    setrlimit(RLIMIT_MEMLOCK, &zero);
    // A version 3 header with pid 0 addresses the calling process; version 3 uses two 32-bit data
    // words, hence data[2].
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &head, data);
    for (int cap : {CAP_SYS_NICE, CAP_IPC_LOCK}) {
      // cap / 32 picks the word and cap % 32 the bit. Clearing permitted as well as effective
      // keeps the capability from being turned back on.
      data[cap / 32].effective &= ~(1u << (cap % 32));
      data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    syscall(SYS_capset, &head, data);
    std::string out;
    // An exception becomes "error: " plus its message, which the tests compare whole.
    try {
      out = f();
    } catch (const std::exception& e) {
      out = std::string("error: ") + e.what();
    }
    [[maybe_unused]] ssize_t n = write(fds[1], out.data(), out.size());
    // _exit ends the forked copy without running the exit handling of the copied process state.
    _exit(0);
  }
  // The parent closes its write end so that read sees end of file once the child exits.
  close(fds[1]);
  std::string out;
  char buf[1024];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  // Reaps the child after its output is read.
  waitpid(pid, nullptr, 0);
  return out;
}

TEST(Realtime, MissingRightsAreNamedWithHowToGrantThem) {
  Rig rig;
  // Constructing with SCHED_FIFO priority 20 must fail with a message naming both the capability
  // and the limit.
  const std::string fifo = without_rights([&] {
    Options o = rig.options(timing_config());
    o.realtime = rt(Scheduling::Fifo, 20);
    Zentrio mod(o);
    return std::string("constructed");
  });
  EXPECT_EQ(fifo,
            "error: can not use SCHED_FIFO priority 20 for the cycle and synchronisation threads: the process lacks "
            "CAP_SYS_NICE and its RLIMIT_RTPRIO is 0 - run it as root, grant the capability (setcap cap_sys_nice+ep "
            "PROGRAM, or AmbientCapabilities=CAP_SYS_NICE in its systemd unit) or raise the limit to 20 (rtprio 20 in "
            "/etc/security/limits.conf, or LimitRTPRIO=20 in the unit)");

  const std::string mlock = without_rights([&] {
    Options o = rig.options(timing_config());
    // Only memory locking is asked for; the other settings keep their defaults.
    o.realtime.lock_memory = true;
    Zentrio mod(o);
    return std::string("constructed");
  });
  EXPECT_EQ(mlock,
            "error: can not lock the memory (mlockall): the process lacks CAP_IPC_LOCK and its RLIMIT_MEMLOCK is 0 KiB "
            "- run it as root, grant the capability (setcap cap_ipc_lock+ep PROGRAM, or AmbientCapabilities="
            "CAP_IPC_LOCK in its systemd unit) or raise the limit (memlock unlimited in /etc/security/limits.conf, or "
            "LimitMEMLOCK=infinity in the unit)");

  // Preferred settings: the program runs, and a warning says what was not applied; once.
  const std::string preferred = without_rights([&] {
    Options o = rig.options(timing_config());
    o.autorefresh = true;
    // prefer is true, so settings that cannot be applied become warnings instead of errors.
    o.realtime = rt(Scheduling::RoundRobin, 30, true, {}, true);
    Zentrio mod(o);
    int cycles = 0;
    mod.cycleloop([&](Cycletools&) -> Value { return ++cycles == 3 ? Value(true) : Value(); }, 5);
    std::string out = "cycles " + std::to_string(cycles);
    // Each warning is cut to 80 characters. The expected text holds exactly one warning for
    // scheduling and one for memory.
    for (const auto& [category, text] : rig.warnings.all()) out += "\n" + text.substr(0, 80);
    return out;
  });
  EXPECT_EQ(preferred,
            "cycles 3\n"
            "real-time setting not applied: can not use SCHED_RR priority 30 for the cycle an\n"
            "real-time setting not applied: can not lock the memory (mlockall): the process l");
}

}  // namespace
