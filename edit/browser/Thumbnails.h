// The thumbnail queue of the browsers: requests (an element index and a path) go to a worker
// thread that only loads (an image's pixels, a mesh, a material, an object's mesh); finished
// records are swapped out once a frame, and FinishThumbnail turns each into its picture on the
// Gui thread: the pixels into a texture, a mesh or a material (on a ball) drawn by the renderer
// into a render target.
//
// Threads: lock guards requested and finished; the worker takes it only to move one record.
// FinishThumbnail takes DisplayLock.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "mesh/Material.h"
#include "mesh/MeshBundle.h"
#include "misc/Map.h"
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Thread.h"

#include <memory>

namespace KV {

struct Mesh;

namespace Edit {

struct ThumbnailRecord {
  Int element = -1;
  Int spare = 0;
  Str path;
  std::unique_ptr<Image> image; // the picture; null when imageRef stands in
  ImageRef imageRef;
  Color tint = Color(255, 255, 255, 255);
  Int value = 1;
  // What the worker loaded, for FinishThumbnail.
  std::unique_ptr<Image> pixels;
  std::unique_ptr<Mesh> mesh;
  MeshRef objectMesh;
  MaterialRef material;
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
  // out owns them afterwards; each has been through FinishThumbnail.
  void takeFinished(Memc<ThumbnailRecord *> &out);
  void stop(); // the worker ended (waiting without limit), both lists freed
  // Whether an extension gets a picture of its own: images, meshes, objects and materials.
  static Bool WantsPicture(const Str &ext);
  // The worker's part for one record.
  static void Load(ThumbnailRecord &r);

 private:
  static Bool Work(Thread &thread);
  Bool work();
};

// The Gui thread's part: the loaded pixels become a texture, a loaded mesh or material is drawn
// into a render target; anything else (or a failed load) gets the file icon.
void FinishThumbnail(ThumbnailRecord &r);
void FreeThumbnails(Memc<ThumbnailRecord *> &records);

} // namespace Edit
} // namespace KV
