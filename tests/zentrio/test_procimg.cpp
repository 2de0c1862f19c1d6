// Whole-image operations, shared and monitoring modes, IO errors and end of life.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support.h"

using namespace ztest;
using namespace zentrio;

namespace {

// Two modules: "a" at offset 0 (in 0-1, out 2-3), "b" at offset 4 (in 4-5, bits at 6).
json two_modules() {
  json a = device("a", "LEFT_RIGHT", 96, 32, 0, ios({ioe("a_in", 0, 16, 0)}), ios({ioe("a_out", "513", 16, 2)}));
  json b = device("b", "LEFT_RIGHT", 96, 33, 4, ios({ioe("b_in", 0, 16, 0)}),
                  ios({ioe("b_bit0", 1, 1, 2, 0, "0"), ioe("b_bit3", 0, 1, 2, 0, "3")}));
  return lumexa({a, b});
}

}  // namespace

// Seven poked bytes cover both modules: inputs at 0-1 and 4-5, outputs at 2-3 and 6. On read,
// inputs are copied little-endian (1,2 gives 0x0201), but a_out stays 0 and b_bit0 stays false
// even though byte 6 is 0xFF.
TEST(Procimg, ReadCopiesInputsOnlyAndWriteWritesOutputs) {
  Rig s;
  Options o = s.options(two_modules());
  o.syncoutputs = false;
  Zentrio mod(o);
  poke(s.procimg, 0, {1, 2, 3, 4, 5, 6, 0xFF});
  ASSERT_TRUE(mod.readprocimg());
  EXPECT_EQ(mod.io["a_in"].value(), Value(0x0201));
  EXPECT_EQ(mod.io["a_out"].value(), Value(0));  // outputs stay as set by the program
  EXPECT_EQ(mod.io["b_in"].value(), Value(0x0605));
  EXPECT_FALSE(mod.io["b_bit0"].get_bit());

  // Only the output bytes change on write: 0x1234 lands as 0x34,0x12 at offsets 2-3, and b_bit3
  // alone gives 0x08 at offset 6, while the input bytes 1,2,5,6 poked earlier stay in place.
  mod.io["a_out"].set_value(0x1234);
  mod.io["b_bit3"].set_value(true);
  ASSERT_TRUE(mod.writeprocimg());
  EXPECT_EQ(image_bytes(s.procimg, 0, 7), (Bytes{1, 2, 0x34, 0x12, 5, 6, 0x08}));

  // syncoutputs copies output bytes from the image back into the buffers, so device b then shows
  // its input bytes 5,6 followed by the bit byte 0x08.
  ASSERT_TRUE(mod.syncoutputs());
  EXPECT_EQ(mod.device["b"].bytes(), (Bytes{5, 6, 0x08}));
}

// Reading by name or by position updates only that device's buffers, which is why a_in stays 0
// after reading "b" and becomes 0x0909 only after reading position 32.
TEST(Procimg, OneDeviceReadStillReadsTheWholeUsedImage) {
  Rig s;
  Zentrio mod(s.options(two_modules()));
  poke(s.procimg, 0, {9, 9, 9, 9, 7, 7});
  ASSERT_TRUE(mod.readprocimg("b"));
  EXPECT_EQ(mod.io["b_in"].value(), Value(0x0707));
  EXPECT_EQ(mod.io["a_in"].value(), Value(0));
  ASSERT_TRUE(mod.readprocimg(32));
  EXPECT_EQ(mod.io["a_in"].value(), Value(0x0909));
  // An unknown name raises LookupError and an unknown position raises IndexError, so callers can
  // tell the two apart.
  EXPECT_THROW(mod.readprocimg("nobody"), LookupError);
  EXPECT_EQ(error_of<IndexError>([&] { mod.readprocimg(99); }), "no device on position 99");
  // Truncating the file to the first device's span makes even a one-device read fail.
  std::filesystem::resize_file(s.procimg, 4);
  // Device a fits in the 4 remaining bytes, yet the read fails and counts one IO error because the
  // whole used span of 7 bytes is read.
  EXPECT_FALSE(mod.readprocimg(32));
  EXPECT_EQ(mod.ioerrors(), 1);
}

// The defaults 513 and bit 0 reach only the buffers, so image bytes 2-3 stay 0 until writeprocimg.
TEST(Procimg, SetDefaultValuesChangesOnlyBuffers) {
  Rig s;
  Options o = s.options(two_modules());
  Zentrio mod(o);
  mod.setdefaultvalues();
  EXPECT_EQ(mod.io["a_out"].value(), Value(513));
  EXPECT_TRUE(mod.io["b_bit0"].get_bit());
  EXPECT_EQ(image_bytes(s.procimg, 2, 2), (Bytes{0, 0}));
  ASSERT_TRUE(mod.writeprocimg());
  // Bytes 2-6 then read 1,2 (513 little-endian), 0,0 (b_in is an input and is not written) and 1
  // (bit 0 of b's bit byte).
  EXPECT_EQ(image_bytes(s.procimg, 2, 5), (Bytes{1, 2, 0, 0, 1}));
}

// In monitoring mode outputs are read too: a_out is 2 from bytes 2,0, and b_bit3 is false because
// byte 6 holds 4, which is only bit 2.
TEST(Procimg, MonitoringReadsEverythingAndRefusesWrites) {
  Rig s;
  Options o = s.options(two_modules());
  o.monitoring = true;
  Zentrio mod(o);
  poke(s.procimg, 0, {1, 0, 2, 0, 3, 0, 4});
  ASSERT_TRUE(mod.readprocimg());
  EXPECT_EQ(mod.io["a_out"].value(), Value(2));
  EXPECT_TRUE(mod.io["b_bit3"].get_bit() == false);
  EXPECT_EQ(mod.device["b"].bytes(), (Bytes{3, 0, 4}));
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.writeprocimg(); }),
            "can not write process image, while system is in monitoring mode");
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.setdefaultvalues(); }),
            "can not set default values, while system is in monitoring mode");
  mod.io["a_out"].set_value(99);  // the buffer may change, the image never
  // cleanup leaves the image alone here, so the buffered 99 never reaches offsets 2-3.
  mod.cleanup();
  EXPECT_EQ(image_bytes(s.procimg, 2, 2), (Bytes{2, 0}));
}

TEST(Procimg, SharedModeWritesOnlyTheIOsThatWereSet) {
  Rig s;
  Options o = s.options(two_modules());
  o.shared_procimg = true;
  Zentrio mod(o);
  // Another process changes bytes this object never set.
  poke(s.procimg, 2, {0xAA, 0xBB, 0, 0, 0x80});
  mod.io["b_bit0"].set_value(true);
  ASSERT_TRUE(mod.writeprocimg());
  // Only bit 0 of offset 6 changes: 0x80 becomes 0x81, and the 0xAA,0xBB of a_out stay.
  EXPECT_EQ(image_bytes(s.procimg, 2, 5), (Bytes{0xAA, 0xBB, 0, 0, 0x81}));
  mod.io["b_bit0"].set_value(false);
  mod.io["a_out"].set_value(0x0102);
  ASSERT_TRUE(mod.writeprocimg());
  // Now a_out is pending as well, so offsets 2-3 take 0x0102 as 2,1 and bit 0 is cleared back to
  // 0x80.
  EXPECT_EQ(image_bytes(s.procimg, 2, 5), (Bytes{2, 1, 0, 0, 0x80}));
  // Nothing pending: the image stays untouched.
  poke(s.procimg, 2, {7, 7});
  ASSERT_TRUE(mod.writeprocimg());
  EXPECT_EQ(image_bytes(s.procimg, 2, 2), (Bytes{7, 7}));
  // Shared devices read their whole span.
  ASSERT_TRUE(mod.readprocimg());
  // a_out reads 0x0707 because a shared device copies its output bytes into the buffer, not only
  // its inputs.
  EXPECT_EQ(mod.io["a_out"].value(), Value(0x0707));

  // Switching shared mode off forgets pending IOs and writes whole output spans again.
  mod.io["a_out"].set_value(1);
  mod.device["a"].shared_procimg(false);
  ASSERT_TRUE(mod.writeprocimg());
  // With shared mode off, the pending-IO list is dropped and a's whole output span is written,
  // giving 1,0.
  EXPECT_EQ(image_bytes(s.procimg, 2, 2), (Bytes{1, 0}));
}

TEST(Procimg, IOErrorsAreCountedUpToTheLimit) {
  Rig s;
  Zentrio mod(s.options(two_modules()));
  // A 2-byte image cannot hold the 7 used bytes, so every read fails; with a limit of 3, the read
  // and the syncoutputs count 1 and 2, and the third call throws.
  std::filesystem::resize_file(s.procimg, 2);
  mod.set_maxioerrors(3);
  EXPECT_FALSE(mod.readprocimg());
  EXPECT_FALSE(mod.syncoutputs());
  EXPECT_TRUE(s.warnings.has("got io error during 'readprocimg' and count 1 errors now | read 2 of 7 bytes"));
  // Reaching the limit throws RuntimeError instead of returning false; the counter still ends at
  // 3.
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.readprocimg(); }), "reach max io error count 3 on process image");
  EXPECT_EQ(mod.ioerrors(), 3);
  mod.resetioerrors();
  EXPECT_EQ(mod.ioerrors(), 0);
  EXPECT_FALSE(mod.readprocimg());
  EXPECT_EQ(mod.ioerrors(), 1);
  EXPECT_EQ(error_of<ValueError>([&] { mod.set_maxioerrors(-1); }), "value must be 0 or a positive integer");

  // Level 0 words it briefly and only once.
  mod.set_maxioerrors(0);
  mod.set_debug(false);
  std::size_t before = s.warnings.size();
  mod.readprocimg();
  mod.readprocimg();
  EXPECT_EQ(s.warnings.size(), before + 1);
  EXPECT_EQ(s.warnings.all().back().second, "got io error on process image");
  mod.set_debug(-1);
  mod.readprocimg();
  EXPECT_EQ(s.warnings.size(), before + 1);
  // An invalid debug value is rejected and the previous level -1 is kept.
  EXPECT_EQ(error_of<ValueError>([&] { mod.set_debug(2); }), "value must be True/False or -1, 0, 1");
  EXPECT_EQ(mod.debug_level(), -1);
}

TEST(Procimg, FailedWritesReturnFalseAndAreCounted) {
  // /dev/full accepts reads and refuses every write: a real device that fails.
  if (access("/dev/full", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/full not available";
  Rig s;
  Options o = s.options(two_modules());
  o.procimg = "/dev/full";
  Zentrio mod(o);
  // Reads of /dev/full return zeros and succeed; only the write fails, returning false and
  // counting one error.
  EXPECT_TRUE(mod.readprocimg());
  EXPECT_FALSE(mod.writeprocimg());
  EXPECT_EQ(mod.ioerrors(), 1);
  EXPECT_TRUE(s.warnings.has("got io error during 'writeprocimg' and count 1 errors now"));

  // On a character device driver requests go through ioctl, which /dev/full refuses.
  Options shared = o;
  shared.shared_procimg = true;
  Zentrio mod2(shared);
  mod2.io["b_bit3"].set_value(true);
  mod2.io["a_out"].set_value(5);
  // Shared mode sends set IOs as driver requests, and these fail on /dev/full with their own
  // warning texts.
  EXPECT_FALSE(mod2.writeprocimg());
  EXPECT_TRUE(s.warnings.has("got io error during 'ioset'"));
  EXPECT_TRUE(s.warnings.has("| error on shared procimg while write"));
}

TEST(Procimg, SharedBitWritesUseTheFileEmulationOfTheDriver) {
  Rig s;
  Options o = s.options(two_modules());
  o.shared_procimg = true;
  Zentrio mod(o);
  // 0x41 has bits 0 and 6 set; the pending bit changes must keep bit 6.
  poke(s.procimg, 6, {0x41});
  mod.io["b_bit3"].set_value(true);
  mod.io["b_bit0"].set_value(false);
  ASSERT_TRUE(mod.writeprocimg());
  // Bit 3 set, bit 0 cleared, the other bits of the byte kept.
  EXPECT_EQ(image_bytes(s.procimg, 6, 1), (Bytes{0x48}));
}

TEST(Procimg, ScopesReadOnEntryAndWriteOnExit) {
  Rig s;
  Zentrio mod(s.options(two_modules()));
  poke(s.procimg, 0, {3, 0});
  {
    // Opening the scope reads the image (a_in becomes 3), and the write waits until the scope
    // closes.
    auto scope = mod.io.scope();
    EXPECT_EQ(mod.io["a_in"].value(), Value(3));
    mod.io["a_out"].set_value(4);
    EXPECT_EQ(image_bytes(s.procimg, 2, 2), (Bytes{0, 0}));  // nothing written before the scope ends
    // A second scope while one is open counts as a running loop.
    EXPECT_EQ(error_of<RuntimeError>([&] { auto inner = mod.io.scope(); }),
              "can not enter context manager inside mainloop or cycleloop");
  }
  // Closing the scope wrote a_out as 4,0 and released the lock, so a new scope can open right
  // after.
  EXPECT_EQ(image_bytes(s.procimg, 2, 2), (Bytes{4, 0}));
  { auto again = mod.io.scope(); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  {
    // The deprecated whole-object scope warns, lets io.scope run inside, refuses a second copy of
    // itself, and on exit writes the outputs and sets exitsignal.
    auto old = mod.scope();
    EXPECT_TRUE(s.warnings.has("deprecated"));
    { auto inner = mod.io.scope(); }  // allowed inside the old form
    EXPECT_EQ(error_of<RuntimeError>([&] { auto twice = mod.scope(); }),
              "can not use multiple context managers of same instance");
    mod.io["a_out"].set_value(6);
  }
#pragma GCC diagnostic pop
  EXPECT_EQ(image_bytes(s.procimg, 2, 2), (Bytes{6, 0}));
  EXPECT_TRUE(mod.exitsignal.is_set());
}

TEST(Procimg, CleanupReleasesEverything) {
  Rig s;
  Zentrio mod(s.options(two_modules()));
  IOBase& held = mod.io["a_out"];
  // exit only raises exitsignal; devices and IOs stay until cleanup.
  mod.exit(false);
  EXPECT_TRUE(mod.exitsignal.is_set());
  EXPECT_EQ(mod.device.size(), 2u);
  mod.cleanup();
  EXPECT_EQ(mod.device.size(), 0u);
  EXPECT_EQ(mod.io.size(), 0u);
  EXPECT_FALSE(mod.readprocimg());
  // After cleanup, the IO object is still usable as a buffer but is no longer in the list and has
  // no image.
  held.set_value(1);  // references stay valid, the image is gone
  EXPECT_EQ(held.value(), Value(1));
}

TEST(Procimg, PropertiesAndCycleTime) {
  Rig s;
  Options o = s.options(two_modules());
  // An empty replace-IO file name means no replacements are loaded.
  o.replace_io_file = "";
  Zentrio mod(o);
  EXPECT_EQ(mod.procimg(), s.procimg);
  EXPECT_EQ(mod.configrsc(), s.configrsc);
  EXPECT_FALSE(mod.monitoring());
  EXPECT_FALSE(mod.simulator());
  EXPECT_TRUE(mod.debug());
  // The default depends on the machine's processors: one of the two documented values.
  EXPECT_TRUE(mod.cycletime() == 20 || mod.cycletime() == 40) << mod.cycletime();
  // Valid cycle times are 5 to 2000 ms inclusive: 5 is accepted and 2001 is refused.
  mod.set_cycletime(5);
  EXPECT_EQ(mod.cycletime(), 5);
  EXPECT_EQ(error_of<ValueError>([&] { mod.set_cycletime(2001); }), "refresh time must be 5 to 2000 milliseconds");
  // An open io.scope counts as a running loop, so the cycle time is locked until it closes.
  auto scope = mod.io.scope();
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.set_cycletime(50); }),
            "can not change cycletime when cycleloop or mainloop is running");
}

TEST(Procimg, ConcurrentWritersAndReadersKeepTheBufferConsistent) {
  Rig s;
  Zentrio mod(s.options(two_modules()));
  IOBase& out = mod.io["a_out"];
  IOBase& bit = mod.io["b_bit3"];
  std::atomic<bool> stop{false};
  // The writer alternates a_out between 0x0101 and 0x0202, while the syncer writes and reads the
  // image in a loop.
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      out.set_value(i % 2 ? 0x0101 : 0x0202);
      bit.set_value(i % 2 == 0);
    }
    stop = true;
  });
  std::thread syncer([&] {
    while (!stop) {
      mod.writeprocimg();
      mod.readprocimg();
    }
  });
  // Any torn value such as 0x0201 would mean a reader saw half of one write and half of another;
  // only 0, 0x0101 or 0x0202 may appear.
  while (!stop) {
    Value v = out.value();
    EXPECT_TRUE(v == Value(0) || v == Value(0x0101) || v == Value(0x0202)) << v.repr();
  }
  writer.join();
  syncer.join();
  EXPECT_EQ(mod.ioerrors(), 0);
}
