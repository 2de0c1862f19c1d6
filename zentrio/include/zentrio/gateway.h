// Gateways and virtual devices: IOs can be replaced by other formats.
#pragma once

#include "zentrio/device.h"

namespace zentrio {

class Gateway : public Device {
 public:
  using Device::Device;
  // The buffer's bytes.
  Bytes get_rawbytes() const { return bytes(); }
  // Device-relative span of an IO kind (INP, OUT, MEM).
  Span span_of(int kind) const;

 protected:
  IOFlavour io_flavour() const override { return IOFlavour::Gateway; }
};

class Virtual : public Gateway {
 public:
  using Gateway::Gateway;
  // Writes the default values of all inputs into the image; false on I/O failure.
  bool writeinputdefaults();
};

}  // namespace zentrio
