/*
 * Reaches a process image on a remote server over TCP and makes it look like a file. Connecting
 * sends a hash request and keeps the configuration hashes. Reads, ioctls and one-byte requests are
 * request/answer exchanges under socket_lock_, while writes are batched into one block that flush
 * sends. A background thread sends keep-alives and, once error_ is set, reconnects and replays the
 * timeout and the dirty bytes kept in dirty_. A changed hash sets config_changed_ and closes the
 * client for good, and a refused answer closes it with AclException.
 */
#include "net_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "text.h"
#include "zentrio/errors.h"
#include "zentrio/warnings.h"

namespace zentrio::detail {

namespace {

constexpr const char* CHANGED_TEXT = "configuration on orvotron was changed";
constexpr const char* ACL_TEXT =
    "write access to the process image is not permitted - use monitoring=True or check aclplcserver.conf on Orvo "
    "and reload kelmond!";

// SO_SNDTIMEO makes a stalled send fail with EAGAIN, which send_all reports as "timed out". For
// example, 1500 ms becomes {1, 500000}.
void set_send_timeout(int fd, int timeout_ms) {
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The loop resends the rest after partial sends. MSG_NOSIGNAL turns a vanished peer into an EPIPE
// error instead of SIGPIPE.
void send_all(int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) throw IOError("timed out");
      throw IOError(std::strerror(errno));
    }
    if (n == 0) throw IOError("lost network connection while send");
    done += static_cast<std::size_t>(n);
  }
}

// Receives exactly in.size() bytes in blocks of at most 2048; every receive
// waits at most the timeout, so a server that stops half-way gives an error.
void recv_exact(int fd, std::span<std::uint8_t> in, int timeout_ms, const char* lost_text) {
  std::size_t done = 0;
  while (done < in.size()) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw IOError(std::strerror(errno));
    }
    if (r == 0) throw IOError("timed out");
    std::size_t want = std::min(in.size() - done, net::RECEIVE_BLOCK);
    ssize_t n = ::recv(fd, in.data() + done, want, 0);
    if (n < 0) {
      // Even after poll reports data, recv may still return EAGAIN; that case goes back to poll.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw IOError(std::strerror(errno));
    }
    if (n == 0) throw IOError(lost_text);
    done += static_cast<std::size_t>(n);
  }
}

// A header and its payload go out in one send, so that no small segment waits.
Bytes frame(const net::Header& header, std::span<const std::uint8_t> payload = {}) {
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Header fields are 16 bit, so 65535 passes and 65536 throws ValueError.
std::uint16_t u16(std::size_t v, const char* what) {
  if (v > 0xFFFF) throw ValueError(fmt("{0} {1} does not fit the protocol's 16 bits", what, v));
  return static_cast<std::uint16_t>(v);
}

}  // namespace

// The connect is non-blocking so poll can bound it by timeout_ms. The socket then goes back to
// blocking, because receives are bounded by poll and sends by SO_SNDTIMEO. TCP_NODELAY keeps small
// requests from waiting.
NetClient::Connector tcp_connector(std::string ipv4, int port) {
  return [ipv4, port](int timeout_ms) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, ipv4.c_str(), &addr.sin_addr) != 1) throw IOError(fmt("invalid address {0}", ipv4));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw IOError(std::strerror(errno));
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc < 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      rc = ::poll(&p, 1, timeout_ms);
      int err = 0;
      socklen_t len = sizeof err;
      if (rc == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
        rc = 0;
      } else {
        // A poll timeout reports ETIMEDOUT; otherwise the socket's pending error is used, or
        // poll's own errno.
        errno = rc == 0 ? ETIMEDOUT : (err ? err : errno);
        rc = -1;
      }
    }
    if (rc < 0) {
      int err = errno;
      ::close(fd);
      throw IOError(std::strerror(err));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  };
}

NetClient::NetClient(Connector connector, std::string name, bool check_replace_io, int timeout_ms,
                     bool keepalive_thread, Warn warn)
    : connector_(std::move(connector)),
      name_(std::move(name)),
      check_replace_io_(check_replace_io),
      warn_(std::move(warn)),
      timeout_ms_(timeout_ms) {
  // The range is checked before any connection is tried.
  if (timeout_ms < 100 || timeout_ms > 60000) throw ValueError("timeout must be 100 to 60000 milliseconds");
  if (!warn_) warn_ = [](const std::string& m) { stderr_warning_sink(WarningCategory::Runtime, m); };
  // The first connect throws on failure, so a client never exists unconnected. The thread starts
  // last so it finds a live socket.
  connect(true);
  position_ = 0;
  if (keepalive_thread) thread_ = std::thread([this] { run(); });
}

NetClient::~NetClient() { close(); }

// Connecting

void NetClient::connect(bool first) {
  // Both hash requests go out in one send, and 16 or 32 bytes come back. A later connect compares
  // them with the stored hashes. Failures other than a hash change only throw on the first
  // connect; on a reconnect they return with error_ still set, so the thread tries again.
  const int timeout = timeout_ms_.load();
  int fd = -1;
  try {
    fd = connector_(timeout);
    set_send_timeout(fd, timeout);
    Bytes ask = frame(net::plain_header('P', 'H'));
    if (check_replace_io_) {
      auto rh = net::plain_header('R', 'H');
      ask.insert(ask.end(), rh.begin(), rh.end());
    }
    send_all(fd, ask);
    std::uint8_t hashes[2 * net::HASH_SIZE];
    recv_exact(fd, std::span<std::uint8_t>(hashes, check_replace_io_ ? 32 : 16), timeout,
               "lost connection on hash receive");
    net::Hash lumexa{}, replace{};
    std::memcpy(lumexa.data(), hashes, net::HASH_SIZE);
    if (check_replace_io_) std::memcpy(replace.data(), hashes + net::HASH_SIZE, net::HASH_SIZE);
    std::lock_guard<std::mutex> lk(state_lock_);
    if ((lumexa_hash_ && *lumexa_hash_ != lumexa) || (check_replace_io_ && replace_hash_ && *replace_hash_ != replace)) {
      ::close(fd);
      fd = -1;
      config_changed_ = true;
      throw ConfigChanged(CHANGED_TEXT);
    }
    lumexa_hash_ = lumexa;
    if (check_replace_io_) replace_hash_ = replace;
  } catch (const ConfigChanged&) {
    close();
    throw;
  } catch (const std::exception& e) {
    if (fd >= 0) ::close(fd);
    if (first) throw IOError("can not connect to orvo server");
    return;
  }
  {
    // error_ is cleared before the requests below, because exchange refuses to run while it is
    // set.
    std::lock_guard<std::mutex> lk(socket_lock_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    error_ = false;
  }
  // A fresh server connection knows nothing of this client: timeout and dirty bytes again.
  quiet_request(frame(net::timeout_header(static_cast<std::uint16_t>(timeout))), "set timeout error on network");
  // Copying dirty_ lets the replay run without holding state_lock_ across network traffic.
  std::map<std::size_t, Bytes> dirty;
  {
    std::lock_guard<std::mutex> lk(state_lock_);
    dirty = dirty_;
  }
  for (const auto& [pos, data] : dirty) {
    quiet_request(frame(net::set_dirty_header(static_cast<std::uint16_t>(pos), static_cast<std::uint16_t>(data.size())), data),
                  "set dirtybytes error on network");
  }
}

// Background thread: reconnection and keep-alive

void NetClient::wait_interval(bool reconnecting) {
  // The interval is 45% of the timeout, e.g. 1000 ms gives 450 ms. Closing wakes the wait early,
  // and so does a new error unless reconnecting is set.
  const auto interval = std::chrono::milliseconds(timeout_ms_.load() * 45 / 100);
  std::unique_lock<std::mutex> lk(wake_lock_);
  wake_.wait_for(lk, interval, [&] { return closed_.load() || (!reconnecting && error_.load()); });
}

// During an error it reconnects, warning once at the start of a series and once on success.
// Otherwise it sends a keep-alive. try_to_lock skips the round when a request already holds the
// socket, rather than waiting behind it.
void NetClient::keepalive_once() {
  if (closed_) return;
  if (error_) {
    if (!reconnect_series_) {
      warn_("got a network error and try to reconnect");
      reconnect_series_ = true;
    }
    connect(false);  // ConfigChanged ends the caller's loop
    if (!error_) {
      reconnect_series_ = false;
      warn_("successfully reconnected after network error");
    }
    return;
  }
  std::unique_lock<std::mutex> lk(socket_lock_, std::try_to_lock);
  if (!lk.owns_lock() || fd_ < 0) return;
  std::array<std::uint8_t, 2> answer{};
  try {
    exchange_locked(net::keepalive_header(), answer, "lost network connection on sync");
  } catch (const IOError&) {
    // The socket lock is dropped before set_error, which only needs wake_lock_.
    lk.unlock();
    set_error();
    return;
  }
  ++keepalives_;
  if (!net::keepalive_ok(answer)) {
    lk.unlock();
    warn_("data error on network sync");
    set_error();
  }
}

// was_error tells a fresh failure from a running reconnect series. A fresh one loops straight into
// a reconnect; a failed reconnect waits the full interval, which error_ alone cannot shorten.
void NetClient::run() {
  while (!closed_) {
    const bool was_error = error_.load();
    try {
      keepalive_once();
    } catch (const ConfigChanged&) {
      return;  // the handle is closed for good
    }
    if (closed_) return;
    // A bad keep-alive answer goes straight to the next attempt.
    if (!was_error && error_) continue;
    wait_interval(error_.load());
  }
}

// Notifying under wake_lock_ makes sure a waiter checking its predicate cannot miss the flag.
void NetClient::set_error() {
  error_ = true;
  std::lock_guard<std::mutex> lk(wake_lock_);
  wake_.notify_all();
}

// Requests

void NetClient::check_usable(const char* closed_text) {
  if (config_changed_) throw ConfigChanged(CHANGED_TEXT);
  if (closed_) throw IOError(closed_text);
}

// The caller holds socket_lock_.
void NetClient::exchange_locked(std::span<const std::uint8_t> out, std::span<std::uint8_t> in, const char* lost_text) {
  if (fd_ < 0) throw IOError("not allowed while reconnect");
  send_all(fd_, out);
  recv_exact(fd_, in, timeout_ms_.load(), lost_text);
}

// Any transport failure sets error_, so the background thread reconnects and requests fail until
// it succeeds.
void NetClient::exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) {
  if (closed_) throw IOError("I/O operation on closed file");
  if (error_) throw IOError("not allowed while reconnect");
  std::lock_guard<std::mutex> lk(socket_lock_);
  try {
    exchange_locked(out, in, "lost network connection while receive");
  } catch (const IOError&) {
    set_error();
    throw;
  }
}

std::uint8_t NetClient::one_byte(std::span<const std::uint8_t> out) {
  std::uint8_t answer = 0;
  exchange(out, {&answer, 1});
  return answer;
}

void NetClient::refuse_access() {
  std::unique_lock<std::mutex> lk(socket_lock_);
  refuse_access_locked();
}

void NetClient::refuse_access_locked() {
  closed_ = true;
  error_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  {
    std::lock_guard<std::mutex> lk(wake_lock_);
    wake_.notify_all();
  }
  throw AclException(ACL_TEXT);
}

// Position advances by the length read: from 10, reading 4 leaves it at 14. readinto leaves the
// position where it is.
Bytes NetClient::read(std::size_t length) {
  check_usable("read of closed file");
  Bytes out(length);
  std::size_t pos = position_.load();
  exchange(frame(net::read_header(u16(pos, "position"), u16(length, "length"))), out);
  position_ = pos + length;
  return out;
}

std::size_t NetClient::readinto(std::span<std::uint8_t> buffer) {
  check_usable("read of closed file");
  exchange(frame(net::read_header(u16(position_.load(), "position"), u16(buffer.size(), "length"))), buffer);
  return buffer.size();
}

// Validating here makes a later read fail on length, not on position.
void NetClient::seek(std::size_t position) {
  check_usable("seek of closed file");
  u16(position, "position");
  position_ = position;
}

std::size_t NetClient::tell() {
  check_usable("I/O operation on closed file");
  return position_.load();
}

// Each entry costs 4 header bytes plus its data, and the position is not advanced. For example,
// with 65500 bytes queued, a 40-byte write needs 65544, over 65535, so the queued block goes out
// first.
std::size_t NetClient::write(std::span<const std::uint8_t> data) {
  check_usable("write to closed file");
  if (error_) throw IOError("not allowed while reconnect");
  const std::size_t pos = position_.load();
  u16(pos, "position");
  if (data.size() > 0xFFFF - 4) throw ValueError(fmt("write of {0} bytes does not fit one write block", data.size()));
  std::lock_guard<std::mutex> lk(socket_lock_);
  // The block's count and length are 16 bit: a full block goes out before it overflows.
  if (write_count_ == 0xFFFF || write_buffer_.size() + 4 + data.size() > 0xFFFF) flush_locked();
  net::append_write_entry(write_buffer_, static_cast<std::uint16_t>(pos), data);
  ++write_count_;
  return data.size();
}

void NetClient::flush() {
  check_usable("flush of closed file");
  std::unique_lock<std::mutex> lk(socket_lock_);
  if (write_count_ == 0) return;
  // The queued writes are dropped rather than kept for a later reconnect.
  if (error_) {
    write_buffer_.clear();
    write_count_ = 0;
    throw IOError("not allowed while reconnect");
  }
  flush_locked();
}

// Buffer and count are cleared before sending, so a failed block is never sent again.
// refuse_access_locked always throws, so Refused does not reach the Error case.
void NetClient::flush_locked() {
  if (write_count_ == 0) return;
  Bytes out = frame(net::write_block_header(write_count_, static_cast<std::uint16_t>(write_buffer_.size())), write_buffer_);
  write_buffer_.clear();
  write_count_ = 0;
  std::uint8_t answer = 0;
  try {
    exchange_locked(out, {&answer, 1}, "lost network connection while receive");
  } catch (const IOError&) {
    set_error();
    throw;
  }
  switch (net::one_byte_answer(answer)) {
    case net::Answer::Done: return;
    case net::Answer::Refused: refuse_access_locked();
    case net::Answer::Error: set_error(); throw IOError("flush error on network");
  }
}

// The argument's length travels as 16 bit and is capped at net::MAX_IOCTL_ARGUMENT.
void NetClient::ioctl(unsigned long request, std::span<const std::uint8_t> argument) {
  check_usable("read of closed file");
  if (argument.size() > net::MAX_IOCTL_ARGUMENT) throw TypeError("value must be bytes of max length 1024");
  auto header = net::ioctl_header(static_cast<std::uint32_t>(request), static_cast<std::uint16_t>(argument.size()));
  switch (net::one_byte_answer(one_byte(frame(header, argument)))) {
    case net::Answer::Done: return;
    case net::Answer::Refused: refuse_access();
    case net::Answer::Error: set_error(); throw IOError("ioctl error on network");
  }
}

// Network failures are swallowed, since set_error already made the thread reconnect, and
// reconnecting replays the timeout and dirty bytes. A refusal clears dirty_ and throws
// AclException; an error answer only sets error_.
void NetClient::quiet_request(std::span<const std::uint8_t> out, const char* error_text) {
  std::uint8_t answer = 0;
  try {
    answer = one_byte(out);
  } catch (const IOError&) {
    return;  // the error flag is set; reconnecting sends the dirty bytes again
  }
  switch (net::one_byte_answer(answer)) {
    case net::Answer::Done: return;
    case net::Answer::Refused: {
      std::lock_guard<std::mutex> lk(state_lock_);
      dirty_.clear();
    }
      refuse_access();
    case net::Answer::Error:
      (void)error_text;  // counted as this network error: the flag makes the thread reconnect
      set_error();
      return;
  }
}

// dirty_ is updated before the request, so the bytes are replayed on reconnect even if this send
// fails.
void NetClient::set_dirtybytes(std::size_t position, std::span<const std::uint8_t> data) {
  check_usable("I/O operation on closed file");
  const auto pos = u16(position, "position");
  const auto len = u16(data.size(), "length");
  {
    std::lock_guard<std::mutex> lk(state_lock_);
    dirty_[position] = Bytes(data.begin(), data.end());
  }
  quiet_request(frame(net::set_dirty_header(pos, len), data), "set dirtybytes error on network");
}

// A position erases one entry from dirty_; no position clears every entry.
void NetClient::clear_dirtybytes(std::optional<std::size_t> position) {
  check_usable("I/O operation on closed file");
  net::Header header;
  {
    std::lock_guard<std::mutex> lk(state_lock_);
    if (position) {
      header = net::clear_dirty_header(u16(*position, "position"));
      dirty_.erase(*position);
    } else {
      header = net::clear_all_dirty_header();
      dirty_.clear();
    }
  }
  quiet_request(header, "clear dirtybytes error on network");
}

// The new value is stored first, so the woken thread and later sends already use it. It reaches
// the server unless the client is closed.
void NetClient::set_timeout(int milliseconds) {
  if (milliseconds < 100 || milliseconds > 60000) throw ValueError("timeout must be 100 to 60000 milliseconds");
  timeout_ms_ = milliseconds;
  {
    std::lock_guard<std::mutex> lk(socket_lock_);
    if (fd_ >= 0) set_send_timeout(fd_, milliseconds);
  }
  {
    std::lock_guard<std::mutex> lk(wake_lock_);
    wake_.notify_all();  // the keep-alive interval follows at once
  }
  if (closed_) return;
  quiet_request(frame(net::timeout_header(static_cast<std::uint16_t>(milliseconds))), "set timeout error on network");
}

// The answer starts with a 4-byte length prefix; file_length yields nothing when the length is too
// large. The rest arrives in blocks of at most RECEIVE_BLOCK bytes, under socket_lock_.
Bytes NetClient::read_file(char a, char b, const net::Hash& hash, const char* unreadable_text) {
  if (closed_) throw IOError("read of closed file");
  if (net::hash_unreadable(hash)) throw IOError(unreadable_text);
  if (error_) throw IOError("not allowed while reconnect");
  std::lock_guard<std::mutex> lk(socket_lock_);
  try {
    std::array<std::uint8_t, 4> prefix{};
    exchange_locked(net::plain_header(a, b), prefix, "lost network connection while receive");
    auto length = net::file_length(prefix);
    if (!length) throw IOError("file from the network is too large");
    // Grows with what arrives instead of trusting the announced length up front.
    Bytes data;
    std::uint8_t block[net::RECEIVE_BLOCK];
    while (data.size() < *length) {
      const std::size_t n = std::min<std::size_t>(*length - data.size(), sizeof block);
      recv_exact(fd_, std::span<std::uint8_t>(block, n), timeout_ms_.load(), "lost network connection while receive");
      data.insert(data.end(), block, block + n);
    }
    return data;
  } catch (const IOError&) {
    set_error();
    throw;
  }
}

// With no stored hash, an all-zero hash is passed on to the unreadable check.
Bytes NetClient::readlumexa() {
  net::Hash hash{};
  {
    std::lock_guard<std::mutex> lk(state_lock_);
    if (lumexa_hash_) hash = *lumexa_hash_;
  }
  return read_file('P', 'I', hash, "could not read/parse Lumexa configuration over network");
}

Bytes NetClient::readreplaceio() {
  net::Hash hash{};
  {
    std::lock_guard<std::mutex> lk(state_lock_);
    if (replace_hash_) hash = *replace_hash_;
  }
  return read_file('R', 'P', hash, "replace_io_file: could not read/parse over network");
}

// call_once makes repeated closes, including the destructor's, harmless. The flags change under
// wake_lock_, so the thread wakes and leaves. The goodbye is sent without blocking before
// shutdown. A close from the thread itself, such as after ConfigChanged inside a reconnect, skips
// the join so the thread never joins itself.
void NetClient::close() {
  std::call_once(close_once_, [this] {
    {
      std::lock_guard<std::mutex> lk(wake_lock_);
      closed_ = true;
      error_ = true;
      wake_.notify_all();
    }
    std::lock_guard<std::mutex> lk(socket_lock_);
    if (fd_ >= 0) {
      auto bye = net::plain_header('E', 'X');
      ::send(fd_, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(fd_, SHUT_WR);
      ::close(fd_);
      fd_ = -1;
    }
  });
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace zentrio::detail
