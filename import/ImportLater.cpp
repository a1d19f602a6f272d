// Stand-ins for the formats whose importers come later (FBX, COLLADA): each reads nothing and
// returns false, so the dispatcher reports them as not imported.
#include "import/Import.h"

namespace KV {

Bool ImportDAE(const Str &, Mesh *, Skeleton *, Animation *, Memc<ImportMaterialDesc> *, Memc<Int> *) { return false; }
Bool ImportFBX(const Str &, Mesh *, Skeleton *, Memc<ImportAnimation> *, Memc<ImportMaterialDesc> *, Memc<Int> *) {
  return false;
}

} // namespace KV
