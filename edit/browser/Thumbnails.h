// The thumbnail queue of the browsers: requests (an element index and a path) go to a worker
// thread that loads the picture; finished records are swapped out once a frame.
//
// Stand-in: only image files (".gfx" and the image kinds) get a picture, loaded and shrunk by the
// worker; meshes, objects and materials get the file icon (their rendered thumbnails are to come).
//
// Threads: lock guards requested and finished; the worker takes it only to move one record.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Map.h"
#include "misc/Thread.h"

#include <memory>

namespace KV {
namespace Edit {

struct ThumbnailRecord {
  Int element = -1;
  Int spare = 0;
  Str path;
  std::unique_ptr<Image> image; // null when imageRef stands in
  ImageRef imageRef;
  Color tint = Color(255, 255, 255, 255);
  Int value = 1;
};

struct ThumbnailQueue {
  static constexpr Int SIZE = 64; // pixels of a side

  ThreadLock lock;
  Thread thread;
  Memc<ThumbnailRecord *> finished, requested; // owned; under lock

  ThumbnailQueue() = default;
  ThumbnailQueue(const ThumbnailQueue &) = delete;
  ThumbnailQueue &operator=(const ThumbnailQueue &) = delete;
  ~ThumbnailQueue() { stop(); }

  void request(Int element, const Str &path); // starts the worker when it is not running
  void clearRequests();
  void takeFinished(Memc<ThumbnailRecord *> &out); // out owns them afterwards
  void stop(); // the worker ended (waiting without limit), both lists freed
  // Whether an extension gets a picture of its own.
  static Bool WantsPicture(const Str &ext);

 private:
  static Bool Work(Thread &thread);
  Bool work();
};

void FreeThumbnails(Memc<ThumbnailRecord *> &records);

} // namespace Edit
} // namespace KV
