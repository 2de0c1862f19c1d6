// The module object over the network and the public file-like handle.
#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>

#include "module_state.h"
#include "net_client.h"
#include "text.h"
#include "zentrio/errors.h"
#include "zentrio/net.h"
#include "zentrio/product.h"

namespace zentrio {

using detail::fmt;
using detail::NetClient;

namespace {

// The timeout of every client built for the module object; NetFH takes its timeout from its caller
// instead.
constexpr int DEFAULT_TIMEOUT_MS = 500;

// Four decimal numbers 0 to 255, nothing else.
bool dotted_ipv4(const std::string& host) {
  auto parts = detail::split(host, '.');
  if (parts.size() != 4) return false;
  for (const auto& p : parts) {
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    if (std::stoi(p) > 255) return false;
  }
  return true;
}

// The address with its host resolved to a dotted IPv4 address.
NetAddress resolved(const NetAddress& address) {
  // The port is checked before any name lookup is made.
  if (address.port < 1 || address.port > 65535) throw ValueError("port number out of range 1 - 65535");
  // Dotted text is returned unchanged, without asking the resolver.
  if (dotted_ipv4(address.host)) return address;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The lookup is restricted to IPv4 stream addresses. Failure, or an empty result, becomes a
  // RuntimeError naming the host.
  if (::getaddrinfo(address.host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    throw RuntimeError(fmt("can not resolve ip address for hostname '{0}'", address.host));
  }
  // Only the first address found is used, converted back to dotted text; the result list is freed
  // before the new address is built.
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  ::freeaddrinfo(found);
  return NetAddress(text, address.port);
}

std::string name_of(const NetAddress& a) { return fmt("{0}:{1}", a.host, a.port); }

// The module object's view of a network handle: positioned access, network
// errors as counted I/O failures; refusals and configuration changes pass on.
class NetHandle final : public detail::ProcimgHandle {
 public:
  explicit NetHandle(std::shared_ptr<NetClient> client) : client_(std::move(client)) {}
  ~NetHandle() override { client_->close(); }
  // Maps the offset-based interface onto the client's stream-like seek and read, which share one
  // position.
  void read_at(std::size_t offset, std::span<std::uint8_t> out) override {
    guarded([&] {
      client_->seek(offset);
      client_->readinto(out);
    });
  }
  void write_at(std::size_t offset, std::span<const std::uint8_t> data) override {
    guarded([&] {
      client_->seek(offset);
      client_->write(data);
    });
  }
  // The client collects writes, so the synchronisation pass calls flush after writing its outputs.
  bool buffered() const override { return true; }
  void flush() override {
    guarded([&] { client_->flush(); });
  }
  void ioctl(unsigned long request, Bytes& arg) override {
    guarded([&] { client_->ioctl(request, arg); });
  }
  void close() override { client_->close(); }

 private:
  template <class F>
  void guarded(F&& f) {
    // Only IOError is turned into IoFailure, with its message kept; every other exception passes
    // through unchanged.
    try {
      f();
    } catch (const IOError& e) {
      throw detail::IoFailure(e.what());
    }
  }
  std::shared_ptr<NetClient> client_;
};

// The configuration resource is emptied; the configuration is instead loaded from the server by
// config_loader.
Options net_options(Options o, const NetAddress& address) {
  o.procimg = name_of(address);
  o.configrsc.clear();
  return o;
}

}  // namespace

// NetFH

NetFH::NetFH(const NetAddress& address, bool check_replace_io, int timeout_ms) {
  // The host is passed on as given, without resolving it. The client starts its keep-alive thread
  // and gets no warning callback.
  if (address.port < 1 || address.port > 65535) throw ValueError("port number out of range 1 - 65535");
  client_ = std::make_unique<NetClient>(detail::tcp_connector(address.host, address.port), name_of(address),
                                        check_replace_io, timeout_ms, true);
}
NetFH::~NetFH() = default;
Bytes NetFH::read(std::size_t length) { return client_->read(length); }
std::size_t NetFH::readinto(std::span<std::uint8_t> buffer) { return client_->readinto(buffer); }
std::size_t NetFH::write(std::span<const std::uint8_t> data) { return client_->write(data); }
void NetFH::seek(std::size_t position) { client_->seek(position); }
std::size_t NetFH::tell() { return client_->tell(); }
void NetFH::flush() { client_->flush(); }
void NetFH::ioctl(unsigned long request, std::span<const std::uint8_t> argument) { client_->ioctl(request, argument); }
void NetFH::set_dirtybytes(std::size_t position, std::span<const std::uint8_t> data) {
  client_->set_dirtybytes(position, data);
}
void NetFH::clear_dirtybytes(std::optional<std::size_t> position) { client_->clear_dirtybytes(position); }
Bytes NetFH::readlumexa() { return client_->readlumexa(); }
Bytes NetFH::readreplaceio() { return client_->readreplaceio(); }
void NetFH::close() { client_->close(); }
bool NetFH::closed() const { return client_->closed(); }
bool NetFH::config_changed() const { return client_->config_changed(); }
std::string NetFH::name() const { return client_->name(); }
bool NetFH::reconnecting() const { return client_->reconnecting(); }
int NetFH::timeout() const { return client_->timeout(); }
void NetFH::set_timeout(int milliseconds) { client_->set_timeout(milliseconds); }

// OrvoNetIO

OrvoNetIO::OrvoNetIO(const NetAddress& address, Options options)
    : OrvoNetIO(address, std::move(options), Deferred{}) {
  // The deferred constructor sets up the network state first, so configure runs with the handles
  // and loaders in place.
  configure();
}

OrvoNetIO::OrvoNetIO(const NetAddress& address, Options options, Deferred)
    : Zentrio(net_options(std::move(options), resolved(address)), Deferred{}) {
  auto& st = detail::state_of(*this);
  const NetAddress where = resolved(address);
  st.on_network = true;
  st.device_cycle_time = false;
  st.configrsc.clear();
  // Only the option value ":network:" makes the client check the replace-io file and installs
  // replace_io_loader.
  const bool check = st.opts.replace_io_file == ":network:";
  auto warn = [&st](const std::string& message) { st.warn(WarningCategory::Runtime, message); };
  auto connector = detail::tcp_connector(where.host, where.port);
  const std::string name = name_of(where);
  // The main client runs its keep-alive thread and reports through the module's runtime warnings.
  net_ = std::make_shared<NetClient>(connector, name, check, DEFAULT_TIMEOUT_MS, true, warn);
  st.handle = std::make_unique<NetHandle>(net_);
  // The synchronisation thread talks over a connection of its own.
  st.handle_factory = [connector, name, check, warn] {
    try {
      return std::unique_ptr<detail::ProcimgHandle>(
          std::make_unique<NetHandle>(std::make_shared<NetClient>(connector, name, check, DEFAULT_TIMEOUT_MS, true, warn)));
    } catch (const IOError& e) {
      throw detail::IoFailure(e.what());
    }
  };
  st.config_loader = [connector, name] {
    Bytes raw;
    {
      // A short-lived client with no keep-alive thread and no replace-io check. It is closed by
      // its destructor at the end of the block, before the text is parsed.
      NetClient once(connector, name, false, DEFAULT_TIMEOUT_MS, false);
      raw = once.readlumexa();
    }
    return detail::parse_lumexa_text(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  };
  if (check) {
    // Shares the main client rather than opening a connection of its own.
    st.replace_io_loader = [client = net_] {
      Bytes raw = client->readreplaceio();
      return std::string(raw.begin(), raw.end());
    };
  }
}

OrvoNetIO::~OrvoNetIO() = default;

void OrvoNetIO::disconnect() { cleanup(); }
bool OrvoNetIO::config_changed() const { return net_->config_changed(); }
bool OrvoNetIO::reconnecting() const { return net_->reconnecting(); }

namespace {

// The output span of a device as the server should write it when the connection
// breaks: each IO's default bytes in place, bit slots packed into their byte.
Bytes default_output_bytes(Zentrio& mod, Device& dev) {
  // covered_to marks the end of the last IO placed, so bytes inside a multi-byte IO are not padded
  // again. For example, with a 2-byte IO at the span's first byte, its two default bytes are
  // appended and covered_to moves two bytes on. The next byte then adds nothing unless it holds
  // eight bit slots or a set first slot, and a byte after that with no IO adds a 0.
  const Span span = dev.span_out();
  Bytes out;
  int covered_to = dev.offset() + span.start;
  for (int byte = dev.offset() + span.start; byte < dev.offset() + span.stop; ++byte) {
    auto entry = mod.io[byte];
    if (entry.size() == 8) {
      // Each bit slot sets its bit only when it holds an IO whose default is true; empty slots
      // leave the bit 0.
      std::uint8_t packed = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (entry[static_cast<std::size_t>(bit)] && detail::IOAccess::default_bit(*entry[static_cast<std::size_t>(bit)])) {
          packed = static_cast<std::uint8_t>(packed | (1u << bit));
        }
      }
      out.push_back(packed);
      covered_to = byte + 1;
    } else if (entry.size() == 1 && entry[0]) {
      Bytes def = detail::IOAccess::default_bytes(*entry[0]);
      out.insert(out.end(), def.begin(), def.end());
      covered_to = byte + static_cast<int>(def.size());
    } else if (byte >= covered_to) {
      // A gap between IOs keeps the bytes after it at their own addresses.
      out.push_back(0);
      covered_to = byte + 1;
    }
  }
  return out;
}

}  // namespace

void OrvoNetIO::net_setdefaultvalues(const DeviceArg& device_arg) {
  if (monitoring()) throw RuntimeError("can not send default values, while system is in monitoring mode");
  std::vector<std::shared_ptr<Device>> devices;
  // With no argument every device is sent. Otherwise one null placeholder makes the loop resolve
  // the argument exactly once.
  if (device_arg.empty()) {
    devices = device.all();
  } else {
    devices.push_back(nullptr);
  }
  for (const auto& held : devices) {
    Device& dev = held ? *held : resolve_device(device_arg);
    Bytes bytes = default_output_bytes(*this, dev);
    // Devices without output bytes send nothing. The position is the absolute address of the
    // output span's start.
    if (!bytes.empty()) net_->set_dirtybytes(static_cast<std::size_t>(dev.offset() + dev.span_out().start), bytes);
  }
}

void OrvoNetIO::net_cleardefaultvalues(const DeviceArg& device_arg) {
  if (monitoring()) throw RuntimeError("can not send default values, while system is in monitoring mode");
  // With no argument one request clears the whole table.
  if (device_arg.empty()) {
    net_->clear_dirtybytes();
    return;
  }
  Device& dev = resolve_device(device_arg);
  // Cleared by the same start address that net_setdefaultvalues used for this device.
  net_->clear_dirtybytes(static_cast<std::size_t>(dev.offset() + dev.span_out().start));
}

// Variants

OrvoNetIOSelected::OrvoNetIOSelected(const NetAddress& address, DevSelect selection, Options options)
    : OrvoNetIO(address, std::move(options), Deferred{}) {
  // The selection is stored before configure so that configure sees it, and checked only
  // afterwards.
  auto& st = detail::state_of(*this);
  st.selection = std::move(selection);
  st.selecting = true;
  configure();
  detail::check_selection(*this);
}

OrvoNetIOSelected::OrvoNetIOSelected(const NetAddress& address, DeviceKey device, Options options)
    : OrvoNetIOSelected(address, DevSelect{"", "", {std::move(device)}}, std::move(options)) {}

OrvoNetIOSelected::OrvoNetIOSelected(const NetAddress& address, std::vector<DeviceKey> devices, Options options)
    : OrvoNetIOSelected(address, DevSelect{"", "", std::move(devices)}, std::move(options)) {}

namespace {
// Drivers never run in monitoring mode and always run as simulator; they select virtual devices
// only.
Options driver_options(Options o) {
  o.monitoring = false;
  o.simulator = true;
  return o;
}
}  // namespace

OrvoNetIODriver::OrvoNetIODriver(const NetAddress& address, DeviceKey virtdev, Options options)
    : OrvoNetIOSelected(address, DevSelect{std::string(DeviceType::VIRTUAL), "", {std::move(virtdev)}},
                        driver_options(std::move(options))) {}

OrvoNetIODriver::OrvoNetIODriver(const NetAddress& address, std::vector<DeviceKey> virtdev, Options options)
    : OrvoNetIOSelected(address, DevSelect{std::string(DeviceType::VIRTUAL), "", std::move(virtdev)},
                        driver_options(std::move(options))) {}

Value run_net_plc(const NetAddress& address, const CycleFunction& func, int cycletime, Options options) {
  // Automatic refresh is forced on before the module object is built, so cycleloop has a running
  // synchronisation.
  options.autorefresh = true;
  OrvoNetIO mod(address, std::move(options));
  mod.handlesignalend();
  return mod.cycleloop(func, cycletime);
}

}  // namespace zentrio
