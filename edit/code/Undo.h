// One undo step of a source: the snapshot of all its lines (ids and texts), zlib-compressed, with
// the cursor, the anchor and the file time.
#pragma once
#include "misc/DateTime.h"
#include "misc/File.h"

namespace KV {
namespace Edit {

struct Source;

struct Undo {
  File data;
  Int cursorX = 0, cursorY = 0, anchorX = -1, anchorY = -1;
  DateTime fileTime;

  void take(const Source &s);
  // False when the snapshot does not decode (the source is left unchanged).
  Bool restoreInto(Source &s) const;
};

} // namespace Edit
} // namespace KV
