// A sound device that plays nothing and records the calls it gets, for testing the code above the
// layer by the calls it makes. Buffers hold their bytes; the play cursor is whatever the test sets.
// Refusals are asked for by the test. The device outlives release() (the test owns it).
#pragma once
#include "port/audio/Audio.h"

#include <vector>

namespace KV {
namespace Audio {

class RecordingDevice : public Device {
 public:
  enum CallKind : Int {
    CALL_CREATE_BUFFER, // a: algorithm (3D) or -1, b: 1 for 3D, c: 1 for global focus
    CALL_QUERY_3D,
    CALL_RELEASE_BUFFER,
    CALL_LOCK,          // a: offset, b: bytes
    CALL_UNLOCK,        // b: bytes
    CALL_SET_CURSOR,    // a: byte
    CALL_GET_CURSOR,
    CALL_PLAY,          // a: loop
    CALL_STOP,
    CALL_VOLUME,        // a: hundredths
    CALL_FREQUENCY,     // a: hz
    CALL_POSITION,      // v
    CALL_VELOCITY,      // v
    CALL_MIN_DISTANCE,  // f
    CALL_LISTENER_POSITION,
    CALL_LISTENER_VELOCITY,
    CALL_LISTENER_ORIENTATION, // v: forward, w: up
    CALL_COMMIT,
    CALL_RELEASE_DEVICE,
  };
  struct Call {
    CallKind kind = CALL_COMMIT;
    Int a = 0, b = 0, c = 0;
    Flt f = 0;
    Vec v{0, 0, 0}, w{0, 0, 0};
  };
  struct Record; // a buffer made here

  std::vector<Call> calls;
  Bool listener = true;          // the primary buffer gives a listener
  Bool buffersFail = false;      // every createBuffer is refused
  UInt refusedAlgorithms = 0;    // bit n: 3D buffers asking for algorithm n are refused
  Bool refuse3DInterface = false;
  Bool locksFail = false;
  Int cursor = 0;                // what getCursor answers for every buffer
  Int buffersLive = 0, releases = 0;

  ~RecordingDevice() override;
  void clearCalls() { calls.clear(); }
  std::vector<Call> callsOf(CallKind kind) const;
  // The bytes a buffer made here holds.
  static const std::vector<Byte> &bytes(Buffer *buffer);

  void release() override;
  Bool hasListener() override { return listener; }
  void listenerPosition(const Vec &pos) override;
  void listenerVelocity(const Vec &vel) override;
  void listenerOrientation(const Vec &forward, const Vec &up) override;
  void commit() override;
  Buffer *createBuffer(const BufferDesc &desc) override;
  Bool query3D(Buffer *buffer) override;
  void releaseBuffer(Buffer *buffer) override;
  Bool lock(Buffer *buffer, Int offset, Int bytes, Byte *&data, Int &got) override;
  void unlock(Buffer *buffer, Byte *data, Int bytes) override;
  Bool setCursor(Buffer *buffer, Int byte) override;
  Bool getCursor(Buffer *buffer, Int &playByte) override;
  Bool play(Buffer *buffer, Bool loop) override;
  void stop(Buffer *buffer) override;
  Bool playing(Buffer *buffer) override;
  void setVolume(Buffer *buffer, Int hundredths) override;
  void setFrequency(Buffer *buffer, Int hz) override;
  void setPosition(Buffer *buffer, const Vec &pos) override;
  Bool getPosition(Buffer *buffer, Vec &pos) override;
  void setVelocity(Buffer *buffer, const Vec &vel) override;
  void setMinDistance(Buffer *buffer, Flt distance) override;
  Bool getMinDistance(Buffer *buffer, Flt &distance) override;
  void setActive(Bool) override {}

 private:
  void record(CallKind kind, Int a = 0, Int b = 0, Int c = 0);
  std::vector<Record *> records;
};

} // namespace Audio
} // namespace KV
