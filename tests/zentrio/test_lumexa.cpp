// Reading Lumexa files and building the device and IO lists.
#include <gtest/gtest.h>

#include "support.h"

using namespace ztest;
using namespace zentrio;

namespace {

// A plain extension module with one 2-byte input and one 2-byte output.
json module(const std::string& name, json position, json offset, const std::string& prefix) {
  // The input takes 16 bits at relative byte 0 and the output 16 bits at relative byte 2, so each
  // module spans 4 bytes. That is why the tests below place neighbouring modules 4 offsets apart.
  return device(name, "LEFT_RIGHT", 96, position, offset, ios({ioe(prefix + "_in", 0, 16, 0)}),
                ios({ioe(prefix + "_out", 0, 16, 2)}));
}

}  // namespace

// Each case starts from a valid document and removes a key or gives a field the wrong type.
// Construction must then throw, and the exception text must contain the case's fragment.
TEST(Lumexa, MissingOrMalformedDocumentFailsConstruction) {
  json no_app = lumexa({});
  no_app.erase("App");
  json no_devices = lumexa({});
  no_devices.erase("Devices");
  json no_summary = lumexa({});
  no_summary.erase("Summary");
  json devices_not_list = lumexa({});
  devices_not_list["Devices"] = json::object();
  // The io entry has only three fields, while the text demands eight.
  json io_short = lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, json{{"0", json::array({"x", 0, 8})}})});
  json io_bad_bits = lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("x", 0, 0, 0)}))});
  // Field 2 of an io entry is its bit length. Here it becomes text in place of a number.
  io_bad_bits["Devices"][0]["inp"]["0"][2] = "eight";
  json io_no_name = lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("x", 0, 8, 0)}))});
  // Field 0 is the io name. A number there is refused.
  io_no_name["Devices"][0]["inp"]["0"][0] = 5;
  // The io object is keyed by "first" rather than by a numeric key string.
  json io_bad_key = lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, json{{"first", ioe("x", 0, 8, 0)}})});
  json dev_no_type = lumexa({module("d", 32, 0, "a")});
  dev_no_type["Devices"][0].erase("type");
  json dev_bad_inp = lumexa({module("d", 32, 0, "a")});
  dev_bad_inp["Devices"][0]["inp"] = json::array();
  // The offset is the string "0". Text is refused even when it reads as a whole number.
  json dev_offset_text = lumexa({module("d", 32, "0", "a")});
  // A text position other than "adap." is refused; the adaptive-position test below shows "adap."
  // being accepted.
  json dev_bad_position = lumexa({module("d", "left", 0, "a")});
  // A bit length of 800000 has the right type, but the value itself is refused.
  json huge_bits = lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("x", 0, 800000, 0)}))});
  json negative_byte = lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("x", 0, 8, 0)}))});
  // Field 3 is the byte address. Here it is replaced with the text "-3".
  negative_byte["Devices"][0]["inp"]["0"][3] = "-3";

  // `what` labels a failing case in the test output, and `text` is the fragment the exception
  // message must contain.
  struct Case {
    const char* what;
    json doc;
    const char* text;
  } cases[] = {
      {"no App", no_app, "lumexa configuration lacks key 'App'"},
      {"no Devices", no_devices, "lumexa configuration lacks key 'Devices'"},
      {"no Summary", no_summary, "lumexa configuration lacks key 'Summary'"},
      {"Devices not a list", devices_not_list, "must be a list"},
      {"io with 3 fields", io_short, "must be a list of 8 fields"},
      {"bit length text", io_bad_bits, "bit length of io '0' of device 'd'"},
      {"io name number", io_no_name, "name of io '0' of device 'd'"},
      {"io key not a number", io_bad_key, "io key 'first' of device 'd'"},
      {"device without type", dev_no_type, "lacks key 'type'"},
      {"inp not an object", dev_bad_inp, "key 'inp' of device 'd'"},
      {"offset as text", dev_offset_text, "key 'offset' of device 'd'"},
      {"position text", dev_bad_position, "position of device 'd'"},
      {"absurd bit length", huge_bits, "bit length of io '0'"},
      {"negative byte", negative_byte, "byte address of io '0'"},
  };
  // A fresh Rig per case keeps one case's files and warnings out of the next one.
  for (const auto& c : cases) {
    Rig s;
    std::string text;
    try {
      Zentrio mod(s.options(c.doc));
      text = "<no error>";
    } catch (const std::exception& e) {
      text = e.what();
    }
    // If construction succeeded, text is "<no error>". That cannot contain any expected fragment,
    // so the check fails and names the case.
    EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
  }
}

// Each step points the options at a file that is missing, unparsable, nested too deeply or too
// large. The error text must then say which problem occurred.
TEST(Lumexa, UnreadableOrInvalidFilesHaveClearTexts) {
  Rig s;
  Options o = s.options(lumexa({}));
  // A path inside the temporary directory that was never written.
  o.configrsc = s.dir.file("missing.rsc");
  EXPECT_EQ(error_of<RuntimeError>([&] { Zentrio m(o); }),
            "can not access lumexa configuration at " + o.configrsc);

  // A JSON document cut off after its first key.
  write_file(s.configrsc, "{\"App\": ");
  o.configrsc = s.configrsc;
  EXPECT_EQ(error_of<RuntimeError>([&] { Zentrio m(o); }),
            "can not read Lumexa configuration - check your hardware configuration http://orvotron/");

  // Deep nesting is refused instead of exhausting the stack.
  write_file(s.configrsc, std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_NE(error_of<RuntimeError>([&] { Zentrio m(o); }).find("can not read Lumexa configuration"), std::string::npos);

  // Over the size limit the text says so; the size is taken before reading.
  write_file(s.configrsc, "");
  // (64u << 20) + 1 is 67108865 bytes, one more than the 67108864 in the message. The file is all
  // zero bytes, which would fail as a parse error if read, so the exact size text shows the size
  // check happens first.
  std::filesystem::resize_file(s.configrsc, (64u << 20) + 1);
  EXPECT_EQ(error_of<RuntimeError>([&] { Zentrio m(o); }),
            "can not read Lumexa configuration at " + s.configrsc + " - the file is too large (more than 67108864 bytes)");

  // Fresh options restore the valid configuration, so only the missing process image file can
  // cause the error.
  o = s.options(lumexa({}));
  o.procimg = s.dir.file("no-image");
  EXPECT_NE(error_of<RuntimeError>([&] { Zentrio m(o); }).find("can not open process image"), std::string::npos);
}

// The App and Summary objects of the document are copied into records, with defaults for absent
// keys.
TEST(Lumexa, AppAndSummaryRecords) {
  Rig s;
  json doc = lumexa({});
  // The stamp is parsed into a std::tm. Its year counts from 1900 and its month from zero, which
  // gives the 124 and 1 checked below. The layout object is kept as it is.
  doc["App"] = {{"name", "Lumexa"}, {"version", "2.4"}, {"saveTS", "20240229235958"}, {"layout", {{"x", 1}}}};
  doc["Summary"] = {{"inpTotal", 12}};
  Zentrio mod(s.options(doc));
  EXPECT_EQ(mod.app().name, "Lumexa");
  EXPECT_EQ(mod.app().version, "2.4");
  // A key absent from App reads as an empty string.
  EXPECT_EQ(mod.app().language, "");
  ASSERT_TRUE(mod.app().savets.has_value());
  EXPECT_EQ(mod.app().savets->tm_year, 124);
  EXPECT_EQ(mod.app().savets->tm_mon, 1);
  EXPECT_EQ(mod.app().savets->tm_mday, 29);
  EXPECT_EQ(mod.app().savets->tm_sec, 58);
  EXPECT_EQ(mod.app().layout["x"], 1);
  EXPECT_EQ(mod.summary().inptotal, 12);
  // An absent Summary total reads as -1.
  EXPECT_EQ(mod.summary().outtotal, -1);

  // An impossible date falls back to the epoch; a missing stamp stays empty.
  doc["App"]["saveTS"] = "20230230120000";
  // Day 30 of month 02 does not exist. tm_year 70 and tm_mday 1 are the std::tm fields of the
  // epoch start.
  Zentrio bad(s.options(doc));
  ASSERT_TRUE(bad.app().savets.has_value());
  EXPECT_EQ(bad.app().savets->tm_year, 70);
  EXPECT_EQ(bad.app().savets->tm_mday, 1);
  doc["App"].erase("saveTS");
  Zentrio none(s.options(doc));
  EXPECT_FALSE(none.app().savets.has_value());
}

// An offset of 12.5 is not whole. The device is skipped with a warning rather than failing the
// whole construction, and the next device is still built.
TEST(Lumexa, FractionalOffsetsSkipTheDeviceWithAWarning) {
  Rig s;
  Zentrio mod(s.options(lumexa({module("half", 32, 12.5, "h"), module("ok", 35, 0, "o")})));
  EXPECT_TRUE(s.warnings.has("Offset value 12.5 of device half on position 32 is invalid. This device and all IOs are ignored."));
  // Only "ok" remains, and none of the skipped device's IOs are registered.
  EXPECT_EQ(mod.device.size(), 1u);
  EXPECT_FALSE(mod.io.contains("h_in"));
  EXPECT_TRUE(mod.io.contains("o_in"));
}

// Unlike the fractional offset above, a whole offset outside the process image throws an
// IndexError and issues no warning. 5000.0 is whole, so it is reported as 5000.
TEST(Lumexa, WholeOffsetsOutsideTheImageFailWithAByteTableError) {
  struct Case {
    json offset;
    const char* text;
  } cases[] = {
      {4096, "byte '4096' does not exist"},
      {5000, "byte '5000' does not exist"},
      {5000.0, "byte '5000' does not exist"},
      {-2, "byte '-2' does not exist"},
      {1e300, "does not exist"},
  };
  // The last case checks only "does not exist", because the message does not pin down how 1e300 is
  // printed.
  for (const auto& c : cases) {
    Rig s;
    std::string text = error_of<IndexError>([&] { Zentrio m(s.options(lumexa({module("far", 33, c.offset, "f")}))); });
    EXPECT_NE(text.find(c.text), std::string::npos) << c.offset.dump() << ": " << text;
    // The skip-with-warning path must not also fire for these offsets.
    EXPECT_EQ(s.warnings.size(), 0u) << c.offset.dump();
  }
}

// Devices with position "adap." get positions counting up from 64 in document order.
TEST(Lumexa, AdaptivePositionsCountUpFrom64) {
  Rig s;
  Zentrio mod(s.options(lumexa({module("fixed", 65, 0, "a"), module("first", "adap.", 4, "b"),
                                module("second", "adap.", 8, "c")})));
  EXPECT_EQ(mod.device["first"].position(), 64);
  // 65 is already held by "fixed", so the second adaptive device lands on 66.
  EXPECT_EQ(mod.device["second"].position(), 66);
  EXPECT_EQ(mod.device[65].name(), "fixed");
}

// Two devices named "motor" remove name access for both. Position access and both devices stay,
// and a warning lists the positions to use.
TEST(Lumexa, DuplicateNamesKeepOnlyPositionAccess) {
  Rig s;
  Zentrio mod(s.options(lumexa({module("motor", 32, 0, "a"), module("motor", 33, 4, "b")})));
  EXPECT_FALSE(mod.device.contains("motor"));
  // Lookup by a name that was dropped throws a LookupError, not an empty result.
  EXPECT_THROW(mod.device["motor"], LookupError);
  EXPECT_EQ(mod.device[32].offset(), 0);
  EXPECT_EQ(mod.device[33].offset(), 4);
  EXPECT_TRUE(s.warnings.has("equal device name 'motor' in lumexa configuration. you can access this devices by "
                             "position number .device[32|33] only!"));
}

// A device's length runs from its offset to the end of its last IO. The module's length runs to
// the highest end, including gaps between devices.
TEST(Lumexa, LengthJumpsOverGapsAndIterationFollowsOffsets) {
  Rig s;
  // 8 * 13 bits is 13 input bytes at 0, followed by 80 bits (10 bytes) of output at byte 13. That
  // ends at 23, the length checked below.
  json big = device("big", "LEFT_RIGHT", 96, 0, 0, ios({ioe("big_in", 0, 8 * 13, 0)}), ios({ioe("big_out", 0, 80, 13)}));
  json late = device("late", "LEFT_RIGHT", 96, 32, 100, ios({ioe("late_in", 0, 80, 0)}));
  json mid = device("mid", "LEFT_RIGHT", 96, 31, 50, ios({ioe("mid_in", 0, 8, 0)}));
  Zentrio mod(s.options(lumexa({big, late, mid})));
  EXPECT_EQ(mod.device["big"].length(), 23);
  // "late" starts at offset 100 with 80 bits (10 bytes), so it ends at 110. The unused bytes 23–49
  // and 51–99 still count.
  EXPECT_EQ(mod.length(), 110);
  std::vector<int> positions;
  for (const auto& d : mod.device.all()) positions.push_back(d->position());
  // The document lists big, late, mid, but iteration yields offsets 0, 50, 100. That order gives
  // positions 0, 31, 32.
  EXPECT_EQ(positions, (std::vector<int>{0, 31, 32}));
}

// "first" covers bytes 0–3, so "second" at offset 2 overlaps it. It is still created, with a
// warning naming the offset it should have.
TEST(Lumexa, OverlappingDeviceIsCreatedButLosesItsLowIOs) {
  Rig s;
  json first = module("first", 32, 0, "a");
  json second = device("second", "LEFT_RIGHT", 96, 33, 2, ios({ioe("b_low", 0, 16, 0), ioe("b_high", 0, 16, 2)}));
  Zentrio mod(s.options(lumexa({first, second})));
  EXPECT_TRUE(s.warnings.has("Device offset ERROR in Lumexa configuration! Offset of 'second' must be 4 but is 2 - "
                             "Overlapping devices overwrite the same memory, which has unpredictable effects!!!"));
  // b_low lands on absolute byte 2, inside "first", so it is dropped. b_high lands on byte 4, past
  // "first", so it is kept.
  EXPECT_TRUE(s.warnings.has("IO b_low is not in the device offset and will be ignored"));
  EXPECT_FALSE(mod.io.contains("b_low"));
  EXPECT_TRUE(mod.io.contains("b_high"));
  EXPECT_EQ(mod.device["second"].length(), 4);
  // 8 is 4 + 4, the end "second" would have at the offset 4 the warning asks for, rather than 2 +
  // 4 = 6.
  EXPECT_EQ(mod.length(), 8);
}

// An IO that starts past the image and one that starts inside it but runs past the end give
// different IndexError texts.
TEST(Lumexa, IOBeyondTheImageFailsWithAByteTableError) {
  Rig s;
  // "ok" sits at byte 4095. "past" is at relative byte 1, which is absolute 4096, the byte named
  // in the exact message.
  json at_end = device("d", "LEFT_RIGHT", 96, 32, 4095, ios({ioe("ok", 0, 8, 0), ioe("past", 0, 8, 1)}));
  EXPECT_EQ(error_of<IndexError>([&] { Zentrio m(s.options(lumexa({at_end}))); }), "byte '4096' does not exist");
  // 32 bits from 4094 cover bytes 4094–4097. The first byte exists, so the text reports exceeding
  // the image instead.
  json crossing = device("d", "LEFT_RIGHT", 96, 32, 4094, ios({ioe("wide", 0, 32, 0)}));
  EXPECT_NE(error_of<IndexError>([&] { Zentrio m(s.options(lumexa({crossing}))); }).find("exceeds the process image"),
            std::string::npos);
}

// The fixture holds one entry per device kind, plus entries of type FUTURE and RIGHT.
TEST(Lumexa, DeviceTypesAndUnknownTypes) {
  Rig s;
  Zentrio mod(s.options_for("modules.rsc"));
  EXPECT_TRUE(s.warnings.has("device type 'FUTURE' on position 42 unknown"));
  EXPECT_FALSE(mod.device.contains(41));  // RIGHT entries create nothing
  // dynamic_cast accepts subclasses as well. The typeid cases require exactly Device or Gateway
  // and no subclass.
  struct Case {
    int position;
    bool (*is)(Device&);
  } cases[] = {
      {0, [](Device& d) { return dynamic_cast<Talwin*>(&d) != nullptr; }},
      {32, [](Device& d) { return dynamic_cast<TraskModule*>(&d) != nullptr; }},
      {33, [](Device& d) { return dynamic_cast<TraskModule*>(&d) != nullptr; }},
      {34, [](Device& d) { return dynamic_cast<TraskModule*>(&d) != nullptr; }},
      {35, [](Device& d) { return typeid(d) == typeid(Device); }},
      {36, [](Device& d) { return dynamic_cast<FenjoModule*>(&d) != nullptr; }},
      {38, [](Device& d) { return typeid(d) == typeid(Device); }},
      {40, [](Device& d) { return typeid(d) == typeid(Gateway); }},
      {64, [](Device& d) { return dynamic_cast<Virtual*>(&d) != nullptr; }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.is(mod.device[c.position])) << c.position;
  // talwin() points at the device object at position 0, not at a copy.
  EXPECT_EQ(mod.talwin(), &mod.device[0]);
  EXPECT_EQ(mod.length(), 251);
}

// Each fixture's base device must be built as exactly its own class, and without warnings. typeid
// equality rejects a subclass as well.
TEST(Lumexa, EveryBaseFixtureBuildsItsClass) {
  struct Case {
    const char* file;
    bool (*is)(Base*);
  } cases[] = {
      {"talwin.rsc", [](Base* b) { return typeid(*b) == typeid(Talwin); }},
      {"brevan.rsc", [](Base* b) { return typeid(*b) == typeid(Brevan); }},
      {"brevan4.rsc", [](Base* b) { return typeid(*b) == typeid(Brevan4); }},
      {"brevan5.rsc", [](Base* b) { return typeid(*b) == typeid(Brevan5); }},
      {"mirlo.rsc", [](Base* b) { return typeid(*b) == typeid(Mirlo); }},
      {"quessa.rsc", [](Base* b) { return typeid(*b) == typeid(Quessa); }},
  };
  for (const auto& c : cases) {
    Rig s;
    Zentrio mod(s.options_for(c.file));
    ASSERT_NE(mod.talwin(), nullptr) << c.file;
    // mod.talwin() returns a Base pointer. The lambda compares its dynamic type.
    EXPECT_TRUE(c.is(mod.talwin())) << c.file;
    EXPECT_EQ(s.warnings.size(), 0u) << c.file;
  }
  // A base of an unlisted product is a plain Base and not the module's talwin.
  Rig s;
  // Product type 4711 is not one of the listed base products.
  Zentrio mod(s.options(lumexa({device("core", "BASE", 4711, 0, 0, ios({ioe("st", 0, 8, 0)}))})));
  EXPECT_EQ(typeid(mod.device[0]), typeid(Base));
  EXPECT_EQ(mod.talwin(), nullptr);
}

// Every field of the "dio" entry in the fixture is readable through its accessor.
TEST(Lumexa, DeviceFieldsAreCopied) {
  Rig s;
  Zentrio mod(s.options_for("modules.rsc"));
  Device& dio = mod.device["dio"];
  EXPECT_EQ(dio.producttype(), 96);
  EXPECT_EQ(dio.offset(), 11);
  EXPECT_EQ(dio.bmk(), "DIO");
  EXPECT_EQ(dio.type(), "LEFT_RIGHT");
  EXPECT_EQ(dio.id(), "model_96");
  // The spans follow one another: inputs end where outputs start, outputs end where mem starts,
  // and the last end equals length 75.
  EXPECT_EQ(dio.span_inp(), (Span{0, 70}));
  EXPECT_EQ(dio.span_out(), (Span{70, 73}));
  EXPECT_EQ(dio.span_mem(), (Span{73, 75}));
  EXPECT_EQ(dio.length(), 75);
}

// ZentrioSelected builds only the devices its key or DevSelect matches. It throws
// DeviceNotFoundError when none or only some of them are found.
TEST(Lumexa, SelectedDevices) {
  Rig s;
  std::string both = s.dir.file("cfg.rsc");
  json doc = lumexa({module("a", 32, 0, "a"), module("b", 33, 4, "b"),
                     device("v", "VIRTUAL", 24577, 64, 8, ios({ioe("v_in", 0, 16, 0)}))});
  Options o = s.options(doc);
  {
    // A bare position selects just that device and its IOs.
    ZentrioSelected mod(DeviceKey{33}, o);
    EXPECT_EQ(mod.device.size(), 1u);
    EXPECT_TRUE(mod.io.contains("b_in"));
    EXPECT_FALSE(mod.io.contains("a_in"));
  }
  {
    // Names and positions can be mixed in one list.
    ZentrioSelected mod(std::vector<DeviceKey>{std::string("a"), 33}, o);
    EXPECT_EQ(mod.device.size(), 2u);
  }
  // No match at all gives the ANY text.
  EXPECT_EQ(error_of<DeviceNotFoundError>([&] { ZentrioSelected m(DeviceKey{std::string("zz")}, o); }),
            "could not find ANY given devices in config");
  // 32 exists but 99 does not. A partial match gives the ALL text.
  EXPECT_EQ(error_of<DeviceNotFoundError>([&] { ZentrioSelected m(std::vector<DeviceKey>{32, 99}, o); }),
            "could not find ALL given devices in config");
  // The type filter applies before matching. Position 32 is LEFT_RIGHT, so no VIRTUAL device
  // matches.
  EXPECT_EQ(error_of<DeviceNotFoundError>([&] { ZentrioSelected m(DevSelect{"VIRTUAL", "", {32}}, o); }),
            "could not find ANY given VIRTUAL devices in config");
  // 64 is the VIRTUAL device, so only one of the two LEFT_RIGHT positions matches.
  EXPECT_EQ(error_of<DeviceNotFoundError>([&] { ZentrioSelected m(DevSelect{"LEFT_RIGHT", "", {32, 64}}, o); }),
            "could not find ALL given LEFT_RIGHT devices in config");
  // Another key of the entries.
  ZentrioSelected by_type(DevSelect{"", "productType", {std::string("96")}}, o);
  // The value "96" is given as text and still matches the two modules of product type 96, but not
  // "v" with 24577.
  EXPECT_EQ(by_type.device.size(), 2u);
}

// The driver builds only the chosen VIRTUAL device. It writes that device's inputs as a simulator
// and refuses writes to its outputs.
TEST(Lumexa, DriverPlaysTheVirtualDevice) {
  Rig s;
  json v = device("v", "VIRTUAL", 24577, 64, 0, ios({ioe("v_in", 0, 16, 0)}), ios({ioe("v_out", 0, 16, 2)}));
  Options o = s.options(lumexa({module("a", 32, 4, "a"), v}));
  o.monitoring = true;  // ignored by the driver
  ZentrioDriver drv(DeviceKey{std::string("v")}, o);
  EXPECT_TRUE(drv.simulator());
  EXPECT_FALSE(drv.monitoring());
  EXPECT_EQ(drv.device.size(), 1u);
  // In driver mode, inputs are the side the program writes.
  drv.io["v_in"].set_value(7);
  EXPECT_TRUE(drv.writeprocimg());
  // v sits at offset 0, so its 16-bit input of 7 fills bytes 0–1 as 7, 0.
  EXPECT_EQ(image_bytes(s.procimg, 0, 2), (Bytes{7, 0}));
  // Setting an output throws at once rather than at the next image write.
  EXPECT_EQ(error_of<RuntimeError>([&] { drv.io["v_out"].set_value(1); }),
            "can not write to output 'v_out' in simulator mode");
}
