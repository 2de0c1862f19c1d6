/*
 * Drives the two status LEDs and the watchdog bit of a Mirlo base module through byte 23 of its
 * image, and reads two more status bytes. prepare creates the five bit IOs that set_A1, set_A2 and
 * wd_toggle later dereference, so those calls rely on prepare having run first.
 */
#include "zentrio/mirlo.h"

#include "zentrio/errors.h"

namespace zentrio {

namespace {
constexpr int LED = 23;
}

void Mirlo::prepare() {
  // When byte 23 is split into bit IOs, each LED bit takes its own export flag; otherwise all of
  // them take the flag of the whole byte. The watchdog bit is never exported.
  auto flag = [&](int bit) { return byte_is_split(LED) ? export_of_bit(LED, bit) : export_of_byte(LED); };
  a1green_ = make_bit("talwin.a1green", "LED_A1_GREEN", LED, 0, OUT, flag(0));
  a1red_ = make_bit("talwin.a1red", "LED_A1_RED", LED, 1, OUT, flag(1));
  a2green_ = make_bit("talwin.a2green", "LED_A2_GREEN", LED, 2, OUT, flag(2));
  a2red_ = make_bit("talwin.a2red", "LED_A2_RED", LED, 3, OUT, flag(3));
  wd_ = make_bit("talwin.wd", "WatchDog", LED, 7, OUT, false);
}

// Each LED uses two bits, green in the lower one and red in the upper one. A1 reads bits 0-1 and
// A2 reads bits 2-3. Example: a byte of 0b1001 gives A1 1 and A2 2.
int Mirlo::A1() const { return read_byte(LED) & 3; }
int Mirlo::A2() const { return (read_byte(LED) & 12) >> 2; }

// Status 0 turns both colours off, 1 green, 2 red and 3 both.
void Mirlo::set_A1(int value) {
  if (value < 0 || value > 3) throw ValueError("led status must be between 0 and 3");
  a1green_->set_value(static_cast<bool>(value & 1));
  a1red_->set_value(static_cast<bool>(value & 2));
}

void Mirlo::set_A2(int value) {
  if (value < 0 || value > 3) throw ValueError("led status must be between 0 and 3");
  a2green_->set_value(static_cast<bool>(value & 1));
  a2red_->set_value(static_cast<bool>(value & 2));
}

void Mirlo::wd_toggle() { wd_->set_value(!wd_->get_bit()); }
int Mirlo::temperature() const { return read_byte(0); }
// Byte 1 is scaled by ten: a byte of 25 reads as 250.
int Mirlo::frequency() const { return read_byte(1) * 10; }

}  // namespace zentrio
