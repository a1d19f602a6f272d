// Sockets: the address's text form, layout and order; the handle over loopback; start-up.
#include "misc/Socket.h"
#include "misc/Str.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV;

TEST(SocketAddress, TextForms) {
  struct Case {
    const char *text;
    Bool ok;
    UInt address;
    Int port;
  };
  const Case cases[] = {
      {"127.0.0.1:80", true, 0x7F000001u, 80},
      {"10.1.2.3:65535", true, 0x0A010203u, 65535},
      {"0.0.0.0:0", true, 0, 0},
      {"127.1:8080", true, 0x7F000001u, 8080}, // inet_aton's short form
      {"127.0.0.1", false, 0, 0},              // no ':'
      {"abc:80", false, 0, 0},
      {":80", false, 0, 0},
      {"127.0.0.1:70000", false, 0, 0},
      {"127.0.0.1:", false, 0, 0},
      {"127.0.0.1:8a", false, 0, 0},
      {"127.0.0.1:-1", false, 0, 0},
      {"127.0.0.1:123456", false, 0, 0},
      {"1.2.3.4.5:80", false, 0, 0},
  };
  for (const Case &c : cases) {
    SocketAddress a;
    a.set(0x01020304u, 99); // a failure must clear this
    // The message after << names the failing text, since the whole table shares these
    // expectations.
    EXPECT_EQ(a.fromText(c.text), c.ok) << c.text;
    EXPECT_EQ(a.address(), c.address) << c.text;
    EXPECT_EQ(a.port(), c.port) << c.text;
    // The family must stay 2, AF_INET, after a failed parse too, so a cleared address is still an
    // IPv4 one.
    EXPECT_EQ(a.family, 2) << c.text;
  }
  SocketAddress a;
  EXPECT_TRUE(a.fromText(Str(u"192.168.0.7:443")));
  EXPECT_EQ(a.address(), 0xC0A80007u);
  EXPECT_EQ(a.port(), 443);
  // The cast chooses the narrow overload; a bare nullptr would fit either character width.
  EXPECT_FALSE(a.fromText(static_cast<CChar8 *>(nullptr)));
}

TEST(SocketAddress, LayoutIsTheSystemsIPv4Address) {
  SocketAddress a;
  ASSERT_TRUE(a.fromText("127.0.0.1:80"));
  // Family 2 lies in the machine's little-endian order, port 80 and the address in network order,
  // then eight zero bytes. This is sockaddr_in, so the object can be handed to system calls as it
  // is.
  const Byte expected[16] = {2, 0, 0, 80, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&a, expected, 16), 0);
  SocketAddress cleared;
  // The bytes after the 2 are zero-initialized, so a new address differs from all zeros by its
  // family alone.
  const Byte zero[16] = {2};
  EXPECT_EQ(std::memcmp(&cleared, zero, 16), 0);
}

TEST(SocketAddress, OrderByStoredAddressThenPort) {
  SocketAddress a, b;
  a.fromText("127.0.0.1:80");
  b.fromText("127.0.0.1:8080");
  EXPECT_LT(Compare(a, b), 0);
  EXPECT_GT(Compare(b, a), 0);
  EXPECT_EQ(Compare(a, a), 0);
  // The address compares as it lies in memory (network order read as a little-endian number).
  a.fromText("1.0.0.2:1");
  b.fromText("2.0.0.1:1");
  EXPECT_GT(Compare(a, b), 0);
  a.fromText("10.0.0.1:9");
  b.fromText("127.0.0.1:1");
  // 0x0100000A is below 0x0100007F. Port 9 is above port 1, so this also shows that the address
  // decides before the port.
  EXPECT_LT(Compare(a, b), 0);
}

TEST(Socket, WithoutHandleEverythingFailsAndCloseIsHarmless) {
  Socket s;
  SocketAddress a = SocketAddress::Loopback(1);
  Byte b = 0;
  EXPECT_FALSE(s.connect(a));
  EXPECT_FALSE(s.setBlocking(false));
  EXPECT_FALSE(s.waitReadable(0));
  EXPECT_FALSE(s.waitWritable(0));
  EXPECT_EQ(s.send(&b, 1), -1);
  EXPECT_EQ(s.receive(&b, 1), -1);
  s.close();
  ASSERT_TRUE(s.createTcp());
  s.close();
  s.close();
  EXPECT_EQ(s.handle, -1);
}

TEST(Socket, LoopbackListenAcceptSendReceiveAndWaits) {
  Socket listener, client, server;
  ASSERT_TRUE(listener.createTcp());
  // Port 0 lets the system choose a free port, so parallel runs don't collide; localAddress then
  // tells which one the client must use.
  ASSERT_TRUE(listener.listen(SocketAddress::Loopback(0)));
  SocketAddress where;
  ASSERT_TRUE(listener.localAddress(where));
  EXPECT_EQ(where.address(), 0x7F000001u);
  EXPECT_GT(where.port(), 0);
  // Without this the accept below would block, because no client has connected yet.
  ASSERT_TRUE(listener.setBlocking(false));
  SocketAddress peer;
  EXPECT_FALSE(listener.accept(server, peer)); // nobody waits yet

  ASSERT_TRUE(client.createTcp());
  // The system completes the connection from the listen queue, so connect succeeds before accept
  // is called in this same thread.
  ASSERT_TRUE(client.connect(where));
  ASSERT_TRUE(listener.waitReadable(5000));
  ASSERT_TRUE(listener.accept(server, peer));
  EXPECT_EQ(peer.address(), 0x7F000001u);

  // Nothing sent: the wait ends at its time-out.
  EXPECT_FALSE(server.waitReadable(20));
  EXPECT_TRUE(client.waitWritable(1000));
  const char text[] = "hello";
  EXPECT_EQ(client.send(text, 5), 5);
  ASSERT_TRUE(server.waitReadable(5000));
  // Zeroed and larger than the five bytes sent, so the received text has its closing 0 for the
  // string compare.
  char got[8] = {};
  EXPECT_EQ(server.receive(got, sizeof(got)), 5);
  EXPECT_STREQ(got, "hello");

  // The peer's end reads as 0; sending to a closed peer fails without ending the process.
  client.close();
  ASSERT_TRUE(server.waitReadable(5000));
  EXPECT_EQ(server.receive(got, sizeof(got)), 0);
  Int r = 0;
  // The first sends may still succeed, because the system buffers them before the closed peer's
  // reset arrives. The loop goes on until one fails, 100 tries at most.
  for (Int i = 0; i < 100 && r >= 0; i++) r = server.send(text, 5);
  EXPECT_EQ(r, -1);
}

TEST(Socket, ConnectToAClosedPortFails) {
  Socket listener, client;
  ASSERT_TRUE(listener.createTcp());
  ASSERT_TRUE(listener.listen(SocketAddress::Loopback(0)));
  SocketAddress where;
  ASSERT_TRUE(listener.localAddress(where));
  // Listening first and then closing yields a port that was just free, so the connect meets no
  // listener.
  listener.close();
  ASSERT_TRUE(client.createTcp());
  EXPECT_FALSE(client.connect(where, 5000));
}

TEST(Socket, InitFindsTheHostName) {
  EXPECT_TRUE(InitSockets());
  EXPECT_GT(std::strlen(SocketHostName), 0u);
}
