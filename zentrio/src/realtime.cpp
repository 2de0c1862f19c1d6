/*
 * Applies Linux real-time settings and explains refusals. validate_realtime rejects settings no
 * process could use, apply_thread_realtime sets policy, priority and affinity on a thread, and
 * apply_memory_lock calls mlockall. Every refusal goes through refuse: without rt.prefer it throws
 * RuntimeError, with it it warns and returns false. The refusal texts then name the missing
 * capability or limit. check_scheduling_right probes the calling thread by saving its settings,
 * applying the class and giving the old settings back.
 */
#include "realtime.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "text.h"
#include "zentrio/errors.h"

namespace zentrio::detail {

namespace {

constexpr int CAP_SYS_NICE_BIT = 23;
constexpr int CAP_IPC_LOCK_BIT = 14;

bool has_capability(int bit) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      try {
        // The text after "CapEff:" (7 characters) is a hex mask of effective capabilities; bit 23
        // set means CAP_SYS_NICE is held. A value that does not parse counts as not held.
        return (std::stoull(trim(line.substr(7)), nullptr, 16) >> bit) & 1u;
      } catch (const std::exception&) {
        return false;
      }
    }
  }
  // An unreadable file or a missing CapEff line also counts as not held.
  return false;
}

std::string limit_text(int resource, const char* unit_divisor_name, rlim_t divisor) {
  rlimit lim{};
  if (::getrlimit(resource, &lim) != 0) return "unknown";
  if (lim.rlim_cur == RLIM_INFINITY) return "unlimited";
  // A memlock limit of 65536 bytes with divisor 1024 gives "64 KiB".
  return std::to_string(lim.rlim_cur / divisor) + unit_divisor_name;
}

int policy_of(Scheduling s) {
  switch (s) {
    case Scheduling::Fifo: return SCHED_FIFO;
    case Scheduling::RoundRobin: return SCHED_RR;
    case Scheduling::Normal: break;
  }
  return SCHED_OTHER;
}

const char* policy_name(Scheduling s) {
  switch (s) {
    case Scheduling::Fifo: return "SCHED_FIFO";
    case Scheduling::RoundRobin: return "SCHED_RR";
    case Scheduling::Normal: break;
  }
  return "SCHED_OTHER";
}

std::string cpu_list(const cpu_set_t& set) {
  std::vector<std::string> parts;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) parts.push_back(std::to_string(c));
  }
  return join(parts, ",");
}

bool refuse(const Realtime& rt, const std::string& text, const RealtimeWarn& warn) {
  // With rt.prefer the caller gets false and goes on with the remaining settings instead of
  // stopping.
  if (!rt.prefer) throw RuntimeError(text);
  warn("real-time setting not applied: " + text);
  return false;
}

}  // namespace

void validate_realtime(const Realtime& rt) {
  if (rt.scheduling == Scheduling::Normal) {
    if (rt.priority != 0) throw ValueError("priority must be 0 with normal scheduling");
  } else {
    // The allowed range is asked of the system for the chosen policy rather than fixed here.
    const int lo = sched_get_priority_min(policy_of(rt.scheduling));
    const int hi = sched_get_priority_max(policy_of(rt.scheduling));
    if (rt.priority < lo || rt.priority > hi) {
      throw ValueError(fmt("priority must be {0} to {1} for {2}", lo, hi, policy_name(rt.scheduling)));
    }
  }
  if (rt.cpus.empty()) return;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // If the affinity query fails the allowed set stays empty, so every listed cpu is rejected.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) CPU_ZERO(&allowed);
  for (int cpu : rt.cpus) {
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
      throw ValueError(fmt("cpu {0} is not available to this process (it may use {1})", cpu, cpu_list(allowed)));
    }
  }
}

std::string scheduling_refusal(const Realtime& rt) {
  if (!has_capability(CAP_SYS_NICE_BIT)) {
    return fmt("the process lacks CAP_SYS_NICE and its RLIMIT_RTPRIO is {0} - run it as root, grant the capability "
               "(setcap cap_sys_nice+ep PROGRAM, or AmbientCapabilities=CAP_SYS_NICE in its systemd unit) or raise "
               "the limit to {1} (rtprio {1} in /etc/security/limits.conf, or LimitRTPRIO={1} in the unit)",
               limit_text(RLIMIT_RTPRIO, "", 1), rt.priority);
  }
  return "the process has CAP_SYS_NICE, but its control group grants no real-time time - give the group "
         "real-time time (cpu.rt_runtime_us) or run the program outside it";
}

std::string memory_lock_refusal() {
  if (!has_capability(CAP_IPC_LOCK_BIT)) {
    return fmt("the process lacks CAP_IPC_LOCK and its RLIMIT_MEMLOCK is {0} - run it as root, grant the capability "
               "(setcap cap_ipc_lock+ep PROGRAM, or AmbientCapabilities=CAP_IPC_LOCK in its systemd unit) or raise "
               "the limit (memlock unlimited in /etc/security/limits.conf, or LimitMEMLOCK=infinity in the unit)",
               limit_text(RLIMIT_MEMLOCK, " KiB", 1024));
  }
  return fmt("the process has CAP_IPC_LOCK, but the system refused | {0}", std::strerror(errno));
}

ThreadSettings thread_settings(pthread_t thread) {
  ThreadSettings s;
  CPU_ZERO(&s.cpus);
  // Valid only when both queries succeed; restore_thread does nothing otherwise.
  s.valid = ::pthread_getschedparam(thread, &s.policy, &s.param) == 0 &&
            ::pthread_getaffinity_np(thread, sizeof s.cpus, &s.cpus) == 0;
  return s;
}

void restore_thread(pthread_t thread, const ThreadSettings& s) {
  if (!s.valid) return;
  ::pthread_setschedparam(thread, s.policy, &s.param);
  ::pthread_setaffinity_np(thread, sizeof s.cpus, &s.cpus);
}

bool apply_thread_realtime(pthread_t thread, const char* which, const Realtime& rt, const RealtimeWarn& warn) {
  bool ok = true;
  if (rt.scheduling != Scheduling::Normal) {
    sched_param param{};
    param.sched_priority = rt.priority;
    const int rc = ::pthread_setschedparam(thread, policy_of(rt.scheduling), &param);
    // EPERM means a missing right, explained by scheduling_refusal; other codes only quote
    // strerror.
    if (rc == EPERM) {
      ok = refuse(rt, fmt("can not use {0} priority {1} for {2}: {3}", policy_name(rt.scheduling), rt.priority, which,
                          scheduling_refusal(rt)),
                  warn);
    } else if (rc != 0) {
      ok = refuse(rt, fmt("can not use {0} priority {1} for {2} | {3}", policy_name(rt.scheduling), rt.priority, which,
                          std::strerror(rc)),
                  warn);
    }
  }
  if (!rt.cpus.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : rt.cpus) {
      // Out-of-range cpus are skipped here; validate_realtime is what rejects them.
      if (cpu >= 0 && cpu < CPU_SETSIZE) CPU_SET(cpu, &set);
    }
    const int rc = ::pthread_setaffinity_np(thread, sizeof set, &set);
    if (rc != 0) {
      ok = refuse(rt, fmt("can not bind {0} to cpus {1} | {2}", which, cpu_list(set), std::strerror(rc)),
                  warn);
    }
  }
  // False when any step was refused; with rt.prefer the affinity is still tried after a refused
  // scheduling class.
  return ok;
}

bool apply_memory_lock(const Realtime& rt, const RealtimeWarn& warn) {
  if (!rt.lock_memory) return true;
  // MCL_FUTURE also locks pages mapped after this call, not only the current ones.
  if (::mlockall(MCL_CURRENT | MCL_FUTURE) == 0) return true;
  return refuse(rt, "can not lock the memory (mlockall): " + memory_lock_refusal(), warn);
}

bool check_scheduling_right(const Realtime& rt, const RealtimeWarn& warn) {
  if (rt.scheduling == Scheduling::Normal) return true;
  const pthread_t self = ::pthread_self();
  const ThreadSettings old = thread_settings(self);
  Realtime probe = rt;
  // Cpus are cleared so the probe tests only the scheduling class and leaves the thread's binding
  // alone.
  probe.cpus.clear();
  const bool ok = apply_thread_realtime(self, "the cycle and synchronisation threads", probe, warn);
  restore_thread(self, old);
  return ok;
}

}  // namespace zentrio::detail
