// Replace-IO files of any content must replace IOs or fail with an error; what
// one import produced must export and import again.
#include <cstdint>
#include <exception>

#include "fuzz_files.h"
#include "zentrio/zentrio.h"

namespace {

// A gateway with inputs and outputs of several sizes, and a virtual device.
const char* CONFIG = R"({"App": {}, "Summary": {}, "Devices": [
 {"name": "gw", "type": "EDGE", "productType": "74", "position": 40, "offset": 0,
  "inp": {"0": ["in_f", 0, 32, "0", 0, "", "", ""], "1": ["in_h1", "258", 16, "4", 0, "", "", ""],
          "2": ["in_h2", "772", 16, "6", 1, "", "", ""], "3": ["in_b", "9", 8, "8", 0, "", "", ""],
          "4": ["in_t", "ab", 64, "9", 0, "", "", ""]},
  "out": {"0": ["out_q", 0, 64, "17", 0, "", "", ""], "1": ["out_h", 0, 16, "25", 0, "", "", ""],
          "2": ["out_b", 0, 8, "27", 0, "", "", ""]},
  "mem": {}},
 {"name": "v", "type": "VIRTUAL", "productType": "24577", "position": 64, "offset": 28,
  "inp": {"0": ["v_in", 0, 32, "0", 0, "", "", ""]}, "out": {"0": ["v_out", 0, 16, "4", 0, "", "", ""]}, "mem": {}}
]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFiles files;
  static bool written = [] {
    std::ofstream((files.dir / "config.rsc").string()) << CONFIG;
    return true;
  }();
  (void)written;
  files.reset_image();
  FuzzFiles::write(files.input, data, size);
  zentrio::Options o;
  o.procimg = files.procimg;
  o.configrsc = (files.dir / "config.rsc").string();
  o.replace_io_file = files.input;
  o.warning_sink = [](zentrio::WarningCategory, const std::string&) {};
  bool imported = false;
  try {
    zentrio::Zentrio mod(o);
    imported = true;
    for (const auto& io : mod.io.all()) {
      try {
        zentrio::Value v = io->defaultvalue();
        if (io->type() == zentrio::OUT) io->set_value(v);
        io->value();
      } catch (const std::exception&) {
      }
    }
    mod.writeprocimg();
    mod.export_replaced_ios(files.extra);
  } catch (const std::exception&) {
    if (imported) abort();  // exporting what was imported must work
    return 0;
  }
  // The export reads back.
  o.replace_io_file = files.extra;
  try {
    zentrio::Zentrio again(o);
  } catch (const std::exception& e) {
    fprintf(stderr, "re-import failed: %s\n", e.what());
    abort();
  }
  return 0;
}
