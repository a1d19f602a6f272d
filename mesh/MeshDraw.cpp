// Draw-call recording and the walks of the instance lists.
// Sections: lists, filing, submission, blend entries, walks, clearing, start.
#include "mesh/MeshDraw.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Frustum.h"
#include "graphics/Fur.h"
#include "graphics/InstanceLists.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/BatchMesh.h"

#include <cstdint>

namespace KV {

// --- lists ---

Memc<MeshInstance> InstancePool;
// Chains link instances by their index in the pool, not by address, so a link still holds when a
// growing pool moves its elements.
Memc<StillInstance> StillInstancePool;
// A group's place in its list is also remembered by its key: a material in listIndex, a
// multi-material entry in listIndex, a skeleton in cached. Emptying a list therefore goes through
// the Release functions below, which reset those indexes.
Memc<ChainGroup> SolidLists, MultiSolidLists, AmbientLists, StillLists;
Memc<ShadowGroup> ShadowLists;
Memc<SkinnedGroup> SkinnedSolidLists, SkinnedAmbientLists, SkinnedShadowLists;
// BlendList refers to these entries by index, so they have to stay in place until the blend list
// has been drawn. ClearMeshLists empties them.
Memc<MeshBlendEntry> MeshBlendEntries;

namespace {

// The lists keep bookkeeping in shared materials: their use count and list indexes.
Material &Book(const Material &m) { return const_cast<Material &>(m); }

// --- filing ---

// Chain arrays of released groups, kept for the groups of the next frames: a frame of many
// materials would otherwise allocate and free one per material. Under DisplayLock, as the lists.
Memc<Memc<InstanceChain>> SpareChains;

// Hands from's storage (from emptied) to to, which has none.
void MoveStorage(_Memc &to, _Memc &from) {
  // The raw members are copied, so from must be nulled below; otherwise both containers would own
  // and free one block. Storage already held by to would be lost, hence the precondition.
  to.data = from.data;
  to.maxElms = from.maxElms;
  to.count = 0;
  from.data = nullptr;
  from.maxElms = 0;
  from.count = 0;
}

// This overload wins over the template below for chain groups. The last spare is emptied by
// MoveStorage before popLast drops it, so the array survives in the group.
void TakeSpare(ChainGroup &g) {
  if (!SpareChains.count) return;
  MoveStorage(g.chains, SpareChains[SpareChains.count - 1]);
  SpareChains.popLast();
}
// Groups without a chain array have nothing to reuse, and this lets ForKey call TakeSpare for
// every group type.
template <typename Group> void TakeSpare(Group &) {}

// The group of a key that keeps its own index into the list (-1: not listed).
template <typename Group, typename Key> [[gnu::always_inline]] inline Group &ForKey(Memc<Group> &list, Int &index, Key *key, Bool *created = nullptr) {
  // The remembered index is trusted only if it is in range and the group there has the same key,
  // so a stale one is harmless: index 5 in a list of 2 groups makes a new group at 2 and stores 2.
  // The returned reference holds until the list grows again.
  if (index < 0 || index >= list.count || list[index].key != key) {
    index = list.count;
    Group &g = list.New();
    g.key = key;
    TakeSpare(g);
    if (created) *created = true;
  }
  return list[index];
}

// Empties a list of chain groups, keeping their chain arrays for later groups.
void ClearChainGroups(Memc<ChainGroup> &list) {
  for (Int i = 0; i < list.count; i++) {
    Memc<InstanceChain> &chains = list[i].chains;
    chains.clear();
    // The array has to leave the group before list.clear() below, which would free it with the
    // group. Groups that never got storage add no spare.
    if (chains.maxElms) MoveStorage(SpareChains.New(), chains);
  }
  list.clear();
}

// A material's group; a new one holds one of the material's drawRefs.
template <typename Group> [[gnu::always_inline]] inline Group &ForMaterial(Memc<Group> &list, const Material &m, Int slot) {
  // The reference is counted per group, not per instance: a material filed 100 times in one list
  // adds 1 to drawRefs, and ReleaseMaterialGroups or ReleaseShadowGroups takes that 1 back.
  Bool created = false;
  Group &g = ForKey(list, Book(m).listIndex[slot], &m, &created);
  if (created) Book(m).drawRefs++;
  return g;
}

// Inner records by key: a material has few techniques, so a scan finds them.
template <typename Inner> [[gnu::always_inline]] inline Inner &ForTechnique(Memc<Inner> &list, CPtr key) {
  // The scan runs from the newest record, so runs of parts with the same technique match at once.
  // Keys are compared by address.
  for (Int i = list.count - 1; i >= 0; i--)
    if (list[i].key == key) return list[i];
  Inner &in = list.New();
  in.key = key;
  return in;
}

// Adds an instance at the tail, so a chain draws in filing order. With 9 instances in the pool and
// chain.last at 4, the new one gets index 9, pool[4].next becomes 9 and last becomes 9. A chain
// whose last is negative counts as empty and gets its first set instead.
template <typename Instance> [[gnu::always_inline]] inline Instance &Append(Memc<Instance> &pool, InstanceChain &chain) {
  Int i = pool.count;
  Instance &inst = pool.New();
  inst.next = -1;
  if (chain.last >= 0)
    pool[chain.last].next = i;
  else
    chain.first = i;
  chain.last = i;
  return inst;
}

// Files one instance under material and technique. The list's address decides the multi-material
// case: such a part goes to MultiSolidLists only when filed as solid, while its ambient filing
// still goes by material. Multi groups are made by ForKey directly and so take no drawRefs.
[[gnu::always_inline]] inline void FileInstance(Memc<ChainGroup> &list, const MeshPart &p, const Material &mat, Int slot, CPtr tech, const Matrix &m,
                  const Vec &vel, const Vec &angVel) {
  ChainGroup *g;
  if (p.multiEntry && &list == &SolidLists)
    g = &ForKey(MultiSolidLists, p.multiEntry->listIndex, p.multiEntry);
  else
    g = &ForMaterial(list, mat, slot);
  MeshInstance &inst = Append(InstancePool, ForTechnique(g->chains, tech));
  // Mark and highlight are copied from the renderer now, because the draw happens later, when the
  // renderer may hold other values.
  inst.mark = Renderer.instanceMark;
  inst.highlight = Renderer.highlight;
  inst.part = &p;
  inst.matrix = m;
  inst.vel = vel;
  inst.angVel = angVel;
}

// Drops the low 4 bits and keeps what fits an Int, so 0x12345670 gives 0x1234567. Equal pointers
// give equal keys, but different ones can collide: use it for ordering, not to identify an object.
Int SortKey(CPtr p) { return Int(UInt(uintptr_t(p) >> 4)); }

// The depth along the camera's z axis, not the straight distance: an offset of (3, 0, 4) with z at
// (0, 0, 1) gives 4, not 5. Without sorting every entry gets 0, and distance no longer tells them
// apart.
Flt BlendDistance(const Vec &pos) {
  if (!Renderer.sortBlend) return 0;
  return Dot(pos - CurrentCamera.matrix.pos, CurrentCamera.matrix.z);
}

// Declared early because NewBlendEntry stores its address as the draw callback.
void DrawBlendEntry(Ptr object, Int kind);

// Makes two linked records: the MeshBlendEntry keeps what the draw needs, and the BlendList entry
// keeps the sort keys and the callback. The returned reference holds until the next entry is
// added.
MeshBlendEntry &NewBlendEntry(Int kind, CPtr data, const Matrix &m, const Material *mat, CPtr tech) {
  Int index = MeshBlendEntries.count;
  MeshBlendEntry &e = MeshBlendEntries.New();
  e.kind = kind;
  e.distance = BlendDistance(m.pos);
  e.data = data;
  e.highlight = Renderer.highlight;
  e.vel = Vec(0, 0, 0);
  e.matrix = m;
  e.material = mat;
  e.tech = tech;
  // Each entry holds its own reference, given back in ClearMeshLists. Skeleton entries pass no
  // material; their subs count theirs.
  if (mat) Book(*mat).drawRefs++;
  BlendEntry &b = BlendList.New();
  b.kind = kind;
  b.distance = e.distance;
  b.key2 = SortKey(mat);
  b.key3 = SortKey(tech);
  // The index travels in the pointer field, since an address into MeshBlendEntries could go stale
  // as the list grows. DrawBlendEntry casts it back.
  b.object = reinterpret_cast<Ptr>(intptr_t(index));
  b.draw = DrawBlendEntry;
  return e;
}

// A part without a solid technique: its blend technique, else its blend-light set.
void AddBlend(const MeshPart &p, const Material &mat, const Matrix &m) {
  if (p.techs[PASS_BLEND])
    NewBlendEntry(0, &p, m, &mat, p.techs[PASS_BLEND]);
  else if (p.blendLight)
    NewBlendEntry(1, &p, m, &mat, p.blendLight);
}

// The skeleton's kind-2 entry, made on its first part.
MeshBlendEntry &SkelBlendEntry(SkelInstance &skel) {
  Int &index = skel.cached[SKEL_BLEND];
  // As in ForKey, an old index is accepted only if the entry there belongs to this skeleton. One
  // entry per skeleton means its blended parts sort together, by the root matrix's distance.
  if (index < 0 || index >= MeshBlendEntries.count || MeshBlendEntries[index].data != &skel) {
    // The index is taken before the call because NewBlendEntry appends at exactly this place.
    index = MeshBlendEntries.count;
    NewBlendEntry(2, &skel, skel.root.matrix, nullptr, nullptr);
  }
  return MeshBlendEntries[index];
}

void AddSkinnedBlend(SkelInstance &skel, const MeshPart &p, const Material &mat) {
  Int kind;
  CPtr tech;
  if (p.techs[PASS_BLEND])
    kind = 0, tech = p.techs[PASS_BLEND];
  else if (p.blendLight)
    kind = 1, tech = p.blendLight;
  else
    return;
  MeshBlendSub &s = SkelBlendEntry(skel).subs.New();
  s = {kind, &p, &mat, tech};
  Book(mat).drawRefs++;
}

// Files a render under skeleton, then material, then technique, so the walk uploads the bones once
// per skeleton and sets each material once within it. The render and material are kept by address
// and must live until the list is released.
void FileSkinned(Memc<SkinnedGroup> &list, Int slot, SkelInstance &skel, const Material &mat, CPtr tech,
                 const MeshRender &render) {
  SkinnedGroup &g = ForKey(list, skel.cached[slot], &skel);
  SkinnedMaterialGroup *mg = nullptr;
  for (Int i = g.materials.count - 1; i >= 0 && !mg; i--)
    if (g.materials[i].key == &mat) mg = &g.materials[i];
  if (!mg) {
    mg = &g.materials.New();
    mg->key = &mat;
    // Counted once per material within a skeleton's group, matching the decrement in
    // ReleaseSkinned.
    Book(mat).drawRefs++;
  }
  SkinnedItem &item = ForTechnique(mg->techs, tech).items.New();
  item.highlight = Renderer.highlight;
  item.render = &render;
}

// The angular velocity in the matrix's own frame, over the length of its first axis.
Vec LocalAngVel(const Matrix &m, const Vec &angVel) {
  // For example, unrotated axes of length 2 and an angular velocity of (0, 4, 0) give (0, 2, 0).
  // Only the x axis supplies the scale, so the result fits a uniformly scaled matrix; a
  // zero-length x axis returns zero instead of dividing by it.
  Flt scale = m.x.length();
  if (scale <= 0) return Vec(0, 0, 0);
  Vec v(Dot(angVel, Normalize(m.x)), Dot(angVel, Normalize(m.y)), Dot(angVel, Normalize(m.z)));
  return v / scale;
}

} // namespace

// --- submission ---

void MeshLevel::submit(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const {
  // Each visible part is sorted by render path: its solid technique goes to the lists, and a part
  // without one goes to the blend entries. Early depth is the exception, drawn on the spot and in
  // addition to the filing.
  const Int path = Renderer.path;
  const Bool earlyDepth = earlyZ && !Renderer.mirror && (path == RENDER_DEFERRED || (path == RENDER_FORWARD && !Renderer.extraLight));
  Bool first = true;
  // Only the deferred path files velocities, so the other paths skip the work.
  const Vec localAngVel = path == RENDER_DEFERRED ? LocalAngVel(m, angVel) : Vec(0, 0, 0);
  for (Int i = 0; i < parts.count; i++) {
    const MeshPart &p = parts[i];
    if (p.hidden()) continue;
    const Material &mat = p.drawMaterial();
    if (earlyDepth && p.techs[PASS_EARLY_Z] && p.techs[PASS_EARLY_Z] == Renderer.techEarlyZ) {
      // The parts share one matrix, so matrix and constants are sent once, at the first part that
      // matches; the filing between these draws issues no draw calls that could disturb them.
      if (first) {
        SetDrawMatrix(m);
        Renderer.techEarlyZ->uploadConstants();
        first = false;
      }
      SetCullMode(mat.cull);
      p.render.setBuffers();
      p.render.drawAll();
    }
    const Vec zero(0, 0, 0);
    if (path == RENDER_DEFERRED) {
      if (p.techs[PASS_AMBIENT]) FileInstance(AmbientLists, p, mat, LIST_AMBIENT_SLOT, p.techs[PASS_AMBIENT], m, zero, zero);
      if (ShaderTech *t = p.techs[Renderer.solidSlot])
        FileInstance(SolidLists, p, mat, LIST_SOLID_SLOT, t, m, vel, localAngVel);
      else
        AddBlend(p, mat, m);
      if (p.techs[PASS_FUR]) {
        // Fur comes on top of the solid or blend filing of the same part. NewBlendEntry zeroes the
        // velocity, so it is set afterwards on the returned entry.
        NewBlendEntry(3, &p, m, &mat, p.techs[PASS_FUR]).vel = vel;
        Renderer.ambientRequested = true;
      }
    } else if (path == RENDER_FORWARD) {
      if (p.forward) {
        // With extraLight set, unlit parts are left out here and blended ones below, so only parts
        // whose forward set is lit are filed.
        if (!p.forward->unlit || !Renderer.extraLight) FileInstance(SolidLists, p, mat, LIST_SOLID_SLOT, p.forward, m, zero, zero);
      } else if (!Renderer.extraLight) {
        AddBlend(p, mat, m);
      }
    } else {
      if (p.techs[PASS_SIMPLE])
        FileInstance(SolidLists, p, mat, LIST_SOLID_SLOT, p.techs[PASS_SIMPLE], m, zero, zero);
      else
        AddBlend(p, mat, m);
    }
  }
}

void MeshLevel::submitStill(const Matrix &m) const {
  const Int path = Renderer.path;
  for (Int i = 0; i < parts.count; i++) {
    const MeshPart &p = parts[i];
    if (p.hidden()) continue;
    const Material &mat = p.drawMaterial();
    CPtr key = nullptr;
    if (path == RENDER_FORWARD) {
      if (p.forward && (!p.forward->unlit || !Renderer.extraLight)) key = p.forward;
      // A null key can mean two things: the part has no solid technique, or it is to be left out.
      // Parts with a forward set that was refused above, and every keyless part under extraLight,
      // are skipped here; the rest fall through to the blend entries.
      if (!key && (p.forward || Renderer.extraLight)) continue;
    } else {
      key = p.techs[Renderer.solidSlot];
    }
    if (!key) {
      AddBlend(p, mat, m);
      continue;
    }
    StillInstance &s = Append(StillInstancePool, ForTechnique(ForMaterial(StillLists, mat, LIST_STILL_SLOT).chains, key));
    s.part = &p;
    s.matrix = m;
  }
}

void MeshLevel::submitShadow(const Matrix &m) const {
  Bool first = true;
  // Parts with the default shadow technique are drawn in this loop; the others are filed for
  // DrawMeshShadowLists. Filing draws nothing, so the state set at the first direct draw still
  // holds for later ones.
  for (Int i = parts.count - 1; i >= 0; i--) {
    const MeshPart &p = parts[i];
    ShaderTech *t = p.techs[PASS_SHADOW_MAP];
    if (p.hidden() || !t) continue;
    const Material &mat = p.drawMaterial();
    if (t == Renderer.techShadow) {
      if (first) {
        // Drawn at once: nothing else makes the default shadow technique current, and what drew
        // before in the pass may have applied its own.
        if (CurrentShaderTech != t) t->apply();
        SetDrawMatrix(m);
        t->uploadConstants();
        first = false;
      }
      SetCullMode(mat.cull);
      p.render.setBuffers();
      p.render.drawAll();
      continue;
    }
    ShadowItem &item = ForTechnique(ForMaterial(ShadowLists, mat, LIST_SHADOW_SLOT).techs, t).items.New();
    item.part = &p;
    item.matrix = m;
  }
}

// The skinned counterpart of submit. No matrix or velocity is filed: the bones come from the
// skeleton when the walk calls uploadMatrices.
void MeshLevel::submitSkinned(SkelInstance &skel) const {
  const Int path = Renderer.path;
  for (Int i = 0; i < parts.count; i++) {
    const MeshPart &p = parts[i];
    if (p.hidden()) continue;
    const Material &mat = p.drawMaterial();
    if (path == RENDER_DEFERRED) {
      if (p.techs[PASS_AMBIENT]) FileSkinned(SkinnedAmbientLists, SKEL_AMBIENT, skel, mat, p.techs[PASS_AMBIENT], p.render);
      if (ShaderTech *t = p.techs[Renderer.solidSlot])
        FileSkinned(SkinnedSolidLists, SKEL_SOLID, skel, mat, t, p.render);
      else
        AddSkinnedBlend(skel, p, mat);
      if (p.techs[PASS_FUR]) {
        MeshBlendSub &s = SkelBlendEntry(skel).subs.New();
        // Sub kinds are numbered apart from entry kinds: 2 means fur here, while an entry of kind
        // 2 is a whole skeleton and a fur entry is kind 3.
        s = {2, &p, &mat, p.techs[PASS_FUR]};
        Book(mat).drawRefs++;
        Renderer.ambientRequested = true;
      }
    } else if (path == RENDER_FORWARD) {
      if (p.forward) {
        if (!p.forward->unlit || !Renderer.extraLight) FileSkinned(SkinnedSolidLists, SKEL_SOLID, skel, mat, p.forward, p.render);
      } else if (!Renderer.extraLight) {
        AddSkinnedBlend(skel, p, mat);
      }
    } else {
      if (p.techs[PASS_SIMPLE])
        FileSkinned(SkinnedSolidLists, SKEL_SOLID, skel, mat, p.techs[PASS_SIMPLE], p.render);
      else
        AddSkinnedBlend(skel, p, mat);
    }
  }
}

void MeshLevel::submitSkinnedShadow(SkelInstance &skel) const {
  for (Int i = parts.count - 1; i >= 0; i--) {
    const MeshPart &p = parts[i];
    ShaderTech *t = p.techs[PASS_SHADOW_MAP];
    if (p.hidden() || !t) continue;
    const Material *mat = &p.drawMaterial();
    // The generic skinned shadow needs only the cull side: such parts share two groups.
    if (t == Renderer.techShadowSkinned) mat = mat->cull ? &FallbackMaterial : &FallbackMaterialTwoSided;
    FileSkinned(SkinnedShadowLists, SKEL_SHADOW, skel, *mat, t, p.render);
  }
}

// For renders that are not part of a MeshLevel. A null technique skips that list. solidKey must be
// what ChainTech expects for the current path: a ForwardTechSet when forward, otherwise a
// ShaderTech.
void FileSkinnedRender(SkelInstance &skel, const Material &mat, CPtr solidKey, ShaderTech *ambient, const MeshRender &render) {
  if (ambient) FileSkinned(SkinnedAmbientLists, SKEL_AMBIENT, skel, mat, ambient, render);
  if (solidKey) FileSkinned(SkinnedSolidLists, SKEL_SOLID, skel, mat, solidKey, render);
}

void FileSkinnedShadowRender(SkelInstance &skel, const Material &mat, ShaderTech *tech, const MeshRender &render) {
  if (tech) FileSkinned(SkinnedShadowLists, SKEL_SHADOW, skel, mat, tech, render);
}

// The scan from the end takes the last level whose distance is reached, which needs levels in
// ascending distance. With distances 10, 20 and 40, a value of 25 picks the second level and 5
// picks the mesh itself.
const MeshLevel &Mesh::levelFor(const Matrix &m) const {
  if (!levels.count) return *this;
  const Flt v = LodDistance(center, m);
  for (Int i = levels.count - 1; i >= 0; i--)
    if (levels[i].distance <= v) return levels[i];
  return *this;
}

// The chosen level may be this mesh itself; the qualified name makes sure the level's walk over
// its parts runs, not this method again.
void Mesh::submit(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const {
  levelFor(m).MeshLevel::submit(m, vel, angVel, earlyZ);
}
void Mesh::submitStill(const Matrix &m) const { levelFor(m).MeshLevel::submitStill(m); }
void Mesh::submitShadow(const Matrix &m) const { levelFor(m).MeshLevel::submitShadow(m); }
void Mesh::submitSkinned(SkelInstance &skel) const { levelFor(skel.root.matrix).MeshLevel::submitSkinned(skel); }
void Mesh::submitSkinnedShadow(SkelInstance &skel) const {
  levelFor(skel.root.matrix).MeshLevel::submitSkinnedShadow(skel);
}

// The shared box is tested only for several meshes, since with a single one its own box test
// decides. True means the bundle was not rejected as a whole; the meshes inside may still all have
// been culled.
Bool MeshBundle::submitVisible(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const {
  if (!meshes.count) return false;
  if (meshes.count > 1 && !ViewFrustum.testBoxMatrix(box, m)) return false;
  for (Int i = 0; i < meshes.count; i++)
    if (ViewFrustum.testBoxMatrix(meshes[i].box, m)) meshes[i].submit(m, vel, angVel, earlyZ);
  return true;
}

Bool MeshBundle::submitShadowVisible(const Matrix &m) const {
  if (!meshes.count) return false;
  if (meshes.count > 1 && !ViewFrustum.testBoxMatrix(box, m)) return false;
  for (Int i = 0; i < meshes.count; i++)
    if (ViewFrustum.testBoxMatrix(meshes[i].box, m)) meshes[i].submitShadow(m);
  return true;
}

// Draws the blended parts immediately, without the lists. Parts with neither a blend technique nor
// a blend-light technique are skipped.
void Mesh::drawTinted(const Matrix &m, const Vec4 *color) const {
  SetDrawMatrixStill(m);
  const MeshLevel &level = levelFor(m);
  for (Int i = 0; i < level.parts.count; i++) {
    const MeshPart &p = level.parts[i];
    ShaderTech *t = p.techs[PASS_BLEND];
    if (!t && p.blendLight) t = p.blendLight->techs[Renderer.blendShadowMaps / 4];
    if (!t) continue;
    const Material &mat = p.drawMaterial();
    SetCullMode(mat.cull);
    SetDepthTest(true);
    SetDepthWrite(mat.writesDepth);
    SetAlphaMode(Byte(Renderer.blendMode));
    mat.makeCurrent();
    // A blended material without a tint keeps the colour set by makeCurrent. Otherwise an opaque
    // material first gets alpha 1: its colour (1, 0.5, 1, 0.2) with tint (0.5, 0.5, 1, 0.5)
    // becomes (0.5, 0.25, 1, 0.5).
    if (color || !mat.isBlended()) {
      Vec4 c = mat.color;
      if (!mat.isBlended()) c.w = 1;
      if (color) c = Vec4(c.x * color->x, c.y * color->y, c.z * color->z, c.w * color->w);
      if (ShaderParam *param = MainShader.params.param(SLOT_MATERIAL)) param->setVec4(c);
      // The shader now holds a colour that is not the material's own, so the record of active
      // materials is dropped and a later makeCurrent does not rely on it.
      ResetActiveMaterials();
    }
    t->apply();
    p.render.setBuffers();
    p.render.drawAll();
    ResetSamplers();
  }
}

// --- blend entries ---

namespace {

// The kind tells what the untyped pointer is. Kind 1 is a set, resolved only at draw time by
// blendShadowMaps: 0 picks entry 0, 4 picks entry 1. The result can be null, so callers check it.
ShaderTech *BlendTech(Int kind, CPtr tech) {
  if (kind == 1) return static_cast<const BlendLightTechSet *>(tech)->techs[Renderer.blendShadowMaps / 4];
  return const_cast<ShaderTech *>(static_cast<const ShaderTech *>(tech));
}

void DrawPart(const MeshPart &p, const Material &mat, ShaderTech *t) {
  mat.makeCurrent();
  SetCullMode(mat.cull);
  t->apply();
  p.render.setBuffers();
  p.render.drawAll();
  ResetSamplers();
}

// The callback Fur.draw runs for a shell. It only draws, because DrawFurPart has already set the
// buffers that the shells share.
void DrawRender(CPtr render) { static_cast<const MeshRender *>(render)->drawAll(); }

// A fur part: its shells, each a whole draw with the next layer (graphics/Fur.h); matrix places it
// for the shell count.
void DrawFurPart(const MeshPart &p, const Material &mat, ShaderTech *t, const Matrix &matrix) {
  mat.makeCurrent();
  SetCullMode(mat.cull);
  t->apply();
  p.render.setBuffers();
  Fur.draw(*t, matrix, DrawRender, &p.render);
  ResetSamplers();
}

void DrawBlendEntry(Ptr object, Int kind) {
  Int index = Int(reinterpret_cast<intptr_t>(object));
  // An index beyond the list, as after ClearMeshLists, draws nothing.
  if (index < 0 || index >= MeshBlendEntries.count) return;
  const MeshBlendEntry &e = MeshBlendEntries[index];
  if (kind == 2) {
    SkelInstance *skel = const_cast<SkelInstance *>(static_cast<const SkelInstance *>(e.data));
    // One upload serves all subs, since they belong to the same skeleton.
    skel->uploadMatrices();
    SetAlphaMode(7);
    for (Int i = 0; i < e.subs.count; i++) {
      const MeshBlendSub &s = e.subs[i];
      ShaderTech *t = s.kind == 1 ? BlendTech(1, s.tech) : BlendTech(0, s.tech);
      if (!t) continue;
      if (s.kind == 2)
        DrawFurPart(*s.part, *s.material, t, e.matrix);
      else
        DrawPart(*s.part, *s.material, t);
    }
    return;
  }
  ShaderTech *t = BlendTech(kind, e.tech);
  if (!t) return;
  SetAlphaMode(7);
  SetHighlightParam(e.highlight);
  SetDrawMatrix(e.matrix);
  if (kind == 3) {
    SetDrawMatrixVel(e.vel);
    DrawFurPart(*static_cast<const MeshPart *>(e.data), *e.material, t, e.matrix);
    return;
  }
  DrawPart(*static_cast<const MeshPart *>(e.data), *e.material, t);
}

} // namespace

// --- walks ---

namespace {

// Keys are stored untyped, so the path alone decides the cast. Lists must therefore be walked
// under the same path they were filed under, or a ForwardTechSet would be read as a ShaderTech.
ShaderTech *ChainTech(CPtr key) {
  if (Renderer.path == RENDER_FORWARD) return static_cast<const ForwardTechSet *>(key)->forLightMode(Renderer.lightMode);
  return const_cast<ShaderTech *>(static_cast<const ShaderTech *>(key));
}

// The technique is applied once per chain and the instance values are set for each draw. A chain
// whose technique resolves to null is skipped whole.
void DrawChains(const ChainGroup &g, Bool velocities) {
  for (Int c = 0; c < g.chains.count; c++) {
    const InstanceChain &chain = g.chains[c];
    ShaderTech *t = ChainTech(chain.key);
    if (!t) continue;
    t->apply();
    for (Int i = chain.first; i >= 0; i = InstancePool[i].next) {
      const MeshInstance &inst = InstancePool[i];
      SetHighlightParam(inst.highlight);
      SetStencilRef(inst.mark);
      SetDrawMatrix(inst.matrix);
      if (velocities) {
        SetDrawMatrixVel(inst.vel);
        SetDrawVelocity(inst.angVel);
      }
      // Must follow the setters above and precede the draw, so that the draw sees this instance's
      // values and not those of the one before.
      t->uploadConstants();
      inst.part->render.setBuffers();
      inst.part->render.drawAll();
    }
    ResetSamplers();
  }
}

// Still instances carry no mark, highlight or velocity, so only the matrix changes between draws.
void DrawStillChains(const ChainGroup &g) {
  for (Int c = 0; c < g.chains.count; c++) {
    ShaderTech *t = ChainTech(g.chains[c].key);
    if (!t) continue;
    t->apply();
    for (Int i = g.chains[c].first; i >= 0; i = StillInstancePool[i].next) {
      const StillInstance &inst = StillInstancePool[i];
      SetDrawMatrixStill(inst.matrix);
      t->uploadConstants();
      inst.part->render.setBuffers();
      inst.part->render.drawAll();
    }
    ResetSamplers();
  }
}

void DrawSkinned(const Memc<SkinnedGroup> &list, Int slot, Int pass) {
  for (Int s = 0; s < list.count; s++) {
    const SkinnedGroup &g = list[s];
    // The groups are about to be drawn and released, so the skeleton forgets its place here;
    // ReleaseSkinned repeats this for lists that are cleared without a walk.
    g.key->cached[slot] = -1;
    g.key->uploadMatrices();
    for (Int m = 0; m < g.materials.count; m++) {
      const Material &mat = *static_cast<const Material *>(g.materials[m].key);
      if (pass == PASS_AMBIENT)
        mat.makeCurrentAmbient();
      else if (pass == PASS_SHADOW_MAP)
        mat.makeCurrentAlpha();
      else
        mat.makeCurrentForList();
      SetCullMode(mat.cull);
      for (Int t = 0; t < g.materials[m].techs.count; t++) {
        const SkinnedTechGroup &tg = g.materials[m].techs[t];
        // Only solid keys can be forward sets; ambient and shadow filings store plain techniques.
        ShaderTech *tech = pass == PASS_SOLID ? ChainTech(tg.key) : const_cast<ShaderTech *>(static_cast<const ShaderTech *>(tg.key));
        if (!tech) continue;
        tech->apply();
        for (Int i = 0; i < tg.items.count; i++) {
          if (pass == PASS_SOLID) SetHighlightParam(tg.items[i].highlight);
          tech->uploadConstants();
          tg.items[i].render->setBuffers();
          tg.items[i].render->drawAll();
        }
        ResetSamplers();
      }
    }
  }
}

// Gives back what the groups hold (indexes, drawRefs) and empties them.
void ReleaseMaterialGroups(Memc<ChainGroup> &list, Int slot) {
  // The keys are read from the groups, so this loop has to run before the list is emptied.
  for (Int i = 0; i < list.count; i++) {
    Material &m = Book(*static_cast<const Material *>(list[i].key));
    m.listIndex[slot] = -1;
    m.drawRefs--;
  }
  ClearChainGroups(list);
}
void ReleaseShadowGroups() {
  for (Int i = 0; i < ShadowLists.count; i++) {
    Material &m = Book(*static_cast<const Material *>(ShadowLists[i].key));
    m.listIndex[LIST_SHADOW_SLOT] = -1;
    m.drawRefs--;
  }
  ShadowLists.clear();
}
// Kept apart from the material groups because the key is a MultiMaterialEntry, and these groups
// hold no drawRefs to give back.
void ReleaseMultiGroups() {
  for (Int i = 0; i < MultiSolidLists.count; i++)
    const_cast<MultiMaterialEntry *>(static_cast<const MultiMaterialEntry *>(MultiSolidLists[i].key))->listIndex = -1;
  ClearChainGroups(MultiSolidLists);
}
void ReleaseSkinned(Memc<SkinnedGroup> &list, Int slot) {
  for (Int s = 0; s < list.count; s++) {
    list[s].key->cached[slot] = -1;
    for (Int m = 0; m < list[s].materials.count; m++) Book(*static_cast<const Material *>(list[s].materials[m].key)).drawRefs--;
  }
  list.clear();
}

} // namespace

// Draws single-material, skinned, still and multi-material groups in that order, then releases
// them. Nothing is released before the last walk, because the chains point into the shared pools.
void DrawMeshSolidLists() {
  const Bool velocities = Renderer.path == RENDER_DEFERRED;
  for (Int i = 0; i < SolidLists.count; i++) {
    const Material &mat = *static_cast<const Material *>(SolidLists[i].key);
    Book(mat).listIndex[LIST_SOLID_SLOT] = -1;
    mat.makeCurrentForList();
    SetCullMode(mat.cull);
    DrawChains(SolidLists[i], velocities);
  }
  // DrawChains leaves the last instance's mark as the stencil reference, and the skinned and still
  // walks set none of their own.
  SetStencilRef(0);
  DrawSkinned(SkinnedSolidLists, SKEL_SOLID, PASS_SOLID);
  for (Int i = 0; i < StillLists.count; i++) {
    const Material &mat = *static_cast<const Material *>(StillLists[i].key);
    Book(mat).listIndex[LIST_STILL_SLOT] = -1;
    mat.makeCurrentForList();
    SetCullMode(mat.cull);
    DrawStillChains(StillLists[i]);
  }
  for (Int i = 0; i < MultiSolidLists.count; i++) {
    const ChainGroup &g = MultiSolidLists[i];
    if (!g.chains.count || g.chains[0].first < 0) continue;
    // Instances of a group share one multi-material entry, so the first instance's part supplies
    // the materials for the whole group.
    const MeshPart &p = *InstancePool[g.chains[0].first].part;
    // A part whose further materials have no base image draws with a one-material technique,
    // which reads "Material": the main material goes current for list drawing too, else the
    // last single material's values stay bound. Index 0 then clears CurrentMaterial again.
    p.drawMaterial().makeCurrentForList();
    for (Int k = 0; k < 4; k++)
      if (const Material *m = p.materials[k].resource()) m->makeCurrentMulti(k);
    SetCullMode(p.drawMaterial().cull);
    DrawChains(g, velocities);
  }
  SetStencilRef(0);
  ReleaseMaterialGroups(SolidLists, LIST_SOLID_SLOT);
  ReleaseMaterialGroups(StillLists, LIST_STILL_SLOT);
  ReleaseMultiGroups();
  ReleaseSkinned(SkinnedSolidLists, SKEL_SOLID);
  // Ambient chains index this same pool, so they can be walked only before this clear.
  InstancePool.clear();
  StillInstancePool.clear();
}

// Leaves InstancePool alone, since solid chains filed in the same pool may still be waiting for
// their walk.
void DrawMeshAmbientLists() {
  for (Int i = 0; i < AmbientLists.count; i++) {
    const Material &mat = *static_cast<const Material *>(AmbientLists[i].key);
    Book(mat).listIndex[LIST_AMBIENT_SLOT] = -1;
    mat.makeCurrentAmbient();
    SetCullMode(mat.cull);
    DrawChains(AmbientLists[i], false);
  }
  DrawSkinned(SkinnedAmbientLists, SKEL_AMBIENT, PASS_AMBIENT);
  ReleaseMaterialGroups(AmbientLists, LIST_AMBIENT_SLOT);
  ReleaseSkinned(SkinnedAmbientLists, SKEL_AMBIENT);
}

void DrawMeshShadowLists() {
  for (Int i = 0; i < ShadowLists.count; i++) {
    const Material &mat = *static_cast<const Material *>(ShadowLists[i].key);
    Book(mat).listIndex[LIST_SHADOW_SLOT] = -1;
    mat.makeCurrentAlpha();
    SetCullMode(mat.cull);
    for (Int t = 0; t < ShadowLists[i].techs.count; t++) {
      const ShadowTechGroup &tg = ShadowLists[i].techs[t];
      ShaderTech *tech = const_cast<ShaderTech *>(static_cast<const ShaderTech *>(tg.key));
      // Needs no null check: submitShadow files a part only when it has a shadow technique.
      tech->apply();
      for (Int k = 0; k < tg.items.count; k++) {
        SetDrawMatrix(tg.items[k].matrix);
        tech->uploadConstants();
        tg.items[k].part->render.setBuffers();
        tg.items[k].part->render.drawAll();
      }
      ResetSamplers();
    }
  }
  DrawSkinned(SkinnedShadowLists, SKEL_SHADOW, PASS_SHADOW_MAP);
  SetNormalDecode(true);
  ReleaseShadowGroups();
  ReleaseSkinned(SkinnedShadowLists, SKEL_SHADOW);
}

// --- clearing ---

void ClearMeshLists() {
  // Drops everything without drawing it. References and indexes are returned first, while the
  // groups still name their keys; the pools go last.
  ReleaseMaterialGroups(SolidLists, LIST_SOLID_SLOT);
  ReleaseMaterialGroups(AmbientLists, LIST_AMBIENT_SLOT);
  ReleaseMaterialGroups(StillLists, LIST_STILL_SLOT);
  ReleaseShadowGroups();
  ReleaseMultiGroups();
  ReleaseSkinned(SkinnedSolidLists, SKEL_SOLID);
  ReleaseSkinned(SkinnedAmbientLists, SKEL_AMBIENT);
  ReleaseSkinned(SkinnedShadowLists, SKEL_SHADOW);
  for (Int i = 0; i < MeshBlendEntries.count; i++) {
    MeshBlendEntry &e = MeshBlendEntries[i];
    if (e.material) Book(*e.material).drawRefs--;
    for (Int s = 0; s < e.subs.count; s++) Book(*e.subs[s].material).drawRefs--;
    // Writes into the skeleton, so a skeleton with a blend entry has to stay alive until the lists
    // are cleared.
    if (e.kind == 2) static_cast<SkelInstance *>(const_cast<Ptr>(e.data))->cached[SKEL_BLEND] = -1;
  }
  MeshBlendEntries.clear();
  InstancePool.clear();
  StillInstancePool.clear();
}

// Empties the pools but not the groups, so it fits only when no chain still refers to an instance.
void ResetMeshListCounters() {
  InstancePool.clear();
  StillInstancePool.clear();
}

// --- start ---

namespace {
// The store stays locked for the whole loop so its elements cannot change during the index walk.
// The unnamed parameter is there only to match the hook's signature.
void ResetBatchMeshShaders(const Material *) {
  BatchMeshStore.lock();
  for (Int i = 0; i < BatchMeshStore.elms(); i++) BatchMeshStore.data(i).pickTechniques();
  BatchMeshStore.unlock();
}
} // namespace

// The renderer reaches the walks through these pointers. This runs during static initialisation,
// so the hook tables must not have a dynamic initialiser that could run later and overwrite them.
void InstallMeshDrawHooks() {
  MeshListHooks.drawSolid = DrawMeshSolidLists;
  MeshListHooks.drawAmbient = DrawMeshAmbientLists;
  MeshListHooks.drawShadow = DrawMeshShadowLists;
  MeshListHooks.clear = ClearMeshLists;
  MeshListHooks.resetCounters = ResetMeshListCounters;
  ResetShadersHooks.batchMeshes = ResetBatchMeshShaders;
}

// Whatever links mesh drawing gets the walks in the renderer's passes.
[[maybe_unused]] static const Bool MeshDrawHooksSet = (InstallMeshDrawHooks(), true);

} // namespace KV
