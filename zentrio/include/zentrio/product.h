// Device kinds, product codes and the value constants of module settings.
#pragma once

#include <string_view>

namespace zentrio {

// Device kinds, the configuration key "type".
namespace DeviceType {
// Text constants compared with a device's "type" entry; as string_view literals they have static
// storage and compare with a std::string without allocating.
inline constexpr std::string_view IGNORED = "";
inline constexpr std::string_view BASE = "BASE";
inline constexpr std::string_view LEFT_RIGHT = "LEFT_RIGHT";
inline constexpr std::string_view VIRTUAL = "VIRTUAL";
inline constexpr std::string_view EDGE = "EDGE";
inline constexpr std::string_view RIGHT = "RIGHT";
}  // namespace DeviceType

// Product codes, the configuration key "productType".
namespace ProductType {
// Plain int constants rather than an enum, so a productType number read from the configuration
// compares with them directly, and a code with no constant here is still an ordinary int.
inline constexpr int ORVO_TALWIN = 95;
inline constexpr int ORVO_MIRLO = 104;
inline constexpr int ORVO_BREVAN = 105;
inline constexpr int ORVO_QUESSA = 135;
inline constexpr int ORVO_BREVAN_4 = 136;
inline constexpr int ORVO_BREVAN_5 = 138;
// These codes share their names with the setting-value structs below (Trask, Vemo, Saffe, Nubra,
// Gelwe).
inline constexpr int TRASK = 96;
inline constexpr int VEMO = 97;
inline constexpr int SAFFE = 98;
inline constexpr int NUBRA = 103;
inline constexpr int GELWE = 118;
inline constexpr int FENJO = 137;
inline constexpr int PEMLO_CAN = 109;
inline constexpr int PEMLO_MBUS = 110;
inline constexpr int PEMLO_BT = 111;
// The GATEWAY_ codes run from 71 to 85 without a gap; Modbus RTU at 92 and DMX at 199 lie outside
// that run.
inline constexpr int GATEWAY_CAN_OPEN = 71;
inline constexpr int GATEWAY_CCLINK = 72;
inline constexpr int GATEWAY_DEV_NET = 73;
inline constexpr int GATEWAY_ETHERCAT = 74;
inline constexpr int GATEWAY_ETHERNET_IP = 75;
inline constexpr int GATEWAY_POWERLINK = 76;
inline constexpr int GATEWAY_PROFIBUS = 77;
inline constexpr int GATEWAY_PROFINET_RT = 78;
inline constexpr int GATEWAY_PROFINET_IRT = 79;
inline constexpr int GATEWAY_CAN_OPEN_MASTER = 80;
inline constexpr int GATEWAY_SERCOS3 = 81;
inline constexpr int GATEWAY_SERIAL = 82;
// Shares the value 83 with GATEWAY_MODBUS_TCP, so a switch over product codes cannot use both as
// case labels, and the code 83 alone does not tell the two apart.
inline constexpr int GATEWAY_PROFINET_SITARA = 83;
inline constexpr int GATEWAY_PROFINET_IRT_MASTER = 84;
inline constexpr int GATEWAY_ETHERCAT_MASTER = 85;
inline constexpr int GATEWAY_MODBUS_RTU = 92;
// The configuration format uses the Sitara code for Modbus TCP as well.
inline constexpr int GATEWAY_MODBUS_TCP = 83;
inline constexpr int GATEWAY_DMX = 199;
// The VIRTUAL_ codes lie far above the others; the Modbus, Profinet, Orvo Seven and cloud entries
// form the unbroken run 24577 to 24584.
inline constexpr int VIRTUAL_OPCUA_SERVER = 23001;
inline constexpr int VIRTUAL_MODBUS_TCP_SERVER = 24577;
inline constexpr int VIRTUAL_MODBUS_RTU_SERVER = 24578;
inline constexpr int VIRTUAL_MODBUS_TCP_CLIENT = 24579;
inline constexpr int VIRTUAL_MODBUS_RTU_CLIENT = 24580;
inline constexpr int VIRTUAL_PN_CONTROLLER = 24581;
inline constexpr int VIRTUAL_PN_DEVICE = 24582;
inline constexpr int VIRTUAL_ORVO_SEVEN = 24583;
inline constexpr int VIRTUAL_CLOUD = 24584;
inline constexpr int VIRTUAL_TIMER = 28673;
inline constexpr int VIRTUAL_RAW = 32768;
}  // namespace ProductType

// Values of the digital input module settings.
struct Vemo {
  // IN_MODE and IN_DEBOUNCE both use 0 to 3, so a number only has a meaning together with the
  // setting it is written to.
  static constexpr int IN_MODE_DIRECT = 0;
  static constexpr int IN_MODE_COUNT_RISING = 1;
  static constexpr int IN_MODE_COUNT_FALLING = 2;
  static constexpr int IN_MODE_ENCODER = 3;
  static constexpr int IN_DEBOUNCE_OFF = 0;
  static constexpr int IN_DEBOUNCE_25US = 1;
  static constexpr int IN_DEBOUNCE_750US = 2;
  static constexpr int IN_DEBOUNCE_3MS = 3;
};

// Values of the digital output module settings.
struct Saffe {
  // Each value is the frequency in its name divided by 40 Hz: 1 gives 40 Hz, 4 gives 160 Hz and 10
  // gives 400 Hz. Vemo and Saffe share no member names, so Trask, which inherits both, can name
  // any constant of either without ambiguity.
  static constexpr int OUT_PWM_FREQ_40HZ = 1;
  static constexpr int OUT_PWM_FREQ_80HZ = 2;
  static constexpr int OUT_PWM_FREQ_160HZ = 4;
  static constexpr int OUT_PWM_FREQ_200HZ = 5;
  static constexpr int OUT_PWM_FREQ_400HZ = 10;
};

// The digital input/output module has both sets.
struct Trask : Vemo, Saffe {};

// Values of the analog module settings.
struct Nubra {
  // OUT_RANGE_OFF is 0, and the output ranges follow as 1 to 11.
  static constexpr int OUT_RANGE_OFF = 0;
  static constexpr int OUT_RANGE_0_5V = 1;
  static constexpr int OUT_RANGE_0_10V = 2;
  static constexpr int OUT_RANGE_N5_5V = 3;
  static constexpr int OUT_RANGE_N10_10V = 4;
  static constexpr int OUT_RANGE_0_5P5V = 5;
  static constexpr int OUT_RANGE_0_11V = 6;
  static constexpr int OUT_RANGE_N5P5_5P5V = 7;
  static constexpr int OUT_RANGE_N11_11V = 8;
  static constexpr int OUT_RANGE_4_20MA = 9;
  static constexpr int OUT_RANGE_0_20MA = 10;
  static constexpr int OUT_RANGE_0_24MA = 11;
  static constexpr int OUT_SLEW_OFF = 0;
  static constexpr int OUT_SLEW_ON = 1;
  // By the names, step value n means 2^n LSB: 0 is 1 LSB, 3 is 8 LSB and 7 is 128 LSB.
  static constexpr int OUT_SLEW_STEP_SIZE_1LSB = 0;
  static constexpr int OUT_SLEW_STEP_SIZE_2LSB = 1;
  static constexpr int OUT_SLEW_STEP_SIZE_4LSB = 2;
  static constexpr int OUT_SLEW_STEP_SIZE_8LSB = 3;
  static constexpr int OUT_SLEW_STEP_SIZE_16LSB = 4;
  static constexpr int OUT_SLEW_STEP_SIZE_32LSB = 5;
  static constexpr int OUT_SLEW_STEP_SIZE_64LSB = 6;
  static constexpr int OUT_SLEW_STEP_SIZE_128LSB = 7;
  // Clock values 0 to 15 go from the fastest named clock to the slowest.
  static constexpr int OUT_SLEW_CLOCK_258_KZH = 0;
  static constexpr int OUT_SLEW_CLOCK_200_KZH = 1;
  static constexpr int OUT_SLEW_CLOCK_154_KZH = 2;
  static constexpr int OUT_SLEW_CLOCK_131_KZH = 3;
  static constexpr int OUT_SLEW_CLOCK_116_KZH = 4;
  static constexpr int OUT_SLEW_CLOCK_70_KZH = 5;
  static constexpr int OUT_SLEW_CLOCK_38_KZH = 6;
  static constexpr int OUT_SLEW_CLOCK_26_KZH = 7;
  static constexpr int OUT_SLEW_CLOCK_20_KZH = 8;
  static constexpr int OUT_SLEW_CLOCK_16_KZH = 9;
  static constexpr int OUT_SLEW_CLOCK_10_KZH = 10;
  static constexpr int OUT_SLEW_CLOCK_8P3_KZH = 11;
  static constexpr int OUT_SLEW_CLOCK_6P9_KZH = 12;
  static constexpr int OUT_SLEW_CLOCK_5P5_KZH = 13;
  static constexpr int OUT_SLEW_CLOCK_4P2_KZH = 14;
  static constexpr int OUT_SLEW_CLOCK_3P3_KZH = 15;
  // The input ranges start at 1; unlike OUT_RANGE_OFF, no input-range constant here has the value
  // 0.
  static constexpr int IN_RANGE_N10V_10V = 1;
  static constexpr int IN_RANGE_0_10V = 2;
  static constexpr int IN_RANGE_0_5V = 3;
  static constexpr int IN_RANGE_N5_5V = 4;
  static constexpr int IN_RANGE_0_20MA = 5;
  static constexpr int IN_RANGE_0_24MA = 6;
  static constexpr int IN_RANGE_4_20MA = 7;
  static constexpr int IN_RANGE_N25_25MA = 8;
  // By the names, data rate value n is 5 Hz times 2^n: 3 gives 40 Hz and 7 gives 640 Hz.
  static constexpr int ADC_DATARATE_5HZ = 0;
  static constexpr int ADC_DATARATE_10HZ = 1;
  static constexpr int ADC_DATARATE_20HZ = 2;
  static constexpr int ADC_DATARATE_40HZ = 3;
  static constexpr int ADC_DATARATE_80HZ = 4;
  static constexpr int ADC_DATARATE_160HZ = 5;
  static constexpr int ADC_DATARATE_320HZ = 6;
  static constexpr int ADC_DATARATE_640HZ = 7;
  static constexpr int RTD_TYPE_PT100 = 0;
  static constexpr int RTD_TYPE_PT1000 = 1;
  // The wire-count values are not in wire order (2 wires is 2, 3 wires is 0, 4 wires is 1), and
  // they reuse the RTD_TYPE values 0 and 1, so each value is only meaningful for its own setting.
  static constexpr int RTD_2_WIRE = 2;
  static constexpr int RTD_3_WIRE = 0;
  static constexpr int RTD_4_WIRE = 1;
};

// Values of the mixed input/output module settings.
struct Gelwe {
  static constexpr int ENCODER_MODE_DISABLED = 0;
  static constexpr int ENCODER_MODE_ENABLED = 1;
  // Input modes are 0 to 2 and output modes are 3 to 5, so among these constants a value of 3 or
  // more is an output mode.
  static constexpr int IO_MODE_DIGITAL_IN = 0;
  static constexpr int IO_MODE_PULSE_IN = 1;
  static constexpr int IO_MODE_PWM_IN = 2;
  static constexpr int IO_MODE_DIGITAL_OUT = 3;
  static constexpr int IO_MODE_PULSE_OUT = 4;
  static constexpr int IO_MODE_PWM_OUT = 5;
  static constexpr int AI_MODE_ANALOG_INPUT = 0;
  static constexpr int AI_MODE_LOGIC_LEVEL_INPUT = 1;
  static constexpr int AO_MODE_ANALOG_OUTPUT = 0;
  static constexpr int AO_MODE_LOGIC_LEVEL_OUTPUT = 1;
};

// Values of the Mirlo base module settings.
struct MIRLO {
  // These equal Vemo's IN_DEBOUNCE values, 0 to 3 in the same order.
  static constexpr int DIN_DEBOUNCE_OFF = 0;
  static constexpr int DIN_DEBOUNCE_25US = 1;
  static constexpr int DIN_DEBOUNCE_750US = 2;
  static constexpr int DIN_DEBOUNCE_3MS = 3;
  // The AIN_MODE values are 0, 1, 3 and 7; no constant here has the value 2, 4, 5 or 6.
  static constexpr int AIN_MODE_OFF = 0;
  static constexpr int AIN_MODE_0_10V = 1;
  static constexpr int AIN_MODE_PT100 = 3;
  static constexpr int AIN_MODE_PT1000 = 7;
};

// Values of the Quessa base module settings.
struct QUESSA {
  // Nubra uses the same names with other values (2 and 7), so one module's constants must not be
  // written to the other module's settings.
  static constexpr int IN_RANGE_0_10V = 0;
  static constexpr int IN_RANGE_4_20MA = 1;
};

}  // namespace zentrio
