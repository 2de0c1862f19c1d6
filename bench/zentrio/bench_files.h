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
