// Secure connections over loopback against raw TCP sockets that send the same frames sealed by
// libsodium directly (blocking sockets, no copies beyond the kernel's): 1 GiB in 64 KiB messages,
// 100,000 round trips of 100-byte messages; and connections per second to a ConnectionServer.
#include "misc/Connection.h"
#include "port/os/Time.h"

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace KV;

// Each measured pass opens two connected ends in one process, works one end on a second thread and
// the other on the benchmark's own thread, and joins them before the pair is destroyed. RunPair
// drives this for ConnectionPair and RawPair alike, so the two families differ in the pair and in
// the calls that send and receive. A main side that comes up short turns the result into an error.
// The connect benchmark stands apart: a serving thread pumps the server while one client connects,
// becomes secure and closes, over and over.
static const Int StreamMessage = 64 << 10;
// Has to stay a multiple of StreamMessage (here 16384 messages), because the receiving sides
// compare their sum with it for equality.
static const Long StreamBytes = 1ll << 30;
static const Int RoundTrips = 100000, RoundTripSize = 100;

// --- a Connection pair ---

struct ConnectionPair {
  Socket listener;
  Connection a, b;
  Bool open() {
    a.secret("bench", 5);
    b.secret("bench", 5);
    SocketAddress where, peer;
    // Port 0 lets the system pick a free port, and localAddress() then reads back the one that a
    // must connect to.
    if (!listener.createTcp() || !listener.listen(SocketAddress::Loopback(0)) || !listener.localAddress(where))
      return false;
    // One thread can do both ends because the kernel completes the TCP connect from the listen
    // queue, before accept() is called. The accepted socket is put straight into b, which then has
    // to greet by itself.
    if (!a.connect(where) || !listener.waitReadable(5000) || !listener.accept(b.socket(), peer) || !b.greet())
      return false;
    // Both ends live on this thread, so they are read in turn until each has what it needs from
    // the other. The 1000 rounds bound the wait if one end never becomes secure.
    for (Int i = 0; i < 1000 && (a.state() != CONNECTION_SECURE || b.state() != CONNECTION_SECURE); i++) {
      a.receive(1);
      b.receive(1);
    }
    return a.state() == CONNECTION_SECURE && b.state() == CONNECTION_SECURE;
  }
};

// Waits for one message, in up to 1000 short tries. It gives up at once when the connection is no
// longer secure, so a side whose peer has gone does not sit through the remaining tries.
static Bool Receive(Connection &c) {
  for (Int i = 0; i < 1000; i++) {
    if (c.receive(10)) return true;
    if (c.state() != CONNECTION_SECURE) return false;
  }
  return false;
}

// One measured pass a state iteration: a fresh pair of ends, side(pair) on a thread of its own
// beside main(pair), which says whether the whole job got through (else the error cutShort).
template <class Pair, class Side, class Main>
static void RunPair(benchmark::State &state, const char *cutShort, Side side, Main main) {
  for (auto _ : state) {
    Pair p;
    // Opening the pair is inside the timed loop, so the handshake and the thread start count too;
    // the jobs are made large enough to outweigh them.
    if (!p.open()) {
      state.SkipWithError("no connection");
      return;
    }
    std::thread other([&] { side(p); });
    Bool whole = main(p);
    // The side thread works on p by reference, so it must have ended before p is destroyed at the
    // end of this pass, even when main failed.
    other.join();
    if (!whole) state.SkipWithError(cutShort);
  }
}

static void Connection_Stream1GiB(benchmark::State &state) {
  std::vector<Byte> data(StreamMessage, 7);
  RunPair<ConnectionPair>(
      state, "stream cut short",
      [&](ConnectionPair &p) {
        File source;
        source.readMemory(data.data(), StreamMessage);
        for (Long sent = 0; sent < StreamBytes; sent += StreamMessage) {
          // Sending reads the content from the source's position, so it is rewound before every
          // message; otherwise the second one would start at the end of the data.
          source.pos(0);
          if (!p.a.sendMessage(source, StreamMessage)) return;
        }
      },
      [&](ConnectionPair &p) {
        Long got = 0;
        while (got < StreamBytes && Receive(p.b)) {
          benchmark::DoNotOptimize(p.b.getByte());
          // The total meets StreamBytes only if size() still gives the full 64 KiB after the byte
          // read above.
          got += p.b.size();
        }
        return got == StreamBytes;
      });
  // Together with UseRealTime the rate is taken over wall time, which matters because half of the
  // work runs on the other thread.
  state.SetBytesProcessed(Long(state.iterations()) * StreamBytes);
}
BENCHMARK(Connection_Stream1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

static void Connection_RoundTrips100B(benchmark::State &state) {
  std::vector<Byte> data(RoundTripSize, 3);
  RunPair<ConnectionPair>(
      state, "round trips cut short",
      [&](ConnectionPair &p) {
        // The echo: the connection is itself the source of the content it has just received, so
        // nothing is copied out in between.
        for (Int i = 0; i < RoundTrips; i++)
          if (!Receive(p.b) || !p.b.sendMessage(p.b, Int(p.b.size()))) return;
      },
      [&](ConnectionPair &p) {
        File source;
        source.readMemory(data.data(), RoundTripSize);
        Int done = 0;
        // done goes up only after the answer has arrived, since the break skips the increment; it
        // equals RoundTrips only if no trip failed.
        for (; done < RoundTrips; done++) {
          source.pos(0);
          if (!p.a.sendMessage(source, RoundTripSize) || !Receive(p.a)) break;
        }
        return done == RoundTrips;
      });
  state.SetItemsProcessed(Long(state.iterations()) * RoundTrips);
}
BENCHMARK(Connection_RoundTrips100B)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// --- the reference: raw TCP and libsodium ---

struct RawPair {
  // -1 marks an end that was not opened, so the destructor closes just what open() got as far as
  // making.
  int a = -1, b = -1;
  Byte key[32];
  ~RawPair() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
  Bool open() {
    // sodium_init() returns 1 when the library is already initialised, as on later passes, so only
    // a negative result is a failure.
    if (sodium_init() < 0) return false;
    randombytes_buf(key, sizeof(key));
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(addr);
    if (bind(l, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(l, 1) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr *>(&addr), &size) != 0) {
      close(l);
      return false;
    }
    a = socket(AF_INET, SOCK_STREAM, 0);
    // If connect() fails, accept() is not reached; it would block with no one to accept.
    Bool ok = connect(a, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 && (b = accept(l, nullptr, nullptr)) >= 0;
    close(l);
    // Without TCP_NODELAY small frames could be held back until earlier data is acknowledged,
    // which would spoil the round trips.
    int on = 1;
    setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return ok;
  }
};

// The same frames as a connection: a varint length, then the sealed command and content.
struct RawEnd {
  int fd;
  const Byte *key;
  // Message counters that become the nonces. The receiving end's received must keep step with the
  // sending end's sent, so frames have to be opened in the order they were sealed, none skipped.
  ULong sent = 0, received = 0;
  std::vector<Byte> out, in;

  RawEnd(int fd, const Byte *key) : fd(fd), key(key) {}

  Bool sendAll(const Byte *p, size_t n) {
    while (n) {
      // send() may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
      // error result instead of a SIGPIPE that ends the process.
      ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
      if (r <= 0) return false;
      p += r;
      n -= size_t(r);
    }
    return true;
  }
  Bool recvAll(Byte *p, size_t n) {
    while (n) {
      // A result of 0 means the peer has closed, so a message cut off in the middle counts as a
      // failure.
      ssize_t r = recv(fd, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= size_t(r);
    }
    return true;
  }
  Bool sendMessage(const Byte *data, size_t size) {
    // One command byte and the 16-byte tag come on top of the content: 100 bytes give 117, which
    // fits a one-byte varint, so 118 bytes go out.
    UInt length = UInt(size + 1 + 16);
    // Five bytes are the longest varint of a 32-bit length. The content starts right after the
    // bytes really used, and only head + length bytes are sent.
    out.resize(5 + length);
    size_t head = 0;
    // Seven bits a byte, lowest first, the high bit set while more follow. A 64 KiB message has
    // length 65553 and becomes 91 80 04 in hex.
    for (UInt v = length; ; v >>= 7) {
      out[head++] = Byte(v >= 0x80 ? (v | 0x80) : v);
      if (v < 0x80) break;
    }
    Byte *plain = out.data() + head;
    plain[0] = 2;
    std::memcpy(plain + 1, data, size);
    Byte nonce[24] = {}, ad[4] = {Byte(length), Byte(length >> 8), Byte(length >> 16), Byte(length >> 24)};
    std::memcpy(nonce, &sent, 8);
    sent++;
    // Seals in place, with the tag written behind the content in the room that length allowed for.
    // The length goes in as additional data, so a frame opened with another length fails.
    crypto_aead_xchacha20poly1305_ietf_encrypt(plain, nullptr, plain, size + 1, ad, 4, nullptr, nonce, key);
    return sendAll(out.data(), head + length);
  }
  // The opened message: in.data() + 1, size() - 1 bytes.
  Bool receiveMessage(size_t &size) {
    UInt length = 0;
    for (Int shift = 0;; shift += 7) {
      Byte b;
      // Shifts 0 to 28 allow five length bytes; a sixth is refused.
      if (shift > 28 || !recvAll(&b, 1)) return false;
      length |= UInt(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    in.resize(length);
    if (!recvAll(in.data(), length)) return false;
    Byte nonce[24] = {}, ad[4] = {Byte(length), Byte(length >> 8), Byte(length >> 16), Byte(length >> 24)};
    std::memcpy(nonce, &received, 8);
    received++;
    unsigned long long plain = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(in.data(), &plain, nullptr, in.data(), length, ad, 4, nonce, key) != 0)
      return false;
    // Takes off the command byte: a length of 117 opens to 101 bytes, of which 100 are content.
    size = size_t(plain) - 1;
    return true;
  }
};

static void RawSealedTcp_Stream1GiB(benchmark::State &state) {
  std::vector<Byte> data(StreamMessage, 7);
  RunPair<RawPair>(
      state, "stream cut short",
      [&](RawPair &p) {
        RawEnd e(p.a, p.key);
        for (Long sent = 0; sent < StreamBytes; sent += StreamMessage)
          if (!e.sendMessage(data.data(), data.size())) return;
      },
      [&](RawPair &p) {
        RawEnd e(p.b, p.key);
        Long got = 0;
        size_t size;
        while (got < StreamBytes && e.receiveMessage(size)) {
          benchmark::DoNotOptimize(e.in[1]);
          got += Long(size);
        }
        return got == StreamBytes;
      });
  state.SetBytesProcessed(Long(state.iterations()) * StreamBytes);
}
BENCHMARK(RawSealedTcp_Stream1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

static void RawSealedTcp_RoundTrips100B(benchmark::State &state) {
  std::vector<Byte> data(RoundTripSize, 3);
  RunPair<RawPair>(
      state, "round trips cut short",
      [&](RawPair &p) {
        RawEnd e(p.b, p.key);
        size_t size;
        // The echo can send straight from in, because sendMessage() builds its frame in the
        // separate buffer out.
        for (Int i = 0; i < RoundTrips; i++)
          if (!e.receiveMessage(size) || !e.sendMessage(e.in.data() + 1, size)) return;
      },
      [&](RawPair &p) {
        RawEnd e(p.a, p.key);
        Int done = 0;
        size_t size;
        for (; done < RoundTrips; done++)
          if (!e.sendMessage(data.data(), data.size()) || !e.receiveMessage(size)) break;
        return done == RoundTrips;
      });
  state.SetItemsProcessed(Long(state.iterations()) * RoundTrips);
}
BENCHMARK(RawSealedTcp_RoundTrips100B)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// --- connections per second (reported, no reference) ---

static void ConnectionServer_Connects(benchmark::State &state) {
  ConnectionServer server;
  server.secret("bench", 5);
  if (!server.listen(SocketAddress::Loopback(0))) {
    state.SkipWithError("no server");
    return;
  }
  SocketAddress where = server.address();
  std::atomic<Bool> stop{false};
  std::thread serving([&] {
    while (!stop) {
      server.update();
      // Taken after update() has returned and held to the end of the turn, so the list of clients
      // stays put while their connections are read.
      ThreadLockGuard guard(server.clients.threadLock);
      for (Int i = 0; i < server.clients.count; i++) server.clients.data(i).client->connection.receive(0);
    }
  });
  Connection c;
  c.secret("bench", 5);
  for (auto _ : state) {
    if (!c.connect(where)) {
      state.SkipWithError("connect failed");
      break;
    }
    // Ends as soon as the state leaves CONNECTION_GREETED, for better or worse; the test below
    // tells which.
    for (Int i = 0; i < 1000 && c.state() == CONNECTION_GREETED; i++) c.receive(10);
    if (c.state() != CONNECTION_SECURE) {
      state.SkipWithError("not secure");
      break;
    }
    c.del();
  }
  // The errors above break instead of returning so that this is reached: destroying a thread that
  // was not joined would end the program.
  stop = true;
  serving.join();
  state.SetItemsProcessed(Long(state.iterations()));
}
BENCHMARK(ConnectionServer_Connects)->UseRealTime();
