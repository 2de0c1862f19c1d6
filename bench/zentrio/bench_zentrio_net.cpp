// The network process image against tools/procimg_server.py on loopback:
// one synchronisation pass of 30 devices with 1000 IOs beside the two bare
// request-and-answer round trips of the same bytes on a plain socket, and
// beside the same pass on a local file; the keep-alive traffic of an idle
// connection per minute beside the figure its interval gives; and loading a
// 50 MB Lumexa file beside a plain parse of the same bytes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_files.h"
#include "net_client.h"
#include "net_frames.h"
#include "paired.h"
#include "writer_probe.h"
#include "zentrio/zentrio.h"

extern char** environ;

namespace {

using json = nlohmann::json;
namespace net = zentrio::detail::net;

using sync_layout::DEVICES;
using sync_layout::device_length;
using sync_layout::sync_config;

// The process-image server serving the files of a BenchFiles folder.
struct Server {
  pid_t pid = -1;
  int port = 0;
  Server(const std::string& procimg, const std::string& lumexa) {
    std::vector<std::string> args = {"/usr/bin/python3", ZENTRIO_PROCIMG_SERVER, "--procimg", procimg, "--lumexa", lumexa};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    if (!fgets(line, sizeof line, f) || sscanf(line, "listening on %d", &port) != 1) std::abort();
    fclose(f);
  }
  ~Server() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

struct NetFixture {
  BenchFiles files{sync_config()};
  Server server{files.procimg, files.configrsc};
  std::unique_ptr<zentrio::OrvoNetIO> net_mod;
  std::unique_ptr<zentrio::Zentrio> file_mod;
  std::unique_ptr<zentrio::detail::WriterProbe> net_probe, file_probe;
  int bare_fd = -1;
  std::vector<std::uint8_t> image;
  zentrio::Bytes write_frame;

  NetFixture() {
    zentrio::Options o = files.options();
    net_mod = std::make_unique<zentrio::OrvoNetIO>(zentrio::NetAddress("127.0.0.1", server.port), o);
    file_mod = std::make_unique<zentrio::Zentrio>(o);
    net_probe = std::make_unique<zentrio::detail::WriterProbe>(*net_mod);
    file_probe = std::make_unique<zentrio::detail::WriterProbe>(*file_mod);
    bare_fd = zentrio::detail::tcp_connector("127.0.0.1", server.port)(1000);
    image.resize(static_cast<std::size_t>(net_mod->length()));
    // The write block a pass sends: every device's output span.
    zentrio::Bytes block;
    int offset = 0;
    for (int d = 0; d < DEVICES; ++d) {
      std::vector<std::uint8_t> outs(static_cast<std::size_t>(device_length(d) - 18), 0);
      net::append_write_entry(block, static_cast<std::uint16_t>(offset + 18), outs);
      offset += device_length(d);
    }
    auto h = net::write_block_header(DEVICES, static_cast<std::uint16_t>(block.size()));
    write_frame.assign(h.begin(), h.end());
    write_frame.insert(write_frame.end(), block.begin(), block.end());
  }
  ~NetFixture() { ::close(bare_fd); }

  void recv_all(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      ssize_t r = ::recv(bare_fd, p, n, 0);
      if (r <= 0) std::abort();
      p += r;
      n -= static_cast<std::size_t>(r);
    }
  }
  // The pass's bytes with nothing around them: read the used image, write the outputs.
  void bare_round_trips() {
    auto h = net::read_header(0, static_cast<std::uint16_t>(image.size()));
    if (::send(bare_fd, h.data(), h.size(), 0) != 16) std::abort();
    recv_all(image.data(), image.size());
    if (::send(bare_fd, write_frame.data(), write_frame.size(), 0) != static_cast<ssize_t>(write_frame.size())) std::abort();
    std::uint8_t answer = 0;
    recv_all(&answer, 1);
  }
};

NetFixture& fixture() {
  static NetFixture f;
  return f;
}

void passes_per_second(benchmark::State& state) {
  state.counters["fig_passes_per_s"] = state.counters["fig_us"] > 0 ? 1e6 / state.counters["fig_us"] : 0;
  state.counters["base_passes_per_s"] = state.counters["base_us"] > 0 ? 1e6 / state.counters["base_us"] : 0;
}

void BM_net_pass_vs_bare_round_trips(benchmark::State& state) {
  auto& f = fixture();
  f.net_probe->pass();
  paired::run(state, [&] { f.net_probe->pass(); }, [&] { f.bare_round_trips(); });
  passes_per_second(state);
  state.counters["ios"] = static_cast<double>(f.net_mod->io.size());
}
BENCHMARK(BM_net_pass_vs_bare_round_trips)->MinTime(3.0);

void BM_net_pass_vs_file_pass(benchmark::State& state) {
  auto& f = fixture();
  paired::run(state, [&] { f.net_probe->pass(); }, [&] { f.file_probe->pass(); });
  passes_per_second(state);
}
BENCHMARK(BM_net_pass_vs_file_pass)->MinTime(3.0);

// Bytes a silent connection costs per minute, measured over a few seconds, beside
// what one 18-byte exchange every 45 % of the timeout gives.
void BM_keepalive_bytes_per_idle_minute(benchmark::State& state) {
  auto& f = fixture();
  const int timeout_ms = static_cast<int>(state.range(0));
  const auto idle = std::chrono::seconds(3);
  double measured = 0;
  for (auto _ : state) {
    zentrio::detail::NetClient client(zentrio::detail::tcp_connector("127.0.0.1", f.server.port), "bench", false,
                                      timeout_ms, true, [](const std::string&) {});
    const auto before = client.keepalives();
    std::this_thread::sleep_for(idle);
    measured = static_cast<double>(client.keepalives() - before) * 18.0 * 60.0 / 3.0;
  }
  const double interval_s = timeout_ms * 0.45 / 1000.0;
  const double expected = 60.0 / interval_s * 18.0;
  state.counters["fig_bytes_per_min"] = measured;
  state.counters["base_bytes_per_min"] = expected;
  state.counters["ratio"] = measured / expected;
}
BENCHMARK(BM_keepalive_bytes_per_idle_minute)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A valid Lumexa file of 50 MB: 6.5 million small objects in App.layout.
std::string big_lumexa() {
  std::string text = "{\"App\": {\"name\": \"Lumexa\", \"layout\": {\"items\": [";
  for (int i = 0; i < 6500000; ++i) text += i ? ",{\"a\":1}" : "{\"a\":1}";
  text += "]}}, \"Devices\": " + sync_config()["Devices"].dump() + ", \"Summary\": {}}";
  return text;
}

void BM_load_50mb_lumexa_vs_plain_parse(benchmark::State& state) {
  BenchFiles files{sync_config()};
  const std::string text = big_lumexa();
  std::ofstream(files.configrsc, std::ios::binary) << text;
  zentrio::Options o = files.options();
  paired::run(
      state, [&] { zentrio::Zentrio mod(o); benchmark::DoNotOptimize(mod.length()); },
      [&] {
        auto doc = json::parse(text);
        benchmark::DoNotOptimize(doc.size());
      });
  state.counters["megabytes"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_load_50mb_lumexa_vs_plain_parse)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
