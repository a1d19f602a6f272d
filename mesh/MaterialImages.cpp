// The editor's builders of a material's images from image files.
#include "mesh/Material.h"

namespace KV {

Bool Material::importBase(const Str &, const Str &, const Str &, const Str &, const Str &, const Str &, const Str &,
                          Bool, Bool) {
  return false;
}
Bool Material::buildBase(const Image *, const Image *, const Image *, const Image *, const Image *, const Image *,
                         const Str &, Bool, Bool, Bool) {
  return false;
}
Bool Material::importDetail(const Str &, const Str &, const Str &, const Str &, Bool, Bool) { return false; }
Bool Material::importMacro(const Str &, const Str &, Bool, Bool) { return false; }
Bool Material::importLightMap(const Str &, const Str &, Bool, Bool) { return false; }
Bool Material::importReflection(const Str &, const Str &, Bool, Bool) { return false; }
Bool Material::importReflectionFaces(const Str[6], const Str &, Bool) { return false; }
void RefreshStoredImage(CChar *) {}

} // namespace KV
