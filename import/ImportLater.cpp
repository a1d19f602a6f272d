// Stand-in for the format whose importer comes later (FBX): it reads nothing and returns false,
// so the dispatcher reports it as not imported.
#include "import/Import.h"

namespace KV {

Bool ImportFBX(const Str &, Mesh *, Skeleton *, Memc<ImportAnimation> *, Memc<ImportMaterialDesc> *, Memc<Int> *) {
  return false;
}

} // namespace KV
