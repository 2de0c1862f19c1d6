// The base module Mirlo.
#pragma once

#include "zentrio/base.h"

namespace zentrio {

class Mirlo : public Base {
 public:
  using Base::Base;

  // LED states 0 off, 1 green, 2 red, 3 orange.
  int A1() const;
  int A2() const;
  void set_A1(int value);
  void set_A2(int value);
  void wd_toggle();
  // Processor temperature in degrees Celsius and clock in MHz.
  int temperature() const;
  int frequency() const;

  IOBase& a1green() const { return *a1green_; }
  IOBase& a1red() const { return *a1red_; }
  IOBase& a2green() const { return *a2green_; }
  IOBase& a2red() const { return *a2red_; }
  IOBase& wd() const { return *wd_; }

 protected:
  void prepare() override;

 private:
  std::shared_ptr<IOBase> a1green_, a1red_, a2green_, a2red_, wd_;
};

}  // namespace zentrio
