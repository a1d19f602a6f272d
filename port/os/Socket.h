// IPv4 TCP sockets of the operating system, over POSIX. A socket is a file descriptor, -1 for
// none; addresses are the 16-byte IPv4 socket address of the system (family, port and address in
// network byte order, 8 zero bytes). Waits use poll (select fails for descriptors above 1023),
// sends never raise SIGPIPE (a peer that closed gives an error result instead), and calls that a
// signal interrupts are made again. Descriptors are not inherited by child processes.
// Stateless; callable from any thread, one thread per socket at a time.
#pragma once
#include "misc/Types.h"

namespace KV {
namespace OS {

Int SocketCreateTcp(); // -1 on failure
void SocketClose(Int socket);
Bool SocketSetNonBlocking(Int socket, Bool nonBlocking);
Bool SocketSetNoDelay(Int socket); // segments leave at once: the caller batches its own writes

// 1 connected, 0 in progress (non-blocking socket: wait writable, then SocketConnectResult), -1 failed.
Int SocketConnect(Int socket, const Byte (&address)[16]);
Bool SocketConnectResult(Int socket); // the outcome of a connect that was in progress
// Binds (reusing a local address in TIME_WAIT) and listens with the given backlog.
Bool SocketListen(Int socket, const Byte (&address)[16], Int backlog);
// A new connection of a listening socket, -1 when none is waiting (non-blocking) or on error.
Int SocketAccept(Int socket, Byte (&peer)[16]);
Bool SocketLocalAddress(Int socket, Byte (&address)[16]);

// Readable (data, end of stream or an error waits) or writable within ms (< 0: no limit).
Bool SocketWait(Int socket, Bool writable, Int ms);
// One send or recv; the count, 0 for the peer's end of stream on receive, -1 on error.
// SocketWouldBlock tells whether the last -1 of this thread only meant "not now".
Int SocketSend(Int socket, CPtr data, Int size);
Int SocketReceive(Int socket, Ptr data, Int size);
Bool SocketWouldBlock();

// Dotted IPv4 text (inet_aton's forms) to the 32-bit address in network byte order.
Bool ParseIPv4(CChar8 *text, UInt &address);
// The name of 127.0.0.1 as the resolver gives it (numeric service), into size bytes with the
// terminator; false leaves an empty text.
Bool LocalHostName(Char8 *name, Int size);

} // namespace OS
} // namespace KV
