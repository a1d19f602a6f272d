/*
 * Wraps the system's IPv4 TCP calls so that callers handle only descriptors and 16-byte addresses,
 * which two helpers convert to and from sockaddr_in. A client creates a socket, connects, waits
 * until it is writable if the connect is pending, and then asks for the result; a server listens
 * and accepts. No state is kept here: failures leave their reason in errno, which the would-block
 * test reads afterwards.
 */
#include "port/os/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace KV {
namespace OS {

static_assert(sizeof(sockaddr_in) == 16, "the engine keeps IPv4 addresses in 16 bytes");

// Copying avoids any alignment demand on the byte array. The family is overwritten, so the first
// two bytes of the input don't matter.
static sockaddr_in ToSystem(const Byte (&address)[16]) {
  sockaddr_in a;
  std::memcpy(&a, address, sizeof(a));
  a.sin_family = AF_INET;
  return a;
}

// The padding is cleared so that equal addresses also have equal bytes.
static void FromSystem(const sockaddr_in &a, Byte (&address)[16]) {
  sockaddr_in copy = a;
  std::memset(copy.sin_zero, 0, sizeof(copy.sin_zero));
  std::memcpy(address, &copy, sizeof(copy));
}

Int SocketCreateTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

void SocketClose(Int socket) {
  if (socket >= 0) ::close(socket); // not retried on EINTR: Linux has released the descriptor
}

// The flags are read first so that the other status flags survive the change.
Bool SocketSetNonBlocking(Int socket, Bool nonBlocking) {
  Int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, flags) == 0;
}

Bool SocketSetNoDelay(Int socket) {
  int on = 1;
  return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0;
}

Int SocketConnect(Int socket, const Byte (&address)[16]) {
  sockaddr_in a = ToSystem(address);
  if (::connect(socket, reinterpret_cast<const sockaddr *>(&a), sizeof(a)) == 0) return 1;
  // An interrupted connect goes on in the background, like one in progress.
  return errno == EINPROGRESS || errno == EINTR ? 0 : -1;
}

// Wait until the socket is writable before calling this: SO_ERROR is also 0 while the connect is
// still pending. Reading it clears the error, so a second call no longer reports the same failure.
Bool SocketConnectResult(Int socket) {
  int error = 0;
  socklen_t size = sizeof(error);
  return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// The reuse option takes effect only if set before bind. On failure the socket stays open and is
// still the caller's to close.
Bool SocketListen(Int socket, const Byte (&address)[16], Int backlog) {
  int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a = ToSystem(address);
  return ::bind(socket, reinterpret_cast<const sockaddr *>(&a), sizeof(a)) == 0 && ::listen(socket, backlog) == 0;
}

// On Linux the new socket doesn't inherit non-blocking mode from the listening one, so it has to
// be set again. peer is written only on success.
Int SocketAccept(Int socket, Byte (&peer)[16]) {
  for (;;) {
    sockaddr_in a{};
    socklen_t size = sizeof(a);
    Int s = ::accept4(socket, reinterpret_cast<sockaddr *>(&a), &size, SOCK_CLOEXEC);
    if (s >= 0) {
      FromSystem(a, peer);
      return s;
    }
    // A connection that was reset while waiting: take the next one.
    if (errno != EINTR && errno != ECONNABORTED) return -1;
  }
}

// After listening on port 0 this tells which port the system chose.
Bool SocketLocalAddress(Int socket, Byte (&address)[16]) {
  sockaddr_in a{};
  socklen_t size = sizeof(a);
  if (::getsockname(socket, reinterpret_cast<sockaddr *>(&a), &size) != 0 || a.sin_family != AF_INET) return false;
  FromSystem(a, address);
  return true;
}

// The monotonic clock keeps waits correct when the wall clock is set.
static Long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

Bool SocketWait(Int socket, Bool writable, Int ms) {
  if (socket < 0) return false;
  Long end = ms < 0 ? 0 : NowMs() + ms;
  for (;;) {
    pollfd p{socket, Short(writable ? POLLOUT : POLLIN), 0};
    // After a signal only the remaining time is waited: with ms 500 and an interruption after 200,
    // the next poll gets 300. An ms of 0 checks once without blocking.
    Int wait = ms < 0 ? -1 : Int(end - NowMs() > 0 ? end - NowMs() : 0);
    Int r = ::poll(&p, 1, wait);
    if (r > 0) return true; // POLLERR and POLLHUP too: the next call reports them
    if (r == 0 || errno != EINTR) return false;
  }
}

// May send fewer bytes than asked, so the caller has to go on with the rest.
Int SocketSend(Int socket, CPtr data, Int size) {
  for (;;) {
    ssize_t r = ::send(socket, data, size_t(size > 0 ? size : 0), MSG_NOSIGNAL);
    if (r >= 0 || errno != EINTR) return Int(r);
  }
}

// A size of 0 or less also returns 0, which looks like the end of the stream.
Int SocketReceive(Int socket, Ptr data, Int size) {
  for (;;) {
    ssize_t r = ::recv(socket, data, size_t(size > 0 ? size : 0), 0);
    if (r >= 0 || errno != EINTR) return Int(r);
  }
}

// Ask right after the failed call, since any later system call may change errno.
Bool SocketWouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Short forms count too: "127.1" gives 127.0.0.1. address is left unchanged on failure.
Bool ParseIPv4(CChar8 *text, UInt &address) {
  in_addr a;
  if (!text || ::inet_aton(text, &a) == 0) return false;
  address = a.s_addr;
  return true;
}

Bool LocalHostName(Char8 *name, Int size) {
  if (!name || size <= 0) return false;
  name[0] = 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char service[NI_MAXSERV];
  // Without NI_NAMEREQD an address that has no name comes back as numeric text, not as an error.
  if (::getnameinfo(reinterpret_cast<const sockaddr *>(&a), sizeof(a), name, socklen_t(size), service,
                    sizeof(service), NI_NUMERICSERV) != 0) {
    name[0] = 0;
    return false;
  }
  return true;
}

} // namespace OS
} // namespace KV
