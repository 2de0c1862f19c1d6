// The module object on a remote controller: the process image over TCP.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zentrio/module.h"
#include "zentrio/value.h"

namespace zentrio {

namespace detail {
class NetClient;
}

// Port of the controller's process-image server.
inline constexpr int NET_DEFAULT_PORT = 55234;

// A server address: a host text (port 55234) or a host text and a port.
struct NetAddress {
  NetAddress(std::string host_text) : host(std::move(host_text)) {}
  NetAddress(const char* host_text) : host(host_text) {}
  NetAddress(std::string host_text, int port_number) : host(std::move(host_text)), port(port_number) {}
  std::string host;
  int port = NET_DEFAULT_PORT;
};

// The process image of a controller as a file-like handle over one TCP connection.
// A background thread sends a keep-alive every 45 % of the timeout and, after a
// network error, reconnects: every request fails with "not allowed while
// reconnect" until then, and the reconnection sends the timeout and the dirty
// bytes again. Errors: IOError (network, closed handle), ConfigChanged (the
// controller's configuration changed; the handle stays closed), AclException
// (the server refuses writing; the handle closes), ValueError, TypeError.
class NetFH {
 public:
  // address must hold a dotted IPv4 address; timeout_ms 100 to 60000.
  // IOError "can not connect to orvo server" when the server can not be reached.
  explicit NetFH(const NetAddress& address, bool check_replace_io = false, int timeout_ms = 500);
  ~NetFH();
  NetFH(const NetFH&) = delete;
  NetFH& operator=(const NetFH&) = delete;

  // Reads length bytes at the position and advances it.
  Bytes read(std::size_t length);
  // Fills buffer from the position; the position stays.
  std::size_t readinto(std::span<std::uint8_t> buffer);
  // Buffers one write at the position until flush(); the position stays.
  std::size_t write(std::span<const std::uint8_t> data);
  void seek(std::size_t position);
  std::size_t tell();
  // Sends all buffered writes in one block.
  void flush();
  // A driver request; argument at most 1024 bytes.
  void ioctl(unsigned long request, std::span<const std::uint8_t> argument = {});
  // Bytes the server writes into the image when this connection breaks.
  // Network errors are not raised here; the table is sent again on reconnection.
  void set_dirtybytes(std::size_t position, std::span<const std::uint8_t> data);
  // Forgets the dirty bytes at position, or all of them.
  void clear_dirtybytes(std::optional<std::size_t> position = std::nullopt);
  Bytes readlumexa();
  Bytes readreplaceio();
  void close();

  bool closed() const;
  bool config_changed() const;
  // "{address}:{port}".
  std::string name() const;
  // A network error occurred and the reconnection is pending.
  bool reconnecting() const;
  int timeout() const;
  // 100 to 60000 ms (ValueError otherwise); also sets the keep-alive interval.
  void set_timeout(int milliseconds);

 private:
  std::unique_ptr<detail::NetClient> client_;
};

// The module object of a remote controller. Options work as for Zentrio except
// procimg and configrsc: the process image and the Lumexa file come from the
// server. replace_io_file ":network:" loads the replace-IO file from the server
// and watches it for changes. Raises as Zentrio does, plus ValueError "port
// number out of range 1 - 65535", RuntimeError "can not resolve ip address for
// hostname '...'", IOError "can not connect to orvo server".
class OrvoNetIO : public Zentrio {
 public:
  explicit OrvoNetIO(const NetAddress& address, Options options = {});
  ~OrvoNetIO() override;

  // The same as cleanup().
  void disconnect();
  // Default values of the outputs as dirty bytes: the server writes them when
  // the connection breaks. Refused in monitoring mode.
  void net_setdefaultvalues(const DeviceArg& device = {});
  void net_cleardefaultvalues(const DeviceArg& device = {});
  bool config_changed() const;
  bool reconnecting() const;

 protected:
  // Connects without configuring; the selecting variants configure afterwards.
  OrvoNetIO(const NetAddress& address, Options options, Deferred);

 private:
  std::shared_ptr<detail::NetClient> net_;
};

// Takes only the selected devices, as ZentrioSelected does.
class OrvoNetIOSelected : public OrvoNetIO {
 public:
  OrvoNetIOSelected(const NetAddress& address, DevSelect selection, Options options = {});
  OrvoNetIOSelected(const NetAddress& address, DeviceKey device, Options options = {});
  OrvoNetIOSelected(const NetAddress& address, std::vector<DeviceKey> devices, Options options = {});
};

// The given virtual devices in simulator mode, as ZentrioDriver does.
class OrvoNetIODriver : public OrvoNetIOSelected {
 public:
  OrvoNetIODriver(const NetAddress& address, DeviceKey virtdev, Options options = {});
  OrvoNetIODriver(const NetAddress& address, std::vector<DeviceKey> virtdev, Options options = {});
};

// run_plc over the network.
Value run_net_plc(const NetAddress& address, const CycleFunction& func, int cycletime = 50, Options options = {});

}  // namespace zentrio
