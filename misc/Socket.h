// IPv4 TCP sockets: the start-up (only the local host's name remains to be found), an address with
// a text form and an order, and a socket handle with the few operations connections need.
// A Socket is used by one thread at a time; SocketHostName is written once, by InitSockets.
#pragma once
#include "misc/Types.h"

namespace KV {

class Str;

// --- SocketAddress ---

// The system's IPv4 socket address: family 2, port and address in network byte order, 8 zeros.
struct SocketAddress {
  UShort family;
  UShort portNet;
  UInt addressNet;
  Byte zero[8];

  SocketAddress() { clear(); }
  SocketAddress &clear(); // family 2, everything else 0

  // "address:port": the address as inet_aton reads it, the port decimal 0..65535. False clears.
  Bool fromText(CChar8 *text);
  Bool fromText(const Str &text);
  SocketAddress &set(UInt addressHost, Int port); // both in host byte order
  static SocketAddress Loopback(Int port);        // 127.0.0.1

  Int port() const;       // host byte order
  UInt address() const;   // host byte order
};
static_assert(sizeof(SocketAddress) == 16, "the system's IPv4 socket address");

// By the 32-bit address as stored, unsigned, then by the port in host byte order.
Int Compare(const SocketAddress &a, const SocketAddress &b);
inline Bool operator==(const SocketAddress &a, const SocketAddress &b) { return Compare(a, b) == 0; }

// --- Socket ---

struct Socket {
  Int handle = -1;

  Socket() = default;
  ~Socket() { close(); }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;

  Bool is() const { return handle >= 0; }
  Bool createTcp(); // closes any old handle first
  // Within timeoutMs (< 0: no limit); the socket is blocking again afterwards.
  Bool connect(const SocketAddress &address, Int timeoutMs = 10000);
  Bool listen(const SocketAddress &address, Int backlog = 64); // bind and listen
  // A waiting connection into client (its old handle closed first); false when none waits.
  Bool accept(Socket &client, SocketAddress &peer);
  Bool localAddress(SocketAddress &address) const;
  Bool setBlocking(Bool blocking);
  Bool setNoDelay(); // small writes leave at once: for callers that batch their own
  Bool waitReadable(Int ms); // false without a handle or on time-out
  Bool waitWritable(Int ms);
  Int send(CPtr data, Int size);    // one call, its result as the system gives it; -1 without a handle
  Int receive(Ptr buffer, Int size);
  void close(); // harmless when closed
};

// --- start-up ---

constexpr Int SOCKET_HOST_NAME_ELMS = 1025;
extern Char8 SocketHostName[SOCKET_HOST_NAME_ELMS]; // the local host's name, filled by InitSockets

// Finds the local host's name (POSIX sockets need no start-up); false when it has none.
Bool InitSockets();

} // namespace KV
