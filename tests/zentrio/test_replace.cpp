// Replacing gateway IOs by other formats, and the replace-IO file.
#include <gtest/gtest.h>

#include <cmath>

#include "support.h"

using namespace ztest;
using namespace zentrio;

namespace {

constexpr int OUT_A = 81;  // first output byte of the gateway below

// The gateway's inputs fill bytes 0-80 (in_text 9-16, in_long 17-80) and its outputs fill 81-88,
// so dio starts at 89. in_h1 and in_h2 default to 0x0102 and 0x0304, and in_byte defaults to 9
// (bits 0 and 3 set).
json gateway() {
  json inp = ios({ioe("in_f", 0, 32, 0), ioe("in_h1", "258", 16, 4), ioe("in_h2", "772", 16, 6),
                  ioe("in_byte", "9", 8, 8), ioe("in_text", 0, 64, 9), ioe("in_long", 0, 512, 17)});
  json out = ios({ioe("out_a", 0, 32, OUT_A), ioe("out_b", 0, 16, OUT_A + 4), ioe("out_c", 0, 16, OUT_A + 6)});
  return lumexa({device("gw", "EDGE", 74, 40, 0, inp, out),
                 device("dio", "LEFT_RIGHT", 96, 32, 89, ios({ioe("dio_in", 0, 16, 0)}))});
}

}  // namespace

// Each case uses a fresh image, replaces the 4-byte out_a, writes, and compares the raw bytes.
// 8-byte formats take over out_b and out_c as well.
TEST(Replace, FormatsPackAndUnpackValues) {
  struct Case {
    const char* frm;
    const char* byteorder;
    Value value;
    Bytes image;
  } cases[] = {
      {"b", "", -2, {0xFE}},
      {"B", "", 200, {0xC8}},
      {"c", "", Bytes{'A'}, {'A'}},
      {"h", "", -2, {0xFE, 0xFF}},
      {"H", "", 0x1234, {0x34, 0x12}},
      {"H", "big", 0x1234, {0x12, 0x34}},
      {"i", "", -1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"I", "big", 0x01020304, {1, 2, 3, 4}},
      {"l", "", -256, {0x00, 0xFF, 0xFF, 0xFF}},
      {"L", "", 0xA0B0C0D0u, {0xD0, 0xC0, 0xB0, 0xA0}},
      {"q", "", -2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Q", "big", std::numeric_limits<std::uint64_t>::max(), Bytes(8, 0xFF)},
      {"e", "", 1.5, {0x00, 0x3E}},
      {"e", "", 65504.0, {0xFF, 0x7B}},
      {"e", "", -std::ldexp(1.0, -24), {0x01, 0x80}},
      {"e", "big", 0.333251953125, {0x35, 0x55}},
      {"f", "", 1.0, {0x00, 0x00, 0x80, 0x3F}},
      {"d", "", -2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
      {"4s", "", Bytes{'H', 'i'}, {'H', 'i', 0, 0}},
      {"?", "", true, {0x01}},
  };
  // Half-float cases use IEEE 754 binary16: 1.5 is 0x3E00, 65504 is the largest finite 0x7BFF,
  // -2^-24 is the smallest negative subnormal 0x8001, and 0.333251953125 is 0x3555, stored
  // big-endian.
  for (const auto& c : cases) {
    Rig s;
    Zentrio mod(s.options(gateway()));
    ReplaceOptions opts;
    opts.byteorder = c.byteorder;
    StructIO& io = mod.io.replace_io("out_a", "new", c.frm, opts);
    io.set_value(c.value);
    ASSERT_TRUE(mod.writeprocimg());
    EXPECT_EQ(image_bytes(s.procimg, OUT_A, c.image.size()), c.image) << c.frm << " " << c.byteorder;
    Value back = io.value();
    // A "4s" value shorter than four bytes is zero-padded on write, so it reads back as H,i,0,0
    // rather than as the two bytes set.
    if (c.value.is_bytes() && std::string(c.frm) == "4s") EXPECT_EQ(back, Value(Bytes{'H', 'i', 0, 0}));
    else EXPECT_EQ(back, c.value) << c.frm << " read back " << back.repr();
    EXPECT_EQ(io.frm(), c.frm);
    std::string frm = c.frm;
    // Signedness follows the case of the last format character: b, c, h, i, l, q, e, f, d and s
    // count as signed. "?" is not a letter and counts as unsigned.
    EXPECT_EQ(io.get_signed(), std::islower(static_cast<unsigned char>(frm.back())) != 0) << frm;
  }
}

TEST(Replace, ValueRangeAndTypeErrors) {
  Rig s;
  Zentrio mod(s.options(gateway()));
  StructIO& h = mod.io.replace_io("out_a", "half", "e");
  // 70000 is above the half-float maximum 65504 and is refused, but infinity has its own encoding
  // and packs.
  EXPECT_EQ(error_of<ValueError>([&] { h.set_value(70000.0); }), "float too large to pack with e format");
  h.set_value(INFINITY);
  EXPECT_TRUE(std::isinf(h.value().as_double()));
  StructIO& b = mod.io.replace_io("out_c", "small", "b");
  // Format "b" covers -128 to 127, so 128 is a range error, while a float is a type error for any
  // integer format.
  EXPECT_EQ(error_of<ValueError>([&] { b.set_value(128); }), "value 128 is out of range for format 'b' of io 'small'");
  EXPECT_EQ(error_of<TypeError>([&] { b.set_value(1.5); }), "argument value of io 'small' must be an integer, not float");
}

TEST(Replace, WordOrderSwapsWordsBeforeUnpacking) {
  Rig s;
  poke(s.procimg, 0, {0x00, 0x00, 0x80, 0x3F});
  Zentrio plain(s.options(gateway()));
  // Without a wordorder the bytes 00 00 80 3F unpack straight as little-endian 1.0, and wordorder
  // reports "ignored".
  StructIO& f = plain.io.replace_io("in_f", "temp", "f");
  plain.readprocimg();
  EXPECT_EQ(f.value(), Value(1.0));
  EXPECT_EQ(f.wordorder(), "ignored");

  Zentrio swapped(s.options(gateway()));
  ReplaceOptions opts;
  opts.wordorder = "little";
  StructIO& g = swapped.io.replace_io("in_f", "temp", "f", opts);
  // With wordorder "little" the two 16-bit words are swapped before unpacking: 80 3F 00 00 becomes
  // 00 00 80 3F, which is 1.0 again.
  poke(s.procimg, 0, {0x80, 0x3F, 0x00, 0x00});
  swapped.readprocimg();
  EXPECT_EQ(g.value(), Value(1.0));
  // Eight bytes: word i swaps with word 3 - i.
  StructIO& q = swapped.io.replace_io("out_a", "q", "Q", opts);
  // Packed little-endian, the value gives words [1,2][3,4][5,6][7,8], which are written in reverse
  // word order.
  q.set_value(0x0807060504030201ull);
  swapped.writeprocimg();
  EXPECT_EQ(image_bytes(s.procimg, OUT_A, 8), (Bytes{7, 8, 5, 6, 3, 4, 1, 2}));
}

TEST(Replace, BitsOfAByteAndTheirPlaceholder) {
  Rig s;
  Zentrio mod(s.options(gateway()));
  ReplaceOptions three;
  three.bit = 3;
  // Replacing a bit removes in_byte from the list but keeps it as a dead IO, from which further
  // bits of the same byte can be replaced.
  StructIO& b3 = mod.io.replace_io("in_byte", "b3", "?", three);
  EXPECT_FALSE(mod.io.contains("in_byte"));
  EXPECT_EQ(mod.io.deadio("in_byte").name(), "in_byte");
  // The default comes from the replaced IO's default: 9 is 0b1001, so bit 3 is true and bit 4 is
  // false.
  EXPECT_EQ(b3.defaultvalue(), Value(true));  // bit 3 of the default 9
  ReplaceOptions four;
  four.bit = 4;
  StructIO& b4 = mod.io.deadio("in_byte").replace_io("b4", "?", four);
  EXPECT_EQ(b4.defaultvalue(), Value(false));
  EXPECT_EQ(error_of<ValueError>([&] { mod.io.replace_io("in_byte", "again", "?", three); }),
            "bit 3 already assigned to 'b3'");
  EXPECT_EQ(mod.io[8].size(), 8u);
  // 0x18 sets exactly bits 3 and 4, so both replacement bits read true.
  poke(s.procimg, 8, {0x18});
  mod.readprocimg();
  EXPECT_TRUE(b3.get_bit());
  EXPECT_TRUE(b4.get_bit());
  EXPECT_EQ(b3.address(), 8);
  EXPECT_EQ(mod.device["gw"][3].name(), "b3");  // the device's IO cache follows

  ReplaceOptions nine;
  // A one-byte IO offers bits 0 to 7 only, so 8 is refused.
  nine.bit = 8;
  EXPECT_EQ(error_of<ValueError>([&] { mod.io.deadio("in_byte").replace_io("x", "?", nine); }),
            "bitaddress must be a value between 0 and 7");
  // A bit of a two-byte IO may lie in its second byte.
  ReplaceOptions high;
  high.bit = 9;
  // Bit 9 of a two-byte IO at address 4 is bit 1 of its second byte: address 5, bitaddress 1. In
  // 0x0102, bit 9 is 0 and bit 1 is 1.
  StructIO& hb = mod.io.replace_io("in_h1", "hb", "?", high);
  EXPECT_EQ(hb.address(), 5);
  EXPECT_EQ(hb.bitaddress(), 1);
  EXPECT_EQ(hb.defaultvalue(), Value(false));  // bit 9 of 258 (0x0102)
  ReplaceOptions low;
  low.bit = 1;
  EXPECT_EQ(mod.io.replace_io("in_h1", "lb", "?", low).defaultvalue(), Value(true));
}

TEST(Replace, WideIOTakesOverFollowingIOsAndJoinsTheirDefaults) {
  Rig s;
  Zentrio mod(s.options(gateway()));
  // "I" needs 4 bytes but in_h1 has only 2, so in_h2 is taken over too, and the two defaults join
  // little-endian: 0x0102 then 0x0304 give 0x03040102.
  StructIO& w = mod.io.replace_io("in_h1", "wide", "I");
  EXPECT_FALSE(mod.io.contains("in_h1"));
  EXPECT_FALSE(mod.io.contains("in_h2"));
  EXPECT_EQ(w.defaultvalue(), Value(0x03040102));
  EXPECT_EQ(w.get_export(), false);

  Zentrio big(s.options(gateway()));
  ReplaceOptions opts;
  opts.byteorder = "big";
  // With big byteorder the joined default is still 0x03040102.
  StructIO& wb = big.io.replace_io("in_h1", "wide", "I", opts);
  EXPECT_EQ(wb.defaultvalue(), Value(0x03040102));
}

TEST(Replace, RefusedReplacementsLeaveTheListUnchanged) {
  Rig s;
  Zentrio mod(s.options(gateway()));
  // n1 now holds bytes 6-7, so a later 8-byte "q" from byte 0 would overlap it.
  mod.io.replace_io("in_h2", "n1", "H");
  struct Case {
    const char* replace;
    const char* name;
    const char* frm;
    const char* wordorder;
    const char* text;
  } cases[] = {
      {"in_f", "x", "x", "", "parameter frm has to be a single sign from [cbB?hHiIlLqQefd] or 'COUNTs' e.g. '8s'"},
      {"in_f", "x", "s", "", "parameter frm has to be a single sign from [cbB?hHiIlLqQefd] or 'COUNTs' e.g. '8s'"},
      {"in_byte", "x", "?", "little", "you can not use wordorder for bit based ios"},
      {"in_f", "x", "f", "middle", "wordorder must be 'little' or 'big'"},
      {"in_text", "x", "3s", "big", "the byte length of new io must must be even to use wordorder"},
      {"in_long", "x", "72s", "", "registered value does not fit process image scope"},
      {"in_f", "x", "99999999999s", "", "registered value does not fit process image scope"},
      {"in_f", "q1", "q", "", "new io 'q1' overlaps memory of 'n1'"},
      {"in_f", "in_byte", "f", "", "attribute in_byte already exists - can not set io"},
  };
  // Every case must fail with its exact text and leave the list as it was; the checks after the
  // loop prove in_f and n1 are still there.
  for (const auto& c : cases) {
    ReplaceOptions opts;
    opts.wordorder = c.wordorder;
    std::string text;
    try {
      mod.io.replace_io(c.replace, c.name, c.frm, opts);
      text = "<no error>";
    } catch (const std::exception& e) {
      text = e.what();
    }
    EXPECT_EQ(text, c.text) << c.frm;
  }
  EXPECT_TRUE(mod.io.contains("in_f"));
  EXPECT_TRUE(mod.io.contains("n1"));
  // dio_in belongs to a device whose IOs cannot be replaced, which is a TypeError and not a value
  // problem.
  EXPECT_EQ(error_of<TypeError>([&] { mod.io.replace_io("dio_in", "x", "H"); }), "io 'dio_in' can not be replaced");
  EXPECT_EQ(error_of<LookupError>([&] { mod.io.replace_io("nope", "x", "H"); }), "can not find io 'nope'");
  ReplaceOptions bad_event;
  bad_event.event = EventFunction([](const std::string&, const Value&) {});
  bad_event.edge = RISING;
  // A rising edge is refused for a non-bit IO, while BOTH is accepted and the event is registered.
  EXPECT_EQ(error_of<ValueError>([&] { mod.io.replace_io("in_f", "x", "f", bad_event); }),
            "parameter 'edge' can be used with bit io objects only");
  EXPECT_TRUE(mod.io.contains("in_f"));
  bad_event.edge = BOTH;
  EXPECT_EQ(mod.io.replace_io("in_f", "x", "f", bad_event).events().size(), 1u);
}

TEST(Replace, FileImportExportRoundTrip) {
  Rig s;
  std::string long_name(60, 'n');
  std::string bytes64;
  // Builds 64 space-separated decimals, each from 200 to 249, as the default for the 64-byte
  // in_long.
  for (int i = 1; i <= 64; ++i) bytes64 += std::to_string(200 + i % 50) + (i < 64 ? " " : "");
  std::string file = s.dir.file("replace.conf");
  // Section and key names are matched case-insensitively (Replace, FRM). [DEFAULT] applies
  // byteorder little to every section, and booleans accept forms such as Yes, TRUE and off.
  write_file(file,
             "; comment\n[DEFAULT]\nBYTEORDER = little\n\n"
             "[temp]\nReplace = in_f\nFRM = f\nwordorder = little\ndefaultvalue = 1.5\n\n"
             "[flag3]\nreplace = in_byte\nfrm = ?\nbit = 3\nexport = Yes\n\n"
             "[flag4]\nreplace = in_byte\nfrm = ?\nbit = 4\ndefaultvalue = TRUE\n\n"
             "[label]\nreplace = in_text\nfrm = 8s\ndefaultvalue = 72 105 0 0 0 0 0 0\nbmk = Label 1\n\n"
             "[" + long_name + "]\nreplace = in_long\nfrm = 64s\ndefaultvalue = " + bytes64 + "\n\n"
             "[word]\nreplace = out_a\nfrm = H\nbyteorder = big\ndefaultvalue = 4660\nexport = off\n");
  Options o = s.options(gateway());
  o.replace_io_file = file;
  Zentrio mod(o);
  EXPECT_EQ(mod.io["temp"].defaultvalue(), Value(1.5));
  EXPECT_TRUE(mod.io["flag3"].get_export());
  EXPECT_EQ(mod.io["flag4"].defaultvalue(), Value(true));
  EXPECT_EQ(mod.io["label"].bmk(), "Label 1");
  EXPECT_EQ(mod.io[long_name].defaultvalue().as_bytes().size(), 64u);
  EXPECT_EQ(mod.io["word"].byteorder(), "big");

  std::string exported = s.dir.file("export.conf");
  mod.export_replaced_ios(exported);
  std::string text = read_file(exported);
  // Export writes keys in the order replace, frm, bit, wordorder, byteorder, defaultvalue, export,
  // bmk. It omits byteorder little, writes booleans as True and export as 1 or 0, and includes
  // flag3's default True derived from bit 3 of 9.
  EXPECT_NE(text.find("[temp]\nreplace = in_f\nfrm = f\nwordorder = little\ndefaultvalue = 1.5\n\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[flag3]\nreplace = in_byte\nfrm = ?\nbit = 3\ndefaultvalue = True\nexport = 1\n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[label]\nreplace = in_text\nfrm = 8s\ndefaultvalue = 72 105 0 0 0 0 0 0\nbmk = Label 1\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("[word]\nreplace = out_a\nfrm = H\nbyteorder = big\ndefaultvalue = 4660\nexport = 0\n\n"),
            std::string::npos);

  // What was exported imports to the same IOs and exports to the same text.
  Options again = s.options(gateway());
  again.replace_io_file = exported;
  Zentrio mod2(again);
  std::string second = s.dir.file("export2.conf");
  mod2.export_replaced_ios(second);
  // Importing the export and exporting again must give the same text, byte for byte.
  EXPECT_EQ(read_file(second), text);

  // A path whose directory does not exist makes export throw RuntimeError naming the file.
  EXPECT_NE(error_of<RuntimeError>([&] { mod.export_replaced_ios(s.dir.file("no/such/dir.conf")); })
                .find("could not write export file '"),
            std::string::npos);
}

TEST(Replace, ExportWritesOnlyWhatDiffersFromTheDefaults) {
  Rig s;
  Zentrio mod(s.options(gateway()));
  mod.io.replace_io("out_a", "plain", "L");
  std::string file = s.dir.file("replace_ios.conf");
  mod.export_replaced_ios(file);
  // With default byteorder, no default value and no export flag, only replace and frm are written,
  // and each section ends with a blank line.
  EXPECT_EQ(read_file(file), "[plain]\nreplace = out_a\nfrm = L\n\n");
}

TEST(Replace, FileErrorsHaveClearTexts) {
  Rig s;
  std::string file = s.dir.file("r.conf");
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"[x]\nreplace = nope\nfrm = H\n",
       "replace_io_file: can not replace 'nope' with 'x' | Zentrio message: can not find io 'nope'"},
      {"[x]\nreplace = in_text\nfrm = 8s\ndefaultvalue = 1 2 300\n",
       "replace_io_file: could not convert 'x' defaultvalue to bytes | byte value 300 is not between 0 and 255"},
      {"[x]\nreplace = in_text\nfrm = 8s\ndefaultvalue = 1  2\n",
       "replace_io_file: could not convert 'x' defaultvalue to bytes | '' is not a decimal number"},
      {"[x]\nreplace = in_text\nfrm = 8s\ndefaultvalue = 1 2 3\n",
       "replace_io_file: can not replace 'in_text' with 'x' | Zentrio message: given bytes for default value must have a "
       "length of 8 but 3 was given"},
      {"[x]\nreplace = in_byte\nfrm = ?\nbit = three\n", "replace_io_file: could not convert 'x' bit 'three' to integer"},
      {"[x]\nreplace = in_byte\nfrm = ?\nexport = maybe\n", "replace_io_file: could not convert 'x' export 'maybe' to bool"},
      {"[x]\nreplace = in_byte\nfrm = ?\ndefaultvalue = sure\n",
       "replace_io_file: could not convert 'x' defaultvalue 'sure' to boolean"},
      {"[x]\nreplace = in_h1\nfrm = H\ndefaultvalue = 1.5\n",
       "replace_io_file: could not convert 'x' defaultvalue '1.5' to integer"},
      {"[x]\nfrm = H\n", "replace_io_file: section 'x' lacks the key 'replace'"},
      {"[x]\nreplace = in_h1\nreplace = in_h2\nfrm = H\n",
       "replace_io_file: could not read/parse file '" + file + "' | line 3: key 'replace' in section 'x' already exists"},
      {"[x]\nreplace in_h1\n", "replace_io_file: could not read/parse file '" + file + "' | line 2: no '=' or ':' found"},
      {"frm = H\n[x]\n", "replace_io_file: could not read/parse file '" + file +
                             "' | line 1: key 'frm' stands before any section header"},
  };
  // Each case writes the file anew and expects construction to throw with the given text. Parse
  // errors name the file and line, conversion errors name the section and key, and replacement
  // errors add the library message after "|".
  for (const auto& c : cases) {
    write_file(file, c.text);
    Options o = s.options(gateway());
    o.replace_io_file = file;
    std::string text;
    try {
      Zentrio m(o);
      text = "<no error>";
    } catch (const std::exception& e) {
      text = e.what();
    }
    EXPECT_EQ(text, c.error) << c.text;
  }
  Options o = s.options(gateway());
  o.replace_io_file = s.dir.file("missing.conf");
  // A missing file is reported as a read/parse error carrying the system error text.
  EXPECT_EQ(error_of<RuntimeError>([&] { Zentrio m(o); }),
            "replace_io_file: could not read/parse file '" + o.replace_io_file + "' | No such file or directory");
}

TEST(Replace, SelectingModulesIgnoreReplacementsOfOtherDevices) {
  Rig s;
  std::string file = s.dir.file("r.conf");
  write_file(file, "[temp]\nreplace = in_f\nfrm = f\n\n[other]\nreplace = dio_in\nfrm = H\n");
  Options o = s.options(gateway());
  o.replace_io_file = file;
  // Position 32 selects only dio, so [temp], which names the gateway's in_f, is ignored;
  // construction succeeds and dio_in remains.
  ZentrioSelected dio(DeviceKey{32}, o);
  EXPECT_TRUE(dio.io.contains("dio_in"));
  // Selecting by the name "gw" loads the gateway, and [temp] is then applied.
  ZentrioSelected gw(DeviceKey{std::string("gw")}, o);
  EXPECT_TRUE(gw.io.contains("temp"));
}
