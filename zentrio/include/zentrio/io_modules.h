// Extension modules with IOs of their own kind.
#pragma once

#include "zentrio/device.h"

namespace zentrio {

// Digital modules: inputs at bytes 6, 10, ... 66 are counters.
class TraskModule : public Device {
 public:
  using Device::Device;

 protected:
  IOFlavour io_flavour() const override { return IOFlavour::Trask; }
};

// Relay module: outputs at byte 1 are relays with switching-cycle counters.
class FenjoModule : public Device {
 public:
  using Device::Device;

 protected:
  IOFlavour io_flavour() const override { return IOFlavour::Fenjo; }
};

}  // namespace zentrio
