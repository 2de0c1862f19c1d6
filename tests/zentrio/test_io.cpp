// IO objects: values, defaults, the IO list, event registration.
#include <gtest/gtest.h>

#include "support.h"

using namespace ztest;
using namespace zentrio;

// Bit addresses of 8 or more spill into later bytes. This IO has bit length 1 and byte address 2
// on a device at offset 10, with bit address 9.
TEST(IO, BitAddressesBeyondSevenMoveToLaterBytes) {
  Rig s;
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 10, ios({ioe("b", 0, 1, 2, 0, "9")}))})));
  IOBase& b = mod.io["b"];
  // Offset 10 plus byte address 2 gives 12. Bit 9 then adds 9 / 8 = 1 byte and keeps 9 % 8 = 1, so
  // the IO sits at byte 13, bit 1.
  EXPECT_EQ(b.address(), 13);
  EXPECT_EQ(b.bitaddress(), 1);
  EXPECT_EQ(b.length(), 0);  // only bit 0 reports a length
  // Indexing the IO list by a byte gives that byte's eight bit slots. Slot 1 holds the very object
  // found by name.
  EXPECT_EQ(mod.io[13].size(), 8u);
  EXPECT_EQ(mod.io[13][1].get(), &b);
  // 0x02 sets only bit 1 of byte 13. The value changes only after readprocimg copies the image
  // into the device.
  poke(s.procimg, 13, {0x02});
  mod.readprocimg();
  EXPECT_EQ(b.value(), Value(true));
  EXPECT_TRUE(static_cast<bool>(b));
}

// Each row gives a configured default, the IO's bit length and the bytes expected once defaults
// are written. Numeric strings are parsed and stored little-endian: "5" in 16 bits gives {5, 0}.
// Short strings are zero-padded. A string longer than the IO, a negative number, null or a float
// all leave zeros.
TEST(IO, DefaultValuesAreConvertedAtCreation) {
  struct Case {
    json def;
    int bits;
    Bytes expected;
  } cases[] = {
      {"5", 16, {5, 0}},
      {5, 16, {5, 0}},
      {"abc", 32, {'a', 'b', 'c', 0}},
      {"abcde", 32, {0, 0, 0, 0}},
      {-5, 16, {0, 0}},
      {nullptr, 16, {0, 0}},
      {1.5, 16, {0, 0}},
      {"65535", 16, {0xFF, 0xFF}},
  };
  // Each case builds a fresh rig and module, so bytes written by one case never show up in the
  // next.
  for (const auto& c : cases) {
    Rig s;
    Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, json::object(), ios({ioe("x", c.def, c.bits, 0)}))})));
    Device& d = mod.device["d"];
    // Defaults reach the device buffer only through setdefaultvalues. The comparison then takes
    // the first bits / 8 bytes, so two bytes for a 16-bit IO.
    d.setdefaultvalues();
    Bytes b = d.bytes();
    EXPECT_EQ(Bytes(b.begin(), b.begin() + c.bits / 8), c.expected) << c.def.dump();
  }
  Rig s;
  // Unlike the out-of-range cases above, which fall back to zeros, "70000" is a valid number above
  // 65535. It does not fit 16 bits, and construction throws.
  EXPECT_NE(error_of<ValueError>([&] {
              Zentrio m(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("x", "70000", 16, 0)}))})));
            }).find("does not fit"),
            std::string::npos);
  // Bit defaults: a number that is not zero.
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, json::object(),
                                       ios({ioe("t", "1", 1, 0, 0, "0"), ioe("f", "x", 1, 0, 0, "1"),
                                            ioe("n", 2, 1, 0, 0, "2")}))})));
  // A bit default is true only for a number other than zero. "1" and 2 give true. "x" cannot be
  // read as a number and gives false.
  EXPECT_EQ(mod.io["t"].defaultvalue(), Value(true));
  EXPECT_EQ(mod.io["f"].defaultvalue(), Value(false));
  EXPECT_EQ(mod.io["n"].defaultvalue(), Value(true));
}

TEST(IO, SettingValidatesTypeAndLength) {
  Rig s;
  json d = device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("in", 0, 16, 0)}),
                  ios({ioe("word", 0, 16, 2), ioe("bit", 0, 1, 4, 0, "0")}));
  // This output has 0 bits and no bit address, so it takes zero bytes at address 5 and overlaps
  // nothing.
  d["out"]["2"] = ioe("raw", 0, 0, 5);  // 0 bits and no bit address: zero bytes
  Zentrio mod(s.options(lumexa({d})));
  IOBase& word = mod.io["word"];
  word.set_value(0x0102);
  EXPECT_EQ(error_of<TypeError>([&] { word.set_value(Bytes{1, 2, 3}); }),
            "argument value of io 'word' must be an integer, not bytes");
  EXPECT_EQ(error_of<TypeError>([&] { word.set_value(1.5); }), "argument value of io 'word' must be an integer, not float");
  // The word is unsigned, so -1 is out of range even though it is an integer.
  EXPECT_EQ(error_of<ValueError>([&] { word.set_value(-1); }), "value -1 does not fit into io 'word' of 2 bytes (unsigned)");
  EXPECT_EQ(word.value(), Value(0x0102));
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.io["in"].set_value(1); }), "can not write to input 'in'");
  // Setting a bit tests the value's truth: 5 sets it and false clears it. Calling the IO with a
  // value sets it, and calling it with no argument reads it.
  mod.io["bit"].set_value(5);  // any true value
  EXPECT_TRUE(mod.io["bit"].get_bit());
  mod.io["bit"](Value(false));
  EXPECT_EQ(mod.io["bit"](), Value(false));

  // Byte strings must have the IO's length.
  IOConfig cfg;
  // The config is built by hand and the plain IOBase is made outside the IO list. It has 16 bits
  // at byte 2, the same bytes as "word", so writes through it show up in word.
  cfg.name = "plain";
  cfg.bitlength = 16;
  cfg.byte_address = 2;
  IOBase plain(mod.device["d"], cfg, OUT);
  EXPECT_EQ(error_of<ValueError>([&] { plain.set_value(Bytes{1, 2, 3}); }),
            "'plain' requires a bytes object of length 2, but 3 was given");
  EXPECT_EQ(word.value(), Value(0x0102));
  // {9, 8} lands in bytes 2 and 3. Word reads them little-endian as 0x0809.
  plain.set_value(Bytes{9, 8});
  EXPECT_EQ(word.value(), Value(0x0809));
  // A plain IOBase takes only byte strings, while an integer IO takes only integers.
  EXPECT_EQ(error_of<TypeError>([&] { plain.set_value(3); }), "argument value of io 'plain' must be bytes, not int");
}

// "258" is 0x0102. After switching to big-endian the default still reads 258, so it is re-encoded
// for the new order and not reinterpreted.
TEST(IO, ByteOrderAndSign) {
  Rig s;
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, json::object(),
                                       ios({ioe("w", "258", 16, 0), ioe("q", 0, 64, 2), ioe("wide", 0, 128, 10)}))})));
  auto& w = dynamic_cast<IntIO&>(mod.io["w"]);
  EXPECT_EQ(w.defaultvalue(), Value(258));
  w.set_byteorder("big");
  EXPECT_EQ(w.byteorder(), "big");
  EXPECT_EQ(w.defaultvalue(), Value(258));  // the stored default follows the order
  // In big-endian order the high byte 0x01 goes first, at device byte 0.
  w.set_value(0x0102);
  EXPECT_EQ(mod.device["d"].bytes()[0], 1);
  // Once signed, the same 16 bits can hold -2 and read it back.
  w.set_signed(true);
  w.set_value(-2);
  EXPECT_EQ(w.get_intvalue(), -2);
  EXPECT_EQ(error_of<ValueError>([&] { w.set_byteorder("middle"); }), "byteorder must be 'little' or 'big'");

  // 64 and 128 bits are wider than the common integer sizes. The tests show q holds the full
  // unsigned 64-bit maximum, and the 128-bit IO round-trips both a positive value and, once
  // signed, -7.
  auto& q = dynamic_cast<IntIO&>(mod.io["q"]);
  q.set_value(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(q.value(), Value(std::numeric_limits<std::uint64_t>::max()));
  auto& wide = dynamic_cast<IntIO&>(mod.io["wide"]);
  wide.set_value(12345);
  EXPECT_EQ(wide.value(), Value(12345));
  wide.set_signed(true);
  wide.set_value(-7);
  EXPECT_EQ(wide.value(), Value(-7));
}

// Memory IOs: "text" takes 16 bytes from 0, "number" byte 16, "empty" 16 bytes from 17 with a null
// default, and "big" two bytes from 33.
TEST(IO, MemoryValuesReadTheirConfiguredValue) {
  Rig s;
  json mem = ios({ioe("text", "ABC", 128, 0), ioe("number", "3", 8, 16), ioe("empty", nullptr, 128, 17),
                  ioe("big", "1234", 16, 33)});
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, json::object(), json::object(), mem)})));
  EXPECT_EQ(mod.io["text"].value(), Value("ABC"));
  EXPECT_EQ(mod.io["number"].value(), Value(3));
  // A null default on a memory IO reads as an empty string.
  EXPECT_EQ(mod.io["empty"].value(), Value(""));
  EXPECT_EQ(mod.io["big"].defaultvalue(), Value(1234));
  // Poking 9 into byte 16 and reading the image leaves "number" at 3. Its value comes from the
  // configuration, not the image.
  poke(s.procimg, 16, {9});
  mod.readprocimg();
  EXPECT_EQ(mod.io["number"].value(), Value(3));
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.io["number"].set_value(1); }), "can not write to memory 'number'");
  EXPECT_EQ(mod.io["text"].type(), MEM);
}

// w covers bytes 0-3. "inside" at byte 2 and "on_word" at byte 0, bit 3, both fall within it.
// "same_bit" repeats byte 4, bit 1. Those three are ignored with a warning, leaving w, bit and
// tail.
TEST(IO, IOListLookupsAndOverlaps) {
  Rig s;
  json d = device("d", "LEFT_RIGHT", 96, 32, 0, json::object(),
                  ios({ioe("w", 0, 32, 0), ioe("inside", 0, 8, 2), ioe("bit", 0, 1, 4, 0, "1"),
                       ioe("same_bit", 0, 1, 4, 0, "1"), ioe("on_word", 0, 1, 0, 0, "3"), ioe("tail", 0, 8, 5)}));
  Zentrio mod(s.options(lumexa({d})));
  EXPECT_TRUE(s.warnings.has("ignore io 'inside', as an io already exists at the address '2'. this can be caused by an "
                             "incorrect lumexa configuration."));
  EXPECT_TRUE(s.warnings.has("ignore io 'same_bit', as an io already exists at the address '4 Bit 1'. this can be "
                             "caused by an incorrect lumexa configuration."));
  EXPECT_TRUE(s.warnings.has("ignore io 'on_word', as an io already exists at the address '0 Bit 3'."));
  EXPECT_EQ(mod.io.size(), 3u);
  EXPECT_EQ(error_of<LookupError>([&] { mod.io["inside"]; }), "can not find io 'inside'");
  // Bytes beyond the image and negative bytes both raise IndexError and name the byte.
  EXPECT_EQ(error_of<IndexError>([&] { mod.io[4096]; }), "byte '4096' does not exist");
  EXPECT_EQ(error_of<IndexError>([&] { mod.io[-1]; }), "byte '-1' does not exist");
  EXPECT_TRUE(mod.io.contains(0));
  // Byte 0 reports an IO but byte 1 does not, though w's four bytes cover it.
  EXPECT_FALSE(mod.io.contains(1));
  EXPECT_EQ(mod.io.bytes(0, 6).size(), 6u);
  std::vector<std::string> names;
  // all() yields the IOs by address: w at 0, bit at 4, tail at 5.
  for (const auto& io : mod.io.all()) names.push_back(io->name());
  EXPECT_EQ(names, (std::vector<std::string>{"w", "bit", "tail"}));

  // Removing an IO empties its byte slots and drops it from its device, so the device goes from 3
  // IOs to 2. Removing it a second time throws LookupError.
  mod.io.remove("bit");
  EXPECT_FALSE(mod.io.contains("bit"));
  EXPECT_TRUE(mod.io[4].empty());
  EXPECT_EQ(mod.device["d"].size(), 2u);
  EXPECT_THROW(mod.io.remove("bit"), LookupError);

  // Names are unique over the whole configuration.
  json twice = lumexa({device("a", "LEFT_RIGHT", 96, 32, 0, ios({ioe("x", 0, 8, 0)})),
                       device("b", "LEFT_RIGHT", 96, 33, 1, ios({ioe("x", 0, 8, 0)}))});
  EXPECT_EQ(error_of<ValueError>([&] { Zentrio m(s.options(twice)); }), "attribute x already exists - can not set io");
}

// f takes a name and a value and runs in line. g takes an EventCallback and is meant to run as a
// thread, which it can end through cb.exit.
TEST(IO, EventRegistrationRules) {
  Rig s;
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("word", 0, 16, 0), ioe("bit", 0, 1, 2, 0, "0")}))})));
  IOBase& bit = mod.io["bit"];
  IOBase& word = mod.io["word"];
  EventFunction f([](const std::string&, const Value&) {}, "on_change");
  EventFunction g([](EventCallback& cb) { cb.exit.wait_for(std::chrono::milliseconds(1)); }, "threaded");

  // One function may hold RISING and FALLING on the same bit as separate entries. BOTH then
  // overlaps both and is refused.
  bit.reg_event(f, 0, RISING);
  bit.reg_event(f, 0, FALLING);
  EXPECT_EQ(error_of<ValueError>([&] { bit.reg_event(f, 0, BOTH); }),
            "io 'bit' with function 'on_change' already in list with edge 'RISING' - edge 'BOTH' not allowed anymore");
  // A timer event with the same function and edge counts as a duplicate of the plain event.
  EXPECT_EQ(error_of<ValueError>([&] { bit.reg_timerevent(f, 100, RISING); }),
            "io 'bit' with function 'on_change' for given edge 'RISING' already in list");
  // g is a different function, so BOTH is allowed for it.
  bit.reg_event(g, 0, BOTH, true);
  word.reg_event(f);
  // On a word the function itself is the key, so a second registration with another delay is
  // refused.
  EXPECT_EQ(error_of<ValueError>([&] { word.reg_event(f, 10); }), "io 'word' with function 'on_change' already in list.");
  EXPECT_EQ(error_of<ValueError>([&] { word.reg_event(g, 0, RISING); }), "parameter 'edge' can be used with bit io objects only");
  EXPECT_EQ(error_of<ValueError>([&] { word.reg_event(EventFunction{}); }), "registered function 'None' is not callable");
  // A negative delay is refused.
  EXPECT_THROW(word.reg_event(g, -1), ValueError);
  // Copies share the identity; an equal but separate function is another one.
  EventFunction copy = f;
  EXPECT_THROW(word.reg_event(copy), ValueError);
  word.reg_event([](const std::string&, const Value&) {});

  auto events = bit.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_FALSE(events[0].as_thread);
  EXPECT_TRUE(events[0].overwrite);
  EXPECT_EQ(events[1].edge, FALLING);
  EXPECT_TRUE(events[2].as_thread);
  // unreg_event with a function and an edge removes that one entry. With only a function it
  // removes all of that function's entries, and with no argument it removes every entry.
  bit.unreg_event(f, RISING);
  EXPECT_EQ(bit.events().size(), 2u);
  bit.unreg_event(f);
  EXPECT_EQ(bit.events().size(), 1u);
  bit.unreg_event();
  EXPECT_TRUE(bit.events().empty());
  bit.reg_timerevent(f, 100, RISING);
  EXPECT_FALSE(bit.events()[0].overwrite);
  // Removing an IO removes its registrations.
  EXPECT_EQ(word.events().size(), 2u);
  mod.io.remove("word");
  EXPECT_TRUE(word.events().empty());
}

// A free function gives the same pointer each time it is wrapped, so two separate wraps compare
// equal.
void plain_handler(const std::string&, const Value&) {}

TEST(IO, TheSameCallableTwiceIsCaughtAndFoundAgain) {
  Rig s;
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("word", 0, 16, 0), ioe("bit", 0, 1, 2, 0, "0")}))})));
  IOBase& word = mod.io["word"];
  IOBase& bit = mod.io["bit"];
  // One plain function, named twice without keeping the first EventFunction.
  word.reg_event(plain_handler);
  EXPECT_THROW(word.reg_event(plain_handler), ValueError);
  word.unreg_event(plain_handler);
  EXPECT_TRUE(word.events().empty());

  // One lambda expression without captures, registered from a loop.
  for (int edge : {RISING, FALLING}) bit.reg_event([](const std::string&, const Value&) {}, 0, edge);
  auto again = [&] {
    // This lambda is a different expression from the one above. Its first round registers RISING
    // and its second round repeats it and throws, leaving 2 + 1 = 3 entries.
    for (int i = 0; i < 2; ++i) bit.reg_event([](const std::string&, const Value&) {}, 0, RISING);
  };
  EXPECT_THROW(again(), ValueError);  // the loop's second round; its first was another expression
  EXPECT_EQ(bit.events().size(), 3u);

  // Lambdas with captures can not be compared: the returned handle finds one again.
  int calls = 0;
  // Capturing lambdas cannot be compared, so the two below count as separate. Only the returned
  // handle can find the first one again.
  EventFunction handle = word.reg_event([&calls](const std::string&, const Value&) { ++calls; });
  word.reg_event([&calls](const std::string&, const Value&) { calls += 2; });
  word.unreg_event(handle);
  ASSERT_EQ(word.events().size(), 1u);
  // Calling the one entry left adds 2, not 1, which shows the handle removed the first lambda.
  word.events()[0].func("word", Value(std::int64_t{0}));
  EXPECT_EQ(calls, 2);
}

TEST(IO, TypedAccessWithoutCasts) {
  Rig s;
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, json::object(), ios({ioe("word", 0, 16, 0), ioe("bit", 0, 1, 2, 0, "0")}))})));
  // as<T>() checks the dynamic type and throws TypeError, naming both types, when it does not
  // match.
  IntIO& word = mod.io["word"].as<IntIO>();
  word.set_intvalue(7);
  EXPECT_EQ(word.get_intvalue(), 7);
  EXPECT_EQ(error_of<TypeError>([&] { mod.io["bit"].as<IntIO>(); }), "io 'bit' is a IOBase, not a IntIO");
  EXPECT_EQ(error_of<TypeError>([&] { mod.device["d"].as<Talwin>(); }), "device 'd' is a TraskModule, not a Talwin");
  // This configuration has no base module of a known model, so base() throws.
  EXPECT_EQ(error_of<LookupError>([&] { mod.base(); }), "the configuration has no base module of a known model");

  // A separate rig built from a configuration whose base module is a Talwin. base() and talwin()
  // return the same object.
  Rig t;
  Zentrio core(t.options_for("talwin.rsc"));
  core.base<Talwin>().set_A1(GREEN);
  EXPECT_EQ(core.base<Talwin>().A1(), GREEN);
  EXPECT_EQ(&core.base(), core.talwin());
  EXPECT_EQ(error_of<TypeError>([&] { core.base<Mirlo>(); }), "device 'core' is a Talwin, not a Mirlo");
}

TEST(IO, DebugLevelAtConstruction) {
  Rig s;
  // This device has a fractional offset of 12.5. With debug_level -1 the module builds without a
  // single warning. Only true/false or -1, 0 and 1 are accepted, so 2 fails construction.
  json doc = lumexa({device("half", "LEFT_RIGHT", 96, 32, 12.5, ios({ioe("x", 0, 8, 0)}))});
  Options quiet = s.options(doc);
  quiet.debug_level = -1;
  Zentrio mod(quiet);
  EXPECT_EQ(mod.debug_level(), -1);
  EXPECT_EQ(s.warnings.size(), 0u);
  Options bad = s.options(doc);
  bad.debug_level = 2;
  EXPECT_EQ(error_of<ValueError>([&] { Zentrio m(bad); }), "value must be True/False or -1, 0, 1");
}

TEST(IO, WaitNeedsAutomaticSynchronisation) {
  Rig s;
  Zentrio mod(s.options(lumexa({device("d", "LEFT_RIGHT", 96, 32, 0, ios({ioe("bit", 0, 1, 0, 0, "0")}))})));
  // wait() needs automatic refresh. Without it no pass ever brings new data, so it fails at once
  // and does not block.
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.io["bit"].wait(); }),
            "autorefresh is not activated for device '32|d' - there will never be new data");
}

TEST(IO, ValueTypeConversions) {
  // true equals 1 and 2.0 equals 2, but a string never equals bytes, even with the same
  // characters.
  EXPECT_EQ(Value(true), Value(1));
  EXPECT_EQ(Value(2.0), Value(2));
  EXPECT_FALSE(Value("a") == Value(Bytes{'a'}));
  // The unsigned 64-bit maximum reads back through as_uint. as_int throws ValueError because it
  // does not fit a signed value. A string given to as_int throws TypeError.
  EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).as_uint(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_THROW(Value(std::numeric_limits<std::uint64_t>::max()).as_int(), ValueError);
  EXPECT_THROW(Value("x").as_int(), TypeError);
  // A byte string's repr escapes the unprintable 0x01 and keeps 'A'. An empty Value and empty
  // bytes are both false.
  EXPECT_EQ(Value(Bytes{1, 'A'}).repr(), "b'\\x01A'");
  EXPECT_EQ(Value(1.5).repr(), "1.5");
  EXPECT_FALSE(Value().truth());
  EXPECT_FALSE(Value(Bytes{}).truth());
}
