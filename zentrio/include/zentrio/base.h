// Base modules: the controller itself.
#pragma once

#include <cstdint>

#include "zentrio/device.h"

namespace zentrio {

// A base module without a model of its own.
class Base : public Device {
 public:
  using Device::Device;
};

// Byte offsets of a base module's fields relative to the device; -1 when absent.
struct BaseLayout {
  int status = -1;
  int iocycle = -1;
  int ioerrorcount = -1;  // 2 bytes
  int temperature = -1;
  int frequency = -1;
  int led = -1;
  int errorlimit1 = -1;  // 2 bytes
  int errorlimit2 = -1;  // 2 bytes
};

// Base modules with status byte and module-bus diagnostics.
class ModularBase : public Base {
 public:
  using Base::Base;

  int status() const;
  bool kavrinrunning() const;
  bool unconfdevice() const;
  bool missingdeviceorgate() const;
  bool overunderflow() const;
  // Driver cycle time in ms, -1 when the layout has none.
  int iocycle() const;
  // Processor temperature in degrees Celsius, -273 when the layout has none.
  int temperature() const;
  // Processor clock in MHz, -1 when the layout has none.
  int frequency() const;
  // Error counter of the module bus, -1 when the layout has none.
  int ioerrorcount() const;
  int errorlimit1() const;
  int errorlimit2() const;
  void set_errorlimit1(long long value);
  void set_errorlimit2(long long value);
  const BaseLayout& layout() const { return layout_; }

 protected:
  bool status_bit(int mask) const;
  void set_errorlimit(int offset, long long value, const char* which);
  BaseLayout layout_;
};

// Presence bits of gateway modules in the status byte.
class GatewayMixin {
 public:
  virtual ~GatewayMixin() = default;
  bool leftgate() const { return (gateway_status() & 16) != 0; }
  bool rightgate() const { return (gateway_status() & 32) != 0; }

 protected:
  virtual int gateway_status() const = 0;
};

}  // namespace zentrio
