// A temporary folder with a zeroed process-image file and a Lumexa file, for the benchmarks.
#pragma once

#include "zentrio/zentrio.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

struct BenchFiles {
  std::filesystem::path dir;
  std::string procimg, configrsc;

  explicit BenchFiles(const nlohmann::json& config) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zentrio-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    procimg = (dir / "procimg").string();
    configrsc = (dir / "config.rsc").string();
    std::ofstream(procimg, std::ios::binary) << std::string(zentrio::PROCESS_IMAGE_SIZE, '\0');
    std::ofstream(configrsc) << config.dump();
  }
  ~BenchFiles() { std::filesystem::remove_all(dir); }
  // Options for a module object on these files that drops its warnings.
  zentrio::Options options() const {
    zentrio::Options o;
    o.procimg = procimg;
    o.configrsc = configrsc;
    o.warning_sink = [](zentrio::WarningCategory, const std::string&) {};
    return o;
  }
  BenchFiles(const BenchFiles&) = delete;
  BenchFiles& operator=(const BenchFiles&) = delete;
};

// The synchronisation benchmarks' configuration: 30 devices, per device 16 input bits
// (bytes 0-1), 8 input words (2-17), 8 output bits (18) and one output word (19-20); the
// first 10 devices one more output word (21-22). 1000 IOs in all.
namespace sync_layout {

inline constexpr int DEVICES = 30;

inline nlohmann::json ioe(const std::string& name, int bits, int byte, const std::string& bit = "") {
  return nlohmann::json::array({name, 0, bits, std::to_string(byte), 0, "0000", "", bit});
}

inline int device_length(int d) { return d < 10 ? 23 : 21; }

// The first `count` devices of that configuration.
inline nlohmann::json sync_config(int count = DEVICES) {
  using json = nlohmann::json;
  json devices = json::array();
  int offset = 0;
  for (int d = 0; d < count; ++d) {
    std::string p = "m" + std::to_string(d) + "_";
    json inp = json::object(), out = json::object();
    int k = 0;
    for (int b = 0; b < 16; ++b) inp[std::to_string(k++)] = ioe(p + "ib" + std::to_string(b), 1, b / 8, std::to_string(b % 8));
    for (int w = 0; w < 8; ++w) inp[std::to_string(k++)] = ioe(p + "iw" + std::to_string(w), 16, 2 + 2 * w);
    k = 0;
    for (int b = 0; b < 8; ++b) out[std::to_string(k++)] = ioe(p + "ob" + std::to_string(b), 1, 18, std::to_string(b));
    out[std::to_string(k++)] = ioe(p + "ow0", 16, 19);
    if (d < 10) out[std::to_string(k++)] = ioe(p + "ow1", 16, 21);
    devices.push_back(json{{"name", "m" + std::to_string(d)}, {"type", "LEFT_RIGHT"}, {"productType", "118"},
                           {"position", 32 + d}, {"offset", offset}, {"inp", inp}, {"out", out},
                           {"mem", json::object()}});
    offset += device_length(d);
  }
  return json{{"App", json::object()}, {"Devices", devices}, {"Summary", json::object()}};
}

}  // namespace sync_layout
