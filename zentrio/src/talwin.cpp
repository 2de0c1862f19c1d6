/*
 * Talwin and its subclass Brevan map named LED and watchdog bits onto one byte of the device
 * image, whose index depends on the image length. Brevan adds a third LED, X2 bits, and a thread
 * that toggles the watchdog bit every 10 seconds. prepare must run before the accessors, because
 * it sets layout_ and creates the bit IOs they use. Each LED state is a two-bit number: bit 0 is
 * green and bit 1 is red.
 */
#include "zentrio/talwin.h"

#include <chrono>

#include "module_state.h"
#include "zentrio/errors.h"

namespace zentrio {

void Talwin::prepare() {
  // Lengths 9 and 11 get fixed layouts. Any other length puts the status at byte 0 and the LEDs at
  // byte 1.
  switch (length()) {
    case 9:
      layout_ = BaseLayout{0, 1, 2, -1, -1, 4, 5, 7};
      break;
    case 11:
      layout_ = BaseLayout{0, 1, 2, 4, 5, 6, 7, 9};
      break;
    default:
      layout_ = BaseLayout{};
      layout_.status = 0;
      layout_.led = 1;
  }
  const int led = layout_.led;
  // A split byte takes the export flag per bit; otherwise the whole byte's flag applies.
  auto flag = [&](int bit) { return byte_is_split(led) ? export_of_bit(led, bit) : export_of_byte(led); };
  a1green_ = make_bit("talwin.a1green", "LED_A1_GREEN", led, 0, OUT, flag(0));
  a1red_ = make_bit("talwin.a1red", "LED_A1_RED", led, 1, OUT, flag(1));
  a2green_ = make_bit("talwin.a2green", "LED_A2_GREEN", led, 2, OUT, flag(2));
  a2red_ = make_bit("talwin.a2red", "LED_A2_RED", led, 3, OUT, flag(3));
  wd_ = make_bit("talwin.wd", "WatchDog", led, 7, OUT, wd_export());
}

int Talwin::led_byte() const { return read_byte(layout_.led); }

// A1 is bits 0-1 and A2 is bits 2-3. A LED byte of 13 (0b1101) gives A1 = 1 and A2 = 3.
int Talwin::A1() const { return led_byte() & 3; }
int Talwin::A2() const { return (led_byte() & 12) >> 2; }

void Talwin::set_led(IOBase& green, IOBase& red, int value) {
  // The range is checked before either write, so an invalid value leaves both bits as they were.
  // Value 3 lights both colours and 2 lights only red.
  if (value < 0 || value > 3) throw ValueError("led status must be between 0 and 3");
  green.set_value(static_cast<bool>(value & 1));
  red.set_value(static_cast<bool>(value & 2));
}

void Talwin::set_A1(int value) { set_led(*a1green_, *a1red_, value); }
void Talwin::set_A2(int value) { set_led(*a2green_, *a2red_, value); }
void Talwin::wd_toggle() { wd_->set_value(!wd_->get_bit()); }

void Brevan::prepare() {
  Talwin::prepare();
  const int led = layout_.led;
  // Unlike Talwin's lambda, this one takes the byte index, so x2in can use the status byte.
  auto flag = [&](int rel, int bit) { return byte_is_split(rel) ? export_of_bit(rel, bit) : export_of_byte(rel); };
  a3green_ = make_bit("talwin.a3green", "LED_A3_GREEN", led, 4, OUT, flag(led, 4));
  a3red_ = make_bit("talwin.a3red", "LED_A3_RED", led, 5, OUT, flag(led, 5));
  x2out_ = make_bit("talwin.x2out", "Brevan_X2_OUT", led, 6, OUT, flag(led, 6));
  x2in_ = make_bit("talwin.x2in", "Brevan_X2_IN", layout_.status, 6, INP, flag(layout_.status, 6));
}

bool Brevan::wd_export() const {
  const int led = layout_.led;
  return byte_is_split(led) ? export_of_bit(led, 7) : export_of_byte(led);
}

// A3 is bits 4-5, so 0b00110000 gives 3.
int Brevan::A3() const { return (led_byte() & 48) >> 4; }
void Brevan::set_A3(int value) { set_led(*a3green_, *a3red_, value); }

Brevan::~Brevan() { stop_threads(); }

bool Brevan::wdautotoggle() const {
  std::lock_guard<std::mutex> ctl(toggle_ctl_);
  return toggle_thread_.joinable();
}

// The monitoring and simulator checks refuse deactivation too. Activating while a thread already
// runs does nothing. toggle_ctl_ serializes start and stop.
void Brevan::set_wdautotoggle(bool activate) {
  auto& st = mst();
  if (st.monitoring()) throw RuntimeError("can not toggle watchdog, while system is in monitoring mode");
  if (st.simulator()) throw RuntimeError("can not toggle watchdog, while system is in simulator mode");
  if (!activate) {
    stop_threads();
    return;
  }
  std::lock_guard<std::mutex> ctl(toggle_ctl_);
  if (toggle_thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(toggle_lock_);
    // toggle_stop_ is reset under toggle_lock_, the lock the thread reads it under.
    toggle_stop_ = false;
  }
  toggle_thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lk(toggle_lock_);
    // wait_for returns false after 10 s without a stop, which triggers one toggle; true ends the
    // thread.
    while (!toggle_cv_.wait_for(lk, std::chrono::seconds(10), [this] { return toggle_stop_; })) {
      // Unlocking lets stop_threads set toggle_stop_ while a toggle runs.
      lk.unlock();
      try {
        wd_toggle();
      } catch (const std::exception& e) {
        // The toggle only changes the device's buffer; if even that fails, the watchdog will
        // expire, and the program's author learns why through the module's warnings.
        mst().warn(WarningCategory::Runtime, std::string("can not toggle watchdog: ") + e.what());
      }
      lk.lock();
    }
  });
}

// toggle_ctl_ is held across the join, so no new thread can be started until the old one has
// ended.
void Brevan::stop_threads() {
  std::lock_guard<std::mutex> ctl(toggle_ctl_);
  {
    std::lock_guard<std::mutex> lk(toggle_lock_);
    toggle_stop_ = true;
  }
  toggle_cv_.notify_all();
  if (toggle_thread_.joinable()) toggle_thread_.join();
}

}  // namespace zentrio
