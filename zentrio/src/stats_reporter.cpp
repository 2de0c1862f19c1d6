/*
 * Implements StatsReporter's background thread and a file sink. start stops any running thread and
 * launches a new one. That thread waits interval on cv_, then calls lines and hands each line to
 * sink with lock_ released, so stop can set stop_ and wake it mid-wait. file_sink returns a sink
 * that stamps each line with UTC time and appends it to a single file, which stays open while any
 * copy of the sink exists.
 */
#include "stats_reporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio::detail {

void StatsReporter::start(std::chrono::milliseconds interval, Lines lines, Sink sink) {
  stop();
  std::lock_guard<std::mutex> lk(lock_);
  stop_ = false;
  thread_ = std::thread([this, interval, lines = std::move(lines), sink = std::move(sink)] {
    std::unique_lock<std::mutex> lk(lock_);
    // wait_for with a predicate returns false on timeout while stop_ is still false, so each pass
    // reports once after a full interval; true ends the loop.
    while (!cv_.wait_for(lk, interval, [this] { return stop_; })) {
      // Releasing lock_ here keeps a slow lines or sink call from blocking stop.
      lk.unlock();
      try {
        for (const auto& line : lines()) sink(line);
      } catch (const std::exception&) {
        // A sink that throws loses this report, never the thread.
      }
      lk.lock();
    }
  });
}

// The thread is moved out under lock_ and joined outside it, because the thread needs lock_ to see
// stop_ and exit.
void StatsReporter::stop() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lk(lock_);
    stop_ = true;
    t = std::move(thread_);
  }
  cv_.notify_all();
  // A stop called from the reporter thread itself, e.g. by a sink, cannot join its own thread.
  // That thread is detached and ends at its next check of stop_.
  if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  else if (t.joinable()) t.detach();
}

StatsReporter::Sink file_sink(const std::string& path, std::function<void(const std::string&)> failed) {
  std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "ae"), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (!file) throw RuntimeError(fmt("can not write cycle statistics to '{0}' | {1}", path, std::strerror(errno)));
  // failing is shared by all copies of the sink. Only the first failure of a run calls failed, and
  // a successful write clears the flag.
  auto failing = std::make_shared<bool>(false);
  return [file, path, failed = std::move(failed), failing](const std::string& line) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const bool ok = std::fprintf(file.get(), "%s %s\n", stamp, line.c_str()) > 0 && std::fflush(file.get()) == 0;
    if (!ok && !*failing) failed(fmt("can not write cycle statistics to '{0}' | {1}", path, std::strerror(errno)));
    *failing = !ok;
  };
}

}  // namespace zentrio::detail
