// Scratch files of the fuzz targets: a 4096-byte image and the input file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// Owns a private scratch folder made by mkdtemp under the system temp folder; the targets keep one
// static instance, so the folder and its three file paths serve every run of a process and are
// removed by the destructor.
struct FuzzFiles {
  std::filesystem::path dir;
  std::string procimg, input, extra;

  FuzzFiles() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zentrio-fuzz-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a writable
    // string; without a folder no run can work, so it aborts.
    if (!mkdtemp(tmpl.data())) abort();
    dir = tmpl;
    procimg = (dir / "procimg").string();
    input = (dir / "input").string();
    extra = (dir / "extra").string();
  }
  ~FuzzFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Rewrites the image as 4096 zero bytes before each run, so no run sees what an earlier one
  // wrote.
  void reset_image() const { std::ofstream(procimg, std::ios::binary | std::ios::trunc) << std::string(4096, '\0'); }
  static void write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
  }
};
