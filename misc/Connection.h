// Secure connection: framed messages over one TCP socket, sealed so that nothing on the wire can
// be read, changed, replayed or injected without the shared secret; and the connection server,
// which keeps the connections of its clients. Everything is polled: nothing here starts a thread.
// Sections: the connection, the server.
//
// Frame: its length n as a 7-bit variable-length integer, then n bytes. The greeting frame goes in
// the clear: command 0, "KVNC", Int version, the sender's ephemeral X25519 public key (n = 41).
// Every later frame is sealed with XChaCha20-Poly1305: n = 16 + the clear frame (one command byte
// and its content); the nonce is a counter per direction, the associated data the 4-byte length n.
// The two direction keys are BLAKE2b, keyed by the BLAKE2b hash of the secret, over the X25519
// result and both public keys, the lower first; the end with the lower key sends with the first.
// Each end's first sealed frame is a "clear", so a wrong secret fails at once.
//
// Threads: a connection is used by one thread at a time, except state and age, which any thread
// may read (the server tests its clients while their own threads poll them).
#pragma once
#include "misc/File.h"
#include "misc/Map.h"
#include "misc/Socket.h"

#include <atomic>

namespace KV {

// --- the connection ---

enum ConnectionState : Int {
  CONNECTION_NONE = 0,
  CONNECTION_VERSION_REFUSED = 1, // the peer speaks another version; nothing more is received
  CONNECTION_GREETED = 2,         // our greeting is sent, the peer's has not come
  CONNECTION_SECURE = 3,
};

enum ConnectionCommand : Byte {
  CONNECTION_GREETING = 0,
  CONNECTION_GOODBYE = 1,
  CONNECTION_WHOLE = 2,       // a whole message
  CONNECTION_BEGIN_PARTS = 3, // Int total
  CONNECTION_PART = 4,
  CONNECTION_END_PARTS = 5,
  CONNECTION_CLEAR = 6,       // the current message is emptied
};

constexpr Int CONNECTION_VERSION = 2;
constexpr Int CONNECTION_GREETING_SIZE = 41; // frame length of the greeting
constexpr Int CONNECTION_TAG_SIZE = 16;      // what sealing adds to a frame
constexpr Int CONNECTION_SEND_WAIT = 10000;  // ms: for the peer's greeting, and for room to send
constexpr Int CONNECTION_DEFAULT_MAX_MESSAGE = 64 << 20;

// The connection itself is the File of the message last received (read it after receive is true).
class Connection : public File {
 public:
  // Setting: the largest message, whole or announced in parts, that is sent or accepted. A frame
  // announcing more disconnects before anything is allocated for it.
  Int maxMessage = CONNECTION_DEFAULT_MAX_MESSAGE;

  Connection() = default;
  ~Connection();

  // The shared secret, kept as its hash; set before connect or greet. Empty: connect and greet fail.
  void secret(CPtr data, Int size);

  Bool connect(const SocketAddress &address); // del, connect within 10 s, greet
  Bool greet();                               // over the socket as it is: our greeting, state 2
  // Takes in frames for up to timeoutMs; true when a (non-empty) message became ready. Returns
  // early when the state changes (the greeting came, or the connection ended).
  Bool receive(Int timeoutMs);

  // Sending: in state 2 first waits up to 10 s for the peer's greeting; not secure: false. A frame
  // is queued only whole (a source that runs short queues nothing); flush as asked.
  Bool sendMessage(File &source, Int size, Bool flush = true); // size 0: true, nothing sent
  Bool beginParts(Int total, Bool flush = true);
  Bool sendPart(File &source, Int size, Bool flush = true); // false past the announced total
  Bool endParts(Bool flush = true);
  Bool flush();                    // the queued frames out, waiting up to 10 s whenever the socket is full
  Bool flushWait(Int timeoutMs);   // flush, then the socket can take more within timeoutMs
  void goodbye();                  // tells the peer without waiting; state 0
  void del();                      // goodbye, close, empty; the secret stays

  Int state() const { return state_.load(std::memory_order_acquire); }
  UInt age() const; // ms since the greeting was sent; 0 in state 0
  Int announcedSize() const { return announced_; } // total of the last parts, or size of the last whole message; -1 none
  const SocketAddress &address() const { return address_; }
  Socket &socket() { return socket_; }

 private:
  // A contiguous byte run that grows as it is filled.
  struct Buffer {
    Byte *data = nullptr;
    Int size = 0, capacity = 0;
    Buffer() = default;
    ~Buffer() { free(); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    void swap(Buffer &other);
    Byte *grow(Int add); // size += add, the new bytes' address (not initialised)
    void free();
  };

  std::atomic<Int> state_{CONNECTION_NONE};
  std::atomic<UInt> startMs_{0};
  Int lengthBytes_ = 0;  // bytes of the frame length read; -1 once it is complete
  UInt frameLength_ = 0; // the length being read, then the whole frame's length
  UInt frameDue_ = 0;    // bytes of the frame still to come
  Int announced_ = -1;
  Long partsLeftIn_ = -1, partsLeftOut_ = -1; // bytes a parts transfer may still carry; -1 none
  ULong receiveCounter_ = 0, sendCounter_ = 0; // the nonces
  Bool peerProven_ = false; // a sealed frame of the peer has opened
  Bool hasSecret_ = false;
  Byte secretHash_[32] = {};
  Byte ownSecret_[32] = {}, ownPublic_[32] = {};
  Byte receiveKey_[32] = {}, sendKey_[32] = {};
  Buffer inbox_;       // bytes read from the socket and not yet taken; inPos_ the next
  Int inPos_ = 0;
  Buffer frame_;       // the frame being read
  Buffer message_;     // the message being put together; the File reads it in place
  Buffer out_;         // frames waiting to be sent
  Socket socket_;
  SocketAddress address_;

  void disconnect(); // quietly: state 0, del
  Bool secureForSend();
  Bool queueSealed(Byte command, CPtr content, Int size, File *source = nullptr);
  Bool flushWithin(Int waitMs);
  Bool lengthAllowed(UInt length) const;
  Int takeBytes();        // 1 a message is ready, 0 more is needed, -1 stop (state changed)
  Int frameComplete();
  Int greetingArrived(const Byte *frame);
  void showMessage(Int start, Int size); // the File reads message_ from start

  friend struct ConnectionServer;
};

// --- the server ---

// Keeps the connections of its clients in a map keyed by the peer's address (its own lock guards
// it: take it around any walk over the clients). A derived server supplies its own client type
// through clientType; a client record's attach starts its work, alive tells whether it is still
// in use. Servers listen where they are told: SocketAddress::Loopback for this machine only.
struct ConnectionServer {
  struct Client {
    Connection connection;

    virtual void attach(ConnectionServer *server) {}
    // Secure, or waiting for the peer's greeting for at most 5 s.
    virtual Bool alive();
    virtual ~Client() = default;
  };
  // The element of the client map: it owns its client record.
  struct ClientSlot {
    Client *client = nullptr;
    ClientSlot() = default;
    ~ClientSlot() { delete client; }
    ClientSlot(const ClientSlot &) = delete;
    ClientSlot &operator=(const ClientSlot &) = delete;
  };

  Int maxClients = 64; // setting: connections beyond it are closed at once
  Map<SocketAddress, ClientSlot, Compare> clients;

  ConnectionServer();
  virtual ~ConnectionServer();

  template <typename C> void clientType() {
    newClient_ = []() -> Client * { return new C; };
  }
  void secret(CPtr data, Int size); // given to every client; empty: clients are refused
  Bool listen(const SocketAddress &address = SocketAddress::Loopback(0)); // default: this machine, any port
  SocketAddress address() const; // where it listens, with the port the system chose
  // Accepts, greets and attaches new clients, then deletes those no longer alive.
  void update();
  Int clientCount();
  void del(); // stops listening and deletes every client

 private:
  Socket listener_;
  Bool hasSecret_ = false;
  Byte secretHash_[32] = {};
  Client *(*newClient_)() = nullptr;

  static Bool CreateSlot(ClientSlot &slot, const SocketAddress &key, Ptr server);
};

} // namespace KV
