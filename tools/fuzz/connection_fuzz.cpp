// The connection's frame decoder, fed by a raw peer over a socket pair. The input's first byte
// chooses how: 0 raw bytes before any greeting, 1 raw bytes after a valid greeting and clear, 2
// after them as frames sealed with the right key ([command][size][content] repeated), so the
// commands behind the seal are reached too. Seeds: a greeting, frames of every command, lengths
// at and past the limits.
#include "tools/fuzz/Fuzz.h"
#include "misc/Connection.h"
#include "tests/misc/ConnectionPeer.h"

#include <sys/socket.h>

using namespace KVFuzz;
using KV::Test::operator+;

void WriteSeeds(const std::string &folder) {
  Test::RawPeer peer;
  SaveSeed(folder, "greeting", Bytes{0} + peer.greeting());
  SaveSeed(folder, "old-greeting", Bytes{0} + peer.greeting(1));
  SaveSeed(folder, "lengths", Bytes{1, 0, 0x11, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
  SaveSeed(folder, "huge-length", Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  SaveSeed(folder, "whole", Bytes{2, CONNECTION_WHOLE, 3, 'a', 'b', 'c', CONNECTION_CLEAR, 0});
  SaveSeed(folder, "parts",
           Bytes{2, CONNECTION_BEGIN_PARTS, 4, 5, 0, 0, 0, CONNECTION_PART, 2, 1, 2, CONNECTION_PART, 3, 3, 4, 5,
                 CONNECTION_END_PARTS, 0});
  SaveSeed(folder, "goodbye", Bytes{2, CONNECTION_GOODBYE, 0, CONNECTION_WHOLE, 1, 'x'});
}

FUZZ_TARGET(data, size) {
  if (size < 1) return 0;
  Int mode = data[0] % 3;
  data++;
  size--;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  Connection conn;
  conn.maxMessage = 1 << 16; // keeps the fuzzer's memory small; the checks are the same
  conn.secret("fuzz", 4);
  conn.socket().handle = pair[0];
  Test::RawPeer peer("fuzz");
  peer.fd = pair[1];
  if (!conn.greet() || !peer.takeGreeting()) return 0;

  Bytes wire;
  if (mode >= 1) wire = peer.greeting() + peer.seal(CONNECTION_CLEAR, {});
  if (mode == 2) {
    for (size_t i = 0; i + 2 <= size;) {
      Byte command = data[i];
      size_t n = data[i + 1];
      i += 2;
      if (n > size - i) n = size - i;
      wire = wire + peer.seal(command, Bytes(data + i, data + i + n));
      i += n;
    }
  } else {
    wire.insert(wire.end(), data, data + size);
  }
  // In pieces, the connection reading between them: neither end ever waits for the other.
  for (size_t at = 0; at < wire.size() && conn.state() >= CONNECTION_GREETED; at += 4096) {
    size_t n = wire.size() - at < 4096 ? wire.size() - at : 4096;
    if (send(peer.fd, wire.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) break;
    for (Int k = 0; k < 4 && conn.state() >= CONNECTION_GREETED; k++)
      if (conn.receive(0)) conn.getByte();
  }
  for (Int k = 0; k < 4 && conn.state() >= CONNECTION_GREETED; k++)
    if (conn.receive(0)) conn.getByte();
  return 0;
}
