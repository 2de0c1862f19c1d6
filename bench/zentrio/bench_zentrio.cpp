// Whole-image operations of a large configuration beside one raw pread of the
// used image plus one pwrite per output span, and IO access by name and by a
// held reference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_files.h"
#include "zentrio/zentrio.h"

namespace {

using json = nlohmann::json;

// Each device holds 120 bytes, so the image used by the 32 devices is 3840 bytes and device d
// starts at byte d * 120.
constexpr int DEVICES = 32;
constexpr int DEVICE_BYTES = 120;

// Builds one IO entry as an eight-element array: bit width third, byte offset as a string fourth,
// bit number as a string last (left empty for words).
json ioe(const std::string& name, int bits, int byte, const std::string& bit = "") {
  return json::array({name, 0, bits, std::to_string(byte), 0, "0000", "", bit});
}

// 32 modules of 120 bytes (3840 bytes in all), 75 IOs each (2400 in all): per
// module 8 input bits, 29 input words, 8 output bits and 30 output words.
json large_config() {
  json devices = json::array();
  for (int d = 0; d < DEVICES; ++d) {
    // Prefixes every IO name with its module, giving names such as "m17_ow12" that the access
    // benchmarks look up.
    std::string p = "m" + std::to_string(d) + "_";
    json inp = json::object(), out = json::object();
    // The keys restart at "0" for each map: inputs get "0" to "36", outputs "0" to "37".
    int k = 0;
    for (int b = 0; b < 8; ++b) inp[std::to_string(k++)] = ioe(p + "ib" + std::to_string(b), 1, 0, std::to_string(b));
    // Input words start at byte 1 and take 2 bytes each, so word 28 ends at byte 58 and the inputs
    // fill bytes 0 to 58.
    for (int w = 0; w < 29; ++w) inp[std::to_string(k++)] = ioe(p + "iw" + std::to_string(w), 16, 1 + 2 * w);
    k = 0;
    // All eight output bits share byte 59, the first output byte.
    for (int b = 0; b < 8; ++b) out[std::to_string(k++)] = ioe(p + "ob" + std::to_string(b), 1, 59, std::to_string(b));
    // Output word 29 sits at bytes 118 and 119, so the outputs fill bytes 59 to 119, which is 61
    // bytes per module.
    for (int w = 0; w < 30; ++w) out[std::to_string(k++)] = ioe(p + "ow" + std::to_string(w), 16, 60 + 2 * w);
    // The offset places module d at byte d * 120, for example 600 for module 5.
    devices.push_back(json{{"name", "m" + std::to_string(d)}, {"type", "LEFT_RIGHT"}, {"productType", "118"},
                           {"position", 32 + d}, {"offset", d * DEVICE_BYTES}, {"inp", inp}, {"out", out},
                           {"mem", json::object()}});
  }
  return json{{"App", json::object()}, {"Devices", devices}, {"Summary", json::object()}};
}

// Members are built in declaration order, so the files exist before the module object reads their
// options.
struct Fixture {
  BenchFiles files{large_config()};
  std::unique_ptr<zentrio::Zentrio> mod = std::make_unique<zentrio::Zentrio>(files.options());
};

// The fixture is built once, on the first call, and every benchmark in the process shares it, so
// IO values set by one benchmark stay for the next.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_baseline_pread_pwrite(benchmark::State& state) {
  auto& f = fixture();
  int fd = ::open(f.files.procimg.c_str(), O_RDWR);
  const int length = f.mod->length();
  unsigned char image[zentrio::PROCESS_IMAGE_SIZE];
  for (auto _ : state) {
    if (::pread(fd, image, static_cast<size_t>(length), 0) != length) state.SkipWithError("pread");
    for (int d = 0; d < DEVICES; ++d) {
      // Module 3 starts its writes at 3 * 120 + 59 = 419. The 61 output bytes just read are
      // written back, so the file's contents stay the same.
      const int start = d * DEVICE_BYTES + 59;
      if (::pwrite(fd, image + start, 61, start) != 61) state.SkipWithError("pwrite");
    }
    benchmark::DoNotOptimize(image);
  }
  ::close(fd);
}
BENCHMARK(BM_baseline_pread_pwrite);

void BM_readprocimg_writeprocimg(benchmark::State& state) {
  auto& mod = *fixture().mod;
  for (auto _ : state) {
    // Reading and writing in the same iteration makes this figure comparable with
    // BM_baseline_pread_pwrite.
    benchmark::DoNotOptimize(mod.readprocimg());
    benchmark::DoNotOptimize(mod.writeprocimg());
  }
}
BENCHMARK(BM_readprocimg_writeprocimg);

void BM_baseline_pread(benchmark::State& state) {
  auto& f = fixture();
  int fd = ::open(f.files.procimg.c_str(), O_RDWR);
  const int length = f.mod->length();
  unsigned char image[zentrio::PROCESS_IMAGE_SIZE];
  for (auto _ : state) {
    if (::pread(fd, image, static_cast<size_t>(length), 0) != length) state.SkipWithError("pread");
    benchmark::DoNotOptimize(image);
  }
  ::close(fd);
}
BENCHMARK(BM_baseline_pread);

void BM_readprocimg(benchmark::State& state) {
  auto& mod = *fixture().mod;
  for (auto _ : state) benchmark::DoNotOptimize(mod.readprocimg());
}
BENCHMARK(BM_readprocimg);

void BM_writeprocimg(benchmark::State& state) {
  auto& mod = *fixture().mod;
  for (auto _ : state) benchmark::DoNotOptimize(mod.writeprocimg());
}
BENCHMARK(BM_writeprocimg);

void BM_int_get_by_name(benchmark::State& state) {
  auto& mod = *fixture().mod;
  // The name lookup happens on every iteration; BM_int_get_held measures the same read without it.
  for (auto _ : state) benchmark::DoNotOptimize(mod.io["m17_ow12"].value());
}
BENCHMARK(BM_int_get_by_name);

void BM_int_set_by_name(benchmark::State& state) {
  auto& mod = *fixture().mod;
  std::int64_t v = 0;
  // Masking keeps the value between 0 and 32767, and each new value differs from the previous one,
  // so every call is a change.
  for (auto _ : state) mod.io["m17_ow12"].set_value(++v & 0x7FFF);
}
BENCHMARK(BM_int_set_by_name);

void BM_bit_get_by_name(benchmark::State& state) {
  auto& mod = *fixture().mod;
  for (auto _ : state) benchmark::DoNotOptimize(mod.io["m17_ob3"].value());
}
BENCHMARK(BM_bit_get_by_name);

void BM_bit_set_by_name(benchmark::State& state) {
  auto& mod = *fixture().mod;
  bool on = false;
  for (auto _ : state) mod.io["m17_ob3"].set_value(on = !on);
}
BENCHMARK(BM_bit_set_by_name);

void BM_int_get_held(benchmark::State& state) {
  auto& io = fixture().mod->io["m17_ow12"];
  for (auto _ : state) benchmark::DoNotOptimize(io.value());
}
BENCHMARK(BM_int_get_held);

void BM_int_set_held(benchmark::State& state) {
  // A reference dynamic_cast throws std::bad_cast if the IO is not an IntIO; the cast lets
  // set_intvalue be measured beside set_value below.
  auto& io = dynamic_cast<zentrio::IntIO&>(fixture().mod->io["m17_ow12"]);
  std::int64_t v = 0;
  for (auto _ : state) io.set_intvalue(++v & 0x7FFF);
}
BENCHMARK(BM_int_set_held);

void BM_int_set_held_value(benchmark::State& state) {
  auto& io = fixture().mod->io["m17_ow12"];
  std::int64_t v = 0;
  for (auto _ : state) io.set_value(++v & 0x7FFF);
}
BENCHMARK(BM_int_set_held_value);

void BM_bit_get_held(benchmark::State& state) {
  auto& io = fixture().mod->io["m17_ob3"];
  // Reads through get_bit, where BM_bit_get_by_name reads through value().
  for (auto _ : state) benchmark::DoNotOptimize(io.get_bit());
}
BENCHMARK(BM_bit_get_held);

void BM_bit_set_held(benchmark::State& state) {
  auto& io = fixture().mod->io["m17_ob3"];
  bool on = false;
  for (auto _ : state) io.set_value(on = !on);
}
BENCHMARK(BM_bit_set_held);

}  // namespace

BENCHMARK_MAIN();
