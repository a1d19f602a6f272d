// File object: the one byte stream of the engine, over a disk file, a memory block (fixed, or
// growing as it is written) or a pak entry, optionally through a cipher; and the engine's value
// forms (raw little-endian values, the two 7-bit variable-length integers, strings).
// Sections: kinds and the pak source, File, raw arrays, text tests.
//
// Positions are relative to the stream's start (offset) in its source; the cipher always sees the
// low 32 bits of offset + pos, so a byte enciphers the same however the transfers are cut.
// Reads never fail loudly: a short read returns what there was and zero-fills the rest.
#pragma once
#include "misc/Types.h"
#include "misc/DateTime.h"
#include "misc/Memb.h"
#include "misc/Str.h"

#include <cstring>

namespace KV {

class Secure;
class File;

// --- kinds and the pak source ---
enum FileKind : Byte {
  FILE_CLOSED = 0,
  FILE_DISK = 1,      // a disk file, open for reading or for writing
  FILE_MEM_FIXED = 2, // the caller's memory, not owned
  FILE_MEM_GROW = 3,  // owned blocks that grow as they are written
};

constexpr Int FILE_BUFFER_SIZE = 524288;    // disk transfer buffer
constexpr Int FILE_DIRECT_READ = 262144;    // reads of at least this much bypass the buffer
constexpr Int FILE_PAK_MEM_BLOCK = 65536;   // blocks of a decompressed pak entry
constexpr Long FILE_MEM_MAX = 0x7FFFFFFF;   // growable memory counts its bytes in an Int

// One pak entry as the pak code describes it to the file object.
struct FilePakEntry {
  CPtr pak = nullptr;      // the pak record: a File reopening the same disk pak keeps its handle
  Bool inMemory = false;   // the pak's bytes lie in memory, else in the disk file at path
  CChar *path = nullptr;   // disk pak: its file (opened with File::readDisk)
  CPtr memory = nullptr;   // memory pak: its bytes
  Long memorySize = 0;
  Secure *cipher = nullptr; // the pak's cipher, not owned
  Long offset = 0;         // absolute position of the stored bytes: data start + entry data offset
  Long storedSize = 0;     // bytes kept in the pak
  Bool compressed = false; // stored bytes are a compressed stream
  Bool removed = false;    // the entry says that this path has no file
  DateTime modifyTime;     // the entry's, for copies out of the pak
};

// The pak source of the file object, filled in by the pak code. Left empty (no pak set yet),
// nothing is found in paks, compressed entries cannot be opened and the data folder is empty.
struct FilePakHooks {
  CPtr paks = nullptr; // the set that File::read searches first
  // Looks path up in set under the set's lock (released before returning) and describes the entry.
  Bool (*find)(CPtr set, CChar *path, FilePakEntry &entry) = nullptr;
  // Reads a compressed stream at src's position and writes the uncompressed bytes to dest.
  Bool (*decompress)(File &src, File &dest) = nullptr;
  // The data folder that relative disk paths are retried under; empty when not set.
  Str (*dataFolder)() = nullptr;
};
extern FilePakHooks PakHooks;

// --- File ---
class File {
 public:
  File();
  File(CPtr data, Long size, Secure *cipher = nullptr); // fixed memory, see readMemory
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  ~File() { close(); }

  // Opening: each first closes what was open; false leaves the File closed.
  Bool readMemory(CPtr data, Long size, Secure *cipher = nullptr); // not copied, must outlive the File
  File &writeMemory(Int blockSize = 65536, Secure *cipher = nullptr); // block size rounded up to a power of two
  File &resetMemory(); // growable memory only: frees the blocks, offset, pos and size 0; the cipher stays
  // Read only; a relative path that fails is retried under the data folder.
  Bool readDisk(const Str &path, Secure *cipher = nullptr);
  Bool write(const Str &path, Secure *cipher = nullptr);  // created or truncated
  Bool append(const Str &path, Secure *cipher = nullptr); // created if missing, positioned at the end
  // An entry of a loaded pak, its stored bytes as they lie in the pak (false for a removed entry).
  Bool readPakEntry(const FilePakEntry &entry);
  // As readPakEntry, but a compressed entry is decompressed whole into growable memory.
  Bool readPak(const FilePakEntry &entry);
  // Looks path up in set (PakHooks.find) and opens the entry with readPak.
  Bool readPakSet(const Str &path, CPtr set, Bool *compressed = nullptr);
  // The pak set PakHooks.paks first, the disk second; cipher applies to the disk file only.
  Bool read(const Str &path, Secure *cipher = nullptr);
  Bool read(const Str &path, Bool &compressed, Secure *cipher = nullptr);
  // As read, readDisk and append, but a failure ends the program with "Can't open \"path\"" or
  // "Can't append \"path\"".
  File &readOrExit(const Str &path, Secure *cipher = nullptr);
  File &readDiskOrExit(const Str &path, Secure *cipher = nullptr);
  File &appendOrExit(const Str &path, Secure *cipher = nullptr);
  // Flushes a disk file being written (a short write is ignored here) and clears every field.
  File &close();

  // State.
  Byte kind() const { return kind_; }
  Bool is() const { return kind_ != FILE_CLOSED; }
  Bool writing() const { return writing_; }
  Long pos() const { return pos_; }
  Long size() const { return size_; }
  Long left() const { return size_ > pos_ ? size_ - pos_ : 0; }
  Bool end() const { return pos_ >= size_; }
  // Bytes that put can still write from pos: up to FILE_MEM_MAX for growable memory, no limit
  // for a disk file being written, none for the other kinds.
  Long room() const;
  Long offset() const { return offset_; } // where the stream begins in its source
  Secure *cipher() const { return cipher_; }
  File &cipher(Secure *cipher) { cipher_ = cipher; return *this; }
  CPtr pak() const { return pak_; }       // the pak whose entry is open; null otherwise
  CPtr memData() const { return kind_ == FILE_MEM_FIXED ? buffer_ : nullptr; } // fixed memory: the caller's data

  // Seeking; a negative position fails. Seeks inside the read buffer of a disk file cost no system call.
  Bool pos(Long p);
  Bool skip(Long n) { return pos(pos_ + n); }
  // Writes the pending bytes of a disk file being written; false on a short write.
  Bool flush() { return kind_ == FILE_DISK && writing_ ? writeBuffer() : true; }

  // Transfers.
  Int getPartial(Ptr data, Int size); // up to size bytes, the unread tail of data zero-filled; the count read
  Bool get(Ptr data, Int size) {
    // Fixed memory without a cipher holding all of it: one copy, no call (loaders read small fields).
    Long at = offset_ + pos_;
    if (kind_ == FILE_MEM_FIXED && !cipher_ && data && size > 0 && size <= left() && at >= 0 && at + size <= memSize_) {
      std::memcpy(data, buffer_ + at, size_t(size));
      pos_ += size;
      return true;
    }
    return size >= 0 && getPartial(data, size) == size;
  }
  // Disk files being written and growable memory; null data writes zeros. Afterwards size >= pos.
  Bool put(CPtr data, Int size) {
    // Savers write small fields: one copy, no call.
    if (data)
      if (Byte *dest = heldRoom(size)) {
        std::memcpy(dest, data, size_t(size));
        return true;
      }
    return putAny(data, size);
  }
  // Growable memory without a cipher, for a producer that writes in place: up to size bytes at pos
  // inside one block become part of the stream, their content unset until the caller writes it;
  // size becomes the count given and pos moves past them. Null for other kinds of File, a size
  // below 1 or room past the blocks' reach (2 GiB).
  Byte *putInPlace(Int &size);
  // count bytes (negative: the rest) to dest, through buffer or a buffer of bufferSize bytes
  // (not positive: min(count, 2 MiB)); each piece is read and written whole.
  Bool copy(File &dest, Int bufferSize = 0, Ptr buffer = nullptr, Long count = -1, Bool flushDest = false);
  UInt crc32(); // CRC-32 of the bytes from pos to the end; pos ends at the end

  // Sections: the current position becomes the start of a stream of newSize bytes.
  File &enterSection(Long &oldSize, Long &oldPos, Long newSize);
  File &leaveSection(Long oldSize, Long &oldPos); // the absolute position does not change; oldPos 0

  // Raw values: their bytes as they lie in memory (little-endian).
  template <typename T> File &put(const T &v) { put(&v, Int(sizeof(T))); return *this; }
  template <typename T> File &get(T &v) { get(&v, Int(sizeof(T))); return *this; }
  Byte getByte() { Byte v; get(v); return v; }
  UShort getUShort() { UShort v; get(v); return v; }
  Int getInt() { Int v; get(v); return v; }
  UInt getUInt() { UInt v; get(v); return v; }
  Flt getFlt() { Flt v; get(v); return v; }
  Dbl getDbl() { Dbl v; get(v); return v; }
  File &putByte(Byte v) { return put(v); }
  File &putInt(Int v) { return put(v); }
  File &putUInt(UInt v) { return put(v); }

  // 7 bits a byte from the lowest, bit 7 = more, at most 5 bytes. The result of the reads tells
  // whether all the bytes were there; a truncated value fails and reads as what was there.
  File &putVarUInt(UInt v) { return v < 128 ? putByte(Byte(v)) : putVarUIntBytes(v); }
  Bool getVarUInt(UInt &v);
  UInt getVarUInt() { UInt v; getVarUInt(v); return v; }
  // First byte: bit 7 more, bit 6 positive, bits 0-5 of the magnitude (v - 1 or -v); then 7 bits a byte.
  File &putVarInt(Int v);
  Bool getVarInt(Int &v);
  Int getVarInt() { Int v; getVarInt(v); return v; }

  // Strings: a 4-byte length n, then n characters without terminator; bit 31 of the length marks
  // 16-bit characters (2n bytes), else n bytes in the system code page. The 16-bit form is used
  // only when some character needs it. A length past the end reads what is there and fails.
  File &putStr(CChar *text);
  File &putStr(CChar8 *text);
  File &putStr(const Str &text);
  File &putStr(const AnsiStr &text);
  Bool getStr(Str &out);
  Bool getStr(AnsiStr &out);
  Str getStr() { Str s; getStr(s); return s; }
  // Older form, read only: a 4-byte length n, then n + 1 characters with the terminator; 8-bit
  // characters for an AnsiStr, 16-bit for a Str.
  Bool getStrRaw(Str &out);
  Bool getStrRaw(AnsiStr &out);

  void swap(File &other); // exchanges the two records whole

 private:
  Byte kind_ = FILE_CLOSED;
  Bool writing_ = false;
  Long offset_ = 0, pos_ = 0, size_ = 0;
  CPtr pak_ = nullptr;
  Secure *cipher_ = nullptr;
  _Memb memory_;
  Byte *buffer_ = nullptr; // disk: the owned transfer buffer; fixed memory: the caller's data
  Long memSize_ = 0;       // fixed memory: bytes at buffer_, which no section may read beyond
  Int buffered_ = 0;       // disk reading: bytes unread in the buffer; writing: bytes waiting
  Int bufferPos_ = 0;      // disk reading: index of the next unread byte
  Int handle_ = -1;

  // Growable memory without a cipher, size > 0 bytes at pos inside a block already held, at or
  // before the end: they become part of the stream for the caller to fill; else null.
  Byte *heldRoom(Int size) {
    Long at = offset_ + pos_;
    if (kind_ != FILE_MEM_GROW || cipher_ || size <= 0 || at < 0 || at > memory_.count || at + size > FILE_MEM_MAX ||
        (at >> memory_.shift) >= memory_.blockCount || (at & (memory_.blockElms - 1)) + size > memory_.blockElms)
      return nullptr;
    pos_ += size;
    if (at + size > memory_.count) memory_.count = Int(at + size);
    if (pos_ > size_) size_ = pos_;
    return memory_.blocks[at >> memory_.shift] + (at & (memory_.blockElms - 1));
  }
  // Fixed memory without a cipher holding size >= 0 bytes at pos: where they lie; else null.
  const Byte *heldBytes(Long size) const {
    Long at = offset_ + pos_;
    if (kind_ != FILE_MEM_FIXED || cipher_ || size < 0 || size > left() || at < 0 || at + size > memSize_) return nullptr;
    return buffer_ + at;
  }
  template <typename C, typename S> friend Bool ReadChars(File &f, Long n, S &out);

  Bool openDisk(const Str &path, Int mode, Secure *cipher);
  Bool writeBuffer(); // disk writing: the pending bytes out, whole
  Int readDiskPart(Byte *data, Int size);
  Int readMemPart(Byte *data, Int size);
  Bool putDisk(const Byte *data, Int size);
  Bool putAny(CPtr data, Int size);
  File &putChars(CChar *text, Int n);
  File &putVarUIntBytes(UInt v); // putVarUInt of 128 and more
  Bool putMem(const Byte *data, Int size);
  Bool growMem(Long at, Long end); // growable memory: the blocks cover end, a gap from the old end zeroed
};

// --- raw arrays ---
// Reads the 4-byte element count that raw array forms begin with. False for a count cut short,
// negative, or whose count * elmSize bytes would overflow 32 bits or exceed what is left in f.
Bool LoadRawCount(File &f, UInt elmSize, Int &count);

// --- text tests ---
inline Bool NotEmpty(CChar *text) { return text && text[0]; }

} // namespace KV
