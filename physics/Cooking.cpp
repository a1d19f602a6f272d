// Cooking streams.
#include "physics/Cooking.h"
#include "misc/Memory.h"

#include <cstring>

namespace KV {

// Gathers cooked bytes in one owned, growing block and reads a block back within its bounds.
// Growing moves the bytes, so pointers into data do not survive a store.
MemoryWriteBuffer::~MemoryWriteBuffer() {
  Ptr block = data;
  FreeBytes(block);
}

Phys::Stream &MemoryWriteBuffer::storeBuffer(CPtr buffer, UInt size) {
  if (!size) return *this;
  if (maxSize < currentSize + size) {
    UInt grown = currentSize + size + 8192;
    Byte *fresh = static_cast<Byte *>(AllocBytes(grown));
    if (currentSize) std::memcpy(fresh, data, currentSize);
    Ptr old = data;
    FreeBytes(old);
    data = fresh;
    maxSize = grown;
  }
  std::memcpy(data + currentSize, buffer, size);
  currentSize += size;
  return *this;
}

void MemoryReadBuffer::readBuffer(Ptr out, UInt size) {
  // A failed stream stays failed: later reads give zeros even if they would fit.
  if (failed || UInt(end - buffer) < size) {
    failed = true;
    std::memset(out, 0, size);
    return;
  }
  std::memcpy(out, buffer, size);
  buffer += size;
}

} // namespace KV
