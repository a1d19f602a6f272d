// The thumbnail queue (edit/browser/Thumbnails.h): the queue, loading, drawing.
#include "edit/browser/Thumbnails.h"

#include "edit/browser/BrowserFiles.h"
#include "game/ObjectParams.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/ImageType.h"
#include "graphics/Light.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "math/Ball.h"
#include "mesh/Mesh.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// --- the queue ---

void FreeThumbnails(Memc<ThumbnailRecord *> &records) {
  // The lists own their records through raw pointers, so each one is deleted before clear() drops
  // the pointers. The caller holds the lock when the worker can reach the list.
  for (Int i = 0; i < records.count; i++) delete records[i];
  records.clear();
}

Bool ThumbnailQueue::WantsPicture(const Str &ext) {
  return EqualText(ext.text(), u"gfx") || EqualText(ext.text(), u"mesh") || EqualText(ext.text(), u"obj") ||
         EqualText(ext.text(), u"mtrl") || FileKindByExt(ext) == FILE_KIND_IMAGE;
}

void ThumbnailQueue::request(Int element, const Str &path) {
  auto *r = new ThumbnailRecord;
  r->element = element;
  r->path = path;
  {
    ThreadLockGuard guard(lock);
    requested.add(r);
  }
  // The record is queued before the thread starts, so the worker's first pass can already find it.
  if (!thread.active()) thread.create(Work, 0, 0, 10, this);
}

// Drops only the records still waiting. One that the worker has already taken out of requested
// still arrives in finished, so a caller can receive an element it asked for before the clear.
void ThumbnailQueue::clearRequests() {
  ThreadLockGuard guard(lock);
  FreeThumbnails(requested);
}

void ThumbnailQueue::takeFinished(Memc<ThumbnailRecord *> &out) {
  {
    ThreadLockGuard guard(lock);
    for (Int i = 0; i < finished.count; i++) out.add(finished[i]);
    finished.clear();
  }
  // Pictures are made after the lock is released, so the worker can go on queuing results while
  // this thread draws. Records that were already in out and have a picture return at once from
  // FinishThumbnail.
  for (Int i = 0; i < out.count; i++) FinishThumbnail(*out[i]);
}

void ThumbnailQueue::stop() {
  // The worker has to end first: while it loads, its record is in neither list, and it would be
  // added to finished after that list was freed.
  thread.del();
  ThreadLockGuard guard(lock);
  FreeThumbnails(requested);
  FreeThumbnails(finished);
}

Bool ThumbnailQueue::Work(Thread &thread) { return static_cast<ThumbnailQueue *>(thread.user())->work(); }

Bool ThumbnailQueue::work() {
  ThumbnailRecord *r = nullptr;
  {
    ThreadLockGuard guard(lock);
    if (!requested.count) return true; // sleeps, then looks again
    r = requested[0];
    requested.removeAt(0, true);
  }
  // Loading runs without the lock, so request() and takeFinished() do not wait for a slow file.
  // The record belongs to this call alone until it is added to finished.
  Load(*r);
  ThreadLockGuard guard(lock);
  finished.add(r);
  return true;
}

// --- loading ---

void ThumbnailQueue::Load(ThumbnailRecord &r) {
  Str ext = ToLowerText(PathExtension(r.path));
  if (EqualText(ext.text(), u"gfx") || FileKindByExt(ext) == FILE_KIND_IMAGE) {
    // Pixels only: the texture is made on the Gui thread.
    Image source;
    auto small = std::make_unique<Image>();
    if (source.import(r.path, B8G8R8A8, IMAGE_SOFT, 1)) {
      Int w = source.w, h = source.h;
      Int big = w > h ? w : h;
      // Shrinks the longer side to SIZE and keeps the proportions; smaller images keep their size.
      // 256 x 100 becomes 64 x 25. For 1000 x 8 the height works out as 8 * 64 / 1000 = 0 and is
      // raised to 1, so no side is empty.
      if (big > SIZE) {
        w = w * SIZE / big > 0 ? w * SIZE / big : 1;
        h = h * SIZE / big > 0 ? h * SIZE / big : 1;
      }
      if (source.copyTry(*small, w, h, 1, B8G8R8A8, IMAGE_SOFT, 1)) r.pixels = std::move(small);
    }
  } else if (EqualText(ext.text(), u"mesh")) {
    auto mesh = std::make_unique<Mesh>();
    if (mesh->load(r.path) && mesh->parts.count) r.mesh = std::move(mesh);
  } else if (EqualText(ext.text(), u"obj")) {
    ObjectParams o;
    if (o.load(r.path) && o.mesh) r.objectMesh = o.mesh;
  } else if (EqualText(ext.text(), u"mtrl")) {
    r.material.get(r.path);
  }
}

// --- drawing ---

namespace {

// The ball that materials are shown on.
void MakeBall(Mesh &ball) {
  MeshPart &p = ball.parts.add();
  p.geometry.createBall(Ball(0.5f, Vec(0, 0, 0)), 0, 24, 16);
  ball.computeNormals();
  ball.computeTangents();
  ball.buildRender(false);
  // DrawMesh places its camera from this box, so it has to match the ball's radius of 0.5.
  ball.box = Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f));
  ball.pickTechniques();
}

// Draws mesh (with material over every part when given) into a new render target.
Bool DrawMesh(const Mesh &mesh, const Material *material, Image &out) {
  DisplayLockScope lock;
  const Int s = ThumbnailQueue::SIZE;
  Image depth;
  // Both targets are created before any renderer state is touched, so a failure can return with
  // nothing to restore.
  if (!out.createTry(s, s, 1, B8G8R8A8, IMAGE_RT, 1, false) || !depth.createTry(s, s, 1, D24S8, IMAGE_DS, 1, false))
    return false;
  Image *saved[4] = {Renderer.targets[0], Renderer.targets[1], Renderer.targets[2], Renderer.targets[3]};
  Image *savedDepth = Renderer.depthTarget;
  RectangleI pixels = Display.viewPixels;
  Flt nearZ = Display.settings.viewNear, farZ = Display.settings.viewFar;
  Vec2 fov = Display.settings.fov;
  Int fovMode = Display.settings.fovMode;
  Camera before = CurrentCamera;
  const Material *savedOverride = MaterialOverride;

  Renderer.setTarget(&out, &depth, true);
  Display.view(RectangleI(0, 0, s, s), 0.01f, 1000, Vec2(0.8f, 0.8f), 0);
  ClearColorDepth(Color(72, 76, 86, 255));
  Vec size = mesh.box.size();
  Flt radius = size.length() * 0.5f + 0.0001f;
  Camera cam;
  // The distance fits a sphere around the box into the 0.8 view angle: half the angle is 0.4, and
  // 1.05 leaves a margin. For the material ball the box diagonal is 1.732, the radius 0.866 and
  // the distance about 2.15. The 0.0001 added to the radius keeps the distance above zero for an
  // empty box.
  cam.setOrbit(mesh.box.center(), 0.6f, -0.45f, 0, radius / std::tan(0.4f) * 1.05f);
  cam.makeActive();
  MaterialOverride = material;
  // One light from the upper left behind the camera, as pictures of models are lit.
  LightDir light;
  light.dir = Vec(0.5f, -0.7f, 0.5f);
  light.dir.normalize();
  light.color = Vec(0.8f, 0.8f, 0.8f);
  light.setParamsCurrent();
  Matrix m;
  m.identity();
  // Opaque: the renderer's blend mode adds to what is there.
  Int savedBlend = Renderer.blendMode;
  Renderer.blendMode = 0;
  mesh.drawTinted(m, nullptr);
  Renderer.blendMode = savedBlend;
  MaterialOverride = savedOverride;
  SetDepthTest(false);

  // Puts back the targets, view and camera saved above, so that the Gui drawing around this call
  // continues as before.
  Renderer.setTargets(saved[0], saved[1], saved[2], saved[3], savedDepth, true);
  Display.view(pixels, nearZ, farZ, fov, fovMode);
  before.makeActive();
  return true;
}

} // namespace

void FinishThumbnail(ThumbnailRecord &r) {
  if (r.image || r.imageRef) return;
  auto picture = std::make_unique<Image>();
  Bool made = false;
  if (r.pixels) {
    DisplayLockScope lock;
    made = r.pixels->copyTry(*picture, -1, -1, -1, B8G8R8A8, IMAGE_2D, 1);
  } else if (r.mesh) {
    made = DrawMesh(*r.mesh, nullptr, *picture);
  } else if (r.objectMesh) {
    made = DrawMesh(*r.objectMesh, nullptr, *picture);
  } else if (r.material) {
    Mesh ball;
    {
      // The lock covers only the making of the ball; DrawMesh takes its own.
      DisplayLockScope lock;
      MakeBall(ball);
    }
    made = DrawMesh(ball, r.material.resource(), *picture);
  }
  // What the worker loaded is released whether or not the picture was made; from here the record
  // needs only image or imageRef.
  r.pixels.reset();
  r.mesh.reset();
  r.objectMesh.clear();
  r.material.clear();
  if (made) r.image = std::move(picture);
  else r.imageRef = FileTypeIcon(BROWSER_FILE);
}

} // namespace Edit
} // namespace KV
