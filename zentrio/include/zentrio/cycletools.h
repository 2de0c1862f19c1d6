// The cycle function and the tools it receives in every cycle.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "zentrio/consts.h"
#include "zentrio/cycle_statistics.h"
#include "zentrio/value.h"

namespace zentrio {

class Base;
class DeviceList;
class IOBase;
class IOList;
class Zentrio;
class Cycletools;

// A function run once per cycle by cycleloop. Returning a value other than
// none ends the loop with that value; functions returning void never do.
class CycleFunction {
 public:
  using Fn = std::function<Value(Cycletools&)>;

  CycleFunction() = default;
  template <class F>
    requires(!std::same_as<std::decay_t<F>, CycleFunction> && std::is_invocable_v<F&, Cycletools&>)
  CycleFunction(F&& f, std::string name = {}) : name_(std::move(name)) {
    if constexpr (std::is_constructible_v<bool, const std::decay_t<F>&>) {
      if (!static_cast<bool>(f)) return;  // an empty std::function or a null pointer
    }
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Cycletools&>>) {
      fn_ = [g = std::forward<F>(f)](Cycletools& tools) mutable {
        g(tools);
        return Value();
      };
    } else {
      fn_ = Fn(std::forward<F>(f));
    }
  }

  bool callable() const { return static_cast<bool>(fn_); }
  // Name used in error texts; "None" for an empty function.
  std::string name() const { return !callable() ? "None" : name_.empty() ? "<cycle function>" : name_; }
  Value operator()(Cycletools& tools) const { return fn_(tools); }

 private:
  Fn fn_;
  std::string name_;
};

// What the cycle function receives: the module's devices and IOs, clock and
// edge flags, a place for its own values, timers and change detection.
class Cycletools {
 public:
  Cycletools(int cycletime, Zentrio& mod);

  // The base device (or null), the device list and the IO list.
  Base* talwin;
  DeviceList& device;
  IOList& io;

  // True during the first cycle only.
  bool first = true;
  // True during the last cycle, after an exit was requested.
  bool last = false;
  // Clock flags: each keeps its value for 1, 5, 10, 15 or 20 cycles, then inverts.
  bool flag1c = false, flag5c = false, flag10c = false, flag15c = false, flag20c = false;
  // True for one cycle every 5, 10, 15 or 20 cycles, and in the first cycle.
  bool flank5c = true, flank10c = true, flank15c = true, flank20c = true;
  // Values the function keeps from cycle to cycle.
  std::map<std::string, Value> var;

  // Milliseconds since the current run of the cycle function began.
  double runtime() const;
  // Cycle time of the loop in milliseconds.
  int cycletime() const { return cycletime_; }
  // Timing of the cycle function's runs (Zentrio::cycle_statistics) and its reset.
  CycleStatistics statistics() const;
  void reset_statistics();

  // False when the IO is seen the first time (it is then watched); afterwards
  // whether its value differs from the end of the previous cycle, with RISING
  // or FALLING also whether the new value is true or false. Edges other than
  // BOTH need a bit IO (ValueError otherwise).
  bool changed(const IOBase& io, int edge = BOTH);

  // On-delay timer: true once set in every cycle for the given time; false at
  // the end of the first cycle without a call. Unknown timers read false.
  void set_ton(const std::string& name, int milliseconds);
  void set_tonc(const std::string& name, int cycles);
  bool get_ton(const std::string& name) const;
  bool get_tonc(const std::string& name) const { return get_ton(name); }
  // Off-delay timer: true for the given time after the last call.
  void set_tof(const std::string& name, int milliseconds);
  void set_tofc(const std::string& name, int cycles);
  bool get_tof(const std::string& name) const;
  bool get_tofc(const std::string& name) const { return get_tof(name); }
  // Pulse timer: true for the given time from the first call; a new pulse
  // starts only after a cycle without a call.
  void set_tp(const std::string& name, int milliseconds);
  void set_tpc(const std::string& name, int cycles);
  bool get_tp(const std::string& name) const;
  bool get_tpc(const std::string& name) const { return get_tp(name); }

 private:
  friend class Zentrio;
  struct Timer {
    long long count = -1;
    bool flag = false;  // armed (on-delay) or active (pulse)
  };

  // Called by the cycle loop around each run of the function.
  void begin_run();
  void end_cycle();
  long long cycles_of(int milliseconds) const;

  Zentrio* mod_;
  int cycletime_;
  int cycle_count_ = 0;
  int step5_count_ = 0;
  std::chrono::steady_clock::time_point run_start_;
  std::unordered_map<std::string, Timer> ton_;
  std::unordered_map<std::string, long long> tof_;
  std::unordered_map<std::string, Timer> tp_;
  std::map<const IOBase*, Value> changes_;
};

}  // namespace zentrio
