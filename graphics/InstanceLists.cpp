// The frame's lists: object lists walked in order, the blend list sorted and walked from the far
// end, the mesh layer's walks, highlight colour, clearing.
#include "graphics/InstanceLists.h"

#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "misc/Sort.h"

#include <cstring>

namespace KV {

Memc<PassObject> ObjectLists[OBJECT_LISTS];
Memc<BlendEntry> BlendList;
MeshListHookSet MeshListHooks;
Memc<ClothEntry> ClothList, ShadowClothList;

namespace {

void WalkCloths(Memc<ClothEntry> &l, Bool shadow) {
  for (Int i = 0; i < l.count; i++) {
    if (l[i].draw) l[i].draw(l[i], shadow);
    if (l[i].release) l[i].release(l[i]);
  }
  l.clear();
}
void ReleaseCloths(Memc<ClothEntry> &l) {
  for (Int i = 0; i < l.count; i++)
    if (l[i].release) l[i].release(l[i]);
  l.clear();
}

Color LastHighlight = Color(0, 0, 0, 0);

void Walk(Int list) {
  Memc<PassObject> &l = ObjectLists[list];
  for (Int i = 0; i < l.count; i++)
    if (l[i].draw) l[i].draw(l[i].object);
  l.clear();
}

Int CompareBlend(const BlendEntry &a, const BlendEntry &b) {
  if (a.distance != b.distance) return a.distance < b.distance ? -1 : 1;
  if (a.key2 != b.key2) return a.key2 < b.key2 ? -1 : 1;
  return a.key3 < b.key3 ? -1 : a.key3 > b.key3 ? 1 : 0;
}

} // namespace

void SetHighlightParam(const Color &c) {
  if (std::memcmp(&c, &LastHighlight, sizeof(Color)) == 0) return;
  LastHighlight = c;
  if (ShaderParam *p = MainShader.params.param(SLOT_HIGHLIGHT)) p->setColor(c);
}

void DrawSolidLists() {
  SetDepthTest(true);
  if (MeshListHooks.drawSolid) MeshListHooks.drawSolid();
  // What draws after the meshes is still: the last moving mesh's velocities must not stay bound.
  SetDrawMatrixVel(Vec(0, 0, 0));
  SetDrawVelocity(Vec(0, 0, 0));
  WalkCloths(ClothList, false);
  // The highlight is forced, not compared: mesh drawing may have set the parameter itself.
  LastHighlight = Color(1, 0, 0, 0);
  SetHighlightParam(Color(0, 0, 0, 0));
  Walk(LIST_SOLID_EXTRA);
}

void DrawAmbientLists() {
  if (MeshListHooks.drawAmbient) MeshListHooks.drawAmbient();
  Walk(LIST_AMBIENT);
}

void DrawShadowLists() {
  if (MeshListHooks.drawShadow) MeshListHooks.drawShadow();
  WalkCloths(ShadowClothList, true);
}

void DrawBlendList() {
  SetDepthTest(true);
  if (ShaderImage *lum = MainShader.params.image(SLOT_LUM)) lum->image = &Renderer.lightAccumShare;
  if (Renderer.sortBlend && BlendList.count > 1) SortElms(&BlendList[0], BlendList.count, CompareBlend);
  // From the last to the first: the farthest draws first.
  for (Int i = BlendList.count - 1; i >= 0; i--) {
    const BlendEntry &e = BlendList[i];
    if (e.draw) e.draw(e.object, e.kind);
    LastHighlight = Color(1, 0, 0, 0);
    SetHighlightParam(Color(0, 0, 0, 0));
  }
  BlendList.clear();
}

void DrawOverlayLists() {
  Walk(LIST_OVERLAY);
  Walk(LIST_OVERLAY_OTHER);
}

void DrawPaletteLists(Int layer) {
  Int base = layer ? LIST_PALETTE1 : LIST_PALETTE0;
  for (Int i = 0; i < 3; i++) Walk(base + i);
}

void ClearPaletteLists(Int layer) {
  Int base = layer ? LIST_PALETTE1 : LIST_PALETTE0;
  for (Int i = 0; i < 3; i++) ObjectLists[base + i].clear();
}

void DrawSetColorList() { Walk(LIST_SET_COLOR); }
void DrawBehindList() { Walk(LIST_BEHIND); }

void ClearInstanceLists() {
  if (MeshListHooks.clear) MeshListHooks.clear();
  ReleaseCloths(ClothList);
  ReleaseCloths(ShadowClothList);
  for (Memc<PassObject> &l : ObjectLists) l.clear();
  BlendList.clear();
  Renderer.ambientRequested = false;
}

void ResetListCounters() {
  if (MeshListHooks.resetCounters) MeshListHooks.resetCounters();
}

void DelInstanceLists() {
  for (Memc<PassObject> &l : ObjectLists) l.del();
  BlendList.del();
  ClothList.del(); // emptied with their releases at the end of every frame
  ShadowClothList.del();
  LastHighlight = Color(0, 0, 0, 0);
}

} // namespace KV
