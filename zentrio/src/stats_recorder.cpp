/*
 * Implements StatsRecorder. On the writer thread, record folds each cycle's start, run time and
 * due time into atomic min, max and sum counters and a lateness histogram; snapshot turns these
 * into CycleStatistics on any thread. Both writer methods make seq_ odd before their stores and
 * even after them. snapshot retries until it has read every field between two equal even values. A
 * reset only bumps reset_asked_: the writer clears the counters at its next record, and until then
 * snapshot reports them as zero.
 */
#include "stats_recorder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace zentrio {

namespace {

// Milliseconds with three decimals, e.g. 1.23456 becomes "1.235".
std::string ms(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

}  // namespace

std::string CycleStatistics::text() const {
  return std::to_string(cycles) + " cycles of " + std::to_string(cycletime_ms) + " ms, cycle time " +
         ms(cycle_time.min_ms) + "/" + ms(cycle_time.mean_ms) + "/" + ms(cycle_time.max_ms) +
         " ms (min/mean/max), execution " + ms(exec_time.min_ms) + "/" + ms(exec_time.mean_ms) + "/" +
         ms(exec_time.max_ms) + " ms, start lateness std dev " + ms(lateness_stddev_ms) + " ms, 99th percentile " +
         ms(lateness_p99_ms) + " ms, max " + ms(lateness_max_ms) + " ms, " + std::to_string(overruns) + " overruns";
}

namespace detail {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
// Below 32 us one bucket per microsecond; above, 32 buckets per power of two.
constexpr int SUB_BITS = 5;
constexpr std::uint64_t SUB = 1u << SUB_BITS;

template <class T, class V>
void put(std::atomic<T>& a, V v) {
  a.store(static_cast<T>(v), relaxed);
}

double to_ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

// Example: 100 us has bit_width 7, so e = 6, and idx = 32 + (6 - 5) * 32 + ((100 >> 1) & 31) = 32
// + 32 + 18 = 82. Very large values are clamped into the last bucket, BUCKETS - 1.
int StatsRecorder::bucket_of(std::uint64_t us) {
  if (us < SUB) return static_cast<int>(us);
  const int e = std::bit_width(us) - 1;  // >= SUB_BITS
  const int idx = static_cast<int>(SUB) + (e - SUB_BITS) * static_cast<int>(SUB) +
                  static_cast<int>((us >> (e - SUB_BITS)) & (SUB - 1));
  return std::min(idx, BUCKETS - 1);
}

// The inverse of bucket_of. For bucket 82: e = (82 - 32) / 32 + 5 = 6, sub = 82 & 31 = 18, and
// width = 2. The result is 64 + 36 + 1 = 101 us, the middle of the 100..101 range that bucket 82
// holds.
double StatsRecorder::bucket_middle_us(int bucket) {
  if (bucket < static_cast<int>(SUB)) return bucket + 0.5;
  const int e = (bucket - static_cast<int>(SUB)) / static_cast<int>(SUB) + SUB_BITS;
  const std::uint64_t sub = static_cast<std::uint64_t>(bucket) & (SUB - 1);
  const double width = std::ldexp(1.0, e - SUB_BITS);
  return std::ldexp(1.0, e) + static_cast<double>(sub) * width + width / 2;
}

// Runs only inside record's odd seq_ window, so a reader never accepts a half-cleared set of
// counters.
void StatsRecorder::clear_locked() {
  put(cycles_, 0);
  put(intervals_, 0);
  put(overruns_, 0);
  for (auto* a : {&cyc_min_, &cyc_max_, &cyc_sum_, &exe_min_, &exe_max_, &exe_sum_, &late_max_}) put(*a, 0);
  put(late_n_, 0);
  put(late_sum_us_, 0.0);
  put(late_sq_us_, 0.0);
  for (auto& b : hist_) put(b, 0);
}

// have_prev_ is cleared so the pause before this series is never counted as an interval. The cycle
// time is published under seq_ just as a record is.
void StatsRecorder::begin_series(int cycletime_ms) {
  have_prev_ = false;
  const std::uint64_t s = seq_.load(relaxed);
  seq_.store(s + 1, relaxed);
  // The release fence orders the odd seq_ store before the field stores. A reader that sees any
  // changed field will therefore also see seq_ changed when it rechecks.
  std::atomic_thread_fence(std::memory_order_release);
  put(cycletime_ms_, cycletime_ms);
  seq_.store(s + 2, std::memory_order_release);
}

void StatsRecorder::record(Clock::time_point start, Clock::duration exec, Clock::time_point due, int cycletime_ms) {
  const std::uint64_t s = seq_.load(relaxed);
  seq_.store(s + 1, relaxed);
  std::atomic_thread_fence(std::memory_order_release);

  // A reset asked for since the last record is carried out here, inside the odd window, so the
  // clear and this cycle's counting appear as one update.
  const std::uint64_t asked = reset_asked_.load(relaxed);
  if (asked != reset_done_.load(relaxed)) {
    clear_locked();
    put(reset_done_, asked);
    have_prev_ = false;  // an interval across the reset belongs to neither side
  }
  const std::uint64_t n = cycles_.load(relaxed) + 1;
  put(cycles_, n);
  put(cycletime_ms_, cycletime_ms);

  const std::int64_t exe = std::chrono::duration_cast<std::chrono::nanoseconds>(exec).count();
  // n == 1 seeds the minimum, because the cleared minimum of 0 would otherwise never be beaten.
  if (n == 1 || exe < exe_min_.load(relaxed)) put(exe_min_, exe);
  if (exe > exe_max_.load(relaxed)) put(exe_max_, exe);
  put(exe_sum_, exe_sum_.load(relaxed) + exe);
  // An overrun is a run longer than the cycle time, e.g. 1.2 ms at a 1 ms cycle: 1200000 ns >
  // 1000000 ns.
  if (exe > static_cast<std::int64_t>(cycletime_ms) * 1000000) put(overruns_, overruns_.load(relaxed) + 1);

  // Cycle time is measured from start to start, so the first record of a series only sets
  // prev_start_.
  if (have_prev_) {
    const std::int64_t cyc = std::chrono::duration_cast<std::chrono::nanoseconds>(start - prev_start_).count();
    const std::uint64_t k = intervals_.load(relaxed) + 1;
    put(intervals_, k);
    if (k == 1 || cyc < cyc_min_.load(relaxed)) put(cyc_min_, cyc);
    if (cyc > cyc_max_.load(relaxed)) put(cyc_max_, cyc);
    put(cyc_sum_, cyc_sum_.load(relaxed) + cyc);
  }
  prev_start_ = start;
  have_prev_ = true;

  // A zero due time means unknown. An early start counts as zero lateness because of the max with
  // 0.
  if (due.time_since_epoch().count() != 0) {
    const std::int64_t late = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(start - due).count());
    const double us = static_cast<double>(late) / 1e3;
    put(late_n_, late_n_.load(relaxed) + 1);
    if (late > late_max_.load(relaxed)) put(late_max_, late);
    put(late_sum_us_, late_sum_us_.load(relaxed) + us);
    put(late_sq_us_, late_sq_us_.load(relaxed) + us * us);
    // The histogram uses whole microseconds, truncated, so 1999 ns lands in bucket 1.
    auto& b = hist_[static_cast<std::size_t>(bucket_of(static_cast<std::uint64_t>(late / 1000)))];
    put(b, b.load(relaxed) + 1);
  }
  seq_.store(s + 2, std::memory_order_release);
}

CycleStatistics StatsRecorder::snapshot() const {
  CycleStatistics out;
  std::array<std::uint32_t, BUCKETS> hist{};
  std::uint64_t late_n = 0;
  double late_sum = 0, late_sq = 0;
  while (true) {
    const std::uint64_t s1 = seq_.load(std::memory_order_acquire);
    // A record takes nanoseconds; the writer never waits for a reader.
    if (s1 & 1) continue;
    // While a reset is pending, everything except the cycle time reads as zero, so the reset looks
    // immediate to readers.
    const bool reset_pending = reset_asked_.load(relaxed) != reset_done_.load(relaxed);
    // out is rebuilt on every try, so a retry never mixes values from two different writes.
    out = CycleStatistics{};
    out.cycletime_ms = cycletime_ms_.load(relaxed);
    if (!reset_pending) {
      out.cycles = cycles_.load(relaxed);
      out.overruns = overruns_.load(relaxed);
      const std::uint64_t k = intervals_.load(relaxed);
      if (k > 0) {
        out.cycle_time = {to_ms(cyc_min_.load(relaxed)), to_ms(cyc_sum_.load(relaxed)) / static_cast<double>(k),
                          to_ms(cyc_max_.load(relaxed))};
      }
      if (out.cycles > 0) {
        out.exec_time = {to_ms(exe_min_.load(relaxed)),
                         to_ms(exe_sum_.load(relaxed)) / static_cast<double>(out.cycles), to_ms(exe_max_.load(relaxed))};
      }
      late_n = late_n_.load(relaxed);
      out.lateness_max_ms = to_ms(late_max_.load(relaxed));
      late_sum = late_sum_us_.load(relaxed);
      late_sq = late_sq_us_.load(relaxed);
      for (std::size_t i = 0; i < hist.size(); ++i) hist[i] = hist_[i].load(relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    // An unchanged seq_ means no write began while the fields were copied, so the copies belong
    // together.
    if (seq_.load(relaxed) == s1) break;
  }
  if (late_n > 0) {
    const double n = static_cast<double>(late_n);
    const double mean = late_sum / n;
    // Standard deviation is computed from the sums as sqrt(E[x^2] - mean^2) in us, then converted
    // to ms. The max with 0 absorbs a small negative difference caused by rounding.
    out.lateness_stddev_ms = std::sqrt(std::max(0.0, late_sq / n - mean * mean)) / 1e3;
    // With 1000 samples the rank is 990. The first bucket whose running count reaches 990 gives
    // the percentile. Its middle is capped at the observed maximum, since the middle can lie above
    // it.
    const auto rank = static_cast<std::uint64_t>(std::ceil(0.99 * n));
    std::uint64_t seen = 0;
    for (int i = 0; i < BUCKETS; ++i) {
      seen += hist[static_cast<std::size_t>(i)];
      if (seen >= rank) {
        out.lateness_p99_ms = std::min(bucket_middle_us(i) / 1e3, out.lateness_max_ms);
        break;
      }
    }
  }
  return out;
}

}  // namespace detail
}  // namespace zentrio
