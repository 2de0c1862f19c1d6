// Helpers for the library tests: temporary image files, Lumexa documents, warnings.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zentrio/zentrio.h"

namespace ztest {

using json = nlohmann::json;
using zentrio::Bytes;

// A directory that is removed with everything in it.
class TempDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the writable tmpl.data() ends up
  // holding the name of the created directory, which is then kept in path_.
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zentrio-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    // The error_code overload of remove_all is used so that a failed cleanup is ignored instead of
    // throwing from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& text) {
  // trunc plus binary makes the file hold exactly text, byte for byte, whatever it held before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process image file of 4096 zero bytes.
inline std::string make_image(const TempDir& dir, const std::string& name = "procimg") {
  std::string path = dir.file(name);
  write_file(path, std::string(zentrio::PROCESS_IMAGE_SIZE, '\0'));
  return path;
}

inline Bytes image_bytes(const std::string& path, std::size_t offset, std::size_t count) {
  std::string all = read_file(path);
  // Copies count bytes starting at offset from the file's current contents, so assertions see what
  // was actually written to disk.
  return Bytes(all.begin() + static_cast<long>(offset), all.begin() + static_cast<long>(offset + count));
}

inline void poke(const std::string& path, std::size_t offset, const Bytes& data) {
  // Opening with both in and out keeps the existing contents, so only the bytes at offset are
  // overwritten and the file keeps its size.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// One IO entry of a Lumexa file.
inline json ioe(const std::string& name, json def, int bits, int byte, int exported = 0, std::string bit = "") {
  // The array order is name, default, bit count, byte (as a string), export flag, a fixed "0000",
  // an empty field and the bit position, which may be empty.
  return json::array({name, def, bits, std::to_string(byte), exported, "0000", "", bit});
}

// IO entries keyed "0", "1", ... in the given order.
inline json ios(const std::vector<json>& entries) {
  json obj = json::object();
  // Keys are the indices as strings, so entries {a, b} become {"0": a, "1": b}.
  for (std::size_t i = 0; i < entries.size(); ++i) obj[std::to_string(i)] = entries[i];
  return obj;
}

inline json device(const std::string& name, const std::string& type, int product, json position, json offset,
                   json inp = json::object(), json out = json::object(), json mem = json::object()) {
  // productType is stored as a string, so device(..., 95, ...) gives "95".
  return json{{"name", name},     {"type", type}, {"productType", std::to_string(product)},
              {"position", position}, {"offset", offset}, {"inp", inp},
              {"out", out},        {"mem", mem}};
}

inline json lumexa(std::vector<json> devices) {
  // The summary totals are always 0 here, whatever the devices contain.
  return json{{"App", {{"name", "Lumexa"}}}, {"Devices", devices}, {"Summary", {{"inpTotal", 0}, {"outTotal", 0}}}};
}

// Collects warnings for assertions.
class Warnings {
 public:
  zentrio::WarningSink sink() {
    // The sink captures this, so the Warnings object must outlive every Zentrio that was given the
    // sink.
    return [this](zentrio::WarningCategory c, const std::string& m) {
      // Each access locks m_, so warnings may be reported from another thread while a test reads
      // them.
      std::lock_guard<std::mutex> lk(m_);
      list_.emplace_back(c, m);
    };
  }
  int count(const std::string& part) const {
    std::lock_guard<std::mutex> lk(m_);
    int n = 0;
    // Counts entries whose message contains part as a substring; the category is ignored.
    for (const auto& w : list_) n += w.second.find(part) != std::string::npos;
    return n;
  }
  bool has(const std::string& part) const { return count(part) > 0; }
  std::size_t size() const {
    std::lock_guard<std::mutex> lk(m_);
    return list_.size();
  }
  std::vector<std::pair<zentrio::WarningCategory, std::string>> all() const {
    std::lock_guard<std::mutex> lk(m_);
    return list_;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::pair<zentrio::WarningCategory, std::string>> list_;
};

// A temporary image and Lumexa file with options pointing at them.
struct Rig {
  TempDir dir;
  // Member order matters: dir is declared first, so the directory exists before make_image writes
  // the image into it.
  std::string procimg = make_image(dir);
  std::string configrsc = dir.file("config.rsc");
  Warnings warnings;

  zentrio::Options options(const json& config) {
    // Each call overwrites config.rsc, so a Zentrio built from earlier options may see the newer
    // configuration if it reads the file later.
    write_file(configrsc, config.dump());
    zentrio::Options o;
    o.procimg = procimg;
    o.configrsc = configrsc;
    o.warning_sink = warnings.sink();
    return o;
  }
  zentrio::Options options_for(const std::string& fixture) {
    zentrio::Options o;
    o.procimg = procimg;
    o.configrsc = std::string(ZENTRIO_FIXTURES_DIR) + "/" + fixture;
    o.warning_sink = warnings.sink();
    return o;
  }
};

// Runs f and returns the text of the exception of type E it throws, or "<no error>".
template <class E, class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  // Exceptions of any type other than E propagate to the caller.
  return "<no error>";
}

}  // namespace ztest
