// The heroes and the pentagram (tools/databuild/heroes/Heroes.h). Sections: materials, the
// skeletons, the meshes, the step.
#include "tools/databuild/heroes/Heroes.h"

#include "game/ObjectParams.h"
#include "graphics/Display.h"
#include "math/Solids.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "port/os/Utf8.h"
#include "tools/databuild/front/Canvas.h"
#include "tools/databuild/meshes/MeshBuild.h"
#include "game/Enum.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace KV {

namespace {

// Writes the heroes, creatures, horse, items and pentagram as files below one output folder, all
// from code and small tables. BuildHeroes makes the folders, switches five resource stores to
// placeholder records and calls Build, which writes the materials first, then skeletons, then the
// meshes shaped from those skeletons, and last the heroes' object sets. Geometry helpers return
// loose pieces, and SaveMesh finishes them into parts, binds a skeleton if there is one and writes
// the file. The skeleton records belong to SkeletonStore and are shared by the meshes until
// BuildHeroes empties the stores, so Build has to run between those two steps.
Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

// Folder names below obj/chr/fantasy. The order is shared with HeroAttributes and with the
// skeleton array in Build, which are read with the same index, so a hero has to keep the same
// place in all three.
const char *const HeroNames[3] = {"rogue", "warrior", "sorceress"};
// HERO_FEET is the height where the figure's y = 0 lands after scaling: a point at y = 1.5 goes to
// 1.5 * 0.6 - 0.5 = 0.4.
constexpr Flt HERO_SCALE = 0.6f, HERO_FEET = -0.5f;

// --- materials ---
struct Colour {
  // Both the file's stem below the mtrl folder and the key that parts use to ask for the colour.
  const char *name;
  Vec4 color;
};
// A part's material string has to appear here. MaterialOf doesn't check its name against this
// table, so a misspelt one would put the name of a file that this step doesn't write into the
// mesh.
const Colour Colours[] = {
    {"skin", Vec4(0.86f, 0.68f, 0.55f, 1)},  {"leather", Vec4(0.32f, 0.22f, 0.14f, 1)},
    {"hood", Vec4(0.16f, 0.30f, 0.18f, 1)},  {"steel", Vec4(0.70f, 0.72f, 0.76f, 1)},
    {"cloth", Vec4(0.35f, 0.20f, 0.12f, 1)}, {"robe", Vec4(0.38f, 0.16f, 0.56f, 1)},
    {"cape", Vec4(0.62f, 0.10f, 0.16f, 1)},  {"pentagram", Vec4(1, 0.15f, 0.05f, 1)},
    {"goblin", Vec4(0.36f, 0.52f, 0.20f, 1)}, {"rags", Vec4(0.40f, 0.33f, 0.22f, 1)},
    {"demon", Vec4(0.62f, 0.12f, 0.08f, 1)},  {"horn", Vec4(0.15f, 0.12f, 0.10f, 1)},
    {"bone", Vec4(0.88f, 0.86f, 0.78f, 1)},   {"apron", Vec4(0.72f, 0.66f, 0.52f, 1)},
    {"gold", Vec4(0.92f, 0.74f, 0.25f, 1)},   {"wine", Vec4(0.42f, 0.05f, 0.18f, 1)},
    {"wood", Vec4(0.45f, 0.30f, 0.16f, 1)},   {"health", Vec4(0.85f, 0.12f, 0.12f, 1)},
    {"mana", Vec4(0.15f, 0.30f, 0.90f, 1)},   {"flame", Vec4(1.0f, 0.62f, 0.15f, 1)},
    {"horse", Vec4(0.48f, 0.31f, 0.18f, 1)},  {"mane", Vec4(0.12f, 0.09f, 0.07f, 1)},
};

Bool WriteMaterials(const Str &root) {
  // Comes before the first Material is made.
  InitMaterials();
  for (const Colour &c : Colours) {
    Material m;
    // Defaults first, then the two changes, then refreshDerived, so that what the material derives
    // from its fields matches the new colour and culling before it is saved.
    m.reset();
    m.color = c.color;
    // Both sides are drawn. The cape's cloth is a single sheet using one of these materials and
    // would vanish from one side with culling on.
    m.cull = 0;
    m.refreshDerived();
    if (!m.save(root + u"obj/chr/fantasy/mtrl/" + Text(c.name) + u".mtrl")) return false;
  }
  return true;
}

// Gives a reference by name only. The mesh stores that name, so the material's colour isn't needed
// here and the placeholder record is enough.
MaterialRef MaterialOf(const char *name) {
  MaterialRef m;
  m.get(Text(std::string("obj/chr/fantasy/mtrl/") + name + ".mtrl"));
  return m;
}

// --- the skeletons ---
void MakeHeroSkeleton(Skeleton &skel) {
  MakeFigureSkeleton(skel);
  auto place = [](Vec &p) { p = Vec(p.x * HERO_SCALE, p.y * HERO_SCALE + HERO_FEET, p.z * HERO_SCALE); };
  for (Int i = 0; i < skel.bones.count; i++) {
    SkeletonBone &b = skel.bones[i];
    place(b.pos);
    b.length *= HERO_SCALE;
    b.width *= HERO_SCALE;
  }
  // The attachment points are stored apart from the bones and need the same move, or they would
  // stay at the full-size figure's places.
  for (Int i = 0; i < skel.points.count; i++) place(skel.points[i].pos);
}

// --- the meshes ---
MeshGeometry BoxAt(const Vec &min, const Vec &max) {
  MeshGeometry g;
  g.createBox(Box(min, max));
  return g;
}
// A standing capsule from bottom to top, its round ends included in that height. It can't be
// shorter than its two end caps, so a low, wide one grows evenly about its middle: the helmet, r =
// 0.12 from 0 to 0.2, gets height 0.24 and spans -0.02 to 0.22.
MeshGeometry Upright(Flt r, Flt bottom, Flt top) {
  MeshGeometry g;
  g.createCapsule(Capsule(r, std::max(top - bottom, 2 * r), Vec(0, (bottom + top) * 0.5f, 0), Vec(0, 1, 0)), VTX_NRM | VTX_TEX0, 10, 4);
  return g;
}

// Capsules along the named bones (all when names is empty), widened by fat, skinned wholly to them.
MeshGeometry Capsules(const Skeleton &skel, const std::vector<const char *> &names, Flt fat) {
  std::vector<MeshGeometry> pieces;
  for (Int i = 0; i < skel.bones.count; i++) {
    const SkeletonBone &b = skel.bones[i];
    Bool take = names.empty();
    for (const char *n : names) take = take || std::strcmp(n, b.name) == 0;
    if (!take) continue;
    // Width is a diameter, hence the half. With fat 1.5 the radius becomes 0.75 of the bone's
    // width.
    const Flt r = b.width * 0.5f * fat;
    MeshGeometry g;
    // The capsule is centred halfway along the bone and is 2 * r longer than it, which puts the
    // centres of the end caps on the bone's two ends. Neighbouring capsules therefore overlap at a
    // joint and leave no gap when it bends. A larger fat also reaches further past the ends.
    g.createCapsule(Capsule(r, b.length + 2 * r, b.pos + b.dir * (b.length * 0.5f), b.dir), VTX_NRM | VTX_TEX0, 12, 6);
    g.addComponents(VTX_MATRIX | VTX_BLEND);
    for (Int v = 0; v < g.vtx.count; v++) {
      // Matrix numbers are the bone's index plus one, taken from the skeleton and not from the
      // list of pieces, so they stay right when only some bones are picked. They are bytes, which
      // limits a skeleton to 255 bones.
      g.vtx.matrix[v] = {{Byte(i + 1), Byte(i + 1), 0, 0}};
      // Full weight on the first matrix; the second slot repeats the same bone, so it adds no
      // other movement.
      g.vtx.blend[v] = 1;
    }
    pieces.push_back(std::move(g));
  }
  MeshGeometry merged;
  merged.createMerged(pieces.data(), Int(pieces.size()), ~0u, false);
  return merged;
}

// A flat plate behind the upper body, from the shoulders down to the knees, skinned to BodyU.
MeshGeometry Cape(const Skeleton &skel) {
  const Int bone = skel.boneIndex("BodyU");
  const SkeletonBone &b = skel.bones[bone];
  // The top assumes that BodyU points straight up. The bottom is -0.5 + 0.35 = -0.15. The plate's
  // middle lies 0.75 of the bone's width behind it, clear of the robe, whose radius there is 1.1 /
  // 2 = 0.55 of the width.
  const Flt top = b.pos.y + b.length, bottom = HERO_FEET + 0.35f, z = -b.width * 0.75f;
  MeshGeometry g;
  g.createBox(Box(Vec(-0.16f, bottom, z - 0.01f), Vec(0.16f, top, z + 0.01f)));
  g.addComponents(VTX_MATRIX | VTX_BLEND);
  for (Int v = 0; v < g.vtx.count; v++) {
    g.vtx.matrix[v] = {{Byte(bone + 1), Byte(bone + 1), 0, 0}};
    g.vtx.blend[v] = 1;
  }
  return g;
}

// The sorceress's cape as cloth ("CLMS" as the cloth reader reads it, version 1, without a bone
// map: the skeleton named gives it): a grid from the shoulders to the knees behind BodyU, its top
// row held by the bone (vertex flag bit 0 clear: hung on the bone's ragdoll actor), the rest free.
Bool SaveCapeCloth(const Str &root, const Skeleton &skel, const std::string &pakName, const char *skelName) {
  const Int bone = skel.boneIndex("BodyU");
  const SkeletonBone &b = skel.bones[bone];
  // The same lines as in Cape, so that the cloth hangs where the mesh's plate is; change both
  // together.
  const Flt top = b.pos.y + b.length, bottom = HERO_FEET + 0.35f, z = -b.width * 0.75f;
  constexpr Int COLS = 5, ROWS = 9;
  MeshGeometry g;
  // 5 * 9 = 45 vertices and 4 * 8 * 2 = 64 triangles. The counts are fixed here, and the loops
  // below fill exactly that many.
  g.create(COLS * ROWS, 0, (COLS - 1) * (ROWS - 1) * 2, 0,
           VTX_POS | VTX_NRM | VTX_TEX0 | VTX_MATRIX | VTX_BLEND | VTX_FLAG | TRI_IND);
  for (Int r = 0; r < ROWS; r++)
    for (Int c = 0; c < COLS; c++) {
      const Int v = r * COLS + c;
      const Flt u = Flt(c) / (COLS - 1), t = Flt(r) / (ROWS - 1);
      // u runs across from x = -0.16 to 0.16 and t runs down from top to bottom, so row 0 is the
      // shoulder edge that the flag below holds.
      g.vtx.pos[v] = Vec(-0.16f + 0.32f * u, top + (bottom - top) * t, z);
      g.vtx.nrm[v] = Vec(0, 0, -1);
      g.vtx.tex0[v] = Vec2(u, t);
      g.vtx.matrix[v] = {{Byte(bone + 1), Byte(bone + 1), 0, 0}};
      g.vtx.blend[v] = 1;
      g.vtx.flag[v] = r == 0 ? 0 : 1;
    }
  Int tri = 0;
  for (Int r = 0; r + 1 < ROWS; r++)
    for (Int c = 0; c + 1 < COLS; c++) {
      // The corners of one cell: a and bb on the upper row, d and e below them. The first cell has
      // 0, 1, 5 and 6 and gives the triangles (0, 5, 1) and (1, 5, 6), which share the edge 1-5
      // and run the same way round.
      const Int a = r * COLS + c, bb = a + 1, d = a + COLS, e = d + 1;
      g.tri.ind[tri++] = VecI(a, d, bb);
      g.tri.ind[tri++] = VecI(bb, d, e);
    }
  MeshRender render;
  // The render is made from the geometry before anything is written, so a failure here leaves no
  // file behind.
  if (!render.create(g, VTX_POS | VTX_NRM | VTX_TEX0 | VTX_MATRIX | VTX_BLEND, false, false)) return false;
  File f;
  f.writeMemory();
  // The reader takes the fields in this order: tag, version, material, geometry, render, bone map,
  // skeleton name. Adding or moving one changes the format.
  f.put("CLMS", 4);
  f.putVarUInt(1);
  f.putStr(Str(u"obj/chr/fantasy/mtrl/cape.mtrl"));
  // Four zero bytes in the place of the bone map mean that there is none.
  const UInt noMap = 0;
  const Bool ok = g.save(f) && render.save(f) && f.put(&noMap, 4);
  f.putStr(Text(skelName));
  // The file is put together in memory and replaces the one on disk only when the geometry, render
  // and map were written.
  return ok && FileReplace(f, root + Text(pakName), nullptr, Str());
}

// Five thin bars joining every second point of a pentagon, and a ring of twenty bars around it.
MeshGeometry Pentagram() {
  std::vector<MeshGeometry> bars;
  // Makes a bar lying along x around the origin, turns it by the direction from a to b and moves
  // it to their midpoint. The direction is divided by the length, so the two ends must differ.
  // Bars are 0.01 high and stand on y = 0.
  auto bar = [&](Flt ax, Flt az, Flt bx, Flt bz, Flt width) {
    const Flt dx = bx - ax, dz = bz - az, len = std::sqrt(dx * dx + dz * dz);
    MeshGeometry g;
    g.createBox(Box(Vec(-len * 0.5f, 0, -width * 0.5f), Vec(len * 0.5f, 0.01f, width * 0.5f)));
    const Flt c = dx / len, s = dz / len, mx = (ax + bx) * 0.5f, mz = (az + bz) * 0.5f;
    for (Int v = 0; v < g.vtx.count; v++) {
      Vec &p = g.vtx.pos[v];
      p = Vec(mx + p.x * c - p.z * s, p.y, mz + p.x * s + p.z * c);
    }
    bars.push_back(std::move(g));
  };
  const Flt pi = 3.14159265f, r = 0.55f;
  for (Int i = 0; i < 5; i++) {
    // Stepping two corners at a time, 144 degrees, draws the star and not the pentagon's outline:
    // the first bar goes from 90 to 234 degrees. For i = 3 the end is 450 degrees, the same corner
    // as 90, so the index needs no wrapping.
    const Flt a = pi * 0.5f + i * 2 * pi / 5, b = pi * 0.5f + (i + 2) * 2 * pi / 5;
    bar(r * std::cos(a), r * std::sin(a), r * std::cos(b), r * std::sin(b), 0.035f);
  }
  for (Int i = 0; i < 20; i++) {
    // Each bar spans 18 degrees, and its end is the start of the next, so twenty of them close the
    // ring.
    const Flt a = i * 2 * pi / 20, b = (i + 1) * 2 * pi / 20;
    bar(0.6f * std::cos(a), 0.6f * std::sin(a), 0.6f * std::cos(b), 0.6f * std::sin(b), 0.03f);
  }
  MeshGeometry merged;
  merged.createMerged(bars.data(), Int(bars.size()), ~0u, false);
  return merged;
}

// A piece of a mesh before finishing: its geometry is moved out when SaveMesh takes it, and
// material is a name from Colours.
struct Part {
  const char *name;
  MeshGeometry geometry;
  const char *material;
};

// Takes the parts by value because their geometry is moved into the mesh. The box is computed
// after the parts are finished. skel may be null for things that don't bend, such as the items and
// the pentagram.
Bool SaveMesh(const Str &root, std::vector<Part> parts, const Skeleton *skel, const std::string &pakName) {
  Mesh mesh;
  mesh.createParts(Int(parts.size()));
  for (size_t i = 0; i < parts.size(); i++)
    FinishMeshPart(mesh.parts[Int(i)], std::move(parts[i].geometry), MaterialOf(parts[i].material), parts[i].name);
  mesh.computeBox();
  if (skel) mesh.bindSkeleton(skel);
  File f;
  f.writeMemory();
  const Str name = Text(pakName), folder = PathFolder(name);
  // The body is given the file's own folder so that the names of other resources are stored
  // relative to it. A failed write stops the chain before FileReplace, so the old file stays.
  return f.put("MESH", 4) && mesh.saveBody(f, folder.text()) && FileReplace(f, root + name, nullptr, Str());
}

// --- creatures and items ---
struct Creature {
  const char *name, *skin, *cloth;
  Flt headFat, bodyFat, limbFat;
};
const Creature Creatures[] = {
    {"goblin", "goblin", "rags", 1.25f, 1.2f, 0.9f},
    {"demon", "demon", "horn", 1.1f, 1.5f, 1.3f},
    {"bone", "bone", "bone", 0.9f, 0.6f, 0.55f},
    {"shopkeeper", "skin", "apron", 1.0f, 1.45f, 1.0f},
};

// For a round piece only max.x, min.y and max.y are read, so it always stands on the item's y
// axis. A null material marks an unused piece.
struct ItemPiece {
  Vec min, max;      // a box, or with round an upright capsule of radius max.x from min.y to max.y
  const char *material;
  Bool round;
};
// name gives both the mesh's and the icon's file name. Pieces are filled from the front; the rest
// are written as {}, whose null material ends the list.
struct ItemShape {
  const char *name;
  ItemPiece pieces[3];
  Rgba icon; // the icon's main colour
};
Rgba Icon(Flt r, Flt g, Flt b) { return Rgba{r, g, b, 1}; }
const ItemShape ItemShapes[] = {
    {"sword", {{Vec(-0.03f, 0.1f, -0.008f), Vec(0.03f, 0.85f, 0.008f), "steel", false}, {Vec(-0.09f, 0.08f, -0.02f), Vec(0.09f, 0.11f, 0.02f), "gold", false}, {Vec(-0.015f, -0.1f, -0.015f), Vec(0.015f, 0.08f, 0.015f), "leather", false}}, Icon(0.75f, 0.77f, 0.82f)},
    {"axe", {{Vec(0.02f, -0.1f, 0), Vec(0.02f, 0.7f, 0), "wood", true}, {Vec(-0.16f, 0.5f, -0.01f), Vec(0.0f, 0.72f, 0.01f), "steel", false}, {}}, Icon(0.55f, 0.40f, 0.25f)},
    {"shield", {{Vec(-0.25f, -0.25f, -0.03f), Vec(0.25f, 0.3f, 0.03f), "wood", false}, {Vec(-0.06f, -0.02f, 0.03f), Vec(0.06f, 0.1f, 0.05f), "steel", false}, {}}, Icon(0.50f, 0.34f, 0.18f)},
    {"chalice", {{Vec(0.06f, 0, 0), Vec(0.06f, 0.16f, 0), "gold", true}, {Vec(-0.04f, -0.02f, -0.04f), Vec(0.04f, 0.0f, 0.04f), "gold", false}, {}}, Icon(0.95f, 0.78f, 0.30f)},
    {"wine", {{Vec(0.05f, 0, 0), Vec(0.05f, 0.22f, 0), "wine", true}, {Vec(0.018f, 0.2f, 0), Vec(0.018f, 0.3f, 0), "wine", true}, {}}, Icon(0.50f, 0.08f, 0.22f)},
    {"key", {{Vec(-0.01f, 0, -0.005f), Vec(0.01f, 0.12f, 0.005f), "gold", false}, {Vec(-0.03f, 0.12f, -0.005f), Vec(0.03f, 0.17f, 0.005f), "gold", false}, {}}, Icon(0.90f, 0.80f, 0.35f)},
    {"health-potion", {{Vec(0.04f, 0, 0), Vec(0.04f, 0.12f, 0), "health", true}, {}, {}}, Icon(0.90f, 0.15f, 0.15f)},
    {"mana-potion", {{Vec(0.04f, 0, 0), Vec(0.04f, 0.12f, 0), "mana", true}, {}, {}}, Icon(0.20f, 0.35f, 0.95f)},
    {"torch", {{Vec(0.02f, -0.1f, 0), Vec(0.02f, 0.72f, 0), "wood", true}, {Vec(0.04f, 0.68f, 0), Vec(0.04f, 0.8f, 0), "flame", true}, {}}, Icon(1.0f, 0.65f, 0.20f)},
    {"helmet", {{Vec(0.12f, 0, 0), Vec(0.12f, 0.2f, 0), "steel", true}, {}, {}}, Icon(0.70f, 0.72f, 0.76f)},
    {"armor", {{Vec(-0.18f, 0, -0.1f), Vec(0.18f, 0.4f, 0.1f), "steel", false}, {}, {}}, Icon(0.62f, 0.64f, 0.70f)},
    {"gauntlets", {{Vec(-0.06f, 0, -0.04f), Vec(0.06f, 0.14f, 0.04f), "leather", false}, {}, {}}, Icon(0.40f, 0.28f, 0.18f)},
    {"trousers", {{Vec(-0.14f, 0, -0.07f), Vec(0.14f, 0.45f, 0.07f), "cloth", false}, {}, {}}, Icon(0.42f, 0.26f, 0.16f)},
    {"boots", {{Vec(-0.06f, 0, -0.1f), Vec(0.06f, 0.16f, 0.1f), "leather", false}, {}, {}}, Icon(0.35f, 0.24f, 0.15f)},
};

// A round plate of the item's colour with a lighter core: enough to tell the items apart.
Canvas ItemIcon(const ItemShape &item) {
  Canvas c(32, 32);
  c.shape([](Flt x, Flt y) { return RoundBox(x, y, 16, 16, 14, 14, 4); }, Rgba{0.1f, 0.09f, 0.12f, 1});
  c.shape([](Flt x, Flt y) { return Circle(x, y, 16, 16, 10); }, item.icon);
  c.shape([](Flt x, Flt y) { return Circle(x, y, 13, 13, 3); }, Mix(item.icon, Rgba{1, 1, 1, 1}, 0.6f));
  return c;
}

// The heroes' attributes: what Chr's creation reads.
struct HeroStats {
  const char *name, *type;
  Flt strength, magic, dexterity;
  std::vector<const char *> carry;
};
const HeroStats HeroAttributes[3] = {
    {"Rogue", "rogue", 3, 1, 5, {"axe"}},
    {"Warrior", "warrior", 5, 0, 2, {"sword", "shield", "helmet", "armor", "gauntlets", "trousers", "boots"}},
    {"Sorceress", "sorceress", 2, 5, 2, {}},
};

// Returns a reference into the set's own list. Build finishes with each one before it adds the
// next, since a growing list may move its elements.
Param &NewParam(ObjectParams &p, CChar *name, Int type) {
  Param &param = p.params.New();
  param.setType(type);
  param.name = name;
  return param;
}

// Expects the stores in placeholder mode, as BuildHeroes sets them: getting a skeleton then gives
// an empty record to fill instead of reading a file that may not exist yet. Later saves are
// chained through ok, so after the first failure no further mesh is written and false comes back.
Bool Build(const Str &root) {
  if (!WriteMaterials(root)) return false;
  Skeleton *skels[3];
  for (Int h = 0; h < 3; h++) {
    const std::string dir = std::string("obj/chr/fantasy/") + HeroNames[h] + "/";
    // The record stays owned by the store. It is filled and saved here and read again for the
    // meshes, which bind to this same object.
    skels[h] = static_cast<Skeleton *>(SkeletonStore.get(Text(dir + "0.skel")));
    if (!skels[h]) return false;
    MakeHeroSkeleton(*skels[h]);
    if (!skels[h]->save(root + Text(dir + "0.skel"))) return false;
  }
  const Skeleton &rogue = *skels[0], &warrior = *skels[1], &sorceress = *skels[2];
  // These six groups split the figure's 18 bones, 2 + 2 + 4 + 6 + 2 + 2, with no bone in two
  // groups. Parts are joined from whole groups, so a bone isn't covered twice in one mesh.
  const std::vector<const char *> head = {"Head", "Neck"}, hands = {"HandL", "HandR"};
  const std::vector<const char *> torso = {"Body", "BodyU", "ArmLU", "ArmRU"};
  const std::vector<const char *> lower = {"LegLD", "LegRD", "FootL", "FootR", "FootL0", "FootR0"};
  const std::vector<const char *> thighs = {"LegLU", "LegRU"};
  const std::vector<const char *> arms = {"ArmLD", "ArmRD"};
  Bool ok = true;
  // The rogue: a green hood and leather.
  {
    std::vector<Part> parts;
    parts.push_back({"head", Capsules(rogue, head, 1.05f), "hood"});
    std::vector<const char *> rest = torso;
    rest.insert(rest.end(), arms.begin(), arms.end());
    rest.insert(rest.end(), thighs.begin(), thighs.end());
    rest.insert(rest.end(), lower.begin(), lower.end());
    parts.push_back({"body", Capsules(rogue, rest, 1), "leather"});
    parts.push_back({"hands", Capsules(rogue, hands, 1), "skin"});
    ok = ok && SaveMesh(root, std::move(parts), &rogue, "obj/chr/fantasy/rogue/0.mesh");
  }
  // The warrior: bare head and arms in his own mesh; armour, boots and trousers in theirs.
  {
    // Torso, thighs, lower legs and feet are left out of this mesh; they exist only in the
    // clothing meshes below. Those are bound to the same skeleton and so follow the same pose.
    std::vector<const char *> skin = head;
    skin.insert(skin.end(), arms.begin(), arms.end());
    skin.insert(skin.end(), hands.begin(), hands.end());
    std::vector<Part> body, armor, boot, pants;
    body.push_back({"body", Capsules(warrior, skin, 1.1f), "skin"});
    armor.push_back({"armor", Capsules(warrior, torso, 1.35f), "steel"});
    boot.push_back({"boot", Capsules(warrior, lower, 1.25f), "leather"});
    pants.push_back({"pants", Capsules(warrior, thighs, 1.2f), "cloth"});
    ok = ok && SaveMesh(root, std::move(body), &warrior, "obj/chr/fantasy/warrior/0.mesh");
    ok = ok && SaveMesh(root, std::move(armor), &warrior, "obj/chr/fantasy/warrior/armor.mesh");
    ok = ok && SaveMesh(root, std::move(boot), &warrior, "obj/chr/fantasy/warrior/boot.mesh");
    ok = ok && SaveMesh(root, std::move(pants), &warrior, "obj/chr/fantasy/warrior/pants.mesh");
  }
  // The sorceress: a robe, her head, and a cape.
  {
    std::vector<const char *> robe = torso;
    robe.insert(robe.end(), arms.begin(), arms.end());
    robe.insert(robe.end(), thighs.begin(), thighs.end());
    robe.insert(robe.end(), lower.begin(), lower.end());
    std::vector<const char *> skin = head;
    skin.insert(skin.end(), hands.begin(), hands.end());
    std::vector<Part> parts;
    // The robe takes every group except head and hands, which go into the next part in the skin
    // colour.
    parts.push_back({"body", Capsules(sorceress, robe, 1.1f), "robe"});
    parts.push_back({"head", Capsules(sorceress, skin, 1), "skin"});
    parts.push_back({"cape", Cape(sorceress), "cape"});
    ok = ok && SaveMesh(root, std::move(parts), &sorceress, "obj/chr/fantasy/sorceress/0.mesh");
    ok = ok && SaveCapeCloth(root, sorceress, "obj/chr/fantasy/sorceress/cape.clothmesh", "obj/chr/fantasy/sorceress/0.skel");
  }
  {
    std::vector<Part> parts;
    parts.push_back({"pentagram", Pentagram(), "pentagram"});
    ok = ok && SaveMesh(root, std::move(parts), nullptr, "Effects/Pentagram/0.mesh");
  }
  // The creatures: the same figure in other colours and builds.
  for (const Creature &c : Creatures) {
    const std::string dir = std::string("obj/chr/") + c.name + "/";
    Skeleton *skel = static_cast<Skeleton *>(SkeletonStore.get(Text(dir + "0.skel")));
    if (!skel) return false;
    // Creatures get the heroes' scale and foot height too, so they stand at the same level.
    MakeHeroSkeleton(*skel);
    ok = ok && skel->save(root + Text(dir + "0.skel"));
    std::vector<Part> parts;
    parts.push_back({"head", Capsules(*skel, head, c.headFat), c.skin});
    std::vector<const char *> rest = torso;
    rest.insert(rest.end(), thighs.begin(), thighs.end());
    parts.push_back({"body", Capsules(*skel, rest, c.bodyFat), c.cloth});
    // Forearms, hands, lower legs and feet. Upper arms and thighs belong to the body part and take
    // its colour and thickness.
    std::vector<const char *> limbs = arms;
    limbs.insert(limbs.end(), hands.begin(), hands.end());
    limbs.insert(limbs.end(), lower.begin(), lower.end());
    parts.push_back({"limbs", Capsules(*skel, limbs, c.limbFat), c.skin});
    ok = ok && SaveMesh(root, std::move(parts), skel, dir + "0.mesh");
  }
  // The horse: a brown body and legs, a dark tail; its skeleton from the characters' step.
  {
    Skeleton *skel = static_cast<Skeleton *>(SkeletonStore.get(u"obj/chr/horse/0.skel"));
    if (!skel) return false;
    // The horse is used as built, without the heroes' scale and shift.
    MakeHorseSkeleton(*skel);
    ok = ok && skel->save(root + u"obj/chr/horse/0.skel");
    std::vector<Part> parts;
    parts.push_back({"body", Capsules(*skel, {"Body", "Neck", "Head", "LegFLU", "LegFRU", "LegBLU", "LegBRU"}, 1), "horse"});
    parts.push_back({"legs", Capsules(*skel, {"LegFLD", "LegFRD", "LegBLD", "LegBRD"}, 1), "horse"});
    parts.push_back({"tail", Capsules(*skel, {"Tail"}, 1.5f), "mane"});
    ok = ok && SaveMesh(root, std::move(parts), skel, "obj/chr/horse/0.mesh");
  }
  // The items: each held along its y axis from the hand (its box's top is its reach).
  for (const ItemShape &item : ItemShapes) {
    std::vector<Part> parts;
    // Stops at the first piece without a material, so a piece placed after an empty one would not
    // be built.
    for (Int i = 0; i < 3 && item.pieces[i].material; i++) {
      const ItemPiece &piece = item.pieces[i];
      parts.push_back({"item", piece.round ? Upright(piece.max.x, piece.min.y, piece.max.y) : BoxAt(piece.min, piece.max),
                       piece.material});
    }
    ok = ok && SaveMesh(root, std::move(parts), nullptr, std::string("obj/item/") + item.name + ".mesh");
    ok = ok && ItemIcon(item).save(std::string(AnsiStr(root).text()) + "obj/" + item.name + ".ico.gfx", false);
  }
  // The object sets: the player's type and the hero's mesh.
  for (Int h = 0; ok && h < 3; h++) {
    const std::string dir = std::string("obj/chr/fantasy/") + HeroNames[h] + "/";
    ObjectParams params;
    MeshRef mesh;
    mesh.get(Text(dir + "0.mesh"));
    params.setType(true, u"OBJ_PLAYER").setMesh(true, mesh);
    const HeroStats &stats = HeroAttributes[h];
    NewParam(params, u"name", PARAM_STR).text = Text(stats.name);
    Param &type = NewParam(params, u"type", PARAM_STR);
    // NewParam made this a string; it is turned into an enum parameter first and then given its
    // value as text, by name and not by number.
    type.setType(PARAM_ENUM, EnumStore.get(u"enum/chr_type.enum"));
    type.text = Text(stats.type);
    NewParam(params, u"strength", PARAM_REAL).value.f = stats.strength;
    NewParam(params, u"magic", PARAM_REAL).value.f = stats.magic;
    NewParam(params, u"dexterity", PARAM_REAL).value.f = stats.dexterity;
    // Sorted once, after the last parameter is in and when no reference from NewParam is used any
    // more.
    params.sortParams();
    for (const char *item : stats.carry) {
      ObjectParamsRef ref;
      // Only the item's name goes into the set, so the item's file need not exist when this step
      // runs.
      ref.get(Text(std::string("obj/") + item + ".obj").text());
      params.subObjects.New().setBase(ref);
    }
    ok = params.save(root + Text(dir + "0.obj"));
  }
  return ok;
}

} // namespace

// Wraps Build in the state it needs and puts that state back whether Build succeeds or fails,
// since Build's early returns all end here.
bool BuildHeroes(const std::string &out_dir) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(out_dir, ec);
  for (const char *sub : {"obj/chr/fantasy/mtrl", "obj/chr/fantasy/rogue", "obj/chr/fantasy/warrior",
                          "obj/chr/fantasy/sorceress", "Effects/Pentagram", "obj/chr/goblin", "obj/chr/demon",
                          "obj/chr/bone", "obj/chr/shopkeeper", "obj/chr/horse", "obj/item"})
    std::filesystem::create_directories(dir / sub, ec);
  if (ec) return false;
  // Ends in a slash because Build appends relative names to it directly.
  const Str root = Text(dir.string() + "/");
  // Made before the stores are filled and destroyed after they are emptied, so the meshes' records
  // never outlive the device.
  MeshBuildDevice device;
  // The stores' records stand for the files: only their names go into the meshes and sets.
  ResourceStore *stores[] = {&MaterialStore, &SkeletonStore, &MeshStore, &ObjectParamsStore, &EnumStore};
  Int modes[5];
  // The old mode is kept before it is overwritten. The array and both loops rely on the same five
  // entries in the same order.
  for (Int i = 0; i < 5; i++) modes[i] = stores[i]->mode, stores[i]->mode = RESOURCE_ALL_DUMMY;
  const Bool ok = Build(root);
  // The placeholder records are dropped before the old mode returns; left in place, a later user
  // of the stores would be handed them instead of the real files.
  for (Int i = 0; i < 5; i++) stores[i]->del(), stores[i]->mode = modes[i];
  ObjectParamsStore.del();
  return ok;
}

} // namespace KV
