// The "OBJ" file and its set bodies of every version: a failed load leaves the set empty; a loaded
// set saves, and what it saves loads back to an equal set; lookups, inheritance and the aligned
// matrix run on whatever loaded. Resources are only looked up (never loaded from disk, whose
// names the input chooses), except the input itself as a base, so a set based on itself is met.
// Seeds: sets as ObjectParams::save writes them.
#include "tools/fuzz/Fuzz.h"
#include "game/ObjectParams.h"
#include "mesh/Skeleton.h"
#include "misc/Text.h"

using namespace KVFuzz;

namespace {

void FindOnly() {
  static Bool done = false;
  if (done) return;
  done = true;
  for (ResourceStore *s : std::initializer_list<ResourceStore *>{&EnumStore, &PhysBodyStore, &SkeletonStore, &MeshStore, &MaterialStore})
    s->mode = RESOURCE_FIND;
  ObjectParamsStore.mode = RESOURCE_NULL;
  ObjectParamsStore.setLoader([](ObjectParams &p, ResourceElm &elm, Ptr) { return !CompareText(elm.name.text(), INPUT_NAME, true) && p.load(elm.name); },
                              nullptr);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  ObjectParams p;
  SaveSeed(folder, "empty", [&] {
    File f;
    f.writeMemory();
    f.put("OBJ", 4);
    p.saveData(f);
    return FileBytes(f);
  }());
  p.setType(true, u"OBJ_DOOR");
  p.setAlign(true, 1, 2, 3);
  p.setInt1(true, 2);
  p.setInt2(true, 1);
  p.setScale(true, 2);
  for (Int t = 0; t < PARAM_NUM; t++) {
    Param &q = p.params.New();
    q.name = Str(u"p") + Str(Char('a' + t));
    q.setType(t);
    q.value.v4 = Vec4(1, 2, 3, 4);
    if (t == PARAM_STR || t == PARAM_ENUM) q.text = u"text";
  }
  p.sortParams();
  p.subObjects.New().setType(true, u"OBJ_PARTICLES");
  p.subObjects[0].subObjects.New().setInt1(true, 7);
  File f;
  f.writeMemory();
  f.put("OBJ", 4);
  p.saveData(f);
  SaveSeed(folder, "full", FileBytes(f));
}

FUZZ_TARGET(data, size) {
  FindOnly();
  Serve(data, size);
  ObjectParams p;
  if (!p.load(INPUT_NAME)) {
    if (!(p == ObjectParams()) || p.type.length()) Finding("a failed load left parts of the set");
    ObjectParamsStore.del();
    return 0;
  }
  File out;
  out.writeMemory();
  if (!p.saveData(out)) Finding("a loaded set does not save");
  out.pos(0);
  ObjectParams back;
  if (!back.loadData(out)) Finding("a saved set does not load");
  if (!(back == p)) Finding("a saved set loads back different");
  for (Int i = 0; i < p.params.count; i++) {
    const Param &q = p.params[i];
    p.findParam(q.name);
    q.asText();
    q.asColor();
    q.asEnum();
  }
  p.alignedMatrix();
  p.basedOn(INPUT_NAME);
  p.sortParams();
  p.updateBaseAll();
  p.del();
  back.del();
  ObjectParamsStore.del();
  return 0;
}
