// Client side of the network process-image protocol: one TCP connection with
// its socket lock, keep-alive, reconnection, hash check and dirty bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "net_frames.h"
#include "zentrio/value.h"

namespace zentrio::detail {

class NetClient {
 public:
  // Returns a connected stream socket or throws IOError; gets the timeout in ms.
  using Connector = std::function<int(int timeout_ms)>;
  using Warn = std::function<void(const std::string&)>;

  // Connects at once; IOError "can not connect to orvo server" on failure. Without
  // keepalive_thread nothing runs in the background (short-lived handles, fuzzing).
  NetClient(Connector connector, std::string name, bool check_replace_io, int timeout_ms, bool keepalive_thread,
            Warn warn = {});
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  Bytes read(std::size_t length);
  std::size_t readinto(std::span<std::uint8_t> buffer);
  std::size_t write(std::span<const std::uint8_t> data);
  void seek(std::size_t position);
  std::size_t tell();
  void flush();
  void ioctl(unsigned long request, std::span<const std::uint8_t> argument);
  void set_dirtybytes(std::size_t position, std::span<const std::uint8_t> data);
  void clear_dirtybytes(std::optional<std::size_t> position = std::nullopt);
  Bytes readlumexa();
  Bytes readreplaceio();
  void close();

  bool closed() const { return closed_.load(); }
  bool config_changed() const { return config_changed_.load(); }
  bool reconnecting() const { return error_.load(); }
  const std::string& name() const { return name_; }
  int timeout() const { return timeout_ms_.load(); }
  void set_timeout(int milliseconds);

  // One round of the background thread without waiting: reconnect when the
  // error flag is set, else one keep-alive exchange if the socket is free.
  void keepalive_once();
  // Keep-alive exchanges sent so far.
  std::uint64_t keepalives() const { return keepalives_.load(); }

 private:
  void connect(bool first);
  void run();
  void set_error();
  void check_usable(const char* closed_text);
  // Closes the handle and throws AclException.
  [[noreturn]] void refuse_access();
  [[noreturn]] void refuse_access_locked();
  // Sends and receives under the socket lock; IOError sets the error flag.
  void exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> in);
  void exchange_locked(std::span<const std::uint8_t> out, std::span<std::uint8_t> in, const char* lost_text);
  std::uint8_t one_byte(std::span<const std::uint8_t> out);
  void flush_locked();
  // Dirty-byte and timeout requests never raise network errors.
  void quiet_request(std::span<const std::uint8_t> out, const char* error_text);
  Bytes read_file(char a, char b, const net::Hash& hash, const char* unreadable_text);
  // One keep-alive interval; wakes early on close, and on a new error unless reconnecting.
  void wait_interval(bool reconnecting);

  Connector connector_;
  const std::string name_;
  const bool check_replace_io_;
  Warn warn_;
  std::atomic<int> timeout_ms_;

  std::mutex socket_lock_;
  int fd_ = -1;  // guarded by socket_lock_
  std::atomic<bool> error_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> config_changed_{false};
  std::atomic<std::size_t> position_{0};
  Bytes write_buffer_;          // guarded by socket_lock_
  std::uint16_t write_count_ = 0;  // guarded by socket_lock_

  std::mutex state_lock_;  // hashes and the dirty-byte table
  std::optional<net::Hash> lumexa_hash_, replace_hash_;
  std::map<std::size_t, Bytes> dirty_;

  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool reconnect_series_ = false;
  std::atomic<std::uint64_t> keepalives_{0};
  std::once_flag close_once_;
  std::thread thread_;
};

// Connects over TCP to an IPv4 address text and port.
NetClient::Connector tcp_connector(std::string ipv4, int port);

}  // namespace zentrio::detail
