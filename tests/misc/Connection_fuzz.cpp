// libFuzzer entry for the connection's frame decoder. The input comes from a raw peer over a socket
// pair; its first byte chooses how: 0 raw bytes before any greeting, 1 raw bytes after a valid
// greeting and clear, 2 after them as frames sealed with the right key ([command][size][content]
// repeated), so the commands behind the seal are reached too.
#include "misc/Connection.h"

#include "ConnectionPeer.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

using namespace KV;
using namespace KV::Test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
  RawPeer peer("fuzz");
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
