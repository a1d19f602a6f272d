// File object: opening, position, reading, writing, variable-length integers, raw arrays, strings.
#include "misc/File.h"
#include "misc/Char.h"
#include "misc/MemCommon.h"
#include "misc/Memory.h"
#include "misc/Secure.h"
#include "misc/System.h"
#include "misc/App.h"
#include "port/os/File.h"

#include <cstring>
#include <utility>

namespace KV {

FilePakHooks PakHooks;

// Caps the piece that copy chooses for itself; a bufferSize given by the caller is not limited by
// it.
static constexpr Int COPY_PIECE_MAX = 2097152;
static constexpr Int CRC_PIECE = 65536;
static constexpr Int INITIAL_MEM_BLOCK = 32;

template <typename T> static T Min(T a, T b) { return a < b ? a : b; }

// The cipher's running offset: the low 32 bits of the absolute position.
static Int CipherOffset(Long absolute) { return Int(UInt(ULong(absolute))); }

// --- opening ---
File::File() : memory_(1, INITIAL_MEM_BLOCK) {}

// The result of readMemory is dropped here, so a caller learns of a refused block through is().
File::File(CPtr data, Long size, Secure *cipher) : File() { readMemory(data, size, cipher); }

// The order matters for a disk file: pending bytes need both the handle and the buffer, so the
// flush comes first. The buffer is freed for FILE_DISK alone, because for fixed memory buffer_
// points at the caller's data. The openers call this first and rely on finding every field at its
// default.
File &File::close() {
  if (kind_ == FILE_DISK) {
    if (writing_) flush();
    OS::DiskClose(handle_);
    FreeBytes(buffer_);
  }
  memory_.del();
  kind_ = FILE_CLOSED;
  writing_ = false;
  offset_ = pos_ = size_ = 0;
  pak_ = nullptr;
  cipher_ = nullptr;
  buffer_ = nullptr;
  memSize_ = 0;
  buffered_ = bufferPos_ = 0;
  handle_ = -1;
  return *this;
}

Bool File::readMemory(CPtr data, Long size, Secure *cipher) {
  close();
  // Null data with size 0 is accepted and gives an open, empty stream; null data with a size is
  // refused.
  if (size < 0 || (!data && size)) return false;
  kind_ = FILE_MEM_FIXED;
  // The const is cast away just to share buffer_ with disk files; the put paths refuse this kind,
  // so the caller's bytes are not written.
  buffer_ = static_cast<Byte *>(const_cast<Ptr>(data));
  memSize_ = size_ = size;
  cipher_ = cipher;
  return true;
}

File &File::writeMemory(Int blockSize, Secure *cipher) {
  close();
  // The block size is fixed when the container is constructed, so it is destroyed and built again
  // in place. The close above has already released its blocks.
  memory_.~_Memb();
  _Memb::construct(&memory_, 1, blockSize > 0 ? blockSize : 1);
  kind_ = FILE_MEM_GROW;
  cipher_ = cipher;
  return *this;
}

File &File::resetMemory() {
  if (kind_ == FILE_MEM_GROW) {
    memory_.del();
    offset_ = pos_ = size_ = 0;
  }
  return *this;
}

// Fields are set once the handle, the length and the buffer have all been obtained, so each early
// return leaves the File closed and no handle open.
Bool File::openDisk(const Str &path, Int mode, Secure *cipher) {
  close();
  if (!path.length()) return false;
  Int handle = OS::DiskOpen(path.text(), OS::DiskOpenMode(mode));
  // The retry is for reading alone: a failed write or append is not redirected into the data
  // folder.
  if (handle < 0 && mode == OS::DISK_READ && !IsFullPath(path) && PakHooks.dataFolder) {
    Str folder = PakHooks.dataFolder();
    if (folder.length()) handle = OS::DiskOpen((folder + path).text(), OS::DISK_READ);
  }
  if (handle < 0) return false;
  Long length = mode == OS::DISK_WRITE ? 0 : OS::DiskLength(handle);
  buffer_ = static_cast<Byte *>(AllocBytes(FILE_BUFFER_SIZE));
  if (length < 0 || !buffer_) {
    FreeBytes(buffer_);
    OS::DiskClose(handle);
    return false;
  }
  kind_ = FILE_DISK;
  writing_ = mode != OS::DISK_READ;
  handle_ = handle;
  cipher_ = cipher;
  size_ = length;
  if (mode == OS::DISK_APPEND) pos_ = length; // DiskOpen left the handle at the end
  return true;
}

Bool File::readDisk(const Str &path, Secure *cipher) { return openDisk(path, OS::DISK_READ, cipher); }
Bool File::write(const Str &path, Secure *cipher) { return openDisk(path, OS::DISK_WRITE, cipher); }
Bool File::append(const Str &path, Secure *cipher) { return openDisk(path, OS::DISK_APPEND, cipher); }

Bool File::readPakEntry(const FilePakEntry &entry) {
  if (entry.removed || entry.offset < 0 || entry.storedSize < 0) {
    close();
    return false;
  }
  // The offset is tested first so that the subtraction cannot go negative, and no sum is formed
  // that could overflow. With memorySize 100, offset 90 and storedSize 20, 20 > 10 refuses the
  // entry.
  if (entry.inMemory) {
    // The entry must lie inside the pak's memory; checked here too, as the entry may come from any caller.
    if (entry.offset > entry.memorySize || entry.storedSize > entry.memorySize - entry.offset ||
        !readMemory(entry.memory, entry.memorySize, entry.cipher)) {
      close();
      return false;
    }
  } else if (kind_ == FILE_DISK && !writing_ && pak_ && pak_ == entry.pak) {
    // What is buffered belongs to the old position; left in place, it would be handed out as the
    // first bytes of the new entry.
    buffered_ = bufferPos_ = 0; // the same pak: its handle serves again
  } else if (!readDisk(entry.path, entry.cipher)) {
    return false;
  }
  // These fields are set after the opening calls, since those go through close, which would clear
  // them.
  pak_ = entry.pak;
  offset_ = entry.offset;
  pos_ = 0;
  size_ = entry.storedSize;
  // Disk reads take whatever lies at the handle's own position, so it must be moved to the entry's
  // start. The memory kinds compute their address from offset_ + pos_ on each transfer and need no
  // seek.
  if (kind_ == FILE_DISK && OS::DiskSeek(handle_, offset_) != offset_) {
    close();
    return false;
  }
  return true;
}

Bool File::readPak(const FilePakEntry &entry) {
  if (!readPakEntry(entry)) return false;
  if (!entry.compressed) return true;
  File plain;
  plain.writeMemory(FILE_PAK_MEM_BLOCK);
  if (!PakHooks.decompress || !PakHooks.decompress(*this, plain)) {
    close();
    return false;
  }
  // This File takes over the decompressed memory, while plain receives the pak source and closes
  // it. From here on offset() is 0 and pak() is null, as for any growable memory stream.
  swap(plain);
  plain.close();
  // Writing left the position behind the last byte, so it goes back to the start for the reader.
  pos(0);
  return true;
}

Bool File::readPakSet(const Str &path, CPtr set, Bool *compressed) {
  if (compressed) *compressed = false;
  FilePakEntry entry;
  if (!set || !PakHooks.find || !PakHooks.find(set, path.text(), entry)) {
    close();
    return false;
  }
  if (!readPak(entry)) return false;
  // Reported after the entry has opened; on every failure the flag stays false.
  if (compressed) *compressed = entry.compressed;
  return true;
}

Bool File::read(const Str &path, Bool &compressed, Secure *cipher) {
  compressed = false;
  // A pak entry marked as removed fails like a missing one, so the disk file of that path is still
  // tried.
  return readPakSet(path, PakHooks.paks, &compressed) || readDisk(path, cipher);
}

Bool File::read(const Str &path, Secure *cipher) {
  Bool compressed;
  return read(path, compressed, cipher);
}

[[noreturn]] static void ExitCant(CChar *english, CChar *polish, const Str &path) {
  ExitWithError(Str(LangText(english, LANG_POLISH, polish)) + u"\"" + path + u"\"");
}

File &File::readOrExit(const Str &path, Secure *cipher) {
  if (!read(path, cipher)) ExitCant(u"Can't open ", u"Nie można otworzyć ", path);
  return *this;
}

File &File::readDiskOrExit(const Str &path, Secure *cipher) {
  if (!readDisk(path, cipher)) ExitCant(u"Can't open ", u"Nie można otworzyć ", path);
  return *this;
}

File &File::appendOrExit(const Str &path, Secure *cipher) {
  if (!append(path, cipher)) ExitCant(u"Can't append ", u"Nie można nadpisać ", path);
  return *this;
}

// Ownership of the buffer, the blocks and the handle moves with the fields; nothing is copied,
// flushed or closed. A new field must be added here and in close.
void File::swap(File &other) {
  std::swap(kind_, other.kind_);
  std::swap(writing_, other.writing_);
  std::swap(offset_, other.offset_);
  std::swap(pos_, other.pos_);
  std::swap(size_, other.size_);
  std::swap(pak_, other.pak_);
  std::swap(cipher_, other.cipher_);
  SwapBytes(&memory_, &other.memory_, Int(sizeof(_Memb))); // holds no pointer into itself
  std::swap(buffer_, other.buffer_);
  std::swap(memSize_, other.memSize_);
  std::swap(buffered_, other.buffered_);
  std::swap(bufferPos_, other.bufferPos_);
  std::swap(handle_, other.handle_);
}

// --- position ---
Bool File::pos(Long p) {
  if (p < 0) return false;
  if (p == pos_) return true;
  // Memory streams accept a position past the end: reads there give zeros, and a later put into
  // growable memory fills the gap.
  if (kind_ == FILE_MEM_FIXED || kind_ == FILE_MEM_GROW) {
    pos_ = p;
    return true;
  }
  if (kind_ != FILE_DISK) return false;
  if (writing_) {
    // Pending bytes belong where they were put: a failed flush keeps them and the position.
    if (!flush()) return false;
  } else {
    // Moves within the buffer just shift the two counters, whose sum stays the same. With
    // bufferPos_ 100 and buffered_ 400, any delta from -100 to 400 fits; -30 gives 70 and 430.
    Long delta = p - pos_;
    if ((delta > 0 && delta <= buffered_) || (delta < 0 && -delta <= bufferPos_)) {
      buffered_ -= Int(delta);
      bufferPos_ += Int(delta);
      pos_ = p;
      return true;
    }
    // The target lies outside the buffer, so its bytes are dropped and the handle is moved below.
    buffered_ = bufferPos_ = 0;
  }
  pos_ = p;
  return OS::DiskSeek(handle_, offset_ + pos_) == offset_ + pos_;
}

// True means that nothing is pending any more. If 600 of 1000 bytes go out, the other 400 move to
// the front and the result is false; pos_ stays, as it counted them when they were put.
Bool File::writeBuffer() {
  if (buffered_ <= 0) return true;
  Long written = OS::DiskWrite(handle_, buffer_, buffered_);
  if (written == buffered_) {
    buffered_ = 0;
    return true;
  }
  // What was not written stays pending, at the front of the buffer.
  if (written > 0) {
    MoveBytes(buffer_, buffer_ + written, Int(buffered_ - written));
    buffered_ -= Int(written);
  }
  return false;
}


// With offset 100 and pos 20 the section starts at offset 120, pos 0; after 8 bytes, leaveSection
// gives offset 100, pos 28. The sum offset_ + pos_ is unchanged by both calls, so the read buffer,
// the handle and the cipher offset stay valid. Sections nest if each level keeps its own two
// values and they are left in reverse order.
File &File::enterSection(Long &oldSize, Long &oldPos, Long newSize) {
  oldSize = size_;
  oldPos = pos_;
  offset_ += pos_;
  pos_ = 0;
  size_ = newSize > 0 ? newSize : 0;
  return *this;
}

File &File::leaveSection(Long oldSize, Long &oldPos) {
  size_ = oldSize;
  offset_ -= oldPos;
  pos_ += oldPos;
  // With oldPos cleared, leaving a second time with the same variables does not shift the offset
  // again.
  oldPos = 0;
  return *this;
}

// --- reading ---
Int File::readDiskPart(Byte *data, Int want) {
  // Each turn first drains the buffer, then either reads a large remainder straight into data or
  // refills the buffer. While reading, the handle stands at offset_ + pos_ + buffered_, and pos_
  // counts just the bytes already handed out.
  Int done = 0;
  while (want > 0) {
    if (buffered_ > 0) {
      Int n = Min(want, buffered_);
      std::memcpy(data + done, buffer_ + bufferPos_, size_t(n));
      bufferPos_ += n;
      buffered_ -= n;
      pos_ += n;
      done += n;
      want -= n;
      continue;
    }
    // The buffer is used up here. The reset also matters for the direct read below, which moves
    // pos_ without the buffer: with an old index, pos() would take a step back for one inside the
    // buffer and return wrong bytes.
    bufferPos_ = 0;
    if (want >= FILE_DIRECT_READ) {
      Long r = OS::DiskRead(handle_, data + done, want);
      if (r <= 0) break;
      // The cipher offset must be that of the first byte read, so pos_ is advanced afterwards.
      if (cipher_) cipher_->decipher(data + done, data + done, Int(r), CipherOffset(offset_ + pos_));
      pos_ += r;
      done += Int(r);
      want -= Int(r);
      if (want) break; // the file ended early
      continue;
    }
    // The fill stops at the stream's end, not the file's, so bytes behind a pak entry or section
    // are not fetched.
    Long fill = Min<Long>(size_ - pos_, FILE_BUFFER_SIZE);
    Long r = fill > 0 ? OS::DiskRead(handle_, buffer_, fill) : 0;
    if (r <= 0) break;
    // The whole fill is deciphered at once. The buffer then holds plain bytes, and seeks inside it
    // need no cipher.
    if (cipher_) cipher_->decipher(buffer_, buffer_, Int(r), CipherOffset(offset_ + pos_));
    buffered_ = Int(r);
  }
  return done;
}

Int File::readMemPart(Byte *data, Int want) {
  Long at = offset_ + pos_;
  if (kind_ == FILE_MEM_FIXED) {
    // A section may claim more than the block holds, so the read is also bounded by memSize_.
    Long have = at < memSize_ ? memSize_ - at : 0;
    Int n = Int(Min<Long>(want, have));
    if (n <= 0) return 0;
    // Deciphers from the source into data, leaving the caller's block as it was.
    if (cipher_) cipher_->decipher(data, buffer_ + at, n, CipherOffset(at));
    else std::memcpy(data, buffer_ + at, size_t(n));
    pos_ += n;
    return n;
  }
  Long have = at < memory_.count ? memory_.count - at : 0;
  Int total = Int(Min<Long>(want, have)), done = 0;
  while (done < total) {
    Long abs = offset_ + pos_;
    // The mask and the shift need a power-of-two block size. With blocks of 65536, absolute
    // position 70000 is index 4464 of block 1.
    Int in = Int(abs & (memory_.blockElms - 1));
    Int n = Min(total - done, memory_.blockElms - in);
    const Byte *src = memory_.blocks[abs >> memory_.shift] + in;
    if (cipher_) cipher_->decipher(data + done, src, n, CipherOffset(abs));
    else std::memcpy(data + done, src, size_t(n));
    pos_ += n;
    done += n;
  }
  return done;
}

Int File::getPartial(Ptr data, Int size) {
  if (!data || size <= 0) return 0;
  Byte *out = static_cast<Byte *>(data);
  Int want = Int(Min<Long>(size, left())), done = 0;
  if (want > 0 && offset_ + pos_ >= 0) {
    // A disk file open for writing yields no bytes, so the caller gets zeros and a count of 0.
    if (kind_ == FILE_DISK) done = writing_ ? 0 : readDiskPart(out, want);
    else if (kind_ == FILE_MEM_FIXED || kind_ == FILE_MEM_GROW) done = readMemPart(out, want);
  }
  if (done < size) FillZero(out + done, size - done);
  return done;
}

// --- writing ---
Bool File::putDisk(const Byte *data, Int size) {
  // The direct write needs an empty buffer, or these bytes would overtake the pending ones.
  // Ciphered data and zeros (null data) have to be produced in the buffer first, so they take the
  // loop.
  if (!cipher_ && data && buffered_ == 0 && size >= FILE_BUFFER_SIZE) {
    Long written = OS::DiskWrite(handle_, data, size);
    if (written > 0) pos_ += written;
    return written == size;
  }
  while (size > 0) {
    Int n = Min(size, FILE_BUFFER_SIZE - buffered_);
    Byte *dest = buffer_ + buffered_;
    if (cipher_) cipher_->encipher(dest, data, n, CipherOffset(offset_ + pos_));
    else if (data) std::memcpy(dest, data, size_t(n));
    else FillZero(dest, n);
    buffered_ += n;
    pos_ += n;
    size -= n;
    if (data) data += n;
    // Emptying a full buffer keeps room for the next turn. If a failed write left it full, the
    // next call starts with n = 0 and comes straight here to try again.
    if (buffered_ == FILE_BUFFER_SIZE && !writeBuffer()) return false;
  }
  return true;
}

Long File::room() const {
  if (kind_ == FILE_DISK && writing_) return INT64_MAX;
  if (kind_ != FILE_MEM_GROW) return 0;
  Long at = offset_ + pos_;
  return at < 0 || at > FILE_MEM_MAX ? 0 : FILE_MEM_MAX - at;
}

Bool File::growMem(Long at, Long end) {
  if (at < 0 || end > FILE_MEM_MAX) return false;
  Int old = memory_.count;
  if (end > old) {
    // With 100 bytes held, a put of 50 at 300 resizes to 350 and zeros 100 to 299; filling 300 to
    // 349 is left to the caller.
    memory_.resize(Int(end)); // grows without touching the new bytes
    // A gap left by a seek beyond the end reads as zeros.
    for (Long gap = old; gap < at;) {
      Int in = Int(gap & (memory_.blockElms - 1));
      Int n = Int(Min<Long>(at - gap, memory_.blockElms - in));
      FillZero(memory_.blocks[gap >> memory_.shift] + in, n);
      gap += n;
    }
  }
  return true;
}

Bool File::putMem(const Byte *data, Int size) {
  // All growth happens before the first byte is stored, so a refused size changes neither content
  // nor position.
  if (!growMem(offset_ + pos_, offset_ + pos_ + size)) return false;
  while (size > 0) {
    Long abs = offset_ + pos_;
    Int in = Int(abs & (memory_.blockElms - 1));
    Int n = Min(size, memory_.blockElms - in);
    Byte *dest = memory_.blocks[abs >> memory_.shift] + in;
    if (cipher_) cipher_->encipher(dest, data, n, CipherOffset(abs));
    else if (data) std::memcpy(dest, data, size_t(n));
    else FillZero(dest, n);
    pos_ += n;
    size -= n;
    if (data) data += n;
  }
  return true;
}

Byte *File::putInPlace(Int &size) {
  if (kind_ != FILE_MEM_GROW || cipher_ || size <= 0) return nullptr;
  Long at = offset_ + pos_;
  Int in = Int(at & (memory_.blockElms - 1));
  // Cut at the block's end, because the next block need not follow in memory. In blocks of 64, 10
  // bytes at 60 give 4, and the producer asks again for the rest.
  Int n = Min(size, memory_.blockElms - in);
  if (!growMem(at, at + n)) return nullptr;
  size = n;
  pos_ += n;
  if (pos_ > size_) size_ = pos_;
  return memory_.blocks[at >> memory_.shift] + in;
}

Bool File::putAny(CPtr data, Int size) {
  if (size < 0) return false;
  // Writing nothing succeeds for every kind of File, even a closed one.
  if (size == 0) return true;
  Bool ok;
  if (kind_ == FILE_DISK && writing_) ok = putDisk(static_cast<const Byte *>(data), size);
  else if (kind_ == FILE_MEM_GROW) ok = putMem(static_cast<const Byte *>(data), size);
  else return false;
  // Done after a failure too, since pos_ may have moved past the part that was accepted.
  if (pos_ > size_) size_ = pos_;
  return ok;
}

Bool File::copy(File &dest, Int bufferSize, Ptr buffer, Long count, Bool flushDest) {
  if (count < 0) count = left();
  Bool ok = true;
  if (count > 0) {
    Ptr owned = nullptr;
    Int piece;
    // The caller's buffer is used if its size is given as well; otherwise one is allocated here,
    // and owned stays the pointer to free.
    if (buffer && bufferSize > 0) piece = bufferSize;
    else {
      piece = bufferSize > 0 ? bufferSize : Int(Min<Long>(count, COPY_PIECE_MAX));
      buffer = owned = AllocBytes(piece);
    }
    while (count > 0) {
      Int n = Int(Min<Long>(count, piece));
      // A piece that cannot be read in full is not written, so dest holds whole pieces up to the
      // failure.
      if (!get(buffer, n) || !dest.put(buffer, n)) {
        ok = false;
        break;
      }
      count -= n;
    }
    FreeBytes(owned);
  }
  // Without the flush, true can still leave bytes waiting in a disk dest, and their write error
  // would show up later.
  if (ok && flushDest) ok = dest.flush();
  return ok;
}

UInt File::crc32() {
  Crc32Sum sum;
  Byte *piece = static_cast<Byte *>(AllocBytes(CRC_PIECE));
  while (!end()) {
    Int n = getPartial(piece, Int(Min<Long>(left(), CRC_PIECE)));
    // Ends the loop when the source is shorter than size_ claims; pos_ would then stand still and
    // end() would not become true.
    if (n <= 0) break;
    sum.add(piece, n);
  }
  FreeBytes(piece);
  pos(size_);
  return sum.result();
}

// --- variable-length integers ---
File &File::putVarUIntBytes(UInt v) {
  Byte bytes[5];
  Int n = 0;
  // Stopping at four bytes leaves the top 4 of the 32 bits for the last one. 300 is written as AC
  // 02: its low 7 bits, 2C, with the more flag, then 300 >> 7 = 2.
  while (v > 127 && n < 4) {
    bytes[n++] = Byte(v | 0x80);
    v >>= 7;
  }
  bytes[n++] = Byte(v);
  put(bytes, n);
  return *this;
}

Bool File::getVarUInt(UInt &v) {
  v = 0;
  for (Int i = 0; i < 5; i++) {
    Byte b;
    if (!get(&b, 1)) return false;
    // The fifth byte has no more flag, so it is taken whole and ends the value whatever its bit 7
    // says.
    if (i == 4) {
      v |= UInt(b) << 28;
      break;
    }
    v |= UInt(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  return true;
}

File &File::putVarInt(Int v) {
  // Positive values are stored as v - 1, so zero has one form, with the sign bit clear. 100 gives
  // 99, written as E3 01. The unsigned negation also holds for the lowest Int, whose magnitude
  // 0x80000000 does not fit an Int.
  UInt m = v > 0 ? UInt(v) - 1 : 0u - UInt(v);
  Byte bytes[5];
  Int n = 0;
  bytes[n++] = Byte((m & 0x3F) | (v > 0 ? 0x40 : 0) | (m >= 64 ? 0x80 : 0));
  m >>= 6;
  while (m && n < 4) {
    bytes[n++] = Byte((m & 0x7F) | (m > 127 ? 0x80 : 0));
    m >>= 7;
  }
  if (m) bytes[n++] = Byte(m); // the fifth byte: bits 27 and up
  put(bytes, n);
  return *this;
}

Bool File::getVarInt(Int &v) {
  Byte b;
  Bool ok = get(&b, 1);
  Bool positive = b & 0x40;
  UInt m = b & 0x3F;
  for (Int i = 1; ok && (b & 0x80) && i < 5; i++) {
    ok = get(&b, 1);
    // The first byte carried 6 bits, so the next ones start at bits 6, 13 and 20, and the fifth at
    // 27.
    if (i == 4) m |= UInt(b) << 27;
    else m |= UInt(b & 0x7F) << (6 + 7 * (i - 1));
  }
  // The negation is done unsigned so that magnitude 0x80000000 comes back as the lowest Int
  // without signed overflow.
  v = positive ? Int(m + 1) : Int(0u - m);
  return ok;
}

// --- raw arrays ---
Bool LoadRawCount(File &f, UInt elmSize, Int &count) {
  // Stays 0 until every test has passed, so a caller that ignores the result finds no elements to
  // read.
  count = 0;
  Int n;
  if (!f.get(&n, 4) || n < 0) return false;
  // Multiplied in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits and pass the
  // tests.
  ULong bytes = ULong(UInt(n)) * elmSize;
  if (bytes > 0x7FFFFFFFu || Long(bytes) > f.left()) return false; // the heap takes Int sizes
  count = n;
  return true;
}

// --- strings ---
static constexpr UInt STR_WIDE = 0x80000000u;

File &File::putStr(CChar *text) {
  Int n = 0;
  if (text)
    while (text[n]) n++;
  return putChars(text, n);
}

// The count of text's first characters, up to n, that are 1..127; four at a time while all are.
static Int SevenBitRun(CChar *text, Int n) {
  Int i = 0;
  for (; i + 4 <= n; i += 4) {
    // Four characters fill four 16-bit lanes. The first mask finds a bit above the low seven; in
    // the second, subtracting 1 sets a lane's top bit when the lane was 0. The group that stops
    // this loop is searched one by one below.
    ULong x;
    std::memcpy(&x, text + i, 8);
    // A character above 127, or (all below 128) one that is 0.
    if ((x & 0xFF80FF80FF80FF80ull) || ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull)) break;
  }
  while (i < n && text[i] && text[i] <= 127) i++;
  return i;
}

// n characters below 256 as bytes, four at a time (the lanes of a little-endian word).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "characters packed by their lanes");
static void NarrowSevenBit(Byte *dest, CChar *text, Int n) {
  Int i = 0;
  for (; i + 4 <= n; i += 4) {
    ULong x;
    std::memcpy(&x, text + i, 8);
    // For the characters 41 42 43 44 the bytes of pairs are 41 42 42 43 43 44 44 00; the next line
    // joins 41 42 and 43 44.
    ULong pairs = x | (x >> 8); // bytes 0-1 and 4-5 hold the characters
    UInt four = UInt(pairs & 0xFFFF) | UInt((pairs >> 16) & 0xFFFF0000u);
    std::memcpy(dest + i, &four, 4);
  }
  for (; i < n; i++) dest[i] = Byte(text[i]);
}

// At most n characters of text, up to its first 0.
File &File::putChars(CChar *text, Int n) {
  // A short text of 7-bit characters, the usual one: its count and characters in one pass and
  // one write.
  if (n >= 0 && n <= 256) {
    Int i = SevenBitRun(text, n);
    // The run stopped at the length or at a 0, so the text is complete. Otherwise a character
    // above 127 stopped it, and the general path below starts over with nothing written yet.
    if (i == n || !text[i]) {
      UInt count = UInt(i);
      // Straight into the block when it has room.
      Byte bytes[4 + 256];
      // heldRoom has already moved pos and size past these bytes, so all 4 + i of them must be
      // filled before returning.
      Byte *dest = heldRoom(4 + i);
      Bool held = dest != nullptr;
      if (!held) dest = bytes;
      std::memcpy(dest, &count, 4);
      NarrowSevenBit(dest + 4, text, i);
      if (!held) put(bytes, 4 + i);
      return *this;
    }
  }
  Bool wide = false;
  // The length and its width bit come before the characters, so the whole text is scanned before
  // anything is written.
  for (Int i = 0; i < n; i++) {
    if (!text[i]) {
      n = i;
      break;
    }
    if (text[i] > 127) wide = true;
  }
  if (wide) {
    putUInt(UInt(n) | STR_WIDE);
    put(text, n * Int(sizeof(Char)));
    return *this;
  }
  putUInt(UInt(n));
  Byte piece[256];
  for (Int i = 0; i < n;) {
    Int k = Min(n - i, Int(sizeof(piece)));
    for (Int j = 0; j < k; j++) piece[j] = Byte(text[i + j]);
    put(piece, k);
    i += k;
  }
  return *this;
}

File &File::putStr(CChar8 *text) {
  Int n = 0;
  Bool wide = false;
  if (text)
    for (; text[n]; n++)
      if (Byte(text[n]) >= 0x80) wide = true;
  if (!wide) {
    putUInt(UInt(n));
    // Null text also ends up here, with n 0, and a put of no bytes succeeds without reading it.
    put(text, n);
    return *this;
  }
  putUInt(UInt(n) | STR_WIDE);
  Char piece[256];
  for (Int i = 0; i < n;) {
    Int k = Min(n - i, Int(Elms(piece)));
    // Each byte becomes one 16-bit character, so the length already written stays right.
    for (Int j = 0; j < k; j++) piece[j] = WidenChar(text[i + j]);
    put(piece, k * Int(sizeof(Char)));
    i += k;
  }
  return *this;
}

File &File::putStr(const Str &text) { return putChars(text.text(), text.length()); }
File &File::putStr(const AnsiStr &text) { return putStr(text.text()); }

// Reads n characters of type C (clamped to what is left) into out, dropping characters 0, which a
// text never holds. False when fewer than n were there.
// A block already large enough is kept (a control loading over its old text).
static void Reserve(Str &s, Long n) {
  if (s.max() < n + 1) s.reserveWide(Int(n + 1));
}
static void Reserve(AnsiStr &s, Long n) {
  if (s.max() < n + 1) s.reserve(Int(n + 1));
}

template <typename C, typename S> Bool ReadChars(File &f, Long n, S &out) {
  // The length is cut to what the stream still holds before any room is reserved, so a damaged
  // length cannot cause a huge allocation. With 100 bytes left, a length of two billion reserves
  // 101 8-bit characters and returns false.
  Long have = f.left() / Long(sizeof(C));
  Bool whole = n <= have;
  if (!whole) n = have;
  if (n <= 0) return whole;
  if (n < 0x7FFFFFFF) Reserve(out, n); // one allocation for the whole text
  // 8-bit characters lying in memory, the usual text: taken from where they lie.
  if constexpr (sizeof(C) == 1)
    if (n < 0x7FFFFFFF)
      if (const Byte *p = f.heldBytes(n)) {
        out.appendNonZero(reinterpret_cast<const C *>(p), Int(n));
        // Unlike heldRoom, heldBytes does not move the position, so it is done here.
        f.pos_ += n;
        return whole;
      }
  C piece[512];
  while (n > 0) {
    Int k = Int(Min<Long>(n, Elms(piece)));
    // The result may be ignored: a short read fills the rest with zeros, which appendNonZero
    // drops.
    f.get(piece, k * Int(sizeof(C)));
    out.appendNonZero(static_cast<const C *>(piece), k);
    n -= k;
  }
  return whole;
}

template <typename S> static Bool GetStr(File &f, S &out) {
  // Cleared before the length is read, so a failure does not leave the old text behind.
  out.clear();
  UInt n;
  if (!f.get(&n, 4)) return false;
  return n & STR_WIDE ? ReadChars<Char>(f, n & ~STR_WIDE, out) : ReadChars<Char8>(f, n, out);
}

Bool File::getStr(Str &out) { return GetStr(*this, out); }
Bool File::getStr(AnsiStr &out) { return GetStr(*this, out); }

// n + 1 characters with the terminator; what follows a 0 is not part of the text.
template <typename C, typename S> static Bool GetStrRaw(File &f, S &out) {
  out.clear();
  Int n;
  if (!f.get(&n, 4) || n < 0) return false;
  // Added as a Long, because the largest Int length plus its terminator would overflow.
  Long want = Long(n) + 1, have = f.left() / Long(sizeof(C));
  Bool whole = want <= have;
  if (!whole) want = have;
  Bool ended = false;
  C piece[512];
  while (want > 0) {
    Int k = Int(Min<Long>(want, Elms(piece)));
    f.get(piece, k * Int(sizeof(C)));
    Int kept = 0;
    while (!ended && kept < k && piece[kept]) kept++;
    // Once a 0 is seen, the remaining pieces are still read but not kept, which leaves the stream
    // at the field after the string.
    if (kept < k) ended = true;
    if (kept) out.append(static_cast<const C *>(piece), kept);
    want -= k;
  }
  return whole;
}

Bool File::getStrRaw(Str &out) { return GetStrRaw<Char>(*this, out); }
Bool File::getStrRaw(AnsiStr &out) { return GetStrRaw<Char8>(*this, out); }

} // namespace KV
