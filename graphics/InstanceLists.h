// The frame's per-pass lists and their walks: objects filed for a pass by the world's prepare
// step, the blend list sorted by distance, and the points where the mesh layer walks its instance
// lists, and the cloths. Entries carry the operation that draws them, since what they point at
// lives above.
// Main thread, under DisplayLock, within a frame; emptied at its end.
#pragma once
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/Memc.h"
#include "misc/Types.h"

namespace KV {

// An object filed for one pass and the operation the pass calls on it.
struct PassObject {
  Ptr object;
  void (*draw)(Ptr object);
};

enum ObjectList : Int {
  LIST_OVERLAY, LIST_OVERLAY_OTHER,                               // overlay pass: objects, then the other producers
  LIST_PALETTE0, LIST_PALETTE0_OTHER, LIST_PALETTE0_AREAS,         // palette layer 0
  LIST_PALETTE1, LIST_PALETTE1_OTHER, LIST_PALETTE1_AREAS,         // palette layer 1
  LIST_SOLID_EXTRA, LIST_AMBIENT, LIST_SET_COLOR, LIST_BEHIND,
  OBJECT_LISTS,
};
extern Memc<PassObject> ObjectLists[OBJECT_LISTS];

// One blended thing: its kind (0..9, see the blend walk), distance to the camera and two more
// sort keys, and the operation that draws it (given the entry's kind).
struct BlendEntry {
  Int kind;
  Flt distance;
  Int key2, key3;
  Ptr object;
  void (*draw)(Ptr object, Int kind);
};
extern Memc<BlendEntry> BlendList;

// The mesh layer's instance lists: it walks (and empties) them at these points.
struct MeshListHookSet {
  void (*drawSolid)() = nullptr;
  void (*drawAmbient)() = nullptr;
  void (*drawShadow)() = nullptr;
  void (*clear)() = nullptr;
  void (*resetCounters)() = nullptr;
};
extern MeshListHookSet MeshListHooks;

// A cloth filed for the solid or the shadow pass. The cloth and its material live above (physics,
// materials): the entry carries the operations that draw it and give back its material's drawRefs.
struct ClothEntry {
  Int stamp;     // the filer's draw stamp
  Ptr cloth;
  CPtr material; // holds one of its drawRefs until release
  CPtr tech;     // the technique, or on the forward path its forward set
  Vec v;
  void (*draw)(const ClothEntry &e, Bool shadow);
  void (*release)(const ClothEntry &e);
};
extern Memc<ClothEntry> ClothList, ShadowClothList;

// The walks; each empties what it walked.
void DrawSolidLists();
void DrawAmbientLists();
void DrawShadowLists();
void DrawBlendList();
void DrawOverlayLists();
void DrawPaletteLists(Int layer);
void DrawSetColorList();
void DrawBehindList();
// Empties the palette layer's lists without drawing them.
void ClearPaletteLists(Int layer);

// "Highlight" only when the colour differs from the last one set.
void SetHighlightParam(const Color &c);
// End of the frame: every list emptied, ambientRequested cleared.
void ClearInstanceLists();
void ResetListCounters();
// Display deletion: the lists' storage freed.
void DelInstanceLists();

} // namespace KV
