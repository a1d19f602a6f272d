// Secure connection and server over loopback: set-up, whole and multi-part messages, what lies on
// the wire, tampering, limits, time-outs, big messages through small buffers, a closing peer, many
// clients at once, random input. No assertion depends on how long anything took.
#include "misc/Connection.h"
#include "misc/Memory.h"
#include "misc/Thread.h"
#include "port/os/Time.h"

#include "ConnectionPeer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>

using namespace KV;
using namespace KV::Test;

namespace {

// The length leaves out the terminating zero. RawPeer hashes the same bytes from its std::string,
// so both ends reach the same secret hash only if the lengths agree.
void SetSecret(Connection &c, const char *s = "secret") { c.secret(s, Int(std::strlen(s))); }

// Repeatable test bytes from a linear congruential generator modulo 2^32. A shorter size with the
// same seed gives a prefix of the longer result, and a negative size counts as 0.
Bytes Pattern(Int size, UInt seed) {
  Bytes b(size_t(size > 0 ? size : 0));
  UInt x = seed * 2654435761u + 1;
  for (Byte &v : b) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the top byte is taken.
    v = Byte(x >> 24);
  }
  return b;
}

// A growable memory file holding bytes, at position 0.
struct Source : File {
  explicit Source(const Bytes &b) {
    writeMemory(65536);
    // data() of an empty vector may be null, so nothing is written for it.
    if (!b.empty()) put(b.data(), Int(b.size()));
    // Senders read from the current position, so without the rewind they would start behind the
    // last byte.
    pos(0);
  }
};

// The message the connection holds, read through its File side.
Bytes MessageOf(Connection &c) {
  Bytes b(size_t(c.size()));
  // The rewind makes the result independent of what was read before: after a getByte() the whole
  // message still comes back.
  c.pos(0);
  if (!b.empty()) c.get(b.data(), Int(b.size()));
  return b;
}

// Polls for a message for up to limitMs: a broken connection fails the test instead of hanging it.
Bool ReceiveWithin(Connection &c, Int limitMs = 10000) {
  UInt start = OS::TimerMs();
  while (OS::TimerMs() - start < UInt(limitMs)) {
    if (c.receive(10)) return true;
    // Checked only after receive() returned false, so a message that arrives together with the end
    // still counts. Other states keep polling until the limit.
    if (c.state() == CONNECTION_NONE || c.state() == CONNECTION_VERSION_REFUSED) return false;
  }
  return false;
}

// Polls until the connection has ended (or limitMs); true when something was delivered meanwhile.
Bool DrainUntilEnd(Connection &c, Int limitMs = 5000) {
  // Sticky: one delivery stays recorded over later polls that bring nothing. The result does not
  // tell whether the connection ended or time ran out, so callers check state() as well.
  Bool delivered = false;
  UInt start = OS::TimerMs();
  while (c.state() >= CONNECTION_GREETED && OS::TimerMs() - start < UInt(limitMs)) delivered |= c.receive(10);
  return delivered;
}

struct Listener {
  Socket socket;
  SocketAddress where;
  Listener() {
    // Port 0 lets the system pick a free port; localAddress() then reads back the one chosen,
    // which the tests connect to.
    if (socket.createTcp() && socket.listen(SocketAddress::Loopback(0))) socket.localAddress(where);
  }
  Bool accept(Socket &into) {
    SocketAddress peer;
    // The wait is bounded, so a connection that is not coming fails the test instead of blocking
    // in accept().
    return socket.waitReadable(5000) && socket.accept(into, peer);
  }
};

// Two real connections over loopback, both secure.
struct Pair {
  Listener listener;
  Connection a, b;
  // Runs both ends on one thread. The connect completes through the listener's backlog before
  // accept() is called. Different secrets can be passed to test ends that do not match.
  Bool open(const char *secretA = "secret", const char *secretB = "secret") {
    SetSecret(a, secretA);
    SetSecret(b, secretB);
    // connect() sends a's greeting itself, whereas b is handed an accepted socket and has to be
    // told to greet.
    if (!a.connect(listener.where) || !listener.accept(b.socket()) || !b.greet()) return false;
    UInt start = OS::TimerMs();
    // Each end becomes secure only by reading what the other sent, so they are polled in turn. The
    // loop stops early once either has ended.
    while (OS::TimerMs() - start < 5000u && (a.state() != CONNECTION_SECURE || b.state() != CONNECTION_SECURE) &&
           a.state() != CONNECTION_NONE && b.state() != CONNECTION_NONE) {
      a.receive(1);
      b.receive(1);
    }
    return a.state() == CONNECTION_SECURE && b.state() == CONNECTION_SECURE;
  }
};

// The peer takes over the socket's descriptor.
void Adopt(RawPeer &peer, Socket &s) {
  peer.fd = s.handle;
  // Ownership moves with the descriptor: RawPeer closes it from now on, and s must not refer to it
  // any longer.
  s.handle = -1;
}

// A RawPeer connected to where.
Bool ConnectPeer(RawPeer &peer, const SocketAddress &where) {
  Socket s;
  if (!s.createTcp() || !s.connect(where)) return false;
  // s is local to this function, so the descriptor has to be handed over before it goes out of
  // scope.
  Adopt(peer, s);
  return true;
}

// The server's updates, one after another for ms.
void UpdateFor(ConnectionServer &server, UInt ms) {
  UInt start = OS::TimerMs();
  while (OS::TimerMs() - start < ms) server.update();
}

// A connection whose other end is a RawPeer.
struct RawPair {
  Listener listener;
  Connection conn;
  RawPeer peer;
  Bytes connGreeting;
  // Only the peer's secret varies; open() gives the connection \"secret\" in each case. A
  // different string here makes the derived keys differ.
  explicit RawPair(const std::string &peerSecret = "secret") : peer(peerSecret) {}

  Bool open() {
    SetSecret(conn);
    Socket s;
    if (!conn.connect(listener.where) || !listener.accept(s)) return false;
    Adopt(peer, s);
    // Reading the connection's greeting also derives the peer's keys, so seal() is usable from
    // here on. The connection itself has had nothing from the peer yet.
    return peer.takeGreeting(&connGreeting);
  }
  // Greets back and proves the secret; true when the connection is secure and its clear opened.
  Bool handshake() {
    // open() has to come first, because seal() needs the send key it derives. The clear takes the
    // peer's counter 0.
    if (!open() || !peer.sendAll(peer.greeting() + peer.seal(CONNECTION_CLEAR, {}))) return false;
    conn.receive(2000);
    // Greeting and clear may arrive in separate reads; a second poll without waiting picks up what
    // the first left.
    conn.receive(0);
    Bytes wire, plain;
    // Reading the connection's own clear moves the peer's receive counter to 1, so the next
    // readFrame() in a test returns the first frame that test caused.
    return conn.state() == CONNECTION_SECURE && peer.readFrame(wire, plain) && plain == Bytes{CONNECTION_CLEAR};
  }
};

} // namespace

// --- set-up and messages ---

TEST(Connection, ServerAndClientReachSecureAndExchangeMessages) {
  ConnectionServer server;
  server.secret("secret", 6);
  ASSERT_TRUE(server.listen(SocketAddress::Loopback(0)));
  Connection client;
  SetSecret(client);
  ASSERT_TRUE(client.connect(server.address()));
  EXPECT_EQ(client.state(), CONNECTION_GREETED);

  // The base client record is polled by its owner: here, the test.
  Connection *far = nullptr;
  UInt start = OS::TimerMs();
  while (OS::TimerMs() - start < 5000u && !(far && far->state() == CONNECTION_SECURE && client.state() == CONNECTION_SECURE)) {
    server.update();
    client.receive(1);
    // The client list is shared under this lock, and far is looked up again in each round while
    // holding it. The guard ends with the round, before the next update().
    ThreadLockGuard guard(server.clients.threadLock);
    far = server.clients.count ? &server.clients.data(0).client->connection : nullptr;
    if (far) far->receive(1);
  }
  ASSERT_TRUE(far);
  EXPECT_EQ(client.state(), CONNECTION_SECURE);
  EXPECT_EQ(far->state(), CONNECTION_SECURE);
  EXPECT_EQ(server.clientCount(), 1);

  Bytes there = Pattern(3000, 1), back = Pattern(5, 2);
  Source s1(there), s2(back);
  ASSERT_TRUE(client.sendMessage(s1, Int(there.size())));
  ASSERT_TRUE(ReceiveWithin(*far));
  EXPECT_EQ(MessageOf(*far), there);
  ASSERT_TRUE(far->sendMessage(s2, Int(back.size())));
  ASSERT_TRUE(ReceiveWithin(client));
  EXPECT_EQ(MessageOf(client), back);

  // The client leaves: its record is no longer alive and goes at the next update.
  client.del();
  start = OS::TimerMs();
  while (OS::TimerMs() - start < 5000u && server.clientCount()) {
    {
      // The far end learns that the client has left only by reading its socket, so it needs
      // polling here. The inner block releases the lock before update() runs.
      ThreadLockGuard guard(server.clients.threadLock);
      if (server.clients.count) server.clients.data(0).client->connection.receive(1);
    }
    server.update();
  }
  EXPECT_EQ(server.clientCount(), 0);
}

TEST(Connection, WholeAndMultiPartMessagesReadAsAFile) {
  Pair p;
  ASSERT_TRUE(p.open());

  Bytes whole = Pattern(70000, 3);
  Source s(whole);
  ASSERT_TRUE(p.a.sendMessage(s, Int(whole.size())));
  ASSERT_TRUE(ReceiveWithin(p.b));
  EXPECT_EQ(p.b.size(), 70000);
  EXPECT_EQ(p.b.pos(), 0);
  // This moves the read position by one; the next check then shows that the full message can still
  // be read after a rewind.
  EXPECT_EQ(p.b.getByte(), whole[0]);
  EXPECT_EQ(MessageOf(p.b), whole);
  EXPECT_EQ(p.b.announcedSize(), 70000);

  // 10 + 65536 + 1 = 65547 bytes: two tiny parts around a large one, so the joins fall at uneven
  // offsets.
  Bytes parts[3] = {Pattern(10, 4), Pattern(65536, 5), Pattern(1, 6)};
  Bytes all = parts[0] + parts[1] + parts[2];
  ASSERT_TRUE(p.a.beginParts(Int(all.size())));
  for (const Bytes &part : parts) {
    Source ps(part);
    ASSERT_TRUE(p.a.sendPart(ps, Int(part.size())));
  }
  ASSERT_TRUE(p.a.endParts());
  ASSERT_TRUE(ReceiveWithin(p.b));
  EXPECT_EQ(MessageOf(p.b), all);
  EXPECT_EQ(p.b.announcedSize(), Int(all.size()));

  // Nothing is sent for 0 bytes, a negative size fails, parts may not pass their total, and a
  // source that runs short queues nothing: the next message still arrives whole.
  Source empty(Bytes{});
  EXPECT_TRUE(p.a.sendMessage(empty, 0));
  EXPECT_FALSE(p.a.sendMessage(empty, -1));
  Source shortSource(Pattern(10, 7));
  // The source holds 10 bytes and 11 are asked for.
  EXPECT_FALSE(p.a.sendMessage(shortSource, 11));
  Source tail(Pattern(8, 8));
  EXPECT_FALSE(p.a.sendPart(tail, 8)); // no transfer begun
  ASSERT_TRUE(p.a.beginParts(4));
  // 8 bytes would pass the announced total of 4. The refusal leaves the transfer open, as the part
  // of 4 bytes that follows fits it exactly.
  EXPECT_FALSE(p.a.sendPart(tail, 8));
  // Makes the expected bytes independent of whether the refused calls read from the source.
  tail.pos(0);
  ASSERT_TRUE(p.a.sendPart(tail, 4));
  ASSERT_TRUE(p.a.endParts());
  ASSERT_TRUE(ReceiveWithin(p.b));
  Bytes eight = Pattern(8, 8);
  EXPECT_EQ(MessageOf(p.b), Bytes(eight.begin(), eight.begin() + 4));

  // A parts transfer of nothing is never ready; the following message is.
  ASSERT_TRUE(p.a.beginParts(0));
  ASSERT_TRUE(p.a.endParts());
  Bytes last = {42};
  Source ls(last);
  ASSERT_TRUE(p.a.sendMessage(ls, 1));
  ASSERT_TRUE(ReceiveWithin(p.b));
  EXPECT_EQ(MessageOf(p.b), last);
  // The size announced by the empty transfer, 0, must not linger: it is now that of the one-byte
  // message.
  EXPECT_EQ(p.b.announcedSize(), 1);

  // Both directions at once, queued without flushing, then flushed together.
  Source q1(Pattern(100, 9)), q2(Pattern(200, 10));
  ASSERT_TRUE(p.b.sendMessage(q1, 100, false));
  ASSERT_TRUE(p.b.sendMessage(q2, 200, false));
  // Both messages were only queued so far (flush false). They have to come out as two messages in
  // the order of queueing, not joined into one of 300 bytes.
  ASSERT_TRUE(p.b.flushWait(5000));
  ASSERT_TRUE(ReceiveWithin(p.a));
  // Compared before polling again, since the connection holds one message at a time.
  EXPECT_EQ(MessageOf(p.a), Pattern(100, 9));
  ASSERT_TRUE(ReceiveWithin(p.a));
  EXPECT_EQ(MessageOf(p.a), Pattern(200, 10));
}

TEST(Connection, EmptyFramesAndEmptyMessagesAreNeverReady) {
  RawPair r;
  ASSERT_TRUE(r.handshake());
  // Sealed one after the other: the counter orders them.
  Bytes wire = Bytes{0} + r.peer.seal(CONNECTION_WHOLE, {});
  // The bare zero bytes are frames of length 0. They carry no seal and take no counter, so the
  // sealed frames around them still have to be numbered without a gap.
  wire = wire + Bytes{0, 0} + r.peer.seal(CONNECTION_BEGIN_PARTS, RawPeer::IntBytes(0));
  wire = wire + r.peer.seal(CONNECTION_END_PARTS, {});
  wire = wire + Bytes{0} + r.peer.seal(CONNECTION_WHOLE, {'x'}) + Bytes{0};
  ASSERT_TRUE(r.peer.sendAll(wire));
  ASSERT_TRUE(ReceiveWithin(r.conn)) << r.conn.state();
  EXPECT_EQ(MessageOf(r.conn), Bytes{'x'});
  // The zero byte behind 'x' is still to be read: it must neither deliver anything nor end the
  // connection.
  EXPECT_FALSE(r.conn.receive(20));
  EXPECT_EQ(r.conn.state(), CONNECTION_SECURE);
}

TEST(Connection, TheOtherEndSeesItsMessagesOpened) {
  RawPair r;
  ASSERT_TRUE(r.handshake());
  Bytes m = Pattern(300, 11);
  Source s(m);
  ASSERT_TRUE(r.conn.beginParts(300));
  ASSERT_TRUE(r.conn.sendPart(s, 100));
  ASSERT_TRUE(r.conn.sendPart(s, 200));
  ASSERT_TRUE(r.conn.endParts());
  Bytes wire, plain;
  ASSERT_TRUE(r.peer.readFrame(wire, plain));
  // The total travels as four bytes, lowest first: 300 is 2C 01 00 00.
  EXPECT_EQ(plain, Bytes{CONNECTION_BEGIN_PARTS} + RawPeer::IntBytes(300));
  ASSERT_TRUE(r.peer.readFrame(wire, plain));
  // Each sendPart() becomes one frame. readFrame() opens frames under consecutive counters, so
  // these checks also show that no other frame lies between them.
  EXPECT_EQ(plain, Bytes{CONNECTION_PART} + Bytes(m.begin(), m.begin() + 100));
  ASSERT_TRUE(r.peer.readFrame(wire, plain));
  EXPECT_EQ(plain, Bytes{CONNECTION_PART} + Bytes(m.begin() + 100, m.end()));
  ASSERT_TRUE(r.peer.readFrame(wire, plain));
  EXPECT_EQ(plain, Bytes{CONNECTION_END_PARTS});

  r.conn.del(); // says goodbye
  ASSERT_TRUE(r.peer.readFrame(wire, plain));
  EXPECT_EQ(plain, Bytes{CONNECTION_GOODBYE});
  EXPECT_TRUE(r.peer.peerClosed());
  EXPECT_EQ(r.conn.state(), CONNECTION_NONE);
  EXPECT_EQ(r.conn.age(), 0u);
}

// --- the wire ---

TEST(Connection, GreetingAndSealedFramesOnTheWire) {
  RawPair r1, r2;
  ASSERT_TRUE(r1.open());
  ASSERT_TRUE(r2.open());
  // The length 41 covers the command byte, 4 bytes of magic, 4 bytes of version (2, lowest byte
  // first) and the 32-byte key. With the length byte itself the greeting takes 42 bytes.
  const Byte head[10] = {41, 0, 'K', 'V', 'N', 'C', 2, 0, 0, 0};
  ASSERT_EQ(r1.connGreeting.size(), 42u);
  EXPECT_EQ(std::memcmp(r1.connGreeting.data(), head, 10), 0);
  // The key is new for every greeting.
  EXPECT_NE(Bytes(r1.connGreeting.begin() + 10, r1.connGreeting.end()),
            Bytes(r2.connGreeting.begin() + 10, r2.connGreeting.end()));

  RawPair r;
  ASSERT_TRUE(r.handshake());
  Bytes m = Pattern(100, 12);
  Source s(m);
  ASSERT_TRUE(r.conn.sendMessage(s, 100));
  // The same bytes are sent twice, so a difference on the wire can come only from the sealing.
  s.pos(0);
  ASSERT_TRUE(r.conn.sendMessage(s, 100));
  Bytes wire1, wire2, plain1, plain2;
  ASSERT_TRUE(r.peer.readFrame(wire1, plain1));
  ASSERT_TRUE(r.peer.readFrame(wire2, plain2));
  // One length byte, one command byte, 100 bytes of content and the 16-byte tag, 118 in all. The
  // length byte holds 117; from 128 on it would take two bytes.
  EXPECT_EQ(wire1.size(), 1u + 1 + 100 + 16);
  EXPECT_EQ(wire1[0], 117);
  // The counter is part of the nonce, so equal messages give different sealed bytes.
  EXPECT_NE(wire1, wire2);
  EXPECT_EQ(plain1, Bytes{CONNECTION_WHOLE} + m);
  EXPECT_EQ(plain1, plain2);
  // Nothing of the message shows in the clear.
  EXPECT_EQ(std::search(wire1.begin(), wire1.end(), m.begin(), m.begin() + 8), wire1.end());
}

TEST(Connection, TamperedReplayedReorderedInjectedFramesEndIt) {
  struct Case {
    const char *name;
    // A plain function pointer: the lambdas capture nothing and take keys and counters from the
    // peer they are given.
    Bytes (*frames)(RawPeer &peer); // sent after the handshake
    Int delivered;                  // messages that arrive before the connection ends
  };
  // The handshake used counter 0, so the connection expects 1 next, and seal() hands out 1 first.
  // Each frame is therefore refused for the one thing its case changes. The reflected frame passes
  // counter 1 explicitly, so that only its key is wrong, not its number.
  const Case cases[] = {
      {"flipped byte",
       [](RawPeer &p) {
         Bytes f = p.seal(CONNECTION_WHOLE, Pattern(100, 1));
         // Index 0 is the length byte, so index 50 lies within the sealed bytes.
         f[50] ^= 0x10;
         return f;
       },
       0},
      {"flipped length",
       [](RawPeer &p) {
         Bytes f = p.seal(CONNECTION_WHOLE, Pattern(100, 1));
         f[0] -= 1; // one byte shorter: the tag no longer matches
         return f;
       },
       0},
      {"replayed",
       [](RawPeer &p) {
         Bytes f = p.seal(CONNECTION_WHOLE, Pattern(100, 2));
         // The first copy opens under counter 1 and is delivered. The second is checked under
         // counter 2, where its tag does not match.
         return f + f;
       },
       1},
      {"reordered",
       [](RawPeer &p) {
         Bytes f1 = p.seal(CONNECTION_WHOLE, {'1'});
         Bytes f2 = p.seal(CONNECTION_WHOLE, {'2'});
         // f2 was sealed under counter 2 but arrives when 1 is expected, so the connection ends
         // before f1 is looked at.
         return f2 + f1;
       },
       0},
      {"injected",
       [](RawPeer &p) {
         Byte key[32];
         randombytes_buf(key, 32);
         // The counter is the right one here; only the key is foreign.
         return p.seal(CONNECTION_WHOLE, Pattern(100, 3), key);
       },
       0},
      {"own frame reflected", [](RawPeer &p) { return p.seal(CONNECTION_WHOLE, {'r'}, p.receiveKey, 1); }, 0},
      {"second greeting", [](RawPeer &p) { return p.seal(CONNECTION_GREETING, Bytes(40, 1)); }, 0},
      {"unknown command", [](RawPeer &p) { return p.seal(7, {1, 2, 3}); }, 0},
      {"goodbye", [](RawPeer &p) { return p.seal(CONNECTION_GOODBYE, {}); }, 0},
  };
  for (const Case &c : cases) {
    // A new pair for each case, because each case ends its connection.
    RawPair r;
    ASSERT_TRUE(r.handshake()) << c.name;
    ASSERT_TRUE(r.peer.sendAll(c.frames(r.peer))) << c.name;
    Int delivered = 0;
    UInt start = OS::TimerMs();
    while (r.conn.state() == CONNECTION_SECURE && OS::TimerMs() - start < 5000u) delivered += r.conn.receive(10);
    EXPECT_EQ(r.conn.state(), CONNECTION_NONE) << c.name;
    EXPECT_EQ(delivered, c.delivered) << c.name;
    EXPECT_TRUE(r.peer.peerClosed()) << c.name;
  }
}

TEST(Connection, WrongSecretFailsAtOnce) {
  RawPair r("other secret");
  // This succeeds in spite of the wrong secret: the secret only keys the hash from which the frame
  // keys come, so the mismatch first shows when a sealed frame is opened.
  ASSERT_TRUE(r.open());
  // The two frames are sealed in separate statements on purpose. The operands of + may be
  // evaluated in either order, so two seal() calls in one expression could swap their counters.
  Bytes wire = r.peer.greeting() + r.peer.seal(CONNECTION_CLEAR, {});
  ASSERT_TRUE(r.peer.sendAll(wire + r.peer.seal(CONNECTION_WHOLE, {'x'})));
  EXPECT_FALSE(DrainUntilEnd(r.conn));
  EXPECT_EQ(r.conn.state(), CONNECTION_NONE);

  // Both ends become secure on the greetings; the first sealed frame each way fails.
  Pair p;
  // The result is not checked: depending on how the polls fall, an end may already have failed on
  // the other's sealed frame before open() returns.
  p.open("one", "two");
  EXPECT_FALSE(DrainUntilEnd(p.a));
  EXPECT_FALSE(DrainUntilEnd(p.b));
  EXPECT_EQ(p.a.state(), CONNECTION_NONE);
  EXPECT_EQ(p.b.state(), CONNECTION_NONE);
}

TEST(Connection, GreetingsOutOfTheRule) {
  struct Case {
    const char *name;
    // Takes the whole pair, since one case needs the key from the connection's own greeting.
    Bytes (*greeting)(RawPair &r);
    Int state;
  };
  const Case cases[] = {
      {"version 1", [](RawPair &r) { return r.peer.greeting(1); }, CONNECTION_VERSION_REFUSED},
      {"version 3", [](RawPair &r) { return r.peer.greeting(3); }, CONNECTION_VERSION_REFUSED},
      {"other magic",
       [](RawPair &r) {
         Bytes g = r.peer.greeting();
         // Index 2 is the first letter of the magic, behind the length and command bytes.
         g[2] = 'X';
         return g;
       },
       CONNECTION_NONE},
      {"not a greeting",
       [](RawPair &r) {
         Bytes g = r.peer.greeting();
         // Index 1 is the command. Magic, version and key stay valid, so the command alone causes
         // the refusal.
         g[1] = CONNECTION_WHOLE;
         return g;
       },
       CONNECTION_NONE},
      {"own key reflected", [](RawPair &r) { return r.peer.greeting(2, r.connGreeting.data() + 10); }, CONNECTION_NONE},
      {"key of small order",
       [](RawPair &r) {
         const Byte zero[32] = {};
         return r.peer.greeting(2, zero);
       },
       CONNECTION_NONE},
      {"40 bytes", [](RawPair &r) { return Bytes{40} + Bytes(40, 0); }, CONNECTION_NONE},
      {"42 bytes", [](RawPair &r) { return Bytes{42} + Bytes(42, 0); }, CONNECTION_NONE},
      {"plain message first", [](RawPair &r) { return Bytes{4, CONNECTION_WHOLE, 'a', 'b', 'c'}; }, CONNECTION_NONE},
  };
  for (const Case &c : cases) {
    RawPair r;
    ASSERT_TRUE(r.open()) << c.name;
    ASSERT_TRUE(r.peer.sendAll(c.greeting(r))) << c.name;
    EXPECT_FALSE(r.conn.receive(2000)) << c.name;
    // A second poll shows that the refusal lasts and that nothing of the greeting turns up later
    // as a message.
    EXPECT_FALSE(r.conn.receive(0)) << c.name;
    // A foreign version has a state of its own, so a caller can tell it from a connection that
    // simply ended.
    EXPECT_EQ(r.conn.state(), c.state) << c.name;
    Source s(Bytes{1});
    EXPECT_FALSE(r.conn.sendMessage(s, 1)) << c.name;
  }
}

// --- limits and time-outs ---

TEST(Connection, FramesBeyondTheLimitsDisconnect) {
  struct Case {
    const char *name;
    Bool prove; // the peer's clear comes first
    Bytes (*frames)(RawPeer &peer);
  };
  // A sealed frame is its content plus 17 bytes (command and tag), so a length of the cap + 18 is
  // one too many, and 16 is one too few. Length bytes carry 7 bits each: four times FF and then 0F
  // make 2^32 - 1, while 1F would set bit 32.
  const Case cases[] = {
      {"length over the cap", true, [](RawPeer &) { return VarUInt(CONNECTION_DEFAULT_MAX_MESSAGE + 18); }},
      {"largest length", true, [](RawPeer &) { return Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}; }},
      {"fifth byte over 32 bits", true, [](RawPeer &) { return Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}; }},
      {"sixth length byte", true, [](RawPeer &) { return Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}; }},
      {"too short to be sealed", true, [](RawPeer &) { return Bytes{16} + Bytes(16, 0); }},
      {"large frame before the secret is shown", false, [](RawPeer &) { return VarUInt(1 << 20); }},
      {"parts past their total", true,
       [](RawPeer &p) {
         Bytes f = p.seal(CONNECTION_BEGIN_PARTS, RawPeer::IntBytes(4));
         f = f + p.seal(CONNECTION_PART, {1, 2, 3});
         // 3 + 2 = 5 bytes against a total of 4. Each seal() has its own statement to keep the
         // counters in order.
         return f + p.seal(CONNECTION_PART, {4, 5});
       }},
      {"part without a total", true, [](RawPeer &p) { return p.seal(CONNECTION_PART, {1}); }},
      {"end without a begin", true, [](RawPeer &p) { return p.seal(CONNECTION_END_PARTS, {}); }},
      {"total over the cap", true,
       [](RawPeer &p) { return p.seal(CONNECTION_BEGIN_PARTS, RawPeer::IntBytes(CONNECTION_DEFAULT_MAX_MESSAGE + 1)); }},
      {"negative total", true, [](RawPeer &p) { return p.seal(CONNECTION_BEGIN_PARTS, RawPeer::IntBytes(-1)); }},
      {"total of 3 bytes", true, [](RawPeer &p) { return p.seal(CONNECTION_BEGIN_PARTS, {1, 0, 0}); }},
  };
  for (const Case &c : cases) {
    // Taken before the pair exists and compared after the inner block has destroyed it, so a
    // buffer left behind by the refusal would show.
    Int before = LiveAllocCount();
    {
      RawPair r;
      ASSERT_TRUE(r.open()) << c.name;
      ASSERT_TRUE(r.peer.sendAll(r.peer.greeting() + (c.prove ? r.peer.seal(CONNECTION_CLEAR, {}) : Bytes{}))) << c.name;
      r.conn.receive(2000);
      // The greeting alone makes the connection secure, even where the peer's clear was left out.
      // That case depends on it: the connection is secure but has no proof of the secret yet.
      ASSERT_EQ(r.conn.state(), CONNECTION_SECURE) << c.name;
      Int secure = LiveAllocCount();
      ASSERT_TRUE(r.peer.sendAll(c.frames(r.peer))) << c.name;
      EXPECT_FALSE(DrainUntilEnd(r.conn)) << c.name;
      EXPECT_EQ(r.conn.state(), CONNECTION_NONE) << c.name;
      // Its buffers are gone with it: nothing was kept for the announced bytes.
      EXPECT_LE(LiveAllocCount(), secure) << c.name;
    }
    EXPECT_LE(LiveAllocCount(), before) << c.name;
  }
}

TEST(Connection, SmallerCapRefusesLargerMessagesBothWays) {
  Pair p;
  p.a.maxMessage = p.b.maxMessage = 1000;
  ASSERT_TRUE(p.open());
  Source big(Pattern(1001, 1));
  EXPECT_FALSE(p.a.sendMessage(big, 1001));
  EXPECT_FALSE(p.a.beginParts(1001));
  // The refused calls may have moved the position. From 0 the source holds 1001 bytes, enough for
  // the 1000 that just fit the cap.
  big.pos(0);
  ASSERT_TRUE(p.a.sendMessage(big, 1000));
  ASSERT_TRUE(ReceiveWithin(p.b));
  EXPECT_EQ(p.b.size(), 1000);
  // A sender with a larger cap is refused by the receiver.
  p.a.maxMessage = 2000;
  big.pos(0);
  // The sender succeeds, as 1001 is within its own cap of 2000. The receiver then finds a frame
  // length of 1018 where its cap allows 1017.
  ASSERT_TRUE(p.a.sendMessage(big, 1001));
  EXPECT_FALSE(DrainUntilEnd(p.b));
  EXPECT_EQ(p.b.state(), CONNECTION_NONE);
}

TEST(Connection, WithoutASecretNothingStarts) {
  Listener l;
  Connection c;
  // A listener is waiting at this address, so the refusal comes from the secret and not from the
  // network.
  EXPECT_FALSE(c.connect(l.where));
  c.secret("", 0);
  EXPECT_FALSE(c.connect(l.where));
  EXPECT_EQ(c.state(), CONNECTION_NONE);
}

TEST(Connection, SendingToASilentPeerFailsAfterItsWait) {
  Listener l; // accepts in its backlog, never greets
  Connection c;
  SetSecret(c);
  // The kernel completes the connect from the backlog, so it succeeds although nothing calls
  // accept().
  ASSERT_TRUE(c.connect(l.where));
  Source s(Bytes{1, 2, 3});
  EXPECT_FALSE(c.sendMessage(s, 3));
  // Giving up on the send does not end the connection: it still waits for the peer's greeting.
  EXPECT_EQ(c.state(), CONNECTION_GREETED);
}

TEST(ConnectionServer, SilentAndRefusedClientsAreRemoved) {
  ConnectionServer server;
  server.secret("secret", 6);
  server.maxClients = 2;
  ASSERT_TRUE(server.listen(SocketAddress::Loopback(0)));
  Socket silent;
  ASSERT_TRUE(silent.createTcp());
  ASSERT_TRUE(silent.connect(server.address()));
  RawPeer wrong("wrong");
  ASSERT_TRUE(ConnectPeer(wrong, server.address()));
  UInt start = OS::TimerMs();
  while (server.clientCount() < 2 && OS::TimerMs() - start < 5000u) server.update();
  ASSERT_EQ(server.clientCount(), 2);

  // Over the limit: closed at once.
  RawPeer third;
  ASSERT_TRUE(ConnectPeer(third, server.address()));
  UpdateFor(server, 200);
  EXPECT_TRUE(third.peerClosed());
  EXPECT_EQ(server.clientCount(), 2);

  // A wrong secret ends its connection; the silent one goes after its 5 s.
  ASSERT_TRUE(wrong.takeGreeting());
  // takeGreeting() had to come first, since it derives the key this clear is sealed with.
  ASSERT_TRUE(wrong.sendAll(wrong.greeting() + wrong.seal(CONNECTION_CLEAR, {})));
  start = OS::TimerMs();
  while (server.clientCount() > 1 && OS::TimerMs() - start < 5000u) {
    {
      ThreadLockGuard guard(server.clients.threadLock);
      // The base client record has no thread of its own, so the test polls it. A wait of 0 keeps
      // the silent client from holding up the other while the lock is held.
      for (Int i = 0; i < server.clients.count; i++) server.clients.data(i).client->connection.receive(0);
    }
    server.update();
  }
  EXPECT_EQ(server.clientCount(), 1);
  start = OS::TimerMs();
  while (server.clientCount() && OS::TimerMs() - start < 15000u) {
    // The silent connection is not polled any more, so it is update() alone that removes it. The
    // 15 s bound leaves room beyond the 5 s limit.
    server.update();
    OS::SleepMs(5);
  }
  EXPECT_EQ(server.clientCount(), 0);
}

TEST(ConnectionServer, WithoutASecretClientsAreClosed) {
  ConnectionServer server;
  // Listening works without a secret; it is the accepted client that is turned away, during
  // update().
  ASSERT_TRUE(server.listen(SocketAddress::Loopback(0)));
  RawPeer peer;
  ASSERT_TRUE(ConnectPeer(peer, server.address()));
  UpdateFor(server, 200);
  EXPECT_TRUE(peer.peerClosed());
  EXPECT_EQ(server.clientCount(), 0);
}

// --- big messages and a closing peer ---

// Every send then takes only a little: the rest must follow. (A minimal receive buffer would only
// measure TCP's persist timer.)
static void ShrinkSendBuffer(Connection &c) {
  int tiny = 1; // the kernel raises it to its minimum
  setsockopt(c.socket().handle, SOL_SOCKET, SO_SNDBUF, &tiny, sizeof(tiny));
}

TEST(Connection, BigMessageThroughMinimalBuffersAndASlowReader) {
  Pair p;
  ASSERT_TRUE(p.open());
  ShrinkSendBuffer(p.a);
  const Int size = 16 << 20;
  Bytes big = Pattern(size, 13);
  std::atomic<Bool> got{false};
  Bytes received;
  // The reader needs its own thread: sendMessage() waits for room, and with both ends on one
  // thread nobody would empty the buffers.
  std::thread reader([&] {
    UInt start = OS::TimerMs();
    for (Int polls = 0; OS::TimerMs() - start < 120000u; polls++) {
      if (p.b.receive(5)) {
        received = MessageOf(p.b);
        got = true;
        return;
      }
      if (p.b.state() != CONNECTION_SECURE) return;
      // A pause after each 64th poll makes the reader slow, so the sender meets a full buffer
      // again and again.
      if (polls % 64 == 63) OS::SleepMs(1);
    }
  });
  Source s(big);
  Bool sent = p.a.sendMessage(s, size);
  // Joined before any check: a failing ASSERT returns from the test, and destroying a std::thread
  // that is still joinable terminates the program.
  reader.join();
  EXPECT_TRUE(sent);
  ASSERT_TRUE(got);
  EXPECT_TRUE(received == big);
}

TEST(Connection, PeerClosingMidSendEndsItWithoutSignal) {
  Pair p;
  ASSERT_TRUE(p.open());
  ShrinkSendBuffer(p.a);
  Bytes big = Pattern(16 << 20, 14);
  // Starts as true, so the test passes only if sendMessage() really returned false.
  std::atomic<Bool> sent{true};
  std::thread writer([&] {
    Source s(big);
    sent = p.a.sendMessage(s, Int(big.size()));
  });
  // Reads for at most about 100 ms, so that the sender is in the middle of its 16 MiB when the
  // other end goes. Writing to a closed socket can raise SIGPIPE, which would kill the test
  // program.
  for (Int i = 0; i < 20; i++) p.b.receive(5);
  p.b.del();
  writer.join();
  EXPECT_FALSE(sent);
  EXPECT_EQ(p.a.state(), CONNECTION_NONE);
}

// --- many clients ---

namespace {

// Echoes every message back whole, on a thread of its own.
struct EchoClient : ConnectionServer::Client {
  Thread thread;
  static Bool Turn(Thread &t) {
    Connection &c = static_cast<EchoClient *>(t.user())->connection;
    // The connection is both source and target: the received message is read through its File
    // side, from position 0, while it is sent back.
    if (c.receive(10) && !c.sendMessage(c, Int(c.size()))) return false;
    return c.state() >= CONNECTION_GREETED && !t.stopping();
  }
  // Passes this as the thread's user pointer, from which Turn() gets back to the connection.
  void attach(ConnectionServer *) override { thread.create(Turn, 0, 0, 0, this); }
  // Once Turn() has ended the thread, the record counts as dead even if its connection is still
  // open, so the server can drop it.
  Bool alive() override { return Client::alive() && thread.active(); }
  // The thread has to stop here: the connection it uses belongs to the base class, which is
  // destroyed after this body.
  ~EchoClient() override { thread.del(); }
};

// Each client starts with the two extremes, 1 byte and 256 KiB. After that about 92 of 100 sizes
// are up to 4096 and the rest up to 256 KiB. Client 0, message 2: x is 1013877695 after the
// mixing, x % 100 is 95, so the large branch gives 1 + 28299 = 28300 bytes.
Int EchoSize(Int client, Int i) {
  if (i == 0) return 1;
  if (i == 1) return 256 << 10;
  UInt x = UInt(client * 7919 + i) * 2654435761u;
  // Folds the high bits into the low ones, on which the remainders below depend.
  x ^= x >> 15;
  return (x % 100) < 92 ? Int(1 + x % 4096) : Int(1 + (x >> 8) % (256 << 10));
}

} // namespace

TEST(ConnectionServer, ManyClientsExchangeEchoedMessages) {
  const Int clients = 50, messages = 1000;
  ConnectionServer server;
  // Set before listen(), so that accepted clients get an EchoClient record with its own thread.
  server.clientType<EchoClient>();
  server.secret("secret", 6);
  ASSERT_TRUE(server.listen(SocketAddress::Loopback(0)));
  SocketAddress where = server.address();
  std::atomic<Bool> stop{false};
  // This thread only runs the server's updates; the echoing happens on the clients' own threads.
  std::thread serving([&] {
    while (!stop) {
      server.update();
      OS::SleepMs(1);
    }
  });

  std::atomic<Int> intact{0}, failures{0};
  std::vector<std::thread> threads;
  for (Int k = 0; k < clients; k++)
    threads.emplace_back([&, k] {
      Connection c;
      SetSecret(c);
      if (!c.connect(where)) {
        failures++;
        return;
      }
      for (Int i = 0; i < messages; i++) {
        Int size = EchoSize(k, i);
        // The seed k * 1000 + i is unique, so an echo from another client or an earlier round
        // would not match.
        Bytes m = Pattern(size, UInt(k * messages + i));
        Source s(m);
        Bool ok;
        if (i % 5 == 4) { // in three parts
          // Integer division leaves the rest to the last part: 1000 becomes 333, 333 and 334.
          Int first = size / 3, second = size / 3;
          // Everything is queued without flushing, and endParts(true) sends it together.
          ok = c.beginParts(size, false) && c.sendPart(s, first, false) && c.sendPart(s, second, false) &&
               c.sendPart(s, size - first - second, false) && c.endParts(true);
        } else {
          ok = c.sendMessage(s, size);
        }
        // The next message goes out only after the echo of this one has been compared. A client
        // stops at its first failure, so failures counts clients, not messages.
        if (!ok || !ReceiveWithin(c, 30000) || MessageOf(c) != m) {
          failures++;
          return;
        }
        intact++;
      }
    });
  for (std::thread &t : threads) t.join();
  // Only after all clients are done: they need the server's updates to be accepted. The serving
  // thread is joined before del(), so no update() runs during it.
  stop = true;
  serving.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(intact, clients * messages);
  server.del();
  EXPECT_EQ(server.clientCount(), 0);
}

// --- random input ---

TEST(Connection, RandomFramesNeverCrash) {
  // A fixed seed repeats the same choices in each run, though the keys stay random.
  std::mt19937 random(1234);
  for (Int round = 0; round < 200; round++) {
    RawPair r;
    ASSERT_TRUE(r.open());
    // Odd rounds send a valid greeting and clear first, so the random bytes reach the sealed frame
    // decoder; even rounds hit the greeting check.
    Bool afterGreeting = round % 2;
    if (afterGreeting) {
      ASSERT_TRUE(r.peer.sendAll(r.peer.greeting() + r.peer.seal(CONNECTION_CLEAR, {})));
    }
    Bytes wire;
    Int pieces = 1 + Int(random() % 6);
    for (Int i = 0; i < pieces; i++) {
      Bytes content = Pattern(Int(random() % 300), random());
      switch (random() % 3) {
        case 0: wire = wire + content; break;
        // The length (up to 399) is drawn apart from the content (up to 299 bytes), so a frame may
        // claim more or less than follows.
        case 1: wire = wire + VarUInt(UInt(random() % 400)) + content; break;
        default: wire = wire + r.peer.seal(Byte(random() % 9), content); break; // opens only after the greeting
      }
    }
    // The result does not matter: whatever part arrives is input enough.
    r.peer.sendAll(wire);
    for (Int i = 0; i < 4 && r.conn.state() >= CONNECTION_GREETED; i++) r.conn.receive(5);
    Int s = r.conn.state();
    // Any valid state will do, ended or still open. What counts is that the decoder got this far.
    EXPECT_TRUE(s >= CONNECTION_NONE && s <= CONNECTION_SECURE);
  }
}
