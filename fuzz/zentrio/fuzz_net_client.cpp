// Answers of a process-image server of any content must give a result or an
// error, never a crash or a hang. The input is the server's side of one or more
// connections: chunks of a 2-byte little-endian length and that many bytes.
// The client runs every request once per connection; a reconnection takes the
// next chunk.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <vector>

#include "net_client.h"
#include "zentrio/errors.h"

namespace {

struct Feed {
  const uint8_t* data;
  size_t size;
  std::vector<int> server_ends;

  ~Feed() {
    for (int fd : server_ends) ::close(fd);
  }

  // A connected socket whose peer has said everything of the next chunk.
  int connect(int) {
    if (size < 2) throw zentrio::IOError("no more connections");
    size_t n = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;
    if (n > size) n = size;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw zentrio::IOError("socketpair");
    if (n > 0 && ::write(sv[1], data, n) != static_cast<ssize_t>(n)) {
      ::close(sv[0]);
      ::close(sv[1]);
      throw zentrio::IOError("short write");
    }
    data += n;
    size -= n;
    ::shutdown(sv[1], SHUT_WR);
    server_ends.push_back(sv[1]);
    return sv[0];
  }
};

template <class F>
void attempt(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  Feed feed{data + 1, size - 1, {}};
  const bool check = data[0] & 1;
  try {
    zentrio::detail::NetClient client([&](int t) { return feed.connect(t); }, "fuzz", check, 100, false,
                                      [](const std::string&) {});
    const std::uint8_t bytes[] = {1, 2, 3};
    for (int round = 0; round < 4 && !client.closed(); ++round) {
      attempt([&] { client.seek(7); });
      attempt([&] { client.read(5); });
      attempt([&] {
        std::uint8_t into[3];
        client.readinto(into);
      });
      attempt([&] {
        client.write(bytes);
        client.flush();
      });
      attempt([&] { client.ioctl(0x4B10, bytes); });
      attempt([&] { client.set_dirtybytes(3, bytes); });
      attempt([&] { client.clear_dirtybytes(3); });
      attempt([&] { client.clear_dirtybytes(); });
      attempt([&] { client.set_timeout(100); });
      attempt([&] { client.readlumexa(); });
      attempt([&] { client.readreplaceio(); });
      attempt([&] { client.keepalive_once(); });
      attempt([&] { client.keepalive_once(); });  // reconnects after an error
    }
  } catch (const std::exception&) {
  }
  return 0;
}
