// The process-image server (tools/procimg_server.py) as a child process for the network tests.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

extern char** environ;

namespace ztest {

// Polls cond until it holds or the deadline passes; returns whether it held.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

class ProcimgServer {
 public:
  // Serves procimg and lumexa of the rig's folder; extra switches as on the command line.
  ProcimgServer(const TempDir& dir, std::vector<std::string> extra = {}, int port = 0)
      : procimg(dir.file("server-procimg")), lumexa(dir.file("server.rsc")), log(dir.file("server.log")),
        replace_io(dir.file("server-replace.conf")), extra_(std::move(extra)) {
    write_file(procimg, std::string(zentrio::PROCESS_IMAGE_SIZE, '\0'));
    port_ = port;
  }
  ~ProcimgServer() { stop(); }
  ProcimgServer(const ProcimgServer&) = delete;
  ProcimgServer& operator=(const ProcimgServer&) = delete;

  // Starts (again) on the same port once it was chosen.
  void start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"/usr/bin/python3", ZENTRIO_PROCIMG_SERVER, "--port", std::to_string(port_),
                                     "--procimg", procimg, "--lumexa", lumexa, "--replace-io", replace_io, "--log", log};
    args.insert(args.end(), extra_.begin(), extra_.end());
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("can not start the process-image server");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    if (!fgets(line, sizeof line, f) || sscanf(line, "listening on %d", &port_) != 1) {
      fclose(f);
      stop();
      throw std::runtime_error("the process-image server did not start");
    }
    fclose(f);
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Drops every open connection; the server writes their dirty bytes.
  void drop_connections() const { ::kill(pid_, SIGUSR1); }

  // The frames the server saw so far.
  std::vector<json> frames() const {
    std::vector<json> out;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(json::parse(line));
    }
    return out;
  }
  int count(const std::string& key, const std::string& value) const {
    int n = 0;
    for (const auto& f : frames()) n += f.contains(key) && f[key] == value;
    return n;
  }

  int port() const { return port_; }
  zentrio::NetAddress address() const { return zentrio::NetAddress("127.0.0.1", port_); }

  const std::string procimg, lumexa, log, replace_io;

 private:
  std::vector<std::string> extra_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace ztest
