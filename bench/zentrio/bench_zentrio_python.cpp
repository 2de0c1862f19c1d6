// A Python control cycle that reads 100 inputs and writes 100 outputs through
// the zentrio Python module (two IO groups, and one access per IO), beside the same cycle in plain Python over the
// image file (os.pread, per-IO struct unpack and pack with byte order and bits,
// the same change detection, one os.pwrite per device) and beside the same cycle
// in C++ on the library. One cycle: read the image, look at every input and
// count those that changed, set every output, write the outputs. Pairs
// alternate in random order (paired.h). The interpreter is embedded, so all
// three run in this process.
#include <benchmark/benchmark.h>
#include <pybind11/embed.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "bench_files.h"
#include "paired.h"
#include "zentrio/zentrio.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using sync_layout::DEVICES;
using sync_layout::device_length;

constexpr int N = 100;

// The first N inputs (16 bits, then 8 words, device by device) and the first N outputs
// (8 bits and one or two words) of the synchronisation layout.
struct Names {
  std::vector<std::string> ins, outs;
  Names() {
    for (int d = 0; d < DEVICES && static_cast<int>(ins.size()) < N; ++d) {
      const std::string p = "m" + std::to_string(d) + "_";
      for (int b = 0; b < 16 && static_cast<int>(ins.size()) < N; ++b) ins.push_back(p + "ib" + std::to_string(b));
      for (int w = 0; w < 8 && static_cast<int>(ins.size()) < N; ++w) ins.push_back(p + "iw" + std::to_string(w));
    }
    for (int d = 0; d < DEVICES && static_cast<int>(outs.size()) < N; ++d) {
      const std::string p = "m" + std::to_string(d) + "_";
      for (int b = 0; b < 8 && static_cast<int>(outs.size()) < N; ++b) outs.push_back(p + "ob" + std::to_string(b));
      outs.push_back(p + "ow0");
      if (d < 10 && static_cast<int>(outs.size()) < N) outs.push_back(p + "ow1");
    }
    outs.resize(N);
  }
};

const char* PY_CYCLES = R"(
import os, struct

WORD = struct.Struct("<H")

def io_layout(name, offsets):
    # (absolute byte, bit or -1) of an IO of the synchronisation layout
    dev, rest = name.split("_")
    off = offsets[int(dev[1:])]
    kind, num = rest[:2], int(rest[2:])
    if kind == "ib":
        return off + num // 8, num % 8
    if kind == "iw":
        return off + 2 + 2 * num, -1
    if kind == "ob":
        return off + 18, num
    return off + 19 + 2 * num, -1

def make_plain(path, length, ins, outs, offsets, lengths):
    fd = os.open(path, os.O_RDWR)
    inp = [io_layout(n, offsets) for n in ins]
    out = [io_layout(n, offsets) for n in outs]
    spans = [(o + 18, l - 18) for o, l in zip(offsets, lengths)]
    prev = [None] * len(inp)
    state = {"cycle": 0}

    def cycle():
        image = bytearray(os.pread(fd, length, 0))
        changed = 0
        for i, (at, bit) in enumerate(inp):
            v = bool(image[at] >> bit & 1) if bit >= 0 else WORD.unpack_from(image, at)[0]
            if v != prev[i]:
                prev[i] = v
                changed += 1
        state["cycle"] += 1
        c = state["cycle"]
        for at, bit in out:
            if bit >= 0:
                if c & 1:
                    image[at] |= 1 << bit
                else:
                    image[at] &= ~(1 << bit) & 0xFF
            else:
                WORD.pack_into(image, at, c & 0xFFFF)
        for at, n in spans:
            os.pwrite(fd, image[at:at + n], at)
        return changed
    return cycle

def make_bound(mod, ins, outs, zentrio):
    inp = zentrio.IOGroup([mod.io[n] for n in ins])
    out = zentrio.IOGroup([mod.io[n] for n in outs])
    words = [io.length == 2 for io in out]
    prev = [None] * len(ins)
    state = {"cycle": 0}

    def cycle():
        mod.readprocimg()
        changed = 0
        for i, v in enumerate(inp.values):
            if v != prev[i]:
                prev[i] = v
                changed += 1
        state["cycle"] += 1
        c = state["cycle"]
        out.values = [(c & 0xFFFF) if w else bool(c & 1) for w in words]
        mod.writeprocimg()
        return changed
    return cycle

def make_bound_per_io(mod, ins, outs):
    inp = [mod.io[n] for n in ins]
    out = [mod.io[n] for n in outs]
    prev = [None] * len(inp)
    state = {"cycle": 0}

    def cycle():
        mod.readprocimg()
        changed = 0
        for i, io in enumerate(inp):
            v = io.value
            if v != prev[i]:
                prev[i] = v
                changed += 1
        state["cycle"] += 1
        c = state["cycle"]
        for io in out:
            io.value = (c & 0xFFFF) if io.length == 2 else bool(c & 1)
        mod.writeprocimg()
        return changed
    return cycle
)";

struct Fixture {
  BenchFiles files;
  Names names;
  py::object mod, plain, bound, bound_per_io;
  std::unique_ptr<zentrio::Zentrio> cpp;
  std::vector<zentrio::IOBase*> cin, cout;
  std::vector<zentrio::Value> prev;
  long long cycle = 0;

  // An image of the first `devices` devices of the layout; the cycle's IOs lie in the first 10.
  explicit Fixture(int devices) : files(sync_layout::sync_config(devices)) {
    py::module_::import("sys").attr("path").attr("insert")(0, ZENTRIO_PYTHON_DIR);
    py::module_ z = py::module_::import("zentrio");
    py::dict ns;
    py::exec(PY_CYCLES, ns);
    std::vector<int> offsets, lengths;
    for (int d = 0, o = 0; d < devices; o += device_length(d), ++d) {
      offsets.push_back(o);
      lengths.push_back(device_length(d));
    }
    mod = z.attr("Zentrio")("procimg"_a = files.procimg, "configrsc"_a = files.configrsc, "debug"_a = -1);
    const int length = mod.attr("length").cast<int>();
    plain = ns["make_plain"](files.procimg, length, names.ins, names.outs, offsets, lengths);
    bound = ns["make_bound"](mod, names.ins, names.outs, z);
    bound_per_io = ns["make_bound_per_io"](mod, names.ins, names.outs);
    cpp = std::make_unique<zentrio::Zentrio>(files.options());
    for (const auto& n : names.ins) cin.push_back(&cpp->io[n]);
    for (const auto& n : names.outs) cout.push_back(&cpp->io[n]);
    prev.resize(cin.size());
  }
  ~Fixture() { mod.attr("cleanup")(); }

  int cpp_cycle() {
    cpp->readprocimg();
    int changed = 0;
    for (std::size_t i = 0; i < cin.size(); ++i) {
      zentrio::Value v = cin[i]->value();
      if (!(v == prev[i])) {
        prev[i] = std::move(v);
        ++changed;
      }
    }
    ++cycle;
    for (auto* io : cout) {
      if (io->length() == 2) io->set_value(zentrio::Value(cycle & 0xFFFF));
      else io->set_value(zentrio::Value((cycle & 1) != 0));
    }
    cpp->writeprocimg();
    return changed;
  }
};

constexpr int CYCLE_DEVICES = 10;  // the devices that hold the cycle's 100 inputs and 100 outputs

py::scoped_interpreter& interpreter() {
  static py::scoped_interpreter i;
  return i;
}

// The whole layout: 20 devices beside the cycle's, whose outputs every write carries too.
Fixture& fixture() {
  interpreter();
  static Fixture f(DEVICES);
  return f;
}

// An image of just the devices the cycle uses.
Fixture& cycle_devices_fixture() {
  interpreter();
  static Fixture f(CYCLE_DEVICES);
  return f;
}

void BM_python_cycle_bindings_vs_plain_python(benchmark::State& state) {
  auto& f = fixture();
  paired::run(state, [&] { f.bound(); }, [&] { f.plain(); });
}
BENCHMARK(BM_python_cycle_bindings_vs_plain_python);

void BM_python_cycle_bindings_vs_cpp(benchmark::State& state) {
  auto& f = fixture();
  paired::run(state, [&] { f.bound(); }, [&] { benchmark::DoNotOptimize(f.cpp_cycle()); });
}
BENCHMARK(BM_python_cycle_bindings_vs_cpp);

// The same cycle with one attribute access per IO instead of the two IO groups.
void BM_python_cycle_bindings_per_io_vs_plain_python(benchmark::State& state) {
  auto& f = fixture();
  paired::run(state, [&] { f.bound_per_io(); }, [&] { f.plain(); });
}
BENCHMARK(BM_python_cycle_bindings_per_io_vs_plain_python);

// The same pairs on an image of only the 10 devices that hold the cycle's IOs: fewer system
// calls per cycle on both sides, so the Python work weighs more.
void BM_python_cycle_10_devices_bindings_vs_plain_python(benchmark::State& state) {
  auto& f = cycle_devices_fixture();
  paired::run(state, [&] { f.bound(); }, [&] { f.plain(); });
}
BENCHMARK(BM_python_cycle_10_devices_bindings_vs_plain_python);

void BM_python_cycle_10_devices_bindings_vs_cpp(benchmark::State& state) {
  auto& f = cycle_devices_fixture();
  paired::run(state, [&] { f.bound(); }, [&] { benchmark::DoNotOptimize(f.cpp_cycle()); });
}
BENCHMARK(BM_python_cycle_10_devices_bindings_vs_cpp);

}  // namespace

BENCHMARK_MAIN();
