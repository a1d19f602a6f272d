// Secure connection: buffers, keys and sealing, set-up, receiving, sending, the server.
#include "misc/Connection.h"

#include "misc/Memory.h"
#include "port/os/Socket.h"
#include "port/os/Time.h"

#include <sodium.h>

#include <cstring>

namespace KV {

// Carries messages over TCP in sealed frames, for a client that connects and for a server that
// accepts. Both ends run greet, which sends a fresh public key; greetingArrived turns the peer's
// key and the shared secret into one key per direction and makes the state secure. Outgoing frames
// are sealed into out_ and written by flush. Incoming bytes pass through receive and takeBytes to
// frameComplete, which opens a frame and shows a finished message through the File base. Each
// direction counts its frames, so both ends must handle them in the same order. Broken rules and
// failed sends end in disconnect.
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == CONNECTION_TAG_SIZE, "sealing adds the tag");
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32, "32-byte direction keys");
static_assert(crypto_scalarmult_BYTES == 32 && crypto_scalarmult_SCALARBYTES == 32, "X25519");

constexpr Int INBOX_SIZE = 65536;
constexpr Int DIRECT_READ = 16384;  // frame bytes still due from which reads bypass the inbox
constexpr Int SERVER_WAIT = 5000;   // ms a server's client may take to greet
constexpr Int ACCEPTS_PER_UPDATE = 64;
static const Byte MAGIC[4] = {'K', 'V', 'N', 'C'};

// --- buffers ---

Byte *Connection::Buffer::grow(Int add) {
  // Size moves forward at once and the caller fills the returned bytes; the pointer holds until
  // the next grow. Capacity rises by half or to the need: capacity 100, size 90 and add 20 need
  // 110 and get 150.
  Int need = size + add;
  if (need > capacity) {
    Long c = Long(capacity) + capacity / 2;
    if (c < need) c = need;
    if (c > 0x7FFFFFFF) c = 0x7FFFFFFF;
    ReallocBytes(data, Int(c), capacity);
    capacity = Int(c);
  }
  Byte *p = data + size;
  size = need;
  return p;
}

void Connection::Buffer::swap(Buffer &other) {
  Byte *d = data;
  Int s = size, c = capacity;
  data = other.data, size = other.size, capacity = other.capacity;
  other.data = d, other.size = s, other.capacity = c;
}

void Connection::Buffer::free() {
  FreeBytes(data);
  size = capacity = 0;
}

// --- keys and sealing ---

static Bool SodiumReady() {
  static const Bool ready = sodium_init() >= 0; // thread-safe, once
  return ready;
}

// The counter goes low byte first into the first 8 bytes and the rest stay zero: 258 gives 02 01
// 00 and so on. A nonce must not repeat under one key, which is why greet restarts the counters
// only together with a new key pair.
static void Nonce(Byte (&nonce)[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES], ULong counter) {
  std::memset(nonce, 0, sizeof(nonce));
  for (Int i = 0; i < 8; i++) nonce[i] = Byte(counter >> (8 * i));
}

static void LengthBytes(Byte (&ad)[4], UInt length) {
  for (Int i = 0; i < 4; i++) ad[i] = Byte(length >> (8 * i));
}

// Seven bits per byte, lowest first, the top bit meaning that more follow: 300 becomes AC 02. A
// 32-bit value takes at most 5 bytes, the room callers must give.
static Int PutVarUInt(Byte *p, UInt v) {
  Int n = 0;
  for (; v >= 0x80; v >>= 7) p[n++] = Byte(v | 0x80);
  p[n++] = Byte(v);
  return n;
}

// Brings a secret of any length to the 32 bytes that key the hash in greetingArrived. Null or
// empty data leaves has false, and then connect and greet refuse to start.
static void HashSecret(Byte (&hash)[32], Bool &has, CPtr data, Int size) {
  has = SodiumReady() && data && size > 0;
  if (has) crypto_generichash(hash, 32, static_cast<const Byte *>(data), size_t(size), nullptr, 0);
  else sodium_memzero(hash, 32);
}

Connection::~Connection() {
  // del keeps the secret's hash so that connect can be used again; only here is it wiped.
  del();
  sodium_memzero(secretHash_, sizeof(secretHash_));
}

void Connection::secret(CPtr data, Int size) { HashSecret(secretHash_, hasSecret_, data, size); }

// --- set-up ---

Bool Connection::connect(const SocketAddress &address) {
  del();
  if (!hasSecret_) return false;
  if (!socket_.createTcp() || !socket_.connect(address, CONNECTION_SEND_WAIT)) {
    socket_.close();
    return false;
  }
  address_ = address;
  return greet();
}

Bool Connection::greet() {
  if (!hasSecret_ || !SodiumReady() || !socket_.is()) return false;
  // The waiting is done by receive and flushWithin with their own time limits, so the socket calls
  // themselves must not block.
  if (!socket_.setBlocking(false)) return false;
  socket_.setNoDelay(); // frames are written whole: nothing gains from waiting for more
  lengthBytes_ = 0;
  frameLength_ = frameDue_ = 0;
  receiveCounter_ = sendCounter_ = 0;
  peerProven_ = false;
  announced_ = -1;
  partsLeftIn_ = partsLeftOut_ = -1;
  File::close();
  inbox_.size = inPos_ = 0;
  frame_.size = message_.size = out_.size = 0;

  randombytes_buf(ownSecret_, sizeof(ownSecret_));
  crypto_scalarmult_base(ownPublic_, ownSecret_);
  // The greeting goes unsealed, as no keys exist yet: a length byte, then command 1, magic 4,
  // version 4 and public key 32, together 41 bytes.
  Byte *g = out_.grow(1 + CONNECTION_GREETING_SIZE);
  g[0] = CONNECTION_GREETING_SIZE;
  g[1] = CONNECTION_GREETING;
  std::memcpy(g + 2, MAGIC, 4);
  for (Int i = 0; i < 4; i++) g[6 + i] = Byte(UInt(CONNECTION_VERSION) >> (8 * i));
  std::memcpy(g + 10, ownPublic_, 32);
  // Set before flush, because a failed flush disconnects and its CONNECTION_NONE must be the last
  // state stored.
  state_.store(CONNECTION_GREETED, std::memory_order_release);
  startMs_.store(OS::TimerMs(), std::memory_order_release);
  return flush();
}

void Connection::goodbye() {
  if (state() == CONNECTION_SECURE && queueSealed(CONNECTION_GOODBYE, nullptr, 0)) flushWithin(0);
  state_.store(CONNECTION_NONE, std::memory_order_release);
}

void Connection::del() {
  // Must come first: a goodbye still needs the send key and the open socket.
  goodbye();
  startMs_.store(0, std::memory_order_release);
  lengthBytes_ = 0;
  frameLength_ = frameDue_ = 0;
  announced_ = -1;
  partsLeftIn_ = partsLeftOut_ = -1;
  receiveCounter_ = sendCounter_ = 0;
  peerProven_ = false;
  socket_.close();
  File::close();
  inbox_.free();
  inPos_ = 0;
  frame_.free();
  message_.free();
  out_.free();
  sodium_memzero(ownSecret_, sizeof(ownSecret_));
  sodium_memzero(receiveKey_, sizeof(receiveKey_));
  sodium_memzero(sendKey_, sizeof(sendKey_));
}

// Storing the state before del also ends a recursion: del calls goodbye, whose flush may fail and
// come back here, but with no secure state goodbye sends nothing.
void Connection::disconnect() {
  state_.store(CONNECTION_NONE, std::memory_order_release); // no goodbye to a peer that broke the rules
  del();
}

UInt Connection::age() const {
  if (state() == CONNECTION_NONE) return 0;
  // Unsigned, so a wrapped timer still works: from 0xFFFFFFF0 to 0x10 is 32 ms.
  return OS::TimerMs() - startMs_.load(std::memory_order_acquire);
}

// --- receiving ---

Bool Connection::lengthAllowed(UInt length) const {
  if (state() == CONNECTION_GREETED) return length == CONNECTION_GREETING_SIZE;
  // Until the peer has proven the secret only its first frame, a clear, may come: an unknown peer
  // gets no memory beyond the inbox.
  if (!peerProven_) return length == CONNECTION_TAG_SIZE + 1;
  // The extra byte is the command. With a 16-byte tag and maxMessage 1000, lengths 17 to 1017
  // pass.
  return length >= CONNECTION_TAG_SIZE + 1 && Long(length) <= Long(maxMessage) + CONNECTION_TAG_SIZE + 1;
}

// True means a message is ready to read through the File base. False covers a timeout, a lost
// connection and a change of state, so the caller has to look at state() to tell them apart.
Bool Connection::receive(Int timeoutMs) {
  Int st = state();
  if (st != CONNECTION_GREETED && st != CONNECTION_SECURE) return false;
  UInt start = OS::TimerMs();
  // At least one read, then more while the time lasts: a peer that never stops sending keeps no
  // caller longer than it asked.
  for (Bool first = true;; first = false) {
    // Bytes left from an earlier read come first: one read may bring several frames, and takeBytes
    // stops after each message.
    if (inPos_ < inbox_.size) {
      Int r = takeBytes();
      if (r != 0) return r > 0;
    }
    Int left = timeoutMs > 0 ? timeoutMs - Int(OS::TimerMs() - start) : 0;
    if (!first && left <= 0) return false;
    if (!socket_.waitReadable(left > 0 ? left : 0)) return false;
    // A long frame is read straight into its buffer; everything else through the inbox.
    Bool direct = lengthBytes_ < 0 && frameDue_ >= UInt(DIRECT_READ);
    // A direct read asks for no more than the frame still lacks, so it cannot swallow the start of
    // the next one. The 1 MiB step lets the buffer grow with what arrives instead of with the
    // announced length.
    Int want = direct ? Int(frameDue_ < (1u << 20) ? frameDue_ : (1u << 20)) : INBOX_SIZE;
    Byte *into;
    if (direct) {
      into = frame_.grow(want);
    } else {
      // Nothing is lost here: takeBytes returns 0 only once the inbox is used up.
      inbox_.size = inPos_ = 0;
      into = inbox_.grow(want);
    }
    Int r = socket_.receive(into, want);
    // grow counted all the wanted bytes, so the part that did not come is given back: 20000 wanted
    // and 15000 read takes 5000 off.
    if (direct) frame_.size -= want - (r > 0 ? r : 0);
    else inbox_.size = r > 0 ? r : 0;
    if (r < 0 && OS::SocketWouldBlock()) continue;
    if (r <= 0) { // the peer's end, or an error
      disconnect();
      return false;
    }
    if (direct) {
      frameDue_ -= UInt(r);
      if (frameDue_ == 0) {
        Int c = frameComplete();
        if (c != 0) return c > 0;
      }
    }
  }
}

// Works through the inbox in two phases that survive between reads. lengthBytes_ from 0 up counts
// the length bytes taken so far; -1 means the frame's body is being collected. Returns 1 for a
// message, 0 when more bytes are needed and -1 when the caller must stop.
Int Connection::takeBytes() {
  while (inPos_ < inbox_.size) {
    if (lengthBytes_ >= 0) {
      Byte b = inbox_.data[inPos_++];
      // Five bytes carry 32 bits: a fifth byte with more than 4 bits, or a sixth, is no length.
      if (lengthBytes_ == 4 && b > 0x0F) {
        disconnect();
        return -1;
      }
      // AC 02 gives 0x2C, then 2 << 7 = 256 on top: 300.
      frameLength_ |= UInt(b & 0x7F) << (7 * lengthBytes_);
      lengthBytes_++;
      if (b & 0x80) continue;
      if (frameLength_ == 0) { // an empty frame is skipped
        lengthBytes_ = 0;
        continue;
      }
      // Checked before a single body byte is stored, so a refused length costs no memory.
      if (!lengthAllowed(frameLength_)) {
        disconnect();
        return -1;
      }
      lengthBytes_ = -1;
      frameDue_ = frameLength_;
      frame_.size = 0;
      if (inPos_ == inbox_.size) break; // the frame's bytes come with the next read
    }
    Int have = inbox_.size - inPos_;
    Int take = frameDue_ < UInt(have) ? Int(frameDue_) : have;
    std::memcpy(frame_.grow(take), inbox_.data + inPos_, size_t(take));
    inPos_ += take;
    frameDue_ -= UInt(take);
    if (frameDue_ == 0) {
      Int c = frameComplete();
      if (c != 0) return c;
    }
  }
  return 0;
}

void Connection::showMessage(Int start, Int size) {
  if (size > 0) File::readMemory(message_.data + start, size);
  else File::close();
}

// Returns as takeBytes does. The length state is reset first, so that whatever the frame holds,
// the next byte begins a new length.
Int Connection::frameComplete() {
  UInt length = frameLength_;
  lengthBytes_ = 0;
  frameLength_ = 0;
  Byte *p = frame_.data;
  if (state() == CONNECTION_GREETED) return greetingArrived(p);

  Byte nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES], ad[4];
  // The counter is not sent; each end keeps its own. A frame lost, repeated or out of order is
  // thus opened with the wrong nonce and fails.
  Nonce(nonce, receiveCounter_);
  LengthBytes(ad, length);
  unsigned long long plainSize = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(p, &plainSize, nullptr, p, length, ad, sizeof(ad), nonce,
                                                 receiveKey_) != 0) {
    disconnect(); // changed, replayed, reordered, injected, or another secret
    return -1;
  }
  receiveCounter_++;
  peerProven_ = true;
  Byte command = p[0];
  const Byte *content = p + 1;
  // The tag is already off plainSize and the command byte goes here: a frame of 27 bytes has 11
  // plain bytes and 10 of content.
  Int size = Int(plainSize) - 1;
  // A valid command returns from inside its case; a break means a broken rule and leads to the
  // disconnect below.
  switch (command) {
    case CONNECTION_WHOLE: {
      // The frame's buffer becomes the message: no copy.
      message_.swap(frame_);
      partsLeftIn_ = -1;
      announced_ = size;
      showMessage(1, size);
      return size > 0 ? 1 : 0;
    }
    case CONNECTION_BEGIN_PARTS: {
      if (size != 4) break;
      Int total = Int(UInt(content[0]) | UInt(content[1]) << 8 | UInt(content[2]) << 16 | UInt(content[3]) << 24);
      // A total with its top bit set turns negative as an Int and is refused here too.
      if (total < 0 || total > maxMessage) break;
      File::close();
      message_.size = 0;
      announced_ = total;
      partsLeftIn_ = total;
      return 0;
    }
    case CONNECTION_PART:
      // Outside a transfer partsLeftIn_ is -1, so even an empty part is refused.
      if (partsLeftIn_ < size) break; // past the announced total, or no transfer
      if (size) std::memcpy(message_.grow(size), content, size_t(size));
      partsLeftIn_ -= size;
      return 0;
    case CONNECTION_END_PARTS:
      if (size != 0 || partsLeftIn_ < 0) break;
      partsLeftIn_ = -1;
      showMessage(0, message_.size);
      return message_.size > 0 ? 1 : 0;
    case CONNECTION_CLEAR:
      if (size != 0) break;
      File::close();
      message_.size = 0;
      partsLeftIn_ = -1;
      return 0;
    default: // a goodbye, a second greeting, an unknown command
      break;
  }
  disconnect();
  return -1;
}

// g starts at the command, without the length byte, so each offset is one less than in greet.
Int Connection::greetingArrived(const Byte *g) {
  if (g[0] != CONNECTION_GREETING || std::memcmp(g + 1, MAGIC, 4) != 0) {
    disconnect();
    return -1;
  }
  Int version = Int(UInt(g[5]) | UInt(g[6]) << 8 | UInt(g[7]) << 16 | UInt(g[8]) << 24);
  if (version != CONNECTION_VERSION) {
    // Kept apart from CONNECTION_NONE so that the owner can tell why it failed; the socket stays
    // open until del.
    state_.store(CONNECTION_VERSION_REFUSED, std::memory_order_release);
    return -1;
  }
  const Byte *peer = g + 9;
  Byte shared[32];
  // Our own key reflected back, or a point of small order (an all-zero result), is refused.
  if (std::memcmp(peer, ownPublic_, 32) == 0 || crypto_scalarmult(shared, ownSecret_, peer) != 0) {
    sodium_memzero(shared, sizeof(shared));
    disconnect();
    return -1;
  }
  // Both ends must hash the same bytes yet send with different keys, so the order of the public
  // keys decides. The end with the lower key sends with the first half of keys, and the other end
  // receives with that half.
  Bool lower = std::memcmp(ownPublic_, peer, 32) < 0;
  Byte input[96], keys[64];
  std::memcpy(input, shared, 32);
  std::memcpy(input + 32, lower ? ownPublic_ : peer, 32);
  std::memcpy(input + 64, lower ? peer : ownPublic_, 32);
  // The secret's hash is the key of this hash: ends with different secrets get different keys, and
  // their first sealed frame fails to open.
  crypto_generichash(keys, sizeof(keys), input, sizeof(input), secretHash_, sizeof(secretHash_));
  std::memcpy(sendKey_, lower ? keys : keys + 32, 32);
  std::memcpy(receiveKey_, lower ? keys + 32 : keys, 32);
  sodium_memzero(shared, sizeof(shared));
  sodium_memzero(input, sizeof(input));
  sodium_memzero(keys, sizeof(keys));
  sodium_memzero(ownSecret_, sizeof(ownSecret_));
  state_.store(CONNECTION_SECURE, std::memory_order_release);
  // This empty clear is the proof of the secret that the peer waits for before it allows longer
  // frames.
  if (queueSealed(CONNECTION_CLEAR, nullptr, 0)) flush();
  return -1; // the state changed: the caller looks again
}

// --- sending ---

Bool Connection::secureForSend() {
  // Lets a caller send right after connect: the wait ends as soon as the peer's greeting has been
  // handled.
  if (state() == CONNECTION_GREETED) receive(CONNECTION_SEND_WAIT);
  return state() == CONNECTION_SECURE;
}

// One sealed frame at the end of the send buffer: command, then content or size bytes of source.
Bool Connection::queueSealed(Byte command, CPtr content, Int size, File *source) {
  Long plain = Long(size) + 1, sealed = plain + CONNECTION_TAG_SIZE;
  // Reckoned in Long so that the sum cannot wrap; 5 is the longest length prefix.
  if (size < 0 || Long(out_.size) + sealed + 5 > 0x7FFFFFFF) return false;
  Int mark = out_.size;
  Byte head[5];
  Int headSize = PutVarUInt(head, UInt(sealed));
  Byte *h = out_.grow(headSize + Int(sealed));
  std::memcpy(h, head, size_t(headSize));
  Byte *p = h + headSize;
  p[0] = command;
  if (source) {
    if (!source->get(p + 1, size)) {
      // Takes back the half-made frame. sendCounter_ has not moved yet, so the next frame still
      // has the number the peer expects.
      out_.size = mark;
      return false;
    }
  } else if (size) {
    std::memcpy(p + 1, content, size_t(size));
  }
  Byte nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES], ad[4];
  Nonce(nonce, sendCounter_++);
  LengthBytes(ad, UInt(sealed));
  // Seals in place; the tag lands in the extra bytes that sealed reserved behind the plain text.
  crypto_aead_xchacha20poly1305_ietf_encrypt(p, nullptr, p, size_t(plain), ad, sizeof(ad), nullptr, nonce, sendKey_);
  return true;
}

// Without flushNow the sealed frame waits in out_ and leaves with the next flush, which lets
// several small messages share one send.
Bool Connection::sendMessage(File &source, Int size, Bool flushNow) {
  if (size == 0) return true;
  if (size < 0 || size > maxMessage || !secureForSend()) return false;
  if (!queueSealed(CONNECTION_WHOLE, nullptr, size, &source)) return false;
  return !flushNow || flush();
}

Bool Connection::beginParts(Int total, Bool flushNow) {
  if (total < 0 || total > maxMessage || !secureForSend()) return false;
  Byte t[4];
  LengthBytes(t, UInt(total));
  if (!queueSealed(CONNECTION_BEGIN_PARTS, t, 4)) return false;
  partsLeftOut_ = total;
  return !flushNow || flush();
}

Bool Connection::sendPart(File &source, Int size, Bool flushNow) {
  if (size == 0) return true;
  // partsLeftOut_ is -1 with no transfer open. After a total of 10, parts of 6 and 4 leave 0, and
  // a further byte is refused.
  if (size < 0 || !secureForSend() || partsLeftOut_ < size) return false;
  if (!queueSealed(CONNECTION_PART, nullptr, size, &source)) return false;
  partsLeftOut_ -= size;
  return !flushNow || flush();
}

Bool Connection::endParts(Bool flushNow) {
  if (!secureForSend() || partsLeftOut_ < 0) return false;
  if (!queueSealed(CONNECTION_END_PARTS, nullptr, 0)) return false;
  partsLeftOut_ = -1;
  return !flushNow || flush();
}

Bool Connection::flush() { return flushWithin(CONNECTION_SEND_WAIT); }

// A send that takes only part goes on with the rest; a full socket is waited for up to waitMs.
Bool Connection::flushWithin(Int waitMs) {
  if (!socket_.is()) return false;
  Int sent = 0;
  while (sent < out_.size) {
    Int r = socket_.send(out_.data + sent, out_.size - sent);
    if (r > 0) {
      sent += r;
      continue;
    }
    if (r < 0 && OS::SocketWouldBlock() && socket_.waitWritable(waitMs)) continue;
    // Part of a frame may be out already and the peer could not find the next frame's start, so
    // the connection cannot go on.
    disconnect();
    return false;
  }
  out_.size = 0;
  return true;
}

Bool Connection::flushWait(Int timeoutMs) { return flush() && socket_.waitWritable(timeoutMs); }

// --- the server ---

Bool ConnectionServer::Client::alive() {
  Int s = connection.state();
  // The time limit holds for the greeting alone; a secure client may stay silent for as long as it
  // likes.
  return s == CONNECTION_SECURE || (s == CONNECTION_GREETED && connection.age() <= UInt(SERVER_WAIT));
}

ConnectionServer::ConnectionServer() : clients(CreateSlot, this) {
  clients.mode = MAP_NULL;
  clientType<Client>();
}

ConnectionServer::~ConnectionServer() {
  del();
  sodium_memzero(secretHash_, sizeof(secretHash_));
}

// Called by the map when get meets a new address; newClient_ makes the client type chosen through
// clientType.
Bool ConnectionServer::CreateSlot(ClientSlot &slot, const SocketAddress &key, Ptr server) {
  slot.client = static_cast<ConnectionServer *>(server)->newClient_();
  return true;
}

void ConnectionServer::secret(CPtr data, Int size) { HashSecret(secretHash_, hasSecret_, data, size); }

Bool ConnectionServer::listen(const SocketAddress &address) {
  listener_.close();
  // Non-blocking, so that accept in update returns at once when nobody is waiting.
  if (listener_.createTcp() && listener_.listen(address) && listener_.setBlocking(false)) return true;
  listener_.close();
  return false;
}

SocketAddress ConnectionServer::address() const {
  SocketAddress a;
  listener_.localAddress(a);
  return a;
}

// Takes in new peers, at most ACCEPTS_PER_UPDATE in a call so that a rush cannot hold the caller,
// then drops the clients that are no longer alive. The map's lock is taken anew for each peer,
// giving other threads a turn.
void ConnectionServer::update() {
  for (Int i = 0; i < ACCEPTS_PER_UPDATE; i++) {
    Socket socket;
    SocketAddress peer;
    if (!listener_.accept(socket, peer)) break;
    ThreadLockGuard guard(clients.threadLock);
    if (!hasSecret_ || clients.count >= maxClients) continue; // closed by socket's destructor
    // The same address again: the old connection is over, whatever its record thinks.
    for (Int e = 0; e < clients.count; e++)
      if (clients.key(e) == peer) {
        clients.removeAt(e);
        break;
      }
    ClientSlot *slot = clients.get(peer);
    if (!slot || !slot->client) continue;
    Connection &c = slot->client->connection;
    // The secret must be in place before greet, which refuses to run without one.
    std::memcpy(c.secretHash_, secretHash_, sizeof(secretHash_));
    c.hasSecret_ = true;
    c.socket_.handle = socket.handle;
    // The connection owns the handle now; -1 keeps the local socket's destructor from closing it.
    socket.handle = -1;
    c.address_ = peer;
    // The result is not needed: a failed send leaves the state at CONNECTION_NONE, and the sweep
    // below removes the client.
    c.greet();
    slot->client->attach(this);
  }
  ThreadLockGuard guard(clients.threadLock);
  // From the last down, so that a removal does not make the loop skip an entry.
  for (Int e = clients.count - 1; e >= 0; e--)
    if (!clients.data(e).client || !clients.data(e).client->alive()) clients.removeAt(e);
}

Int ConnectionServer::clientCount() {
  ThreadLockGuard guard(clients.threadLock);
  return clients.count;
}

void ConnectionServer::del() {
  listener_.close();
  clients.del();
}

} // namespace KV
