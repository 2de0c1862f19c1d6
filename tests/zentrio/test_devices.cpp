// Device classes: layouts, LEDs, status bits, counters, relays, gateways.
#include <gtest/gtest.h>

#include "support.h"

using namespace ztest;
using namespace zentrio;

namespace {

template <class T>
T& base_of(Zentrio& mod) {
  // mod.talwin() is cast to the concrete class the fixture should produce; a different class
  // throws so the test fails early.
  auto* t = dynamic_cast<T*>(mod.talwin());
  if (!t) throw std::runtime_error("unexpected base class");
  return *t;
}

// A Talwin whose configured span has `length` bytes: inputs first, outputs from byte 4.
json talwin_of_length(int length) {
  // Bytes 0 to 3 are inputs (8 bits at 0, 24 at 1); each byte from 4 up to length - 1 becomes an
  // 8-bit output, so the span has length bytes.
  std::vector<json> inp{ioe("st", 0, 8, 0), ioe("rest", 0, 24, 1)};
  std::vector<json> out;
  for (int b = 4; b < length; ++b) out.push_back(ioe("o" + std::to_string(b), 0, 8, b));
  return lumexa({device("core", "BASE", 95, 0, 0, ios(inp), ios(out))});
}

}  // namespace

TEST(Devices, TalwinLayoutDependsOnLength) {
  struct Case {
    int length, temperature_byte, led_byte, limit1_byte;
  } cases[] = {{11, 4, 6, 7}, {9, -1, 4, 5}, {8, -1, 1, -1}};
  for (const auto& c : cases) {
    Rig s;
    Zentrio mod(s.options(talwin_of_length(c.length)));
    auto& t = base_of<Talwin>(mod);
    EXPECT_EQ(t.layout().led, c.led_byte) << c.length;
    EXPECT_EQ(t.layout().temperature, c.temperature_byte) << c.length;
    EXPECT_EQ(t.layout().errorlimit1, c.limit1_byte) << c.length;
    if (c.temperature_byte < 0) {
      EXPECT_EQ(t.temperature(), -273);
      EXPECT_EQ(t.frequency(), -1);
    }
    if (c.limit1_byte < 0) {
      EXPECT_EQ(t.errorlimit1(), -1);
      EXPECT_EQ(error_of<RuntimeError>([&] { t.set_errorlimit1(5); }),
                "selected talwin item in Lumexa does not support errorlimit1");
      EXPECT_EQ(error_of<RuntimeError>([&] { t.set_errorlimit2(5); }),
                "selected talwin item in Lumexa does not support errorlimit2");
    }
  }
}

TEST(Devices, TalwinStatusLedsAndErrorLimits) {
  Rig s;
  Zentrio mod(s.options_for("talwin.rsc"));
  auto& t = base_of<Talwin>(mod);
  // The configured error limit defaults reach the image at configuration.
  EXPECT_EQ(image_bytes(s.procimg, 7, 4), (Bytes{10, 0, 0xE8, 0x03}));
  EXPECT_EQ(t.errorlimit2(), 1000);

  // Status 0x35 = 0b00110101 sets bits 0, 2, 4 and 5; bytes 2 and 3 give 3 + 1 * 256 = 259 errors;
  // byte 5 (70) reads as frequency 700; LED byte 6 = 0b1001 gives A1 = 01 (GREEN) and A2 = 10
  // (RED).
  poke(s.procimg, 0, {0x35, 20, 3, 1, 45, 70, 0b1001});
  ASSERT_TRUE(mod.readprocimg());
  // Byte 6 is an output in this layout, so syncoutputs runs as well for the LED getters to see the
  // poked value.
  ASSERT_TRUE(mod.syncoutputs());
  EXPECT_EQ(t.status(), 0x35);
  EXPECT_TRUE(t.kavrinrunning());
  EXPECT_FALSE(t.unconfdevice());
  EXPECT_TRUE(t.missingdeviceorgate());
  EXPECT_FALSE(t.overunderflow());
  EXPECT_TRUE(t.leftgate());
  EXPECT_TRUE(t.rightgate());
  EXPECT_EQ(t.iocycle(), 20);
  EXPECT_EQ(t.ioerrorcount(), 259);
  EXPECT_EQ(t.temperature(), 45);
  EXPECT_EQ(t.frequency(), 700);
  EXPECT_EQ(t.A1(), GREEN);
  EXPECT_EQ(t.A2(), RED);

  t.set_A1(ORANGE);
  t.set_A2(OFF);
  EXPECT_TRUE(t.a1green().get_bit());
  EXPECT_TRUE(t.a1red().get_bit());
  EXPECT_EQ(t.A1(), 3);
  EXPECT_EQ(error_of<ValueError>([&] { t.set_A1(4); }), "led status must be between 0 and 3");
  t.wd_toggle();
  EXPECT_TRUE(t.wd().get_bit());
  ASSERT_TRUE(mod.writeprocimg());
  // A1 ORANGE (3) fills bits 0 and 1 and the watchdog bit is bit 7, so the byte is 0x83.
  EXPECT_EQ(image_bytes(s.procimg, 6, 1), (Bytes{0x83}));

  EXPECT_EQ(error_of<ValueError>([&] { t.set_errorlimit1(65536); }), "errorlimit value must be between 0 and 65535");
  t.set_errorlimit1(65535);
  EXPECT_EQ(t.errorlimit1(), 65535);
  // Synthetic IOs are attributes of the device, not members of the IO list.
  EXPECT_FALSE(mod.io.contains("talwin.a1green"));
  EXPECT_EQ(t.a1green().bmk(), "LED_A1_GREEN");
  EXPECT_TRUE(t.a1green().get_export());  // copied from the configured LED byte
  EXPECT_FALSE(t.wd().get_export());
}

TEST(Devices, BrevanLedsWatchdogAndExportFlagsOfSplitBytes) {
  Rig s;
  Zentrio mod(s.options_for("brevan.rsc"));
  auto& b = base_of<Brevan>(mod);
  // The LED byte is configured as 8 bits exported on odd bit numbers.
  EXPECT_FALSE(b.a1green().get_export());
  EXPECT_TRUE(b.a1red().get_export());
  EXPECT_TRUE(b.a3red().get_export());
  EXPECT_FALSE(b.x2out().get_export());
  EXPECT_TRUE(b.wd().get_export());
  b.set_A3(RED);
  EXPECT_EQ(b.A3(), RED);
  b.x2out().set_value(true);
  ASSERT_TRUE(mod.writeprocimg());
  // A3 uses bits 4 and 5, so RED (binary 10) sets bit 5 and x2out sets bit 6, giving 0x60.
  EXPECT_EQ(image_bytes(s.procimg, 6, 1), (Bytes{0x60}));
  poke(s.procimg, 0, {0x40});
  mod.readprocimg();
  EXPECT_TRUE(b.x2in().get_bit());
  EXPECT_EQ(b.x2in().type(), INP);

  EXPECT_FALSE(b.wdautotoggle());
  b.set_wdautotoggle(true);
  EXPECT_TRUE(b.wdautotoggle());
  b.set_wdautotoggle(false);
  EXPECT_FALSE(b.wdautotoggle());
}

TEST(Devices, WatchdogTogglingIsRefusedInMonitoringAndSimulatorMode) {
  // One pass uses monitoring mode and the other simulator mode; each must refuse with its own
  // message.
  for (bool simulator : {false, true}) {
    Rig s;
    Options o = s.options_for("brevan.rsc");
    o.monitoring = !simulator;
    o.simulator = simulator;
    Zentrio mod(o);
    auto& b = base_of<Brevan>(mod);
    EXPECT_EQ(error_of<RuntimeError>([&] { b.set_wdautotoggle(true); }),
              simulator ? "can not toggle watchdog, while system is in simulator mode"
                        : "can not toggle watchdog, while system is in monitoring mode");
  }
}

TEST(Devices, Brevan4And5RgbLedsSwapRedAndGreen) {
  Rig s;
  Zentrio mod(s.options_for("brevan4.rsc"));
  auto& b = base_of<Brevan4>(mod);
  struct Case {
    int led, value;
    // Each LED takes three bits in the order red, green, blue, so GREEN sets the middle bit: A1
    // GREEN gives 0x02, while A4 CYAN sets bits 10 and 11, that is 0x0C in byte 12.
    Bytes image;  // bytes 11 and 12 after writing
  } cases[] = {
      {1, GREEN, {0x02, 0x00}}, {1, RED, {0x01, 0x00}},    {1, BLUE, {0x04, 0x00}},
      {2, GREEN, {0x10, 0x00}}, {3, WHITE, {0xC0, 0x01}},  {4, CYAN, {0x00, 0x0C}},
      {5, MAGENTA, {0x00, 0x50}}, {5, ORANGE, {0x00, 0x30}},
  };
  void (ModularBaseBrevan_4_5::*setters[])(int) = {
      &ModularBaseBrevan_4_5::set_A1, &ModularBaseBrevan_4_5::set_A2, &ModularBaseBrevan_4_5::set_A3,
      &ModularBaseBrevan_4_5::set_A4, &ModularBaseBrevan_4_5::set_A5};
  int (ModularBaseBrevan_4_5::*getters[])() const = {&ModularBaseBrevan_4_5::A1, &ModularBaseBrevan_4_5::A2,
                                                     &ModularBaseBrevan_4_5::A3, &ModularBaseBrevan_4_5::A4,
                                                     &ModularBaseBrevan_4_5::A5};
  for (const auto& c : cases) {
    // All five LEDs are switched off before each case so that only the LED under test shows in
    // bytes 11 and 12.
    for (int led = 1; led <= 5; ++led) (b.*setters[led - 1])(OFF);
    (b.*setters[c.led - 1])(c.value);
    ASSERT_TRUE(mod.writeprocimg());
    EXPECT_EQ(image_bytes(s.procimg, 11, 2), c.image) << "A" << c.led << "=" << c.value;
    EXPECT_EQ((b.*getters[c.led - 1])(), c.value);
  }
  EXPECT_EQ(error_of<ValueError>([&] { b.set_A2(8); }), "led status must be between 0 and 7");
  EXPECT_EQ(b.a3blue().bmk(), "LED_A3_BLUE");
  b.x2out().set_value(true);
  mod.writeprocimg();
  EXPECT_EQ(image_bytes(s.procimg, 6, 1), (Bytes{1}));
  EXPECT_TRUE(b.x2out().get_export());
  EXPECT_THROW(b.wd_toggle(), NotImplementedError);
  EXPECT_EQ(b.temperature(), 0);

  Rig s5;
  Zentrio mod5(s5.options_for("brevan5.rsc"));
  auto& b5 = base_of<Brevan5>(mod5);
  EXPECT_NE(error_of<NotImplementedError>([&] { b5.wd_toggle(); }).find("Brevan 5"), std::string::npos);
  poke(s5.procimg, 0, {0x10});
  mod5.readprocimg();
  EXPECT_TRUE(b5.leftgate());
  EXPECT_FALSE(b5.rightgate());
}

TEST(Devices, QuessaAndMirloLeds) {
  Rig s;
  Zentrio mod(s.options_for("quessa.rsc"));
  auto& q = base_of<Quessa>(mod);
  q.set_A1(GREEN);
  q.set_A3(RED);
  q.set_A4(ORANGE);
  q.set_A5(RED);
  q.wd_toggle();
  q.relais().set_value(true);
  ASSERT_TRUE(mod.writeprocimg());
  // As 16 bits: A1 GREEN sets bit 0, A3 RED bit 5, A4 ORANGE bits 6 and 7, A5 RED bit 9 and the
  // watchdog bit 15, giving bytes 0b11100001 and 0b10000010.
  EXPECT_EQ(image_bytes(s.procimg, 7, 2), (Bytes{0b11100001, 0b10000010}));
  EXPECT_EQ(image_bytes(s.procimg, 11, 1), (Bytes{1}));
  EXPECT_EQ(q.A4(), ORANGE);
  EXPECT_EQ(q.A5(), RED);
  EXPECT_EQ(q.a5red().bmk(), "LED_A5_RED");
  EXPECT_EQ(error_of<ValueError>([&] { q.set_A5(4); }), "led status must be between 0 and 3");
  // Byte 4 is the temperature, byte 5 is the frequency in tens (80 reads as 800) and byte 6 holds
  // the switch bit.
  poke(s.procimg, 4, {50, 80, 1});
  mod.readprocimg();
  EXPECT_TRUE(q.switch_().get_bit());
  EXPECT_TRUE(q.switch_().get_export());
  EXPECT_EQ(q.temperature(), 50);
  EXPECT_EQ(q.frequency(), 800);

  Rig m;
  Zentrio mmod(m.options_for("mirlo.rsc"));
  auto& mi = base_of<Mirlo>(mmod);
  mi.set_A2(ORANGE);
  mi.wd_toggle();
  ASSERT_TRUE(mmod.writeprocimg());
  // A2 ORANGE sets bits 2 and 3 (0x0C) and the watchdog bit 7 (0x80), giving 0x8C.
  EXPECT_EQ(image_bytes(m.procimg, 23, 1), (Bytes{0x8C}));
  poke(m.procimg, 0, {38, 120});
  mmod.readprocimg();
  EXPECT_EQ(mi.temperature(), 38);
  EXPECT_EQ(mi.frequency(), 1200);
  EXPECT_EQ(mmod.io["Core_DIn_Debounce"].value(), Value(MIRLO::DIN_DEBOUNCE_750US));
}

TEST(Devices, CounterInputsOfDigitalModules) {
  Rig s;
  // Counter ids follow byte 6 + 4 * id, so byte 6 is counter 0, byte 10 counter 1 and byte 66
  // counter 15; plain at byte 4 is outside this pattern.
  json d = device("dio", "LEFT_RIGHT", 97, 32, 0,
                  ios({ioe("c0", 0, 32, 6), ioe("plain", 0, 16, 4), ioe("c15", 0, 32, 66), ioe("in8", 0, 16, 10)}));
  json a = device("aio", "LEFT_RIGHT", 103, 33, 70, ios({ioe("an", 0, 16, 6)}));
  json e = device("di", "LEFT_RIGHT", 97, 34, 80, ios({ioe("at8", 0, 32, 8)}));
  Zentrio mod(s.options(lumexa({d, a, e})));
  EXPECT_EQ(dynamic_cast<IntIOCounter*>(&mod.io["at8"]), nullptr);
  EXPECT_NE(dynamic_cast<IntIO*>(&mod.io["at8"]), nullptr);
  auto* c0 = dynamic_cast<IntIOCounter*>(&mod.io["c0"]);
  auto* c15 = dynamic_cast<IntIOCounter*>(&mod.io["c15"]);
  ASSERT_NE(c0, nullptr);
  ASSERT_NE(c15, nullptr);
  EXPECT_EQ(c0->counter_id(), 0);
  EXPECT_EQ(c15->counter_id(), 15);
  EXPECT_EQ(dynamic_cast<IntIOCounter*>(&mod.io["plain"]), nullptr);
  auto* in8 = dynamic_cast<IntIOCounter*>(&mod.io["in8"]);
  ASSERT_NE(in8, nullptr);  // byte 10 is counter 1
  EXPECT_EQ(dynamic_cast<IntIOCounter*>(&mod.io["an"]), nullptr);  // only digital modules count

  poke(s.procimg, 6, {1, 2, 3, 4});
  poke(s.procimg, 66, {5, 6, 7, 8});
  // Resetting counter 15 must zero bytes 66 to 69 only and leave counter 0 at byte 6 untouched.
  EXPECT_TRUE(c15->reset());
  EXPECT_EQ(image_bytes(s.procimg, 66, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(image_bytes(s.procimg, 6, 4), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(c0->reset());
  EXPECT_EQ(image_bytes(s.procimg, 6, 4), (Bytes{0, 0, 0, 0}));

  for (bool simulator : {false, true}) {
    Rig r;
    Options o = r.options(lumexa({d}));
    o.monitoring = !simulator;
    o.simulator = simulator;
    Zentrio other(o);
    auto& counter = dynamic_cast<IntIOCounter&>(other.io["c0"]);
    EXPECT_EQ(error_of<RuntimeError>([&] { counter.reset(); }),
              simulator ? "can not reset counter, while system is in simulator mode"
                        : "can not reset counter, while system is in monitoring mode");
  }
}

TEST(Devices, AnalogModuleIntegersAreSigned) {
  Rig s;
  Zentrio mod(s.options_for("modules.rsc"));
  Device& aio = mod.device["aio"];
  Device& dio = mod.device["dio"];
  // Both IOs get 0xFFFF, but only the analog module reads it as signed (-1); dio_Status reads the
  // same bytes as 65535.
  poke(s.procimg, static_cast<std::size_t>(aio.offset()), {0xFF, 0xFF});
  poke(s.procimg, static_cast<std::size_t>(dio.offset() + 2), {0xFF, 0xFF});
  mod.readprocimg();
  EXPECT_EQ(mod.io["AnalogInput_1"].value(), Value(-1));
  EXPECT_EQ(mod.io["dio_Status"].value(), Value(65535));
  EXPECT_TRUE(dynamic_cast<IntIO&>(mod.io["AnalogOutput_1"]).get_signed());
  mod.io["AnalogOutput_1"].set_value(-10000);
  mod.writeprocimg();
  // -10000 as a 16-bit value is 65536 - 10000 = 55536 = 0xD8F0, stored little-endian as F0 D8.
  EXPECT_EQ(image_bytes(s.procimg, static_cast<std::size_t>(aio.offset() + 10), 2), (Bytes{0xF0, 0xD8}));
  EXPECT_EQ(error_of<ValueError>([&] { mod.io["AnalogOutput_1"].set_value(40000); }),
            "value 40000 does not fit into io 'AnalogOutput_1' of 2 bytes (signed)");
}

TEST(Devices, SimulatorModeSwapsInputsAndOutputs) {
  Rig s;
  std::vector<json> inp, out;
  // Inputs i0 to i4 take bytes 0 to 9 and i5 takes byte 10, so inputs span 0 to 11 and outputs o0
  // to o4 span 11 to 21.
  for (int i = 0; i < 5; ++i) inp.push_back(ioe("i" + std::to_string(i), 0, 16, 2 * i));
  inp.push_back(ioe("i5", 0, 8, 10));
  for (int i = 0; i < 5; ++i) out.push_back(ioe("o" + std::to_string(i), 0, 16, 11 + 2 * i));
  Options o = s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios(inp), ios(out))}));
  o.simulator = true;
  Zentrio mod(o);
  Device& d = mod.device["d"];
  auto inputs = d.get_inputs();
  // In simulator mode the five outputs are reported as inputs and the six inputs as outputs, with
  // the spans swapped to match.
  ASSERT_EQ(inputs.size(), 5u);
  EXPECT_EQ(inputs[0]->name(), "o0");
  EXPECT_EQ(d.get_outputs().size(), 6u);
  EXPECT_EQ(d.span_inp(), (Span{11, 21}));
  EXPECT_EQ(d.span_out(), (Span{0, 11}));
  EXPECT_EQ(d.get_allios().size(), 11u);
  poke(s.procimg, 11, {0x34, 0x12});
  mod.readprocimg();
  EXPECT_EQ(mod.io["o0"].value(), Value(0x1234));
  EXPECT_EQ(d.bytes().size(), 21u);
  mod.io["i0"].set_value(7);
  mod.writeprocimg();
  EXPECT_EQ(image_bytes(s.procimg, 0, 2), (Bytes{7, 0}));
  // The configured outputs become read-only here, while a configured input such as i0 can be
  // written.
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.io["o1"].set_value(1); }), "can not write to output 'o1' in simulator mode");
}

TEST(Devices, RelayOutputsReportSwitchingCycles) {
  Rig s;
  Zentrio mod(s.options_for("modules.rsc"));
  auto* bit = dynamic_cast<RelaisOutput*>(&mod.io["relay_Relay_3"]);
  auto* byte = dynamic_cast<IntRelaisOutput*>(&mod.io["relaybyte_Relays"]);
  ASSERT_NE(bit, nullptr);
  ASSERT_NE(byte, nullptr);
  // Zero cycles is the expected answer when the image is a plain file.
  EXPECT_EQ(bit->get_switching_cycles(), 0u);  // a plain file answers with zero counters
  EXPECT_EQ(byte->switching_cycles(), (std::array<std::uint32_t, 4>{0, 0, 0, 0}));

  if (access("/dev/full", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/full not available";
  Options o = s.options_for("modules.rsc");
  o.procimg = "/dev/full";  // a character device that refuses the driver request
  Zentrio dev(o);
  auto& relay = dynamic_cast<RelaisOutput&>(dev.io["relay_Relay_1"]);
  // The failed request yields 0xFFFFFFFF plus a warning instead of an exception; a counter reset
  // returns false the same way.
  EXPECT_EQ(relay.get_switching_cycles(), 0xFFFFFFFFu);
  EXPECT_TRUE(s.warnings.has("got io error during 'rocounter'"));
  auto& counter = dynamic_cast<IntIOCounter&>(dev.io["dio_Counter_1"]);
  EXPECT_FALSE(counter.reset());
  EXPECT_TRUE(s.warnings.has("got io error during 'iorst'"));
}

TEST(Devices, DeviceListAccessAndRemoval) {
  Rig s;
  Zentrio mod(s.options_for("modules.rsc"));
  EXPECT_TRUE(mod.device.contains(32));
  EXPECT_TRUE(mod.device.contains("dio"));
  EXPECT_TRUE(mod.device.contains(mod.device["di"]));
  EXPECT_EQ(error_of<LookupError>([&] { mod.device["nope"]; }), "can not find device 'nope'");
  EXPECT_EQ(error_of<IndexError>([&] { mod.device[7]; }), "no device on position 7");
  std::size_t before = mod.io.size();
  std::size_t dio_ios = mod.device["dio"].size();
  // size() counts 53 IOs, while get_allios() below gives 51 (34 inputs + 17 outputs), so size()
  // also includes the 2 memories.
  EXPECT_EQ(dio_ios, 16u + 2 + 16 + 16 + 1 + 2);
  mod.device.remove("dio");
  EXPECT_FALSE(mod.device.contains(32));
  EXPECT_FALSE(mod.device.contains("dio"));
  EXPECT_FALSE(mod.io.contains("dio_Counter_1"));
  EXPECT_EQ(mod.io.size(), before - dio_ios);
  // Position 33 is the device named di, so its IOs disappear too; the image can still be read
  // after removals.
  mod.device.remove(33);
  EXPECT_FALSE(mod.io.contains("di_I_1"));
  EXPECT_TRUE(mod.readprocimg());
}

TEST(Devices, DeviceContentsAndFilters) {
  Rig s;
  Zentrio mod(s.options_for("modules.rsc"));
  Device& dio = mod.device["dio"];
  EXPECT_TRUE(dio.contains(mod.io["dio_O_1"]));
  EXPECT_TRUE(dio.contains("dio_I_16"));
  EXPECT_FALSE(dio.contains("di_I_16"));
  EXPECT_TRUE(dio.contains(dio.offset() + 6));
  EXPECT_FALSE(dio.contains(dio.offset() + 7));
  EXPECT_EQ(dio[0].name(), "dio_I_1");
  EXPECT_EQ(dio[15].name(), "dio_I_16");
  EXPECT_EQ(dio[16].name(), "dio_Status");
  EXPECT_THROW(dio[1000], IndexError);
  EXPECT_EQ(dio.get_inputs().size(), 34u);
  EXPECT_EQ(dio.get_outputs().size(), 17u);
  EXPECT_EQ(dio.get_memories().size(), 2u);
  EXPECT_EQ(dio.get_allios().size(), 51u);
  // Passing true keeps only exported IOs: one of the core's two outputs.
  EXPECT_EQ(mod.device["core"].get_outputs(true).size(), 1u);  // only the LED byte is exported
  EXPECT_EQ(mod.device["core"].get_outputs(false).size(), 2u);
  EXPECT_EQ(mod.io["dio_Debounce"].value(), Value(Vemo::IN_DEBOUNCE_3MS));
}

TEST(Devices, GatewayRawBytesAndVirtualInputDefaults) {
  Rig s;
  Zentrio mod(s.options_for("modules.rsc"));
  auto& gw = dynamic_cast<Gateway&>(mod.device["gw"]);
  poke(s.procimg, static_cast<std::size_t>(gw.offset()), {1, 2, 3});
  mod.readprocimg();
  Bytes raw = gw.get_rawbytes();
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(gw.length()));
  EXPECT_EQ(raw[2], 3);
  EXPECT_EQ(gw.span_of(OUT), gw.span_out());

  // v_in defaults to "258" = 0x0102 over 16 bits at byte 0 and v_flag defaults to 1 at bit 0 of
  // byte 2, so writing the defaults gives {2, 1, 1}.
  json v = device("v", "VIRTUAL", 24577, 64, 0, ios({ioe("v_in", "258", 16, 0), ioe("v_flag", 1, 1, 2, 0, "0")}),
                  ios({ioe("v_out", "0", 16, 3)}));
  Rig r;
  Zentrio vmod(r.options(lumexa({v})));
  auto& virt = dynamic_cast<Virtual&>(vmod.device["v"]);
  EXPECT_TRUE(virt.writeinputdefaults());
  EXPECT_EQ(image_bytes(r.procimg, 0, 3), (Bytes{2, 1, 1}));
  Options mon = r.options(lumexa({v}));
  mon.monitoring = true;
  Zentrio vmon(mon);
  // Writing input defaults writes the process image, so monitoring mode refuses it with the
  // image-writing message.
  EXPECT_EQ(error_of<RuntimeError>([&] { dynamic_cast<Virtual&>(vmon.device["v"]).writeinputdefaults(); }),
            "can not write process image, while system is in monitoring mode");
}
