// A peer of the secure connection written straight on libsodium and POSIX sockets, so tests can
// see the bytes on the wire and send what a real Connection never would: tampered, replayed,
// reordered and oversized frames, other greetings, other secrets. Every wait is bounded.
#pragma once
#include "misc/Types.h"

#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace Test {

typedef std::vector<Byte> Bytes;

inline Bytes VarUInt(UInt v) {
  Bytes b;
  for (; v >= 0x80; v >>= 7) b.push_back(Byte(v | 0x80));
  b.push_back(Byte(v));
  return b;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct RawPeer {
  int fd = -1;
  Byte secretHash[32] = {};
  Byte ownSecret[32] = {}, ownPublic[32] = {}, peerPublic[32] = {};
  Byte sendKey[32] = {}, receiveKey[32] = {};
  ULong sent = 0, received = 0;

  explicit RawPeer(const std::string &secret = "secret") {
    if (sodium_init() < 0) return;
    crypto_generichash(secretHash, 32, reinterpret_cast<const Byte *>(secret.data()), secret.size(), nullptr, 0);
    randombytes_buf(ownSecret, 32);
    crypto_scalarmult_base(ownPublic, ownSecret);
  }
  ~RawPeer() { close(); }
  RawPeer(const RawPeer &) = delete;
  RawPeer &operator=(const RawPeer &) = delete;

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  bool sendAll(const Bytes &b) {
    size_t done = 0;
    while (done < b.size()) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      ssize_t r = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
      if (r <= 0) return false;
      done += size_t(r);
    }
    return true;
  }
  // Exactly n bytes within waitMs for each piece; false on time-out or the peer's end.
  bool receiveAll(Bytes &b, size_t n, int waitMs = 5000) {
    b.resize(n);
    size_t done = 0;
    while (done < n) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) return false;
      ssize_t r = ::recv(fd, b.data() + done, n - done, 0);
      if (r <= 0) return false;
      done += size_t(r);
    }
    return true;
  }
  // The peer has ended the stream (or reset it) within waitMs.
  bool peerClosed(int waitMs = 5000) {
    Byte junk[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) return false;
      ssize_t r = ::recv(fd, junk, sizeof(junk), 0);
      if (r <= 0) return true;
    }
  }

  Bytes greeting(Int version = 2, const Byte *key = nullptr) const {
    Bytes g = {41, 0, 'K', 'V', 'N', 'C', Byte(version), Byte(version >> 8), Byte(version >> 16), Byte(version >> 24)};
    g.insert(g.end(), key ? key : ownPublic, (key ? key : ownPublic) + 32);
    return g;
  }

  // Reads the other end's greeting and derives the keys as the connection does.
  bool takeGreeting(Bytes *raw = nullptr) {
    Bytes g;
    if (!receiveAll(g, 42)) return false;
    if (raw) *raw = g;
    std::memcpy(peerPublic, g.data() + 10, 32);
    Byte shared[32], input[96], keys[64];
    if (crypto_scalarmult(shared, ownSecret, peerPublic) != 0) return false;
    bool lower = std::memcmp(ownPublic, peerPublic, 32) < 0;
    std::memcpy(input, shared, 32);
    std::memcpy(input + 32, lower ? ownPublic : peerPublic, 32);
    std::memcpy(input + 64, lower ? peerPublic : ownPublic, 32);
    crypto_generichash(keys, 64, input, 96, secretHash, 32);
    std::memcpy(sendKey, lower ? keys : keys + 32, 32);
    std::memcpy(receiveKey, lower ? keys + 32 : keys, 32);
    return true;
  }

  // A sealed frame: length, then command and content sealed under counter (the next one by default).
  Bytes seal(Byte command, const Bytes &content, const Byte *key = nullptr, ULong counter = ~0ull) {
    if (counter == ~0ull) counter = sent++;
    Bytes plain = Bytes{command} + content;
    UInt length = UInt(plain.size() + 16);
    Byte nonce[24] = {}, ad[4];
    for (int i = 0; i < 8; i++) nonce[i] = Byte(counter >> (8 * i));
    for (int i = 0; i < 4; i++) ad[i] = Byte(length >> (8 * i));
    Bytes sealed(length);
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plain.data(), plain.size(), ad, 4, nullptr,
                                               nonce, key ? key : sendKey);
    return VarUInt(length) + sealed;
  }
  static Bytes IntBytes(Int v) { return {Byte(v), Byte(v >> 8), Byte(v >> 16), Byte(v >> 24)}; }

  // One frame from the wire as it lies there (length bytes included), and its opened content.
  bool readFrame(Bytes &wire, Bytes &plain, int waitMs = 5000) {
    wire.clear();
    UInt length = 0;
    for (int shift = 0;; shift += 7) {
      Bytes b;
      if (shift > 28 || !receiveAll(b, 1, waitMs)) return false;
      wire.push_back(b[0]);
      length |= UInt(b[0] & 0x7F) << shift;
      if (!(b[0] & 0x80)) break;
    }
    Bytes body;
    if (length < 17 || !receiveAll(body, length, waitMs)) return false;
    wire.insert(wire.end(), body.begin(), body.end());
    Byte nonce[24] = {}, ad[4];
    for (int i = 0; i < 8; i++) nonce[i] = Byte(received >> (8 * i));
    for (int i = 0; i < 4; i++) ad[i] = Byte(length >> (8 * i));
    plain.resize(length - 16);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, body.data(), length, ad, 4, nonce,
                                                   receiveKey) != 0)
      return false;
    received++;
    return true;
  }
};

} // namespace Test
} // namespace KV
