/*
 * Names the LED, watchdog, switch and relay bits of the module's process image and reads or writes
 * them. prepare builds a green/red bit pair for each of five LEDs from the word at bytes 7 and 8.
 * Export follows per-bit flags when that byte is split, otherwise the byte's flag. led reads a
 * two-bit status straight from the bytes, while set_led, wd_toggle and the relay write through the
 * IOs prepare made, so prepare must run first.
 */
#include "zentrio/quessa.h"

#include <string>

#include "zentrio/errors.h"

namespace zentrio {

namespace {
constexpr int LED = 7;  // LED word at bytes 7 and 8
}

void Quessa::prepare() {
  const bool split = byte_is_split(LED);
  for (int led = 0; led < 5; ++led) {
    std::string n = std::to_string(led + 1);
    int green_bit = 2 * led;
    bool green_flag = split ? export_of_bit(LED, green_bit) : export_of_byte(LED);
    bool red_flag = split ? export_of_bit(LED, green_bit + 1) : export_of_byte(LED);
    auto& pair = leds_[static_cast<std::size_t>(led)];
    pair[0] = make_bit("talwin.a" + n + "green", "LED_A" + n + "_GREEN", LED, green_bit, OUT, green_flag);
    pair[1] = make_bit("talwin.a" + n + "red", "LED_A" + n + "_RED", LED, green_bit + 1, OUT, red_flag);
  }
  wd_ = make_bit("talwin.wd", "WatchDog", LED, 15, OUT, false);
  switch_io_ = make_bit("quessa.switch", "Quessa_Switch", 6, 0, INP, export_of_byte(6));
  relais_ = make_bit("quessa.relais", "Quessa_Relais", 11, 0, OUT, export_of_byte(11));
}

int Quessa::led(int index) const {
  // LEDs 0 to 3 sit in byte 7 at bit 2*index, so index 2 shifts by 4; LED 4 is the low two bits of
  // byte 8, which are word bits 8 and 9.
  if (index < 4) return (read_byte(LED) >> (2 * index)) & 3;
  return read_byte(LED + 1) & 3;
}

void Quessa::set_led(int index, int value) {
  if (value < 0 || value > 3) throw ValueError("led status must be between 0 and 3");
  auto& pair = leds_[static_cast<std::size_t>(index)];
  // Bit 0 of the status drives green and bit 1 drives red, so 3 lights both and 2 lights only red.
  pair[0]->set_value(static_cast<bool>(value & 1));
  pair[1]->set_value(static_cast<bool>(value & 2));
}

void Quessa::wd_toggle() { wd_->set_value(!wd_->get_bit()); }
int Quessa::temperature() const { return read_byte(4); }
// The raw byte counts tens, so a raw 5 reads as 50.
int Quessa::frequency() const { return read_byte(5) * 10; }

}  // namespace zentrio
