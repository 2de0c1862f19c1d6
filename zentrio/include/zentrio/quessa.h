// The base module Quessa.
#pragma once

#include <array>

#include "zentrio/base.h"

namespace zentrio {

// A base module whose LEDs, watchdog, switch and relay are held as shared IO handles; A1 to A5 and
// their setters forward to led and set_led with indices 0 to 4.
class Quessa : public Base {
 public:
  using Base::Base;

  // LED states 0 off, 1 green, 2 red, 3 orange.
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
  void wd_toggle();
  int temperature() const;
  int frequency() const;

  // LED n (1 to 5) colour IOs.
  IOBase& green(int n) const { return *leds_.at(n - 1).at(0); }
  IOBase& red(int n) const { return *leds_.at(n - 1).at(1); }
  IOBase& a1green() const { return green(1); }
  IOBase& a1red() const { return red(1); }
  IOBase& a2green() const { return green(2); }
  IOBase& a2red() const { return red(2); }
  IOBase& a3green() const { return green(3); }
  IOBase& a3red() const { return red(3); }
  IOBase& a4green() const { return green(4); }
  IOBase& a4red() const { return red(4); }
  IOBase& a5green() const { return green(5); }
  IOBase& a5red() const { return red(5); }
  IOBase& wd() const { return *wd_; }
  // "switch" is a C++ keyword.
  IOBase& switch_() const { return *switch_io_; }
  IOBase& relais() const { return *relais_; }

 protected:
  void prepare() override;

 private:
  // Takes the zero-based LED index, so A1 reads led(0) and A5 reads led(4).
  int led(int index) const;
  void set_led(int index, int value);
  // Per LED: green, red.
  std::array<std::array<std::shared_ptr<IOBase>, 2>, 5> leds_;
  // These handles are returned by reference through wd(), switch_() and relais().
  std::shared_ptr<IOBase> wd_, switch_io_, relais_;
};

}  // namespace zentrio
