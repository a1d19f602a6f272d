// Helpers of the data server's tests: two secure connections over loopback, waiting for a
// message with a bound, a message's bytes, a server's accepting loop on a thread, a file's text.
#pragma once
#include "TestUtil.h"
#include "misc/Connection.h"
#include "port/os/Time.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace KV {
namespace Test {

inline std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the folders on the way.
inline void WriteText(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline void SetSecret(Connection &c, const char *secret = "secret") { c.secret(secret, Int(std::strlen(secret))); }

// Polls c for up to ms; true once a message is ready.
inline Bool ReceiveWithin(Connection &c, Int ms = 5000) {
  UInt start = OS::TimerMs();
  while (OS::TimerMs() - start < UInt(ms)) {
    if (c.receive(10)) return true;
    if (c.state() == CONNECTION_NONE || c.state() == CONNECTION_VERSION_REFUSED) return false;
  }
  return false;
}

inline std::vector<Byte> MessageBytes(Connection &c) {
  std::vector<Byte> out(size_t(c.size()));
  c.pos(0);
  if (!out.empty()) c.get(out.data(), Int(out.size()));
  c.pos(0);
  return out;
}

// Two real connections over loopback, both secure.
struct ConnectedPair {
  Socket listener;
  SocketAddress where;
  Connection a, b;
  Bool open() {
    if (!listener.createTcp() || !listener.listen(SocketAddress::Loopback(0)) || !listener.localAddress(where))
      return false;
    SetSecret(a);
    SetSecret(b);
    SocketAddress peer;
    if (!a.connect(where) || !listener.waitReadable(5000) || !listener.accept(b.socket(), peer) || !b.greet())
      return false;
    UInt start = OS::TimerMs();
    while (OS::TimerMs() - start < 5000u && (a.state() != CONNECTION_SECURE || b.state() != CONNECTION_SECURE)) {
      a.receive(1);
      b.receive(1);
    }
    return a.state() == CONNECTION_SECURE && b.state() == CONNECTION_SECURE;
  }
};

// A server listening and updating on a thread of its own from start() until stop() (or the end).
// No lock: stop_ is atomic, and the server is the thread's alone while it runs.
template <class Server>
class ServerLoop {
 public:
  explicit ServerLoop(Server &server) : server_(server) {}
  ~ServerLoop() { stop(); }
  ServerLoop(const ServerLoop &) = delete;
  ServerLoop &operator=(const ServerLoop &) = delete;
  Bool start() {
    if (!server_.listen()) return false;
    updater_ = std::thread([this] {
      while (!stop_) {
        server_.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    return true;
  }
  void stop() {
    stop_ = true;
    if (updater_.joinable()) updater_.join();
  }

 private:
  Server &server_;
  std::atomic<bool> stop_{false};
  std::thread updater_;
};

} // namespace Test
} // namespace KV
