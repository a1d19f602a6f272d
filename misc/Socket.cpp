/*
 * Wraps the OS socket calls in an address type and a handle owner. Addresses keep port and IPv4
 * address in network byte order and are handed to the OS layer as 16 raw bytes. A Socket needs
 * createTcp or a successful accept before other calls can succeed; without a handle they return
 * false, or -1 for send and receive.
 */
#include "misc/Socket.h"

#include "misc/Str.h"
#include "port/os/Socket.h"

#include <cstring>

namespace KV {

Char8 SocketHostName[SOCKET_HOST_NAME_ELMS];

Bool InitSockets() { return OS::LocalHostName(SocketHostName, SOCKET_HOST_NAME_ELMS); }

// --- SocketAddress ---

static UShort Swap16(UShort v) { return UShort((v >> 8) | (v << 8)); }
// 0x7F000001 becomes 0x0100007F, which a little-endian machine stores as the bytes 7F 00 00 01.
static UInt Swap32(UInt v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

SocketAddress &SocketAddress::clear() {
  family = 2;
  portNet = 0;
  addressNet = 0;
  std::memset(zero, 0, sizeof(zero));
  return *this;
}

SocketAddress &SocketAddress::set(UInt addressHost, Int port) {
  clear();
  addressNet = Swap32(addressHost);
  // Only the low 16 bits of port are kept, so callers pass 0 to 65535.
  portNet = Swap16(UShort(port));
  return *this;
}

SocketAddress SocketAddress::Loopback(Int port) {
  SocketAddress a;
  a.set(0x7F000001u, port);
  return a;
}

Int SocketAddress::port() const { return Swap16(portNet); }
UInt SocketAddress::address() const { return Swap32(addressNet); }

// Takes "host:port" with a numeric IPv4 host. The fields are filled only after every check, so a
// failure leaves the cleared address.
Bool SocketAddress::fromText(CChar8 *text) {
  clear();
  const char *colon = text ? std::strchr(text, ':') : nullptr;
  if (!colon) return false;
  const char *digits = colon + 1;
  Int port = 0, n = 0;
  for (; digits[n]; n++) {
    // At most five digits are read, so port can't exceed 99999 before the range check, and
    // "000080" is refused.
    if (digits[n] < '0' || digits[n] > '9' || n >= 5) return false;
    port = port * 10 + (digits[n] - '0');
  }
  if (n == 0 || port > 65535) return false;
  char host[64];
  size_t hostLength = size_t(colon - text);
  if (hostLength >= sizeof(host)) return false;
  std::memcpy(host, text, hostLength);
  host[hostLength] = 0;
  UInt address;
  if (!OS::ParseIPv4(host, address)) return false;
  // Stored without a swap, unlike the port: the parser's result is used as network order.
  addressNet = address;
  portNet = Swap16(UShort(port));
  return true;
}

Bool SocketAddress::fromText(const Str &text) {
  AnsiStr narrow(text);
  return fromText(narrow.text());
}

Int Compare(const SocketAddress &a, const SocketAddress &b) {
  if (a.addressNet != b.addressNet) return a.addressNet < b.addressNet ? -1 : 1;
  Int pa = a.port(), pb = b.port();
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// --- Socket ---

static const Byte (&Raw(const SocketAddress &a))[16] { return *reinterpret_cast<const Byte(*)[16]>(&a); }
// The cast relies on SocketAddress keeping its 16-byte layout.
static Byte (&Raw(SocketAddress &a))[16] { return *reinterpret_cast<Byte(*)[16]>(&a); }

Bool Socket::createTcp() {
  close();
  handle = OS::SocketCreateTcp();
  return is();
}

Bool Socket::connect(const SocketAddress &address, Int timeoutMs) {
  if (!is() || !OS::SocketSetNonBlocking(handle, true)) return false;
  Int r = OS::SocketConnect(handle, Raw(address));
  // 0 means the connection is still pending: wait until writable, then ask for the outcome. A
  // timeout counts as failure.
  if (r == 0) r = OS::SocketWait(handle, true, timeoutMs) && OS::SocketConnectResult(handle) ? 1 : -1;
  // Blocking mode is restored after a failed attempt too, and the handle stays open until close.
  return OS::SocketSetNonBlocking(handle, false) && r == 1;
}

Bool Socket::listen(const SocketAddress &address, Int backlog) {
  return is() && OS::SocketListen(handle, Raw(address), backlog);
}

Bool Socket::accept(Socket &client, SocketAddress &peer) {
  if (!is()) return false;
  Int s = OS::SocketAccept(handle, Raw(peer));
  if (s < 0) return false;
  // The client's old handle is closed only once a new one exists, so a failed accept leaves the
  // client's connection alone.
  client.close();
  client.handle = s;
  return true;
}

Bool Socket::localAddress(SocketAddress &address) const { return is() && OS::SocketLocalAddress(handle, Raw(address)); }
Bool Socket::setBlocking(Bool blocking) { return is() && OS::SocketSetNonBlocking(handle, !blocking); }
Bool Socket::setNoDelay() { return is() && OS::SocketSetNoDelay(handle); }
Bool Socket::waitReadable(Int ms) { return is() && OS::SocketWait(handle, false, ms); }
Bool Socket::waitWritable(Int ms) { return is() && OS::SocketWait(handle, true, ms); }
Int Socket::send(CPtr data, Int size) { return is() ? OS::SocketSend(handle, data, size) : -1; }
Int Socket::receive(Ptr buffer, Int size) { return is() ? OS::SocketReceive(handle, buffer, size) : -1; }

void Socket::close() {
  if (is()) OS::SocketClose(handle);
  // Resetting the handle makes a second close harmless.
  handle = -1;
}

} // namespace KV
