// Block container.
#include "misc/Memb.h"
#include "misc/File.h"
#include "misc/MemCommon.h"
#include "misc/Memory.h"
#include "misc/App.h"

namespace KV {

static constexpr Int MAX_BLOCK_ELMS = 1 << 30;

_Memb::_Memb(UInt elmSize, Int blockElms, ElmCtor ctor, ElmDtor dtor) : elmSize(elmSize), ctor(ctor), dtor(dtor) {
  Long elms = PowerOf2AtLeast(blockElms > 0 ? UInt(blockElms) : 1u);
  if (elms > MAX_BLOCK_ELMS) ExitCantAllocate(ULong(elms) * (elmSize ? elmSize : 1));
  this->blockElms = Int(elms);
  shift = HighestBitIndex(UInt(elms));
}

void _Memb::construct(Ptr address, UInt elmSize, Int blockElms, ElmCtor ctor, ElmDtor dtor) {
  if (address) new (address) _Memb(elmSize, blockElms, ctor, dtor);
}

void _Memb::grow(Int n, Bool zero) {
  Int old = count;
  count = n;
  Int needed = ((n - 1) >> shift) + 1;
  if (needed > blockCount) {
    if (!elmSize)
      ExitWithError("Attempting to create an object of zero size in Memb container.\nThe Memb is not initialized or "
                    "it is abstract and 'replaceClass' hasn't been called.");
    Long table = PowerOf2AtLeast(needed);
    Int blockBytes = ElmsBytes(blockElms, elmSize);
    ReallocBytes(blocks, ElmsBytes(table, sizeof(Byte *)), blockCount * Int(sizeof(Byte *)));
    for (Int b = blockCount; b < table; b++) blocks[b] = static_cast<Byte *>(AllocBytes(blockBytes));
    blockCount = Int(table);
  }
  if (zero || ctor)
    for (Int i = old; i < n; i++) {
      Ptr elm = (*this)[i];
      if (zero) FillZero(elm, Int(elmSize));
      if (ctor) ctor(elm);
    }
}

Ptr _Memb::operator()(Int i) {
  if (i < 0) ExitWithError("i<0 inside _Memb::operator()(Int i)");
  if (i >= count) grow(CheckedCount(Long(i) + 1, elmSize), true);
  return (*this)[i];
}

Ptr _Memb::New() {
  Int i = count;
  grow(CheckedCount(Long(i) + 1, elmSize), false);
  return (*this)[i];
}

Int _Memb::addCount(Int n) {
  Int old = count;
  if (n > 0) grow(CheckedCount(Long(count) + n, elmSize), false);
  return old;
}

void _Memb::resize(Int n) {
  if (n < 0) n = 0;
  if (n > count) grow(n, false);
  else if (n < count) {
    if (dtor)
      for (Int i = count - 1; i >= n; i--) dtor((*this)[i]);
    count = n;
  }
}

void _Memb::resizeZeroed(Int n) {
  if (n > count) grow(n, true);
  else resize(n);
}

void _Memb::removeAt(Int i, Bool keepOrder) {
  if (UInt(i) >= UInt(count)) return;
  if (dtor) dtor((*this)[i]);
  Int last = count - 1;
  if (i < last) {
    if (!keepOrder) MoveBytes((*this)[i], (*this)[last], Int(elmSize));
    else
      for (Int j = i; j < last;) {
        // Shift the rest of j's block down in one move, then pull in the head of the next block.
        Int runEnd = j | (blockElms - 1);
        if (runEnd > last) runEnd = last;
        if (runEnd > j) {
          MoveBytes((*this)[j], (*this)[j + 1], (runEnd - j) * Int(elmSize));
          j = runEnd;
        }
        if (j < last) {
          MoveBytes((*this)[j], (*this)[j + 1], Int(elmSize));
          j++;
        }
      }
  }
  count = last;
}

Int _Memb::indexOf(CPtr elm) const {
  if (!elm || !elmSize || !count) return -1;
  UIntPtr a = UIntPtr(elm), blockBytes = UIntPtr(blockElms) * elmSize;
  Int used = ((count - 1) >> shift) + 1; // places in later blocks are not below count
  for (Int b = 0; b < used; b++) {
    UIntPtr start = UIntPtr(blocks[b]);
    if (a >= start && a - start < blockBytes) {
      Long i = (Long(b) << shift) + Long((a - start) / elmSize);
      return i < count ? Int(i) : -1;
    }
  }
  return -1;
}

void _Memb::clear() {
  if (dtor)
    for (Int i = count - 1; i >= 0; i--) dtor((*this)[i]);
  count = 0;
}

void _Memb::del() {
  clear();
  for (Int b = blockCount - 1; b >= 0; b--) FreeBytes(blocks[b]);
  FreeBytes(blocks);
  blockCount = 0;
}

Bool _Memb::saveRaw(File &f) const {
  Bool ok = f.put(&count, 4);
  for (Int done = 0, b = 0; done < count; b++) {
    Int n = count - done < blockElms ? count - done : blockElms;
    ok &= f.put(blocks[b], ElmsBytes(n, elmSize));
    done += n;
  }
  return ok;
}

} // namespace KV
