// Cooking streams: the write buffer that collects cooked bytes and the read buffer that hands a
// block of them to mesh creation. Values are in the processor's order (little-endian).
#pragma once
#include "misc/Types.h"
#include "port/physics/Sdk.h"

namespace KV {

// Grows by the needed size plus 8192 bytes at a time. The reads do nothing and give 0.
struct MemoryWriteBuffer : Phys::Stream {
  UInt currentSize = 0, maxSize = 0;
  Byte *data = nullptr; // owned; an owner that takes it over clears it

  MemoryWriteBuffer() = default;
  MemoryWriteBuffer(const MemoryWriteBuffer &) = delete;
  MemoryWriteBuffer &operator=(const MemoryWriteBuffer &) = delete;
  ~MemoryWriteBuffer() override;

  Byte readByte() override { return 0; }
  UShort readWord() override { return 0; }
  UInt readDword() override { return 0; }
  Flt readFloat() override { return 0; }
  Dbl readDouble() override { return 0; }
  void readBuffer(Ptr, UInt) override {}
  Phys::Stream &storeByte(Byte b) override { return storeBuffer(&b, 1); }
  Phys::Stream &storeWord(UShort w) override { return storeBuffer(&w, 2); }
  Phys::Stream &storeDword(UInt d) override { return storeBuffer(&d, 4); }
  Phys::Stream &storeFloat(Flt f) override { return storeBuffer(&f, 4); }
  Phys::Stream &storeDouble(Dbl d) override { return storeBuffer(&d, 8); }
  Phys::Stream &storeBuffer(CPtr buffer, UInt size) override;
};

// Reads a block the caller owns and keeps alive. It knows the block's size: a read past the end
// gives zeros, reads nothing, and marks the stream failed. The stores do nothing.
struct MemoryReadBuffer : Phys::Stream {
  const Byte *buffer; // the cursor
  const Byte *end;
  Bool failed = false;

  MemoryReadBuffer(CPtr block, UInt size)
      : buffer(static_cast<const Byte *>(block)), end(static_cast<const Byte *>(block) + size) {}

  Byte readByte() override { Byte v = 0; readBuffer(&v, 1); return v; }
  UShort readWord() override { UShort v = 0; readBuffer(&v, 2); return v; }
  UInt readDword() override { UInt v = 0; readBuffer(&v, 4); return v; }
  Flt readFloat() override { Flt v = 0; readBuffer(&v, 4); return v; }
  Dbl readDouble() override { Dbl v = 0; readBuffer(&v, 8); return v; }
  void readBuffer(Ptr out, UInt size) override;
  Phys::Stream &storeByte(Byte) override { return *this; }
  Phys::Stream &storeWord(UShort) override { return *this; }
  Phys::Stream &storeDword(UInt) override { return *this; }
  Phys::Stream &storeFloat(Flt) override { return *this; }
  Phys::Stream &storeDouble(Dbl) override { return *this; }
  Phys::Stream &storeBuffer(CPtr, UInt) override { return *this; }
  Bool readFailed() const override { return failed; }
};

} // namespace KV
