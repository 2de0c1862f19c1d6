// Cycle statistics kept without locks: one thread records, any thread reads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "zentrio/cycle_statistics.h"

namespace zentrio::detail {

// The cycle loop and the synchronisation thread each own one recorder and are
// its only writer; readers (the module object's API, the periodic report) take
// a consistent snapshot through a sequence counter and retry while a record is
// being written. Recording is a few plain stores: no lock, no allocation, no
// system call, so it can sit on the hot path of a 1 ms cycle.
class StatsRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int BUCKETS = 1024;

  // Writer side. A new series (a loop or a thread that starts) forgets the
  // previous start, so the pause between two series is no cycle time.
  void begin_series(int cycletime_ms);
  // One cycle: when it started, how long it ran, when it was due (the epoch of
  // the clock when unknown: then no lateness is counted), and the cycle time it
  // ran at (the synchronisation's may change while it runs).
  void record(Clock::time_point start, Clock::duration exec, Clock::time_point due, int cycletime_ms);

  // Any thread.
  CycleStatistics snapshot() const;
  // Takes effect at once for readers and at the next record for the writer.
  void reset() { reset_asked_.fetch_add(1, std::memory_order_relaxed); }

  // Histogram bucket of a lateness in microseconds, and the middle of a bucket.
  static int bucket_of(std::uint64_t us);
  static double bucket_middle_us(int bucket);

 private:
  void clear_locked();

  // Odd while the writer changes the fields below.
  std::atomic<std::uint64_t> seq_{0};
  std::atomic<std::uint64_t> reset_asked_{0};
  std::atomic<std::uint64_t> reset_done_{0};

  std::atomic<int> cycletime_ms_{0};
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<std::uint64_t> intervals_{0};
  std::atomic<std::uint64_t> overruns_{0};
  std::atomic<std::int64_t> cyc_min_{0}, cyc_max_{0}, cyc_sum_{0};
  std::atomic<std::int64_t> exe_min_{0}, exe_max_{0}, exe_sum_{0};
  std::atomic<std::uint64_t> late_n_{0};
  std::atomic<std::int64_t> late_max_{0};
  std::atomic<double> late_sum_us_{0}, late_sq_us_{0};
  std::array<std::atomic<std::uint32_t>, BUCKETS> hist_{};

  // Writer only.
  Clock::time_point prev_start_{};
  bool have_prev_ = false;
};

}  // namespace zentrio::detail
