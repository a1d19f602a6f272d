// Continuous array.
#include "misc/Memc.h"
#include "misc/File.h"
#include "misc/Memory.h"
#include "misc/App.h"

namespace KV {

void _Memc::reserveFor(Int n) {
  if (maxElms >= n) return;
  Long elms = PowerOf2AtLeast(n);
  ReallocBytes(data, ElmsBytes(elms, elmSize), maxElms * Int(elmSize));
  maxElms = Int(elms);
}

void _Memc::grow(Int n, Bool zero) {
  Int old = count;
  reserveFor(n);
  count = n;
  if (zero) FillZero((*this)[old], (n - old) * Int(elmSize));
  if (ctor)
    for (Int i = old; i < n; i++) ctor((*this)[i]);
}

Ptr _Memc::operator()(Int i) {
  if (i < 0) ExitWithError("i<0 inside _Memc::operator()(Int i)");
  if (i >= count) grow(CheckedCount(Long(i) + 1, elmSize), true);
  return (*this)[i];
}

Ptr _Memc::New() {
  Int i = count;
  grow(CheckedCount(Long(i) + 1, elmSize), false);
  return (*this)[i];
}

Ptr _Memc::insertAt(Int i) {
  if (i < 0) i = 0;
  if (i > count) i = count;
  Int n = CheckedCount(Long(count) + 1, elmSize);
  Int before = i * Int(elmSize), after = (count - i) * Int(elmSize);
  if (maxElms < n) {
    // A fresh block, filled around the gap: each byte is copied once.
    Long elms = PowerOf2AtLeast(n);
    Byte *fresh = static_cast<Byte *>(AllocBytes(ElmsBytes(elms, elmSize)));
    MoveBytes(fresh, data, before);
    MoveBytes(fresh + before + elmSize, static_cast<Byte *>(data) + before, after);
    FreeBytes(data);
    data = fresh;
    maxElms = Int(elms);
  } else
    MoveBytes((*this)[i + 1], (*this)[i], after);
  count = n;
  Ptr elm = (*this)[i];
  if (ctor) ctor(elm);
  return elm;
}

Int _Memc::addCount(Int n) {
  Int old = count;
  if (n > 0) grow(CheckedCount(Long(count) + n, elmSize), false);
  return old;
}

void _Memc::resize(Int n) {
  if (n < 0) n = 0;
  if (n > count) grow(n, false);
  else if (n < count) {
    if (dtor)
      for (Int i = count - 1; i >= n; i--) dtor((*this)[i]);
    count = n;
  }
}

void _Memc::resizeZeroed(Int n) {
  if (n > count) grow(n, true);
  else resize(n);
}

void _Memc::removeAt(Int i, Bool keepOrder) {
  if (UInt(i) >= UInt(count)) return;
  if (dtor) dtor((*this)[i]);
  Int last = count - 1;
  if (i < last) {
    if (keepOrder) MoveBytes((*this)[i], (*this)[i + 1], (last - i) * Int(elmSize));
    else MoveBytes((*this)[i], (*this)[last], Int(elmSize));
  }
  count = last;
}

void _Memc::removeElm(CPtr elm, Bool keepOrder) {
  UIntPtr at = UIntPtr(elm) - UIntPtr(data);
  if (elm && data && elmSize && at < UIntPtr(count) * elmSize) removeAt(Int(at / elmSize), keepOrder);
}

void _Memc::popLast() {
  if (!count) return;
  if (dtor) dtor((*this)[count - 1]);
  count--;
}

void _Memc::clear() {
  if (dtor)
    for (Int i = count - 1; i >= 0; i--) dtor((*this)[i]);
  count = 0;
}

void _Memc::del() {
  clear();
  FreeBytes(data);
  maxElms = 0;
}

void _Memc::copyTo(Ptr dest) const { MoveBytes(dest, data, count * Int(elmSize)); }

void _Memc::copyFrom(CPtr src) { MoveBytes(data, src, count * Int(elmSize)); }

void _Memc::add(CPtr p) {
  Ptr elm = New();
  MoveBytes(elm, &p, elmSize < sizeof(p) ? Int(elmSize) : Int(sizeof(p)));
}

Bool _Memc::saveRaw(File &f) const { return f.put(&count, 4) && f.put(data, ElmsBytes(count, elmSize)); }

Bool _Memc::loadRaw(File &f) {
  Int n;
  if (!LoadRawCount(f, elmSize, n)) {
    clear();
    return false;
  }
  resize(n);
  return f.get(data, Int(n * elmSize));
}

} // namespace KV
