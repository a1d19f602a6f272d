// Helpers of the data server's tests: two secure connections over loopback, waiting for a
// message with a bound, a message's bytes.
#pragma once
#include "TestUtil.h"
#include "misc/Connection.h"
#include "port/os/Time.h"

#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace Test {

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

} // namespace Test
} // namespace KV
