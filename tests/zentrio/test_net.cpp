// The process image over the network, against tools/procimg_server.py.
#include <gtest/gtest.h>

#include <atomic>

#include <netdb.h>

#include "net_client.h"
#include "net_frames.h"
#include "net_support.h"

using namespace ztest;
using namespace zentrio;
namespace net = zentrio::detail::net;

namespace {

// One module: a 2-byte input at 0, outputs at 2 (three bits), a gap at 3 and a 2-byte output at 4.
json net_config() {
  // The ioe fields are name, default, bit length, byte address, an unused 0 and bit address. The
  // three outputs share byte 2 at bits 0, 1 and 2. do_3 gets its default as the text "1", which
  // the defaults test below reads as set.
  json out = ios({ioe("do_1", 1, 1, 2, 0, "0"), ioe("do_2", 0, 1, 2, 0, "1"), ioe("do_3", "1", 1, 2, 0, "2"),
                  ioe("ao", 300, 16, 4)});
  // One LEFT_RIGHT device of product type 118 at position 32 and offset 0.
  return lumexa({device("dio", "LEFT_RIGHT", 118, 32, 0, ios({ioe("di", 0, 16, 0)}), out)});
}

// Starts a process image server in a temporary directory that already holds the given
// configuration, and collects warnings from the module under test.
struct NetRig {
  // Members are built in declaration order, so dir exists before server takes it in the
  // initialiser list.
  TempDir dir;
  Warnings warnings;
  ProcimgServer server;
  // The configuration is written before start(), so the server serves it from its first
  // connection.
  explicit NetRig(std::vector<std::string> switches = {}, json config = net_config())
      : server(dir, std::move(switches)) {
    write_file(server.lumexa, config.dump());
    server.start();
  }
  // Only a warning sink is set. The server address is passed to each handle separately.
  Options options() {
    Options o;
    o.warning_sink = warnings.sink();
    return o;
  }
  // Drops the first element of each pair and keeps only the message texts, for order checks.
  std::vector<std::string> runtime_warnings() const {
    std::vector<std::string> out;
    for (const auto& [c, m] : warnings.all()) out.push_back(m);
    return out;
  }
};

// Copies byte for byte, for comparing files the server sends back.
std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Two lowercase hex digits per byte, high nibble first. For example, 0x4B becomes "4b".
std::string hex(const net::Header& h) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : h) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Scans every logged frame and keeps the last one whose cmd matches. If none matches, the json
// stays null and the field checks that follow fail.
json last(const ProcimgServer& server, const std::string& cmd) {
  json found;
  for (const auto& f : server.frames()) {
    if (f.contains("cmd") && f["cmd"] == cmd) found = f;
  }
  return found;
}

}  // namespace

TEST(NetFrames, HeadersAreLaidOutAsTabled) {
  // Little-endian host: the fields read as the server's "=" formats give them.
  struct Case {
    const char* what;
    net::Header header;
    const char* bytes;
  } cases[] = {
      {"read", net::read_header(0x0102, 0x0304), "01444102010403000000000000000017"},
      {"write block", net::write_block_header(2, 11), "01464402000b00000000000000000017"},
      {"set dirty", net::set_dirty_header(20, 3), "01455914000300000000000000000017"},
      {"clear one", net::clear_dirty_header(20), "01455914000000fe0000000000000017"},
      {"clear all", net::clear_all_dirty_header(), "01455900000000ff0000000000000017"},
      {"ioctl", net::ioctl_header(0x4B10, 3), "01494300000300104b00000000000017"},
      {"timeout", net::timeout_header(500), "014346f4010000000000000000000017"},
      {"keep-alive", net::keepalive_header(), "01061600000000000000000000000017"},
      {"close", net::plain_header('E', 'X'), "01455800000000000000000000000017"},
  };
  // Each header is compared as hex against the expected bytes for its call.
  for (const auto& c : cases) EXPECT_EQ(hex(c.header), c.bytes) << c.what;

  // The block is 11 bytes, the same 11 that write_block_header(2, 11) carries in the table above.
  Bytes block;
  const std::uint8_t two[] = {0xAA, 0xBB}, one[] = {0xCC};
  net::append_write_entry(block, 10, two);
  net::append_write_entry(block, 20, one);
  // Addresses and lengths are little-endian: 10 becomes 0x0A 0x00 and 2 becomes 0x02 0x00, each
  // followed by its data bytes.
  EXPECT_EQ(block, (Bytes{0x0A, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0x14, 0x00, 0x01, 0x00, 0xCC}));

  // Any answer byte other than the two listed reads as an error here.
  EXPECT_EQ(net::one_byte_answer(0x1E), net::Answer::Done);
  EXPECT_EQ(net::one_byte_answer(0x18), net::Answer::Refused);
  EXPECT_EQ(net::one_byte_answer(0x00), net::Answer::Error);
  // Only an all-0xFF hash counts as unreadable. One zero byte is enough to make it readable.
  net::Hash ff;
  ff.fill(0xFF);
  EXPECT_TRUE(net::hash_unreadable(ff));
  ff[3] = 0;
  EXPECT_FALSE(net::hash_unreadable(ff));
  // The length is read little-endian, so 5, 0, 0, 0 is 5. All four bytes 0xFF give no length.
  const std::uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF}, small[4] = {5, 0, 0, 0};
  EXPECT_FALSE(net::file_length(std::span<const std::uint8_t, 4>(huge)));
  EXPECT_EQ(net::file_length(std::span<const std::uint8_t, 4>(small)), 5u);
}

// Every request kind is sent once. The server's frame log is then checked field by field, and at
// the end every operation on the closed handle must throw.
TEST(NetFH, EveryFrameReachesTheServerAsSent) {
  NetRig rig;
  write_file(rig.server.replace_io, "[big]\nreplace = ao\nfrm = H\n");
  poke(rig.server.procimg, 100, {1, 2, 3, 4});
  NetFH fh(rig.server.address(), true, 500);
  EXPECT_EQ(fh.name(), "127.0.0.1:" + std::to_string(rig.server.port()));

  fh.seek(100);
  // read advances the position by the bytes read: 100 + 4 = 104.
  EXPECT_EQ(fh.read(4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(fh.tell(), 104u);
  Bytes into(2);
  fh.seek(101);
  // readinto fills the buffer but leaves the position at 101, unlike read.
  EXPECT_EQ(fh.readinto(into), 2u);
  EXPECT_EQ(into, (Bytes{2, 3}));
  EXPECT_EQ(fh.tell(), 101u);
  auto da = last(rig.server, "DA");
  EXPECT_EQ(da["position"], 101);
  EXPECT_EQ(da["length"], 2);

  // Two writes, one block: count 2, length 11, entries in the order written.
  fh.seek(10);
  fh.write(Bytes{0xAA, 0xBB});
  fh.seek(20);
  fh.write(Bytes{0xCC});
  // Writes are buffered. Nothing reaches the server before flush.
  EXPECT_EQ(rig.server.count("cmd", "FD"), 0);
  fh.flush();
  auto fd = last(rig.server, "FD");
  EXPECT_EQ(fd["header"], "01464402000b00000000000000000017");
  EXPECT_EQ(fd["payload"], "0a000200aabb14000100cc");
  EXPECT_EQ(image_bytes(rig.server.procimg, 10, 2), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(image_bytes(rig.server.procimg, 20, 1), (Bytes{0xCC}));
  fh.flush();  // nothing buffered: nothing sent
  EXPECT_EQ(rig.server.count("cmd", "FD"), 1);

  // Set one bit through the driver channel: address 30, bit 2, on.
  fh.ioctl(0x4B10, Bytes{30, 0, 2, 1});
  // Same layout as the table's ioctl row, but with four data bytes instead of three.
  EXPECT_EQ(last(rig.server, "IC")["header"], "014943000004" "00104b00000000000017");
  // Bit 2 on is 1 << 2 = 0x04.
  EXPECT_EQ(image_bytes(rig.server.procimg, 30, 1), (Bytes{0x04}));

  // The server logs the dirty data as hex.
  fh.set_dirtybytes(40, Bytes{7, 8});
  EXPECT_EQ(last(rig.server, "EY")["data"], "0708");
  // Clearing one address logs that address. Clearing without an argument logs "all".
  fh.clear_dirtybytes(40);
  EXPECT_EQ(last(rig.server, "EY")["clear"], 40);
  fh.clear_dirtybytes();
  EXPECT_EQ(last(rig.server, "EY")["clear"], "all");

  fh.set_timeout(800);
  EXPECT_EQ(last(rig.server, "CF")["timeout"], 800);
  EXPECT_EQ(fh.timeout(), 800);

  // Both files come back exactly as NetRig and this test wrote them.
  EXPECT_EQ(json::parse(as_text(fh.readlumexa())), net_config());
  EXPECT_EQ(as_text(fh.readreplaceio()), "[big]\nreplace = ao\nfrm = H\n");
  EXPECT_EQ(rig.server.count("cmd", "RH"), 1);

  // close returns before the server has logged EX, so the count is awaited.
  fh.close();
  EXPECT_TRUE(fh.closed());
  EXPECT_TRUE(eventually([&] { return rig.server.count("cmd", "EX") == 1; }));
  // The texts differ by operation. ioctl and readlumexa report a read, while tell and
  // set_dirtybytes use the generic text.
  struct Closed {
    const char* what;
    std::function<void()> op;
    const char* text;
  } closed[] = {
      {"read", [&] { fh.read(1); }, "read of closed file"},
      {"readinto", [&] { fh.readinto(into); }, "read of closed file"},
      {"write", [&] { fh.write(Bytes{1}); }, "write to closed file"},
      {"flush", [&] { fh.flush(); }, "flush of closed file"},
      {"seek", [&] { fh.seek(0); }, "seek of closed file"},
      {"tell", [&] { fh.tell(); }, "I/O operation on closed file"},
      {"ioctl", [&] { fh.ioctl(1); }, "read of closed file"},
      {"readlumexa", [&] { fh.readlumexa(); }, "read of closed file"},
      {"set_dirtybytes", [&] { fh.set_dirtybytes(0, Bytes{1}); }, "I/O operation on closed file"},
  };
  for (const auto& c : closed) EXPECT_EQ(error_of<IOError>(c.op), c.text) << c.what;
}

TEST(NetFH, ArgumentsAreChecked) {
  NetRig rig;
  // Port 0 is refused before any connection is tried.
  EXPECT_EQ(error_of<ValueError>([&] { NetFH fh(NetAddress("10.0.0.5", 0)); }), "port number out of range 1 - 65535");
  // With no port given, the address takes 55234.
  EXPECT_EQ(NetAddress("10.0.0.5").port, 55234);
  // Timeouts of 99 and 60001 fail, and the bounds 100 and 60000 pass below. The check holds as
  // long as error_of yields any text other than "<no error>".
  for (int bad : {99, 60001}) {
    EXPECT_NE(error_of<ValueError>([&] { NetFH fh(rig.server.address(), false, bad); }), "<no error>") << bad;
  }
  NetFH fh(rig.server.address(), false, 100);
  EXPECT_NO_THROW(fh.set_timeout(60000));
  EXPECT_NO_THROW(fh.set_timeout(100));
  EXPECT_NE(error_of<ValueError>([&] { fh.set_timeout(99); }), "<no error>");
  // 1025 bytes exceed the 1024 maximum.
  EXPECT_EQ(error_of<TypeError>([&] { fh.ioctl(1, Bytes(1025)); }), "value must be bytes of max length 1024");

  // Nothing listens on port 1 of the loopback address, so the connect fails.
  EXPECT_EQ(error_of<IOError>([&] { NetFH fh2(NetAddress("127.0.0.1", 1)); }), "can not connect to orvo server");
}

// The server refuses writes. The refusal throws AclException and closes the handle, so later calls
// get the closed-file error.
TEST(NetFH, AccessRefusalClosesTheHandle) {
  NetRig rig({"--refuse-write"});
  NetFH fh(rig.server.address());
  // Buffered, so no refusal yet. It appears at flush.
  fh.write(Bytes{1});
  const std::string acl = error_of<AclException>([&] { fh.flush(); });
  EXPECT_EQ(acl, "write access to the process image is not permitted - use monitoring=True or check aclplcserver.conf on "
                 "Orvo and reload kelmond!");
  EXPECT_TRUE(fh.closed());
  EXPECT_EQ(error_of<IOError>([&] { fh.read(1); }), "read of closed file");

  // Fresh handles are needed because the first one is closed. Dirty bytes and ioctl get the same
  // refusal text.
  NetFH dirty(rig.server.address());
  EXPECT_EQ(error_of<AclException>([&] { dirty.set_dirtybytes(0, Bytes{1}); }), acl);
  NetFH driver(rig.server.address());
  EXPECT_EQ(error_of<AclException>([&] { driver.ioctl(0x4B10, Bytes{0, 0, 0}); }), acl);
}

TEST(NetFH, HalfAnAnswerGivesTheTimeoutErrorThenReconnects) {
  NetRig rig({"--half", "DA"});
  // Without its background thread the client reconnects only when the test says so.
  detail::NetClient client(detail::tcp_connector("127.0.0.1", rig.server.port()), "half", false, 300, false);
  // The server sends only part of the answer to DA, so the read waits the full 300 and throws.
  EXPECT_EQ(error_of<IOError>([&] { client.read(8); }), "timed out");
  // After the timeout the client switches to reconnecting and refuses further reads until a
  // reconnect succeeds.
  EXPECT_TRUE(client.reconnecting());
  EXPECT_EQ(error_of<IOError>([&] { client.read(8); }), "not allowed while reconnect");
  // The background round connects anew; the old, hanging connection is left behind.
  client.keepalive_once();
  EXPECT_FALSE(client.reconnecting());
  // PH counts connections: the first one plus the reconnect.
  EXPECT_EQ(rig.server.count("cmd", "PH"), 2);

  // The same with the background thread of a file handle: it reconnects by itself.
  NetFH fh(rig.server.address(), false, 300);
  EXPECT_EQ(error_of<IOError>([&] { fh.read(8); }), "timed out");
  EXPECT_TRUE(eventually([&] { return !fh.reconnecting(); }));
  // The file handle adds its own two connections to the client's two.
  EXPECT_EQ(rig.server.count("cmd", "PH"), 4);
}

TEST(NetFH, SlowAnswersWithinTheTimeoutAreFine) {
  // DA answers are delayed by 150. A 1000 timeout waits long enough, but a 100 timeout does not.
  NetRig rig({"--slow", "150", "--slow-cmd", "DA"});
  NetFH patient(rig.server.address(), false, 1000);
  // Nothing was poked, so the first two bytes are zero.
  EXPECT_EQ(patient.read(2), (Bytes{0, 0}));
  NetFH hasty(rig.server.address(), false, 100);
  EXPECT_EQ(error_of<IOError>([&] { hasty.read(2); }), "timed out");
}

TEST(NetFH, KeepAliveHoldsAnIdleConnectionOpen) {
  // The server drops a connection that stays silent for 10 timeouts (2 s): a keep-alive every
  // 90 ms stays far inside that, also on a busy machine.
  NetRig rig({"--idle-factor", "10"});
  // Server cut-off is 10 × 200 = 2000.
  NetFH fh(rig.server.address(), false, 200);
  // 25 keep-alives span more than the server's cut-off.
  EXPECT_TRUE(eventually([&] { return rig.server.count("cmd", "keepalive") >= 25; }));
  EXPECT_EQ(rig.server.count("event", "idle-timeout"), 0);
  EXPECT_EQ(rig.server.count("cmd", "PH"), 1);  // never reconnected
  EXPECT_FALSE(fh.reconnecting());
  // The connection kept alive this way still answers reads.
  EXPECT_EQ(fh.read(1), (Bytes{0}));
}

// A restarted server with a different configuration makes the handle close for good. Every call
// then throws ConfigChanged instead of the closed-file IOError.
TEST(NetFH, AChangedConfigurationClosesTheHandleForGood) {
  NetRig rig;
  NetFH fh(rig.server.address());
  // Dirty bytes exist before the restart, so the reconnection has state to resend.
  fh.set_dirtybytes(5, Bytes{9});
  rig.server.stop();
  json changed = net_config();
  changed["Devices"][0]["name"] = "renamed";
  write_file(rig.server.lumexa, changed.dump());
  rig.server.start();
  // The change is noticed in the background after the server is back, so it is awaited.
  EXPECT_TRUE(eventually([&] { return fh.config_changed(); }));
  EXPECT_TRUE(fh.closed());
  const std::string text = "configuration on orvotron was changed";
  EXPECT_EQ(error_of<ConfigChanged>([&] { fh.read(1); }), text);
  EXPECT_EQ(error_of<ConfigChanged>([&] { fh.write(Bytes{1}); }), text);
  EXPECT_EQ(error_of<ConfigChanged>([&] { fh.set_dirtybytes(0, Bytes{1}); }), text);
  EXPECT_EQ(error_of<ConfigChanged>([&] { fh.flush(); }), text);
}

TEST(OrvoNetIO, WholeImageOperationsAndDefaultsAsDirtyBytes) {
  NetRig rig;
  // 0x34, 0x12 at bytes 0–1 read as the little-endian 16-bit value 0x1234 for di.
  poke(rig.server.procimg, 0, {0x34, 0x12});
  OrvoNetIO mod(rig.server.address(), rig.options());
  // Over the network, procimg() reports the server address and configrsc() is empty.
  EXPECT_EQ(mod.procimg(), "127.0.0.1:" + std::to_string(rig.server.port()));
  EXPECT_EQ(mod.configrsc(), "");
  EXPECT_EQ(mod.cycletime(), 50);
  ASSERT_TRUE(mod.readprocimg());
  EXPECT_EQ(mod.io["di"].value(), Value(std::int64_t{0x1234}));
  // ao at bytes 4–5 becomes 01 02, and do_2 sets bit 1 of byte 2 (0x02). Byte 3 is the gap and
  // stays 0.
  mod.io["ao"].set_value(std::int64_t{0x0201});
  mod.io["do_2"].set_value(true);
  ASSERT_TRUE(mod.writeprocimg());
  EXPECT_EQ(image_bytes(rig.server.procimg, 2, 4), (Bytes{0x02, 0x00, 0x01, 0x02}));

  // Defaults: bits 0 and 2 set, the gap byte 0, then 300 little-endian.
  mod.net_setdefaultvalues();
  auto ey = last(rig.server, "EY");
  EXPECT_EQ(ey["position"], 2);
  // ao's default of 300 is 0x012C, giving 2c 01 after bit byte 05 and gap 00.
  EXPECT_EQ(ey["data"], "05002c01");
  // Clearing by device name sends a clear at that device's first output byte, 2.
  mod.net_cleardefaultvalues("dio");
  EXPECT_EQ(last(rig.server, "EY")["clear"], 2);
  mod.net_cleardefaultvalues();
  EXPECT_EQ(last(rig.server, "EY")["clear"], "all");

  Options monitoring = rig.options();
  monitoring.monitoring = true;
  OrvoNetIO watcher(rig.server.address(), monitoring);
  // A handle opened in monitoring mode refuses to send defaults.
  EXPECT_EQ(error_of<RuntimeError>([&] { watcher.net_setdefaultvalues(); }),
            "can not send default values, while system is in monitoring mode");
  mod.disconnect();
  EXPECT_TRUE(eventually([&] { return rig.server.count("cmd", "EX") >= 2; }));  // loader and main handle
}

// A host name is resolved to the server's address. Needs the machine to know "localhost", as
// every installed system does; a bare container root without /etc/hosts does not.
TEST(OrvoNetIO, HostNamesAreResolved) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // The lookup runs first, so a machine without the name skips the test rather than failing it.
  addrinfo *found = nullptr;
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
    GTEST_SKIP() << "this machine does not resolve 'localhost'";
  // Only success matters, so the result list is released at once.
  freeaddrinfo(found);
  NetRig rig;
  OrvoNetIO by_name(NetAddress("localhost", rig.server.port()), rig.options());
  // procimg() reports the resolved numeric address, not the host name.
  EXPECT_EQ(by_name.procimg(), "127.0.0.1:" + std::to_string(rig.server.port()));
}

TEST(OrvoNetIO, AddressesAndVariants) {
  NetRig rig;
  EXPECT_EQ(error_of<ValueError>([&] { OrvoNetIO m(NetAddress("10.0.0.5", 0)); }), "port number out of range 1 - 65535");
  // .invalid is a reserved top-level domain and never resolves.
  EXPECT_EQ(error_of<RuntimeError>([&] { OrvoNetIO m(NetAddress("no-such-host.invalid", rig.server.port())); }),
            "can not resolve ip address for hostname 'no-such-host.invalid'");

  // Nothing sits at position 40 in net_config.
  EXPECT_EQ(error_of<DeviceNotFoundError>([&] { OrvoNetIOSelected m(rig.server.address(), DeviceKey(40), rig.options()); }),
            "could not find ANY given devices in config");
  OrvoNetIOSelected one(rig.server.address(), DeviceKey("dio"), rig.options());
  EXPECT_EQ(one.device.size(), 1u);
  // The driver accepts only VIRTUAL devices, and position 32 is LEFT_RIGHT.
  EXPECT_EQ(error_of<DeviceNotFoundError>([&] { OrvoNetIODriver m(rig.server.address(), DeviceKey(32), rig.options()); }),
            "could not find ANY given VIRTUAL devices in config");
}

TEST(OrvoNetIO, ReplaceIOFileFromTheServer) {
  json config = net_config();
  // A VIRTUAL device with no inputs and a 16-bit output at offset 8, position 64.
  config["Devices"].push_back(device("virt", "VIRTUAL", 32768, 64, 8, json::object(), ios({ioe("vout", 0, 16, 0)})));
  NetRig rig({}, config);
  write_file(rig.server.replace_io, "[big]\nreplace = vout\nfrm = H\ndefaultvalue = 7\n");
  Options o = rig.options();
  // ":network:" makes the module fetch the replace file from the server.
  o.replace_io_file = ":network:";
  OrvoNetIO mod(rig.server.address(), o);
  EXPECT_TRUE(mod.io.contains("big"));
  EXPECT_FALSE(mod.io.contains("vout"));

  // A file without a section fails, and the message joins both error texts.
  write_file(rig.server.replace_io, "no section here\n");
  EXPECT_EQ(error_of<RuntimeError>([&] { OrvoNetIO m(rig.server.address(), o); }),
            "replace_io_file: could not read/parse network data | replace_io_file: could not read/parse over network");
}

TEST(OrvoNetIO, RelayCyclesAreRefusedOverTheNetwork) {
  NetRig rig({}, json::parse(read_file(std::string(ZENTRIO_FIXTURES_DIR) + "/modules.rsc")));
  OrvoNetIO mod(rig.server.address(), rig.options());
  // The reference form of dynamic_cast throws std::bad_cast if the IO is not a RelaisOutput.
  auto& relay = dynamic_cast<RelaisOutput&>(mod.io["relay_Relay_1"]);
  EXPECT_EQ(error_of<RuntimeError>([&] { relay.get_switching_cycles(); }), "Can not be called over network via OrvoNetIO");
}

TEST(OrvoNetIO, ServerRestartDuringACycleLoop) {
  NetRig rig;
  Options o = rig.options();
  o.autorefresh = true;
  OrvoNetIO mod(rig.server.address(), o);
  // The server receives the defaults before the loop starts, so it can write them when the
  // connection drops.
  mod.net_setdefaultvalues();
  std::atomic<int> cycles{0};
  // The test continues after this call while the function keeps running, until mod.exit() below.
  mod.cycleloop(
      [&](Cycletools& ct) {
        ct.io["ao"].set_value(std::int64_t{0x4242});
        ++cycles;
      },
      20, false);
  ASSERT_TRUE(eventually([&] { return image_bytes(rig.server.procimg, 4, 2) == Bytes{0x42, 0x42}; }));

  // The broken connection makes the server write the defaults; then it restarts.
  rig.server.drop_connections();
  // Bytes 2–5 hold the defaults sent before the loop: 05, 00, then 300 as 2c 01.
  ASSERT_TRUE(eventually([&] { return image_bytes(rig.server.procimg, 2, 4) == Bytes{0x05, 0x00, 0x2C, 0x01}; }));
  rig.server.stop();
  rig.server.start();
  // Once the server is back, the loop writes 0x4242 again over the reconnected handle.
  ASSERT_TRUE(eventually([&] { return image_bytes(rig.server.procimg, 4, 2) == Bytes{0x42, 0x42}; }));
  // The reconnected main handle sent its dirty bytes again.
  EXPECT_TRUE(eventually([&] { return rig.server.count("data", "05002c01") == 2; }));
  EXPECT_TRUE(eventually([&] { return !mod.reconnecting(); }));

  auto warnings = rig.runtime_warnings();
  // The index of the first matching warning. A missing one gives warnings.size().
  auto at = [&](const std::string& text) {
    return std::find(warnings.begin(), warnings.end(), text) - warnings.begin();
  };
  const auto tried = at("got a network error and try to reconnect");
  const auto done = at("successfully reconnected after network error");
  // The recovery warning must exist. If the attempt warning were missing, its index would equal
  // the size and fail the next check.
  ASSERT_LT(done, static_cast<long>(warnings.size()));
  EXPECT_LT(tried, done);
  // exit ends the loop started with false above.
  mod.exit();
  EXPECT_GT(cycles.load(), 0);
}

TEST(OrvoNetIO, ConfigurationChangeDuringReconnectionEndsWithConfigChanged) {
  NetRig rig;
  OrvoNetIO mod(rig.server.address(), rig.options());
  rig.server.stop();
  json changed = net_config();
  // Field 2 of ao, its bit length, changes from 16 to 32.
  changed["Devices"][0]["out"]["3"][2] = 32;
  write_file(rig.server.lumexa, changed.dump());
  rig.server.start();
  // The change is detected while reconnecting, so it is awaited.
  ASSERT_TRUE(eventually([&] { return mod.config_changed(); }));
  EXPECT_EQ(error_of<ConfigChanged>([&] { mod.readprocimg(); }), "configuration on orvotron was changed");
  // Only exit is exempt. Other calls keep throwing ConfigChanged.
  EXPECT_NO_THROW(mod.exit());  // exit ignores the change
}

TEST(OrvoNetIO, GarbageKeepAliveIsADataError) {
  NetRig rig({"--garbage", "keepalive"});
  OrvoNetIO mod(rig.server.address(), rig.options());
  // The garbled keep-alive answer is reported as a warning rather than thrown to the caller.
  EXPECT_TRUE(eventually([&] { return rig.warnings.has("data error on network sync"); }));
}

// The server drops the synchronisation thread's own connection (the third, after the main handle
// and the configuration's) at its first attempts, as when it goes away just after the module was
// made: the thread counts each failure and goes on trying, and synchronises once it gets through.
TEST(OrvoNetIO, SynchronisationRetriesItsOwnConnection) {
  NetRig rig({"--drop-connection", "3", "--drop-connection", "4", "--drop-connection", "5"});
  Options o = rig.options();
  o.autorefresh = true;
  OrvoNetIO mod(rig.server.address(), o);
  mod.io["ao"].set_value(std::int64_t{0x4242});
  ASSERT_TRUE(eventually([&] { return image_bytes(rig.server.procimg, 4, 2) == Bytes{0x42, 0x42}; }));
  EXPECT_EQ(rig.server.count("event", "dropped"), 3);
  // One counted error per dropped connection, three in all.
  EXPECT_EQ(mod.ioerrors(), 3);
  // One warning for the series, one for the recovery.
  EXPECT_EQ(rig.warnings.count("got io error during 'autorefresh'"), 1);
  EXPECT_TRUE(rig.warnings.has("recover from io errors on process image"));
  // The thread survived its three failures.
  EXPECT_TRUE(mod.imgwriter().is_alive());
}

// Only the error limit ends the thread; a cycle loop then ends with the thread, without running
// its function on data that never came.
TEST(OrvoNetIO, FailedConnectionsEndTheSynchronisationAtTheErrorLimit) {
  NetRig rig({"--drop-connection", "3", "--drop-connection", "4", "--drop-connection", "5"});
  OrvoNetIO mod(rig.server.address(), rig.options());
  // Three errors end the thread.
  mod.set_maxioerrors(3);
  mod.autorefresh_all();
  std::atomic<int> calls{0};
  // The loop checks the thread before each call, so it throws without ever running the function.
  EXPECT_EQ(error_of<RuntimeError>([&] { mod.cycleloop([&](Cycletools&) { ++calls; }, 20); }),
            "autorefresh thread not running");
  // Zero confirms the function never ran on data that never came.
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(mod.ioerrors(), 3);
  EXPECT_TRUE(rig.warnings.has("reach max io error count 3 on process image"));
}

// The server goes away for good while a cycle loop runs: at the error limit the synchronisation
// thread ends, and the loop ends with it at once instead of running its function once more on
// the last data it had.
TEST(OrvoNetIO, ACycleLoopEndsWithItsSynchronisationThread) {
  NetRig rig;
  Options o = rig.options();
  o.autorefresh = true;
  OrvoNetIO mod(rig.server.address(), o);
  mod.set_maxioerrors(3);
  int calls = 0;
  int after_end = 0;
  EXPECT_EQ(error_of<RuntimeError>([&] {
              mod.cycleloop(
                  [&](Cycletools&) {
                    // Stopping the server on the third call starts the series of errors that ends
                    // the thread.
                    if (++calls == 3) rig.server.stop();
                    // Counts calls made after the thread had ended. The loop must never make one.
                    if (!mod.imgwriter().is_alive()) ++after_end;
                  },
                  20);
            }),
            "autorefresh thread not running");
  EXPECT_GE(calls, 3);
  // The loop ended with the thread and called the function on no later cycle.
  EXPECT_EQ(after_end, 0);
  EXPECT_TRUE(rig.warnings.has("reach max io error count 3 on process image"));
}
