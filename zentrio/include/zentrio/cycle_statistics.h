// Timing figures of the cycle loop and of the synchronisation thread.
#pragma once

#include <cstdint>
#include <string>

namespace zentrio {

// Smallest, mean and largest of a series of durations, in milliseconds; all 0
// while the series is empty.
struct TimeFigures {
  double min_ms = 0;
  double mean_ms = 0;
  double max_ms = 0;
};

// What one cycle source (the cycle loop or the synchronisation thread) has
// measured since it started or since its last reset.
//
// - cycle_time: from the start of one cycle to the start of the next.
// - exec_time: how long the cycle ran (the cycle function, or one pass).
// - lateness: how long after its due time a cycle started. Passes are due on
//   multiples of the cycle time on the monotonic clock; a run of the cycle
//   function is due when the pass it runs on was.
// - overruns: cycles whose execution took longer than the cycle time.
struct CycleStatistics {
  std::uint64_t cycles = 0;
  // The cycle time that was asked for, in milliseconds (0 before the first cycle).
  int cycletime_ms = 0;
  TimeFigures cycle_time;
  TimeFigures exec_time;
  // Jitter: the standard deviation and the 99th percentile of the start
  // lateness, and its largest value, in milliseconds. The percentile is read
  // from a histogram with steps of 1 microsecond below 32 microseconds and of
  // at most 1/32 of the value above.
  double lateness_stddev_ms = 0;
  double lateness_p99_ms = 0;
  double lateness_max_ms = 0;
  std::uint64_t overruns = 0;

  // One line for logs: "1000 cycles of 1 ms, cycle time 0.998/1.000/1.051 ms
  // (min/mean/max), execution 0.004/0.006/0.090 ms, start lateness std dev
  // 0.012 ms, 99th percentile 0.051 ms, max 0.090 ms, 0 overruns".
  std::string text() const;
};

}  // namespace zentrio
