/*
 * Each device call is first appended to the calls log, then takes whatever small effect it has on
 * the buffer's Record, so refused requests show up in the log too. The Buffer pointers handed out
 * are Record pointers in disguise, owned by the records list until releaseBuffer or the destructor
 * deletes them. Playing state, position and minimum distance are read back without leaving a log
 * entry.
 */
#include "port/audio/RecordingDevice.h"

namespace KV {
namespace Audio {

struct RecordingDevice::Record {
  BufferDesc desc;
  std::vector<Byte> bytes;
  Bool playing = false, locked = false;
  Vec pos{0, 0, 0};
  Flt minDistance = 1;
};

// Null passes through as null, so a method that accepts a null buffer must test for it before
// using the result.
static RecordingDevice::Record *Rec(Buffer *b) { return reinterpret_cast<RecordingDevice::Record *>(b); }

RecordingDevice::~RecordingDevice() {
  for (Record *r : records) delete r;
}

// Vector and float arguments don't fit here; callers write them into calls.back() right
// afterwards, before anything else is logged.
void RecordingDevice::record(CallKind kind, Int a, Int b, Int c) {
  Call call;
  call.kind = kind;
  call.a = a;
  call.b = b;
  call.c = c;
  calls.push_back(call);
}

std::vector<RecordingDevice::Call> RecordingDevice::callsOf(CallKind kind) const {
  std::vector<Call> out;
  for (const Call &c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

const std::vector<Byte> &RecordingDevice::bytes(Buffer *buffer) { return Rec(buffer)->bytes; }

void RecordingDevice::release() {
  record(CALL_RELEASE_DEVICE);
  releases++;
}

void RecordingDevice::listenerPosition(const Vec &pos) {
  record(CALL_LISTENER_POSITION);
  calls.back().v = pos;
}

void RecordingDevice::listenerVelocity(const Vec &vel) {
  record(CALL_LISTENER_VELOCITY);
  calls.back().v = vel;
}

void RecordingDevice::listenerOrientation(const Vec &forward, const Vec &up) {
  record(CALL_LISTENER_ORIENTATION);
  calls.back().v = forward;
  calls.back().w = up;
}

void RecordingDevice::commit() { record(CALL_COMMIT); }

Buffer *RecordingDevice::createBuffer(const BufferDesc &desc) {
  record(CALL_CREATE_BUFFER, desc.is3D ? desc.algorithm : -1, desc.is3D, desc.globalFocus);
  if (buffersFail) return nullptr;
  // The shift binds before the mask: with refusedAlgorithms 5 (binary 101), algorithms 0 and 2 are
  // refused and 1 is accepted.
  if (desc.is3D && (refusedAlgorithms >> desc.algorithm & 1)) return nullptr;
  Record *r = new Record;
  r->desc = desc;
  r->bytes.assign(desc.bytes, 0xEE); // neither silence value, so unfilled bytes show
  records.push_back(r);
  buffersLive++;
  return reinterpret_cast<Buffer *>(r);
}

Bool RecordingDevice::query3D(Buffer *b) {
  record(CALL_QUERY_3D);
  return b && Rec(b)->desc.is3D && !refuse3DInterface;
}

void RecordingDevice::releaseBuffer(Buffer *b) {
  record(CALL_RELEASE_BUFFER);
  // Searching by address means a null or unknown pointer is never dereferenced: it is logged, but
  // the list and buffersLive stay as they were.
  for (size_t i = 0; i < records.size(); i++)
    if (reinterpret_cast<Buffer *>(records[i]) == b) {
      delete records[i];
      records.erase(records.begin() + i);
      buffersLive--;
      return;
    }
}

Bool RecordingDevice::lock(Buffer *b, Int offset, Int bytes, Byte *&data, Int &got) {
  record(CALL_LOCK, offset, bytes);
  Record *r = Rec(b);
  // A buffer holds one lock at a time, and a refusal leaves data and got untouched.
  if (!r || locksFail || r->locked || offset < 0 || offset >= r->desc.bytes) return false;
  // The range stops at the buffer's end instead of wrapping: with 100 bytes, offset 80 and 50
  // asked, got is 20. A negative size means the rest.
  if (bytes < 0 || bytes > r->desc.bytes - offset) bytes = r->desc.bytes - offset;
  r->locked = true;
  data = r->bytes.data() + offset;
  got = bytes;
  return true;
}

void RecordingDevice::unlock(Buffer *b, Byte *, Int bytes) {
  record(CALL_UNLOCK, 0, bytes);
  if (b) Rec(b)->locked = false;
}

Bool RecordingDevice::setCursor(Buffer *, Int byte) {
  record(CALL_SET_CURSOR, byte);
  return true;
}

// Neither play nor setCursor moves this value.
Bool RecordingDevice::getCursor(Buffer *, Int &playByte) {
  record(CALL_GET_CURSOR);
  playByte = cursor;
  return true;
}

Bool RecordingDevice::play(Buffer *b, Bool loop) {
  record(CALL_PLAY, loop);
  Rec(b)->playing = true;
  return true;
}

void RecordingDevice::stop(Buffer *b) {
  record(CALL_STOP);
  Rec(b)->playing = false;
}

// No time passes here, so a buffer played without looping also stays playing until stop.
Bool RecordingDevice::playing(Buffer *b) { return Rec(b)->playing; }

void RecordingDevice::setVolume(Buffer *, Int hundredths) { record(CALL_VOLUME, hundredths); }

void RecordingDevice::setFrequency(Buffer *, Int hz) { record(CALL_FREQUENCY, hz); }

void RecordingDevice::setPosition(Buffer *b, const Vec &pos) {
  record(CALL_POSITION);
  calls.back().v = pos;
  // Stored at once, so getPosition sees it without a commit.
  Rec(b)->pos = pos;
}

Bool RecordingDevice::getPosition(Buffer *b, Vec &pos) {
  pos = Rec(b)->pos;
  return true;
}

void RecordingDevice::setVelocity(Buffer *, const Vec &vel) {
  record(CALL_VELOCITY);
  calls.back().v = vel;
}

void RecordingDevice::setMinDistance(Buffer *b, Flt distance) {
  record(CALL_MIN_DISTANCE);
  calls.back().f = distance;
  Rec(b)->minDistance = distance;
}

Bool RecordingDevice::getMinDistance(Buffer *b, Flt &distance) {
  distance = Rec(b)->minDistance;
  return true;
}

} // namespace Audio
} // namespace KV
