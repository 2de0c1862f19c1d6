// Real-time scheduling, CPU affinity and memory locking, with checked rights.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <functional>
#include <string>

#include "zentrio/options.h"

namespace zentrio::detail {

// ValueError for settings that no process could apply (a priority out of
// range, a processor this process may not use).
void validate_realtime(const Realtime& rt);

// What a thread ran with, to give it back after a loop.
struct ThreadSettings {
  int policy = SCHED_OTHER;
  sched_param param{};
  cpu_set_t cpus{};
  bool valid = false;
};
ThreadSettings thread_settings(pthread_t thread);
void restore_thread(pthread_t thread, const ThreadSettings& settings);

// Applies scheduling and affinity to a thread; `which` names it in texts ("the
// cycle thread"). A missing right throws RuntimeError naming it, or with
// rt.prefer goes to `warn` and the rest is still applied. True when all was applied.
using RealtimeWarn = std::function<void(const std::string&)>;
bool apply_thread_realtime(pthread_t thread, const char* which, const Realtime& rt, const RealtimeWarn& warn);
// mlockall(MCL_CURRENT | MCL_FUTURE) when asked for; errors as above.
bool apply_memory_lock(const Realtime& rt, const RealtimeWarn& warn);
// Checks that the process may use the scheduling class, by applying it to the
// calling thread and giving the old settings back; false (after the warning)
// when it may not and rt.prefer is set.
bool check_scheduling_right(const Realtime& rt, const RealtimeWarn& warn);

// Which right is missing and how to grant it: "the process lacks CAP_SYS_NICE
// and its RLIMIT_RTPRIO is 0 - run it as root, ...".
std::string scheduling_refusal(const Realtime& rt);
std::string memory_lock_refusal();

}  // namespace zentrio::detail
