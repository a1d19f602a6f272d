// Stand-ins for the formats whose importers come later (PSK/PSA, X, FBX, MS3D, BVH, B3D,
// COLLADA): each reads nothing and returns false, so the dispatcher reports them as not imported.
#include "import/Import.h"

namespace KV {

Bool ImportDAE(const Str &, Mesh *, Skeleton *, Animation *, Memc<ImportMaterialDesc> *, Memc<Int> *) { return false; }
Bool ImportB3D(const Str &, Mesh *, Skeleton *, Animation *, Memc<ImportMaterialDesc> *, Memc<Int> *) { return false; }
Bool ImportMS3D(const Str &, Mesh *, Skeleton *, Animation *, Memc<ImportMaterialDesc> *, Memc<Int> *) { return false; }
Bool ImportBVH(const Str &, Skeleton *, Animation *) { return false; }
Bool ImportX(const Str &, Mesh *, Skeleton *, Memc<ImportAnimation> *, Memc<ImportMaterialDesc> *, Memc<Int> *) {
  return false;
}
Bool ImportPSK(const Str &, Mesh *, Skeleton *, Memc<ImportMaterialDesc> *, Memc<Int> *) { return false; }
Bool ImportPSA(const Str &, Skeleton *, Memc<ImportAnimation> *) { return false; }

} // namespace KV
