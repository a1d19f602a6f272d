// Linked data: the registry of names and bytes.
#include "port/os/Resources.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace KV {
namespace OS {

// Constant-initialised, so registration works from static constructors of any translation unit.
// Static construction runs on one thread; the atomic keeps later readers on other threads sound.
static std::atomic<const LinkedResource *> Registry{nullptr};

LinkedResource::LinkedResource(const char *type, CChar *name, CPtr data, Long size)
    : type(type), name(name), data(data), size(size), next(Registry.load(std::memory_order_relaxed)) {
  Registry.store(this, std::memory_order_release);
}

static Bool SameType(const LinkedResource *r, const char *type) {
  return type && r->type && std::strcmp(r->type, type) == 0;
}

std::vector<std::u16string> LinkedResourceNames(const char *type) {
  std::vector<std::u16string> names;
  for (const LinkedResource *r = Registry.load(std::memory_order_acquire); r; r = r->next)
    if (SameType(r, type) && r->name) names.emplace_back(r->name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Bool FindLinkedResource(const char *type, CChar *name, CPtr &data, Long &size) {
  data = nullptr;
  size = 0;
  if (!name) return false;
  // The list starts with the newest registration.
  for (const LinkedResource *r = Registry.load(std::memory_order_acquire); r; r = r->next) {
    if (SameType(r, type) && r->name && std::u16string(r->name) == name) {
      data = r->data;
      size = r->size;
      return true;
    }
  }
  return false;
}

} // namespace OS
} // namespace KV
