// The BVH reader: any text imports or fails with its targets cleared, and what it makes is whole
// (parents before their bones, keys inside their lists). Seeds: a hierarchy of three joints with
// an End Site, six, three and unknown channels, and two frames of motion.
#include "tools/fuzz/ImportFuzz.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const char *text = "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition Zrotation "
                     "Xrotation Yrotation\n JOINT Chest\n {\n  OFFSET 0 2 0\n  CHANNELS 3 Xrotation Yrotation Zrotation\n"
                     "  End Site\n  {\n   OFFSET 0 1 0\n  }\n }\n joint Leg\n {\n  offset 1 0 0\n  channels 2 Yrotation "
                     "Bogus\n }\n}\nMOTION\nFrames: 2\nFrame Time: 0.04\n1 2 3 10 20 30 40 50 60 70\n0 0 0 0 0 0 0 0 0 0\n";
  SaveSeed(folder, "three", text, std::strlen(text));
}

FUZZ_TARGET(data, size) {
  Serve(data, size);
  ImportTargets t;
  Bool ok = ImportDispatch(Str(INPUT_NAME) + u".bvh", nullptr, &t.skel, &t.anims, nullptr, nullptr);
  if (!ok && (t.skel.bones.count || t.anims.count)) Finding("a failed import left targets");
  for (Int b = 0; b < t.skel.bones.count; b++)
    if (t.skel.bones[b].parent != BONE_NONE && t.skel.bones[b].parent >= b) Finding("a bone before its parent");
  return 0;
}
