/*
 * Gives a cyclic program helpers that advance once per cycle. end_cycle counts down named timers,
 * toggles the periodic flags and snapshots watched IO values, which changed compares against.
 * There are three kinds of timer in separate maps: on-delay (ton_), off-delay (tof_) and pulse
 * (tp_). Each can be set in cycles, or in milliseconds rounded up to whole cycles. end_cycle must
 * be called once at the end of every cycle for timers, flags and edge detection to advance.
 */
#include "zentrio/cycletools.h"

#include "zentrio/errors.h"
#include "zentrio/io_base.h"
#include "zentrio/module.h"

namespace zentrio {

Cycletools::Cycletools(int cycletime, Zentrio& mod)
    : talwin(mod.talwin()), device(mod.device), io(mod.io), mod_(&mod), cycletime_(cycletime) {
  run_start_ = std::chrono::steady_clock::now();
}

double Cycletools::runtime() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - run_start_).count();
}

CycleStatistics Cycletools::statistics() const { return mod_->cycle_statistics(); }
void Cycletools::reset_statistics() { mod_->reset_statistics(); }

void Cycletools::begin_run() { run_start_ = std::chrono::steady_clock::now(); }

long long Cycletools::cycles_of(int milliseconds) const {
  if (milliseconds <= 0) return 0;
  // This rounds up: with a 20 ms cycle, 50 ms gives (50 + 19) / 20 = 3 cycles.
  return (static_cast<long long>(milliseconds) + cycletime_ - 1) / cycletime_;
}

void Cycletools::end_cycle() {
  for (auto& [name, count] : tof_) {
    if (count > 0) --count;
  }
  for (auto& [name, t] : ton_) {
    // An on-delay timer keeps counting only while set_ton is called every cycle. A cycle without a
    // call resets it to -1, so the next call restarts the full count.
    if (t.flag) {
      if (t.count > 0) --t.count;
      t.flag = false;
    } else {
      t.count = -1;
    }
  }
  for (auto& [name, t] : tp_) {
    // A pulse counts down and then drops its flag. It returns to -1 only after a cycle without a
    // set call, so holding the set call does not retrigger it.
    if (t.flag) {
      if (t.count > 0) --t.count;
      else t.flag = false;
    } else {
      t.count = -1;
    }
  }

  flank5c = flank10c = flank15c = flank20c = false;
  first = false;
  flag1c = !flag1c;
  // Every fifth call toggles flag5c. flag10c toggles on every second of those, and flag20c on
  // every second flag10c toggle. A separate counter toggles flag15c every third step. Each flank
  // flag is true only in the cycle where its flag toggled.
  if (++cycle_count_ == 5) {
    if (++step5_count_ == 3) {
      flank15c = true;
      flag15c = !flag15c;
      step5_count_ = 0;
    }
    if (flag5c) {
      if (flag10c) {
        flank20c = true;
        flag20c = !flag20c;
      }
      flank10c = true;
      flag10c = !flag10c;
    }
    flank5c = true;
    flag5c = !flag5c;
    cycle_count_ = 0;
  }

  // The snapshot taken here is what changed compares against during the next cycle.
  for (auto& [watched, value] : changes_) value = watched->raw();
}

bool Cycletools::changed(const IOBase& watched, int edge) {
  if (edge != RISING && edge != FALLING && edge != BOTH) {
    throw ValueError("parameter 'edge' must be zentrio.RISING, zentrio.FALLING or zentrio.BOTH");
  }
  auto it = changes_.find(&watched);
  // The first call for an IO only records its value and reports no change.
  if (it == changes_.end()) {
    Value now = watched.raw();
    if (edge != BOTH && !now.is_bool()) throw ValueError("parameter 'edge' can be used with bit io objects only");
    changes_.emplace(&watched, std::move(now));
    return false;
  }
  Value now = watched.raw();
  if (now == it->second) return false;
  if (edge == BOTH) return true;
  if (!now.is_bool()) throw ValueError("parameter 'edge' can be used with bit io objects only");
  // A rising edge is a change to true, and a falling edge is a change to false.
  return edge == RISING ? now.as_bool() : !now.as_bool();
}

void Cycletools::set_tonc(const std::string& name, int cycles) {
  auto it = ton_.find(name);
  // A new name, or one reset by end_cycle, starts from the full count. Otherwise only the flag is
  // refreshed and the running count is kept.
  if (it == ton_.end() || it->second.count == -1) {
    ton_[name] = Timer{cycles, true};
  } else {
    it->second.flag = true;
  }
}

void Cycletools::set_ton(const std::string& name, int milliseconds) {
  set_tonc(name, static_cast<int>(cycles_of(milliseconds)));
}

bool Cycletools::get_ton(const std::string& name) const {
  auto it = ton_.find(name);
  return it != ton_.end() && it->second.count == 0;
}

// Each call restarts the off-delay, and get_tof stays true while the count is above zero.
void Cycletools::set_tofc(const std::string& name, int cycles) { tof_[name] = cycles; }

void Cycletools::set_tof(const std::string& name, int milliseconds) {
  set_tofc(name, static_cast<int>(cycles_of(milliseconds)));
}

bool Cycletools::get_tof(const std::string& name) const {
  auto it = tof_.find(name);
  return it != tof_.end() && it->second > 0;
}

void Cycletools::set_tpc(const std::string& name, int cycles) {
  auto it = tp_.find(name);
  if (it == tp_.end() || it->second.count == -1) {
    tp_[name] = Timer{cycles, true};
  } else {
    it->second.flag = true;
  }
}

void Cycletools::set_tp(const std::string& name, int milliseconds) {
  set_tpc(name, static_cast<int>(cycles_of(milliseconds)));
}

bool Cycletools::get_tp(const std::string& name) const {
  auto it = tp_.find(name);
  return it != tp_.end() && it->second.count > 0;
}

}  // namespace zentrio
