// The base modules Talwin and Brevan.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "zentrio/base.h"

namespace zentrio {

class Talwin : public ModularBase, public GatewayMixin {
 public:
  using ModularBase::ModularBase;

  // LED states 0 off, 1 green, 2 red, 3 orange.
  int A1() const;
  int A2() const;
  void set_A1(int value);
  void set_A2(int value);
  void wd_toggle();

  IOBase& a1green() const { return *a1green_; }
  IOBase& a1red() const { return *a1red_; }
  IOBase& a2green() const { return *a2green_; }
  IOBase& a2red() const { return *a2red_; }
  IOBase& wd() const { return *wd_; }

 protected:
  void prepare() override;
  int gateway_status() const override { return status(); }
  int led_byte() const;
  void set_led(IOBase& green, IOBase& red, int value);
  // Export flag of the watchdog bit.
  virtual bool wd_export() const { return false; }

  std::shared_ptr<IOBase> a1green_, a1red_, a2green_, a2red_, wd_;
};

class Brevan : public Talwin {
 public:
  using Talwin::Talwin;
  ~Brevan() override;

  int A3() const;
  void set_A3(int value);
  IOBase& a3green() const { return *a3green_; }
  IOBase& a3red() const { return *a3red_; }
  IOBase& x2in() const { return *x2in_; }
  IOBase& x2out() const { return *x2out_; }

  // Toggles the watchdog bit every 10 s in a background thread.
  bool wdautotoggle() const;
  void set_wdautotoggle(bool activate);

 protected:
  void prepare() override;
  bool wd_export() const override;
  void stop_threads() override;

 private:
  std::shared_ptr<IOBase> a3green_, a3red_, x2in_, x2out_;
  mutable std::mutex toggle_ctl_;  // serialises starting and stopping
  std::mutex toggle_lock_;
  std::condition_variable toggle_cv_;
  std::thread toggle_thread_;
  bool toggle_stop_ = false;
};

}  // namespace zentrio
