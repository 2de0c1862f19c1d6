// Writes cycle statistics periodically, from a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zentrio::detail {

// Every interval asks for the current lines and hands each to the sink. The
// wait is a condition variable with a time limit, so stopping is immediate.
class StatsReporter {
 public:
  using Lines = std::function<std::vector<std::string>()>;
  using Sink = std::function<void(const std::string&)>;

  StatsReporter() = default;
  ~StatsReporter() { stop(); }
  StatsReporter(const StatsReporter&) = delete;
  StatsReporter& operator=(const StatsReporter&) = delete;

  // Replaces a running report.
  void start(std::chrono::milliseconds interval, Lines lines, Sink sink);
  void stop();

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// A sink that appends "2026-01-31T12:00:00Z <line>" to a file. The file is
// opened now, so that a path that can not be written fails at once
// (RuntimeError); later failures go to `failed` once per series.
StatsReporter::Sink file_sink(const std::string& path, std::function<void(const std::string&)> failed);

}  // namespace zentrio::detail
