// The thumbnail queue (edit/browser/Thumbnails.h).
#include "edit/browser/Thumbnails.h"

#include "edit/browser/BrowserFiles.h"
#include "graphics/ImageType.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

void FreeThumbnails(Memc<ThumbnailRecord *> &records) {
  for (Int i = 0; i < records.count; i++) delete records[i];
  records.clear();
}

Bool ThumbnailQueue::WantsPicture(const Str &ext) {
  return EqualText(ext.text(), u"gfx") || FileKindByExt(ext) == FILE_KIND_IMAGE;
}

void ThumbnailQueue::request(Int element, const Str &path) {
  auto *r = new ThumbnailRecord;
  r->element = element;
  r->path = path;
  {
    ThreadLockGuard guard(lock);
    requested.add(r);
  }
  if (!thread.active()) thread.create(Work, 0, 0, 10, this);
}

void ThumbnailQueue::clearRequests() {
  ThreadLockGuard guard(lock);
  FreeThumbnails(requested);
}

void ThumbnailQueue::takeFinished(Memc<ThumbnailRecord *> &out) {
  ThreadLockGuard guard(lock);
  for (Int i = 0; i < finished.count; i++) out.add(finished[i]);
  finished.clear();
}

void ThumbnailQueue::stop() {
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
  Str ext = ToLowerText(PathExtension(r->path));
  if (WantsPicture(ext)) {
    Image source;
    auto small = std::make_unique<Image>();
    if (source.import(r->path, B8G8R8A8, IMAGE_SOFT, 1) &&
        source.copyTry(*small, SIZE, SIZE, 1, B8G8R8A8, IMAGE_2D, 1))
      r->image = std::move(small);
  }
  if (!r->image) r->imageRef = FileTypeIcon(BROWSER_FILE);
  ThreadLockGuard guard(lock);
  finished.add(r);
  return true;
}

} // namespace Edit
} // namespace KV
