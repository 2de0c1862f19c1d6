// Synchronisation thread, events, mainloop, cycleloop, Cycletools and end signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "support.h"

extern char** environ;

namespace {

using namespace zentrio;
using namespace ztest;
using namespace std::chrono_literals;

// One module at offset 0: input bits in0..in3 (byte 0) and word iw (bytes 1-2),
// output bits out0..out3 (byte 3) and word ow (bytes 4-5).
json loop_config() {
  return lumexa({device("d", "LEFT_RIGHT", 118, 32, 0,
                        ios({ioe("in0", 0, 1, 0, 0, "0"), ioe("in1", 0, 1, 0, 0, "1"), ioe("in2", 0, 1, 0, 0, "2"),
                             ioe("in3", 0, 1, 0, 0, "3"), ioe("iw", 0, 16, 1)}),
                        ios({ioe("out0", 0, 1, 3, 0, "0"), ioe("out1", 0, 1, 3, 0, "1"), ioe("out2", 0, 1, 3, 0, "2"),
                             ioe("out3", 0, 1, 3, 0, "3"), ioe("ow", 0, 16, 4)}))});
}

void set_image_bit(const std::string& path, int byte, int bit, bool on) {
  Bytes b = image_bytes(path, static_cast<std::size_t>(byte), 1);
  b[0] = static_cast<std::uint8_t>(on ? (b[0] | (1u << bit)) : (b[0] & ~(1u << bit)));
  poke(path, static_cast<std::size_t>(byte), b);
}

// Waits until `done` holds, at most 20 s; false when it never did.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A module whose synchronisation runs one pass per step() of the test.
struct Stepped {
  Rig rig;
  std::unique_ptr<Zentrio> mod;
  explicit Stepped(int cycletime = 20) {
    mod = std::make_unique<Zentrio>(rig.options(loop_config()));
    mod->set_cycletime(cycletime);
    mod->imgwriter().set_stepping(true);
    mod->autorefresh_all();
  }
  // A failed step ends the test (gtest reports the exception), wherever the step is called from.
  void step(int n = 1) {
    if (!mod->imgwriter().step(n)) throw std::runtime_error("synchronisation step failed");
  }
  void bit(int byte, int bit, bool on) { set_image_bit(rig.procimg, byte, bit, on); }
  // Starts mainloop in its own thread and returns once it collects events.
  void start_mainloop() {
    mod->mainloop(false);
    if (!eventually([&] { return mod->imgwriter().collecting(); }))
      throw std::runtime_error("mainloop does not collect events");
  }
};

// Event functions record here; tests wait for a number of records.
struct Recorder {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Value>> calls;
  EventFunction fn(const std::string& tag) {
    return EventFunction(
        [this, tag](const std::string& ioname, const Value& v) {
          std::lock_guard<std::mutex> lk(m);
          calls.emplace_back(tag + ":" + ioname, v);
          cv.notify_all();
        },
        tag);
  }
  std::vector<std::string> wait_for(std::size_t n) {
    std::unique_lock<std::mutex> lk(m);
    cv.wait_for(lk, 20s, [&] { return calls.size() >= n; });
    std::vector<std::string> tags;
    for (const auto& c : calls) tags.push_back(c.first);
    return tags;
  }
};

// Synchronisation thread

TEST(Sync, PassesCarryInputsAndOutputsAndStopWritesOutputs) {
  Stepped s;
  auto& mod = *s.mod;
  poke(s.rig.procimg, 1, {0x34, 0x12});
  s.bit(0, 2, true);
  mod.io["ow"].set_value(0x0BAD);
  s.step();
  EXPECT_EQ(mod.io["iw"].value(), Value(0x1234));
  EXPECT_TRUE(mod.io["in2"].get_bit());
  EXPECT_EQ(image_bytes(s.rig.procimg, 4, 2), (Bytes{0xAD, 0x0B}));
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.readprocimg("d"); }),
            "can not read process image, while device '32|d'is in autorefresh mode");

  // Taking the last device off stops the thread and writes the outputs once more.
  mod.io["ow"].set_value(0x0102);
  mod.device["d"].autorefresh(false);
  EXPECT_FALSE(mod.imgwriter().is_alive());
  EXPECT_FALSE(mod.device["d"].is_autorefresh());
  EXPECT_EQ(image_bytes(s.rig.procimg, 4, 2), (Bytes{0x02, 0x01}));
  // And a new start runs a fresh thread.
  mod.device["d"].autorefresh(true);
  EXPECT_TRUE(mod.imgwriter().is_alive());
  poke(s.rig.procimg, 1, {0x78, 0x56});
  s.step();
  EXPECT_EQ(mod.io["iw"].value(), Value(0x5678));
}

TEST(Sync, AutorefreshOptionAndScopeWaitForTheNextPass) {
  Rig rig;
  Options o = rig.options(loop_config());
  o.autorefresh = true;
  Zentrio mod(o);
  EXPECT_TRUE(mod.device["d"].is_autorefresh());
  EXPECT_TRUE(mod.imgwriter().is_alive());
  {
    auto scope = mod.io.scope();
    mod.io["ow"].set_value(0x4321);
  }
  // The scope returns after a pass that started once the value was set.
  EXPECT_EQ(image_bytes(rig.procimg, 4, 2), (Bytes{0x21, 0x43}));
}

TEST(Sync, SharedAndMonitoringModes) {
  {
    // Shared: only the IOs that were set are written; other bytes follow the image.
    Rig rig;
    Options o = rig.options(loop_config());
    o.shared_procimg = true;
    Zentrio mod(o);
    mod.imgwriter().set_stepping(true);
    mod.autorefresh_all();
    poke(rig.procimg, 3, {0x80});  // out3 is not ours to keep, out-bit 7 belongs to nobody
    mod.io["out0"].set_value(true);
    ASSERT_TRUE(mod.imgwriter().step());
    EXPECT_EQ(image_bytes(rig.procimg, 3, 1), Bytes{0x81});
    EXPECT_EQ(mod.device["d"].bytes()[3], 0x81);
  }
  {
    // Monitoring: the whole span is read, nothing is written.
    Rig rig;
    Options o = rig.options(loop_config());
    o.monitoring = true;
    Zentrio mod(o);
    mod.imgwriter().set_stepping(true);
    mod.autorefresh_all();
    poke(rig.procimg, 3, {0x0F, 0x11, 0x22});
    ASSERT_TRUE(mod.imgwriter().step());
    EXPECT_EQ(mod.io["ow"].value(), Value(0x2211));
    EXPECT_TRUE(mod.io["out3"].get_bit());
  }
}

TEST(Sync, IoFailuresWarnOnceAndRecover) {
  Stepped s;
  auto& mod = *s.mod;
  write_file(s.rig.procimg, "");  // every read now comes up short
  s.step(2);
  EXPECT_EQ(mod.ioerrors(), 2);
  EXPECT_EQ(s.rig.warnings.count("got io error during 'autorefresh'"), 1);
  write_file(s.rig.procimg, std::string(PROCESS_IMAGE_SIZE, '\0'));
  s.step();
  EXPECT_TRUE(s.rig.warnings.has("recover from io errors on process image - total count of 2 errors now"));
}

TEST(Sync, ReachingMaxioerrorsEndsTheLoops) {
  for (bool cycle : {false, true}) {
    SCOPED_TRACE(cycle ? "cycleloop" : "mainloop");
    Stepped s(5);
    auto& mod = *s.mod;
    mod.set_maxioerrors(3);
    mod.imgwriter().set_stepping(false);
    write_file(s.rig.procimg, "");
    std::string error = error_of<RuntimeError>([&] {
      if (cycle) mod.cycleloop([](Cycletools&) {}, 5);
      else mod.mainloop();
    });
    EXPECT_EQ(error, "autorefresh thread not running");
    EXPECT_TRUE(s.rig.warnings.has("reach max io error count 3 on process image"));
    EXPECT_FALSE(mod.imgwriter().is_alive());
  }
}

// Events and mainloop

TEST(Events, DelayedRisingEdgeCountsPasses) {
  // RISING with 100 ms at a 20 ms cycle: five passes, counting the one that saw the edge.
  // The marker bit changes in the fifth pass; its event is queued before the aged one.
  struct Case {
    const char* name;
    bool timer;
    int fall_at;  // pass in which in0 falls back, 0 for never
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"stays set", false, 0, {"marker:in3", "delayed:in0"}},
      {"falls back", false, 3, {"marker:in3"}},
      {"timer event", true, 3, {"marker:in3", "delayed:in0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stepped s(20);
    Recorder rec;
    auto& in0 = s.mod->io["in0"];
    if (c.timer) in0.reg_timerevent(rec.fn("delayed"), 100, RISING);
    else in0.reg_event(rec.fn("delayed"), 100, RISING);
    s.mod->io["in3"].reg_event(rec.fn("marker"));
    s.start_mainloop();
    s.bit(0, 0, true);
    for (int pass = 1; pass <= 4; ++pass) {
      if (pass == c.fall_at) s.bit(0, 0, false);
      s.step();
    }
    s.bit(0, 3, true);
    s.step();  // pass 5
    auto seen = rec.wait_for(c.expected.size());
    if (c.expected.size() == 1) {
      // Give an aged event the chance to show up behind a second marker.
      s.bit(0, 3, false);
      s.step();
      seen = rec.wait_for(2);
      EXPECT_EQ(seen, (std::vector<std::string>{"marker:in3", "marker:in3"}));
    } else {
      EXPECT_EQ(seen, c.expected);
    }
  }
}

TEST(Events, PrefireEdgesAndValues) {
  Stepped s;
  Recorder rec;
  auto& mod = *s.mod;
  mod.io["ow"].set_value(7);
  s.step();
  mod.io["in1"].reg_event(rec.fn("falling"), 0, FALLING, false, true);
  mod.io["in2"].reg_event(rec.fn("rising"), 0, RISING, false, true);
  mod.io["ow"].reg_event(rec.fn("word"), 0, BOTH, false, true);
  mod.io["in3"].reg_event(rec.fn("marker"));
  s.start_mainloop();
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.io["in0"].reg_event(rec.fn("late"), 0, BOTH, false, true); }),
            "prefire can not be used if mainloop is running");
  s.bit(0, 3, true);
  s.step();
  auto seen = rec.wait_for(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back(), "marker:in3");
  std::lock_guard<std::mutex> lk(rec.m);
  std::map<std::string, Value> got(rec.calls.begin(), rec.calls.end());
  EXPECT_EQ(got["falling:in1"], Value(false));
  EXPECT_EQ(got["word:ow"], Value(7));
  EXPECT_FALSE(got.count("rising:in2"));
}

TEST(Events, EventsOfOnePassRunAsOneBacklogUntilOneEndsTheLoop) {
  Stepped s;
  auto& mod = *s.mod;
  std::atomic<int> runs{0};
  // Rising: each takes most of the 20 ms cycle, so the pass's four events overrun it together.
  // Falling: the first to run ends the loop, and the other three of its pass do not run.
  EventFunction fn(
      [&](const std::string&, const Value& v) {
        ++runs;
        if (v.truth())
          std::this_thread::sleep_for(15ms);
        else
          mod.exit(false);
      },
      "fn");
  for (const char* name : {"in0", "in1", "in2", "in3"}) mod.io[name].reg_event(fn);
  s.start_mainloop();
  poke(s.rig.procimg, 0, {0x0F});
  s.step();
  ASSERT_TRUE(eventually([&] { return runs.load() == 4; }));
  EXPECT_EQ(s.rig.warnings.count(
                "can not execute all event functions in one cycle - optimize your event functions or rise .cycletime"),
            1);
  poke(s.rig.procimg, 0, {0x00});
  s.step();
  ASSERT_TRUE(eventually([&] { return !mod.imgwriter().collecting(); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(runs.load(), 5);
}

TEST(Events, ThreadedEventsAndErrorsEndingTheLoop) {
  Stepped s;
  auto& mod = *s.mod;
  std::promise<std::pair<std::string, Value>> started;
  std::promise<void> told_to_exit;
  mod.io["iw"].reg_event(
      EventFunction([&](EventCallback& cb) {
        started.set_value({cb.ioname, cb.iovalue});
        cb.exit.wait();
        told_to_exit.set_value();
      }),
      0, BOTH, true);
  mod.io["in0"].reg_event([](const std::string&, const Value&) { throw ValueError("broken event function"); });
  std::future<std::string> loop = std::async(std::launch::async, [&] {
    return error_of<ValueError>([&] { mod.mainloop(); });
  });
  if (!eventually([&] { return mod.imgwriter().collecting(); })) {
    mod.exit(false);
    FAIL() << "mainloop does not collect events";
  }
  poke(s.rig.procimg, 1, {0x05, 0x00});
  s.step();
  auto started_future = started.get_future();
  if (started_future.wait_for(20s) != std::future_status::ready) {
    mod.exit(false);  // so that the loop's thread ends and the test can report
    FAIL() << "the threaded event function never ran";
  }
  auto first = started_future.get();
  EXPECT_EQ(first.first, "iw");
  EXPECT_EQ(first.second, Value(5));
  // An error of an ordinary event function ends mainloop and reaches its caller;
  // the threaded function is told to end.
  s.bit(0, 0, true);
  s.step();
  if (loop.wait_for(20s) != std::future_status::ready) {
    mod.exit(false);
    FAIL() << "mainloop did not end at the broken event function";
  }
  EXPECT_EQ(loop.get(), "broken event function");
  EXPECT_EQ(told_to_exit.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(mod.exitsignal.is_set());
}

TEST(Events, WaitResults) {
  Stepped s;
  auto& in0 = s.mod->io["in0"];
  // Runs wait in its own thread and acts and steps until it returns. A step comes only once the
  // waiter has taken the data of the one before: so it has its start value before the first
  // change, and no change comes and goes between two of its looks. A wait that has not returned
  // by the deadline fails the test and is ended.
  auto waited = [&](std::function<int()> call, std::function<void(int)> act) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    s.step();
    auto f = std::async(std::launch::async, call);
    auto returned = [&] { return f.wait_for(0s) == std::future_status::ready; };
    auto until_taken = [&] {
      while (s.mod->imgwriter().newdata.is_set() && !returned() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    };
    until_taken();
    for (int i = 0; !returned(); ++i) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "wait did not return after " << i << " steps";
        s.mod->exit(false);
        f.get();
        return -2;
      }
      act(i);
      s.step();
      until_taken();
    }
    return f.get();
  };
  auto nothing = [](int) {};
  EXPECT_EQ(in0.wait(BOTH, nullptr, Value(false)), -1);
  EXPECT_EQ(in0.wait({.okvalue = Value(false)}), -1);
  EXPECT_EQ(waited([&] { return in0.wait(); }, [&](int i) { s.bit(0, 0, i % 2 == 0); }), 0);
  Event stop;
  EXPECT_EQ(waited([&] { return in0.wait(BOTH, &stop); }, [&](int) { stop.set(); }), 1);
  EXPECT_EQ(waited([&] { return in0.wait(BOTH, nullptr, std::nullopt, 100); }, nothing), 2);
  EXPECT_EQ(waited([&] { return in0.wait({.timeout = 100}); }, nothing), 2);
  EXPECT_EQ(waited([&] { return in0.wait(); }, [&](int) { s.mod->exit(false); }), 100);
  // A rising wait passes over a falling change.
  s.bit(0, 0, true);
  s.step();
  // First a falling change, then the bit stays set: the wait returns at the rise.
  int steps = 0;
  EXPECT_EQ(waited([&] { return in0.wait(RISING); },
                   [&](int i) {
                     steps = i + 1;
                     s.bit(0, 0, i >= 1);
                   }),
            0);
  // A wait that returned at the fall would end after the first step. The waiter reads the value
  // before it clears the new-data flag, so the next step never overtakes its look at the fall.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(in0.get_bit());
}

// Cycle loop

TEST(Cycle, FlagsAndFlanksOverTwentyFiveCycles) {
  Rig rig;
  Options o = rig.options(loop_config());
  o.autorefresh = true;
  Zentrio mod(o);
  const int cycletime_before = mod.cycletime();
  ASSERT_NE(cycletime_before, 5);
  struct Seen {
    bool first, f1, f5, f10, f15, f20, k5, k10, k15, k20;
  };
  std::vector<Seen> seen;
  Value result = mod.cycleloop(
      [&](Cycletools& t) -> Value {
        seen.push_back({t.first, t.flag1c, t.flag5c, t.flag10c, t.flag15c, t.flag20c, t.flank5c, t.flank10c,
                        t.flank15c, t.flank20c});
        return seen.size() == 25 ? Value("done") : Value();
      },
      5);
  EXPECT_EQ(result, Value("done"));
  ASSERT_EQ(seen.size(), 25u);
  for (int c = 1; c <= 25; ++c) {
    SCOPED_TRACE(c);
    const Seen& s = seen[static_cast<std::size_t>(c - 1)];
    const int k = c - 1;
    EXPECT_EQ(s.first, c == 1);
    EXPECT_EQ(s.f1, k % 2 == 1);
    EXPECT_EQ(s.f5, (k / 5) % 2 == 1);
    EXPECT_EQ(s.f10, (k / 10) % 2 == 1);
    EXPECT_EQ(s.f15, (k / 15) % 2 == 1);
    EXPECT_EQ(s.f20, (k / 20) % 2 == 1);
    EXPECT_EQ(s.k5, k % 5 == 0);
    EXPECT_EQ(s.k10, k % 10 == 0);
    EXPECT_EQ(s.k15, k % 15 == 0);
    EXPECT_EQ(s.k20, k % 20 == 0);
  }
  // The loop's cycle time applied only while it ran.
  EXPECT_EQ(mod.cycletime(), cycletime_before);
}

TEST(Cycle, Timers) {
  Rig rig;
  Options o = rig.options(loop_config());
  o.autorefresh = true;
  Zentrio mod(o);
  // Per cycle: whether each timer is set and what it reads.
  std::vector<std::string> got;
  mod.cycleloop(
      [&](Cycletools& t) -> Value {
        const int c = static_cast<int>(got.size()) + 1;
        if (c <= 4) t.set_ton("on", 120);  // 3 cycles at 50 ms
        if (c == 1) t.set_tof("off", 100);  // 2 cycles
        if (c <= 6 || c == 8) t.set_tp("pulse", 100);
        if (c <= 3) t.set_tonc("onc", 2);
        std::string line;
        line += t.get_ton("on") ? '1' : '0';
        line += t.get_tof("off") ? '1' : '0';
        line += t.get_tp("pulse") ? '1' : '0';
        line += t.get_tonc("onc") ? '1' : '0';
        line += t.get_ton("unknown") || t.get_tof("unknown") || t.get_tp("unknown") ? '1' : '0';
        got.push_back(line);
        return c == 10 ? Value(true) : Value();
      },
      50);
  const std::vector<std::string> expected = {
      "01100",  // 1: on counts 3, off counts 2, the pulse starts
      "01100",  // 2
      "00010",  // 3: the pulse is over; onc reached after 2 cycles
      "10010",  // 4: on reaches 0 in the fourth cycle; onc not set, still true during it
      "10000",  // 5: on not set in cycle 5, still true during it
      "00000",  // 6: reset
      "00000",  // 7: the pulse timer idles after a cycle without a call
      "00100",  // 8: a new pulse
      "00100",  // 9: it runs without calls
      "00000",  // 10
  };
  EXPECT_EQ(got, expected);
}

TEST(Cycle, ChangedAndEdges) {
  Rig rig;
  Options o = rig.options(loop_config());
  o.autorefresh = true;
  Zentrio mod(o);
  auto& in0 = mod.io["in0"];
  auto& iw = mod.io["iw"];
  std::vector<std::string> got;
  mod.cycleloop(
      [&](Cycletools& t) -> Value {
        const int c = static_cast<int>(got.size()) + 1;
        std::string line;
        line += t.changed(in0) ? 'B' : '-';
        line += t.changed(in0, RISING) ? 'R' : '-';
        line += t.changed(in0, FALLING) ? 'F' : '-';
        line += t.changed(iw) ? 'W' : '-';
        got.push_back(line);
        if (c == 1) {
          EXPECT_EQ(error_of<ValueError>([&] { t.changed(mod.io["ow"], RISING); }),
                    "parameter 'edge' can be used with bit io objects only");
        }
        // Changes written now are read by the next pass, before the next cycle.
        if (c == 2) {
          set_image_bit(rig.procimg, 0, 0, true);
          poke(rig.procimg, 1, {0x01});
        }
        if (c == 4) set_image_bit(rig.procimg, 0, 0, false);
        return c == 6 ? Value(true) : Value();
      },
      5);
  EXPECT_EQ(got, (std::vector<std::string>{"----", "----", "BR-W", "----", "B-F-", "----"}));
}

TEST(Cycle, ReturnValueOutputsAndRefusals) {
  Rig rig;
  Zentrio mod(rig.options(loop_config()));
  bool called = false;
  auto mark = [&](Cycletools&) { called = true; };
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.cycleloop(mark); }),
            "no device with autorefresh activated - use autorefresh=True or call .autorefresh_all() before entering "
            "cycleloop");
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.mainloop(); }),
            "no device with autorefresh activated - use autorefresh=True or call .autorefresh_all() before entering "
            "mainloop");
  EXPECT_FALSE(called);

  mod.autorefresh_all();
  EXPECT_EQ(error_of<ValueError>([&] { mod.cycleloop(CycleFunction(std::function<void(Cycletools&)>())); }),
            "registered function 'None' is not callable");
  EXPECT_EQ(error_of<ValueError>([&] { mod.cycleloop(mark, 4); }), "refresh time must be 5 to 2000 milliseconds");
  {
    auto scope = mod.io.scope();
    EXPECT_EQ(error_of<RuntimeError>([&] { mod.cycleloop(mark); }), "can not start multiple loops mainloop/cycleloop");
  }
  {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    auto scope = mod.scope();
#pragma GCC diagnostic pop
    EXPECT_EQ(error_of<RuntimeError>([&] { mod.cycleloop(mark); }),
              "Can not start cycleloop inside a context manager (with statement)");
    EXPECT_EQ(error_of<RuntimeError>([&] { mod.mainloop(); }),
              "Can not start mainloop inside a context manager (with statement)");
  }
  EXPECT_FALSE(called);

  // The deprecated scope exited fully; start again. The third cycle returns a value.
  mod.autorefresh_all();
  int cycles = 0;
  using Clock = std::chrono::steady_clock;
  auto ms_since = [](Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); };
  const auto loop_called = Clock::now();
  Value result = mod.cycleloop(
      [&](Cycletools& t) -> Value {
        const auto function_called = Clock::now();
        EXPECT_EQ(error_of<RuntimeError>([&] { mod.set_cycletime(30); }),
                  "can not change cycletime when cycleloop or mainloop is running");
        EXPECT_EQ(t.cycletime(), 10);
        // The run began before this function was called and after the loop was.
        const double at_least = ms_since(function_called);
        const double runtime = t.runtime();
        const double at_most = ms_since(loop_called);
        EXPECT_GE(runtime, at_least);
        EXPECT_LE(runtime, at_most);
        if (++cycles < 3) return Value();
        mod.io["ow"].set_value(0x3333);
        return Value(42);
      },
      10);
  EXPECT_EQ(result, Value(42));
  EXPECT_EQ(cycles, 3);
  EXPECT_TRUE(mod.imgwriter().is_alive());
  // The next pass writes what the last cycle set.
  mod.imgwriter().newdata.clear();
  ASSERT_TRUE(mod.imgwriter().newdata.wait_for(20s));
  EXPECT_EQ(image_bytes(rig.procimg, 4, 2), (Bytes{0x33, 0x33}));
}

TEST(Cycle, ExitGivesOneLastCycleAndErrorsReachTheCaller) {
  Rig rig;
  Options o = rig.options(loop_config());
  o.autorefresh = true;
  Zentrio mod(o);
  std::vector<bool> lasts;
  Value result = mod.cycleloop([&](Cycletools& t) {
    lasts.push_back(t.last);
    if (lasts.size() == 2) mod.exit(true);
    if (t.last) mod.io["out1"].set_value(true);
  });
  EXPECT_TRUE(result.is_none());
  EXPECT_EQ(lasts, (std::vector<bool>{false, false, true}));
  // exit(true) stopped the synchronisation after the loop and wrote the outputs.
  EXPECT_FALSE(mod.imgwriter().is_alive());
  EXPECT_EQ(image_bytes(rig.procimg, 3, 1), Bytes{0x02});

  mod.autorefresh_all();
  EXPECT_EQ(error_of<TypeError>([&] { mod.cycleloop([](Cycletools&) { throw TypeError("bad cycle"); }, 5); }),
            "bad cycle");
  EXPECT_TRUE(mod.exitsignal.is_set());
  EXPECT_TRUE(mod.imgwriter().is_alive());  // exit without full keeps the synchronisation
}

TEST(Cycle, NonBlockingLoopEndsOnExit) {
  Rig rig;
  Options o = rig.options(loop_config());
  o.autorefresh = true;
  Zentrio mod(o);
  std::atomic<int> cycles{0};
  EXPECT_TRUE(mod.cycleloop([&](Cycletools&) { ++cycles; }, 5, false).is_none());
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.mainloop(false); }), "can not start multiple loops mainloop/cycleloop");
  mod.io["ow"].wait(BOTH, nullptr, std::nullopt, 20);  // let a few passes go by
  mod.exit(true);
  EXPECT_FALSE(mod.imgwriter().is_alive());
  EXPECT_GT(cycles.load(), 0);
}

// End signals

// What a child program left behind after SIGTERM: its exit status, its output and the image's
// output bytes 3 to 5.
struct EndedChild {
  int status = -1;
  std::string out;
  Bytes outputs;
};

// Runs the signal child (in the mode given, if any) until its loop mirrors in0 to out0, then
// ends it with SIGTERM. Throws when it never gets that far, which fails the calling test.
EndedChild end_child_with_sigterm(Rig& rig, const std::vector<std::string>& mode) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<std::string> args = {ZENTRIO_SIGNAL_CHILD, rig.procimg, rig.configrsc};
  args.insert(args.end(), mode.begin(), mode.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  if (spawned != 0) throw std::runtime_error("could not start the signal child");

  // The child mirrors in0 to out0 once its loop runs.
  set_image_bit(rig.procimg, 0, 0, true);
  set_image_bit(rig.procimg, 0, 1, true);
  bool running = false;
  for (int i = 0; i < 3000 && !running; ++i) {
    running = (image_bytes(rig.procimg, 3, 1)[0] & 1) != 0;
    if (!running) std::this_thread::sleep_for(10ms);
  }
  kill(pid, running ? SIGTERM : SIGKILL);
  EndedChild ended;
  waitpid(pid, &ended.status, 0);
  char buf[256];
  for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) ended.out.append(buf, static_cast<std::size_t>(n));
  close(out_pipe[0]);
  if (!running) throw std::runtime_error("the child's loop never mirrored in0");
  ended.outputs = image_bytes(rig.procimg, 3, 3);
  return ended;
}

TEST(Signals, SigtermDuringCycleloopRunsLastCycleAndCleanup) {
  Rig rig;
  rig.options(loop_config());
  const EndedChild ended = end_child_with_sigterm(rig, {});
  ASSERT_TRUE(WIFEXITED(ended.status)) << ended.status;
  EXPECT_EQ(WEXITSTATUS(ended.status), 0);
  EXPECT_EQ(ended.out, "cycleloop ended\n");
  EXPECT_EQ(ended.outputs[0] & 0x07, 0x07);  // out0 mirrored, out1 from the last cycle, out2 from the cleanup's read
  EXPECT_EQ(ended.outputs[1], 0xEF);         // the cleanup's value, written after the synchronisation stopped
  EXPECT_EQ(ended.outputs[2], 0xBE);
}

// run_plc synchronises although the options say otherwise, ends on SIGTERM with a last cycle,
// and returns what the loop returns.
TEST(Signals, RunPlcSynchronisesAndEndsOnSigterm) {
  Rig rig;
  rig.options(loop_config());
  const EndedChild ended = end_child_with_sigterm(rig, {"run_plc"});
  ASSERT_TRUE(WIFEXITED(ended.status)) << ended.status;
  EXPECT_EQ(WEXITSTATUS(ended.status), 0);
  EXPECT_EQ(ended.out, "run_plc returned none\n");
  EXPECT_EQ(ended.outputs[0] & 0x03, 0x03);  // out0 mirrored by the synchronisation, out1 set in the last cycle
}

}  // namespace
