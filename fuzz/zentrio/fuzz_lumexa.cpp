// Lumexa files of any content must build a module object or fail with an error,
// and everything built must be usable without touching memory outside the image.
#include <cstdint>
#include <exception>

#include "fuzz_files.h"
#include "zentrio/zentrio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFiles files;
  files.reset_image();
  FuzzFiles::write(files.input, data, size);
  zentrio::Options o;
  o.procimg = files.procimg;
  o.configrsc = files.input;
  o.warning_sink = [](zentrio::WarningCategory, const std::string&) {};
  try {
    zentrio::Zentrio mod(o);
    mod.readprocimg();
    mod.setdefaultvalues();
    for (const auto& io : mod.io.all()) {
      try {
        io->value();
        io->defaultvalue();
        if (io->type() == zentrio::OUT) io->set_value(io->defaultvalue());
      } catch (const std::exception&) {
      }
    }
    for (const auto& dev : mod.device.all()) {
      dev->get_allios();
      dev->bytes();
      try {
        if (auto* t = dynamic_cast<zentrio::Talwin*>(dev.get())) t->set_A1(t->A1());
        if (auto* b = dynamic_cast<zentrio::ModularBaseBrevan_4_5*>(dev.get())) b->set_A5(b->A5());
        if (auto* q = dynamic_cast<zentrio::Quessa*>(dev.get())) q->set_A5(q->A5());
        if (auto* m = dynamic_cast<zentrio::ModularBase*>(dev.get())) m->temperature();
      } catch (const std::exception&) {
      }
    }
    mod.writeprocimg();
    mod.export_replaced_ios(files.extra);
  } catch (const std::exception&) {
  }
  return 0;
}
