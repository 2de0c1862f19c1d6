/*
 * Sets up Brevan 4 and Brevan 5 bases. prepare fills the base layout and builds fifteen bit IOs,
 * one for each colour of five LEDs packed three bits apiece into the word at LED. led and set_led
 * translate between that packing and the library's colour values. Brevan4 adds an X2 input bit and
 * an X2 output byte after the shared setup. prepare must run before set_led, which writes through
 * the IOs stored in leds_.
 */
#include "zentrio/brevan45.h"

#include <string>

#include "zentrio/errors.h"

namespace zentrio {

namespace {
constexpr int LED = 11;  // LED word at bytes 11 and 12
const char* const COLOUR_NAME[] = {"red", "green", "blue"};
const char* const COLOUR_LABEL[] = {"RED", "GREEN", "BLUE"};
}  // namespace

void ModularBaseBrevan_4_5::prepare() {
  layout_ = BaseLayout{0, 1, 2, 4, 5, LED, 7, 9};
  // The new bit IOs copy the export flag of the matching configured bit only when both LED bytes
  // are split into eight bit IOs. Otherwise they take the flag of the whole byte.
  const bool split = byte_is_split(LED) && byte_is_split(LED + 1);
  for (int led = 0; led < 5; ++led) {
    for (int colour = 0; colour < 3; ++colour) {
      int bit = 3 * led + colour;
      std::string n = std::to_string(led + 1);
      bool flag = split ? export_of_bit(LED, bit) : export_of_byte(LED);
      leds_[static_cast<std::size_t>(led)][static_cast<std::size_t>(colour)] =
          make_bit("talwin.a" + n + COLOUR_NAME[colour], "LED_A" + n + "_" + COLOUR_LABEL[colour], LED, bit, OUT, flag);
    }
  }
}

int ModularBaseBrevan_4_5::led(int index) const {
  // LED index 1 uses bits 3 to 5. A raw value with only its red bit set yields 2, only green
  // yields 1, and only blue yields 4.
  int bits = (read_word(LED) >> (3 * index)) & 7;
  // The image holds red in the lowest bit, the library's values have green there.
  return (bits & 1) * 2 + ((bits >> 1) & 1) + ((bits >> 2) & 1) * 4;
}

void ModularBaseBrevan_4_5::set_led(int index, int value) {
  if (value < 0 || value > 7) throw ValueError("led status must be between 0 and 7");
  auto& rgb = leds_[static_cast<std::size_t>(index)];
  // This is the inverse of led: value bit 2 drives red, bit 1 drives green and bit 4 drives blue,
  // so a value of 6 lights red and blue.
  rgb[0]->set_value(static_cast<bool>(value & 2));
  rgb[1]->set_value(static_cast<bool>(value & 1));
  rgb[2]->set_value(static_cast<bool>(value & 4));
}

void ModularBaseBrevan_4_5::wd_toggle() {
  throw NotImplementedError(
      "On the Brevan 4 and Brevan 5 the hardware watchdog is no longer part of the process image, so this function "
      "is not available on these devices.");
}

void Brevan4::prepare() {
  ModularBaseBrevan_4_5::prepare();
  // The input bit copies the export flag of bit 6 of byte 0 when that byte is split, otherwise the
  // flag of the whole byte.
  bool status_flag = byte_is_split(0) ? export_of_bit(0, 6) : export_of_byte(0);
  x2in_ = make_bit("talwin.x2in", "Brevan_X2_IN", 0, 6, INP, status_flag);
  x2out_ = make_bit("talwin.x2out", "Brevan_X2_OUT", 6, 0, OUT, export_of_byte(6));
}

}  // namespace zentrio
