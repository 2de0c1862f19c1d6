// The base modules Brevan 4 and Brevan 5 with five RGB LEDs.
#pragma once

#include <array>

#include "zentrio/base.h"

namespace zentrio {

class ModularBaseBrevan_4_5 : public ModularBase {
 public:
  using ModularBase::ModularBase;

  // LED states 0 to 7: GREEN 1, RED 2, BLUE 4 and their sums.
  int A1() const { return led(0); }
  int A2() const { return led(1); }
  int A3() const { return led(2); }
  int A4() const { return led(3); }
  int A5() const { return led(4); }
  void set_A1(int value) { set_led(0, value); }
  void set_A2(int value) { set_led(1, value); }
  void set_A3(int value) { set_led(2, value); }
  void set_A4(int value) { set_led(3, value); }
  void set_A5(int value) { set_led(4, value); }
  // The watchdog is not part of the image on these models: NotImplementedError.
  void wd_toggle();

  // LED n (1 to 5) colour IOs.
  IOBase& red(int n) const { return *leds_.at(n - 1).at(0); }
  IOBase& green(int n) const { return *leds_.at(n - 1).at(1); }
  IOBase& blue(int n) const { return *leds_.at(n - 1).at(2); }
  IOBase& a1red() const { return red(1); }
  IOBase& a1green() const { return green(1); }
  IOBase& a1blue() const { return blue(1); }
  IOBase& a2red() const { return red(2); }
  IOBase& a2green() const { return green(2); }
  IOBase& a2blue() const { return blue(2); }
  IOBase& a3red() const { return red(3); }
  IOBase& a3green() const { return green(3); }
  IOBase& a3blue() const { return blue(3); }
  IOBase& a4red() const { return red(4); }
  IOBase& a4green() const { return green(4); }
  IOBase& a4blue() const { return blue(4); }
  IOBase& a5red() const { return red(5); }
  IOBase& a5green() const { return green(5); }
  IOBase& a5blue() const { return blue(5); }

 protected:
  void prepare() override;
  int led(int index) const;
  void set_led(int index, int value);
  // Per LED: red, green, blue.
  std::array<std::array<std::shared_ptr<IOBase>, 3>, 5> leds_;
};

class Brevan4 : public ModularBaseBrevan_4_5 {
 public:
  using ModularBaseBrevan_4_5::ModularBaseBrevan_4_5;
  IOBase& x2in() const { return *x2in_; }
  IOBase& x2out() const { return *x2out_; }

 protected:
  void prepare() override;

 private:
  std::shared_ptr<IOBase> x2in_, x2out_;
};

class Brevan5 : public ModularBaseBrevan_4_5, public GatewayMixin {
 public:
  using ModularBaseBrevan_4_5::ModularBaseBrevan_4_5;

 protected:
  int gateway_status() const override { return status(); }
};

}  // namespace zentrio
