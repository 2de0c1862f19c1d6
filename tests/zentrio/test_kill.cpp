// A control program killed with SIGKILL in the middle of its writes leaves
// every multi-byte value of the image whole: the library writes each IO, and
// each device's output span, with one positioned write.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "support.h"

extern char** environ;

namespace {

using namespace ztest;
using namespace std::chrono_literals;

// Two devices, so that one pass writes two spans: w16 and w32 in the first, w64 in the second.
json kill_config() {
  return lumexa({device("a", "LEFT_RIGHT", 118, 32, 0, ios({ioe("in", 0, 8, 0)}),
                        ios({ioe("w16", 0, 16, 1), ioe("w32", 0, 32, 3)})),
                 device("b", "LEFT_RIGHT", 118, 33, 7, ios({ioe("in_b", 0, 8, 0)}), ios({ioe("w64", 0, 64, 1)}))});
}

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn_child(const Rig& rig, const std::string& mode) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {ZENTRIO_KILL_CHILD, rig.procimg, rig.configrsc, mode};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  const int rc = posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) throw std::runtime_error("could not start the child");
  c.out = fds[0];
  return c;
}

// Whether all bytes of the span are equal, and the value they hold.
bool whole(const Bytes& image, std::size_t at, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i) {
    if (image[at + i] != image[at]) return false;
  }
  return true;
}

class KilledWriter : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledWriter, LeavesNoTornValue) {
  Rig rig;
  rig.options(kill_config());
  std::mt19937 random(4711);
  int torn = 0, written = 0;
  for (int round = 0; round < 25; ++round) {
    Child c = spawn_child(rig, GetParam());
    char buf[16];
    const ssize_t n = read(c.out, buf, sizeof buf);  // "ready"
    close(c.out);
    ASSERT_GT(n, 0) << "the child did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(c.pid, SIGKILL);
    int status = 0;
    waitpid(c.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const Bytes image = image_bytes(rig.procimg, 0, 16);
    // w16 at 1-2, w32 at 3-6, w64 at 8-15.
    const bool ok = whole(image, 1, 2) && whole(image, 3, 4) && whole(image, 8, 8);
    torn += !ok;
    written += image[1] != 0;
    EXPECT_TRUE(ok) << "round " << round << ": " << ::testing::PrintToString(image);
  }
  EXPECT_EQ(torn, 0);
  EXPECT_GT(written, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledWriter, ::testing::Values("write", "shared", "sync"));

}  // namespace
