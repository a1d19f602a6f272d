// The Model Editor's drawn overlay: the texts that describe the edited element and the selection,
// and in Animation mode the timeline of one or two bones' keys and the events. Reads only.
// Sections: texts, drawing the texts, the timeline, the custom control.
#include "edit/model/ModelEditor.h"
#include "edit/EditorFrame.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {
namespace Edit {

// --- texts ---

static Str Quoted(const Str &s) { return Str(u"\"") + s + u"\""; }

// The empty Str in front makes every + join text; a number plus a literal would move the pointer
// instead. A cube of quads gives "8 vtxs, 0 tris, 6 quads".
static Str CountsLine(Int vertices, Int triangles, Int quads) {
  return Str() + vertices + u" vtxs, " + triangles + u" tris, " + quads + u" quads";
}

// Appends to the list, so the lines follow what is there. A box from (0, 0, 0) to (2, 4, 6) shows
// center (1, 2, 3) and size (2, 4, 6).
static void BoxLines(const Box &box, Memc<Str> &out) {
  out.New() = Str(u"min     (") + box.min + u")";
  out.New() = Str(u"max    (") + box.max + u")";
  out.New() = Str(u"center (") + box.center() + u")";
  out.New() = Str(u"size    (") + box.size() + u")";
}

static void PartLines(const MeshPart &p, Int selectedVertices, Int selectedFaces, Memc<Str> &a) {
  a.New() = Str(u"Name: ") + Quoted(Str(p.name));
  Str m = u"Material: ";
  // The first material is always listed, with empty quotes when there is none; the other three
  // appear only when set.
  CChar *first = p.materials[0] ? MaterialStore.fileName(p.materials[0].resource()) : nullptr;
  m += Quoted(first ? Str(first) : Str());
  for (Int i = 1; i < 4; i++)
    if (p.materials[i]) {
      CChar *name = MaterialStore.fileName(p.materials[i].resource());
      m += u", ";
      m += Quoted(name ? Str(name) : Str());
    }
  a.New() = m;
  if (p.flag) {
    Str f = u"Flag:";
    if (p.flag & PART_NO_PHYS_BODY) f += u" NoPhysBody";
    if (p.flag & PART_FLOOR) f += u" Floor";
    if (p.flag & PART_HIDDEN) f += u" Hidden";
    a.New() = f;
  }
  const MeshGeometry::Vertexes &v = p.geometry.vtx;
  struct Array {
    const void *data;
    CChar *name;
  };
  // A pointer that is not null means the part has that array. Names appear in this order.
  const Array arrays[15] = {{v.pos, u"Pos"},      {v.nrm, u"Nrm"},     {v.tan, u"Tan"},       {v.bin, u"Bin"},
                            {v.hlp, u"Hlp"},      {v.tex0, u"Tex"},    {v.tex1, u"Tex1"},     {v.tex2, u"Tex2"},
                            {v.material, u"Material"}, {v.color, u"Color"}, {v.matrix, u"Matrix"}, {v.blend, u"Blend"},
                            {v.size, u"Size"},    {v.flag, u"Flag"},   {v.dup, u"Dup"}};
  Str vtx = u"Vtx:";
  for (const Array &arr : arrays)
    if (arr.data) {
      vtx += u' ';
      vtx += arr.name;
    }
  if (selectedVertices) vtx += Str(u", selected ") + selectedVertices;
  a.New() = vtx;
  const MeshGeometry &g = p.geometry;
  Str face = u"Face:";
  // One word covers both kinds of face: it appears when the triangles or the quads have the array.
  if (g.tri.ind || g.quad.ind) face += u" Ind";
  if (g.tri.nrm || g.quad.nrm) face += u" Nrm";
  if (g.tri.adjFace || g.quad.adjFace) face += u" AdjFace";
  if (selectedFaces) face += Str(u", selected ") + selectedFaces;
  a.New() = face;
}

// Only builds the texts; drawInfo places them. The header goes to h, the white lines to a and the
// yellow ones to b. All three are cleared first, so a mode without texts shows nothing old.
void ModelEditor::infoTexts(Str &h, Memc<Str> &a, Memc<Str> &b) const {
  h.clear();
  a.clear();
  b.clear();
  if (!views.linked) a.New() = u"Cameras Unlocked";
  switch (mode) {
    case MODE_MESH: {
      MeshTool tool = meshTool();
      Int levels = mesh.levels.count;
      if (tool == MESH_TOOL_LOD) {
        // The upper bound is included, as there is one level more than levels.count: with 2 in the
        // list, lod 2 is valid and reads "3/3 lod".
        if (lod >= 0 && lod <= levels) {
          const MeshLevel &l = mesh.level(lod);
          // The ratio is a share of one, rounded to whole percent: 0.456 shows as 46%.
          Int r = Int(std::lround(100 * mesh.levelRatio(UInt(lod), 0)));
          h = Str() + (lod + 1) + u"/" + (levels + 1) + u" lod, " + l.vertexCount() + u"/" + mesh.vertexCount() +
              u" vtxs, " + l.faceCount() + u"/" + mesh.faceCount() + u" faces, " + r + u"%";
        }
        break;
      }
      // A selection outside the list counts as none, and the header then describes the whole mesh.
      Bool part = selPart >= 0 && selPart < mesh.parts.count;
      if (part) {
        const MeshPart &p = mesh.parts[selPart];
        h = CountsLine(p.vertexCount(), p.triangleCount(), p.quadCount());
        PartLines(p, selVertices.count, selFaces.count, a);
      } else {
        h = CountsLine(mesh.vertexCount(), mesh.triangleCount(), mesh.quadCount());
      }
      if (MainMenu.isOn(u"ME View/box")) {
        Box box = mesh.box;
        // A part that yields no box shows zeros; otherwise the whole mesh's box would pass for the
        // part's.
        if (part && !mesh.parts[selPart].box(box)) box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
        BoxLines(box, a);
        // The second list shows the same box under the transform panel's preview, beside the
        // untouched numbers.
        if (!TransPanelWin.hidden) BoxLines(box.transformed(TransPanelWin.current), b);
      }
      // Parts count from one for the user: joinPart 0 reads "Join Mesh Part 1".
      if (joinPart != -1) a.New() = Str(u"Join Mesh Part ") + (joinPart + 1) + u" with Mesh Part ..";
      if (tool == MESH_TOOL_CLOTH)
        a.New() = part ? Str(u"Cloth Edit Mode") : Str(u"Cloth Edit Mode - Please select a Mesh Part");
      else if (tool == MESH_TOOL_TEXTURE)
        a.New() = u"Texture Edit Mode";
      else if (tool == MESH_TOOL_LEAF)
        a.New() = u"Leaf Attachment Mode";
      break;
    }
    case MODE_SKELETON: {
      Int bones = skeleton.bones.count;
      h = Str() + bones + u" bones, " + skeleton.points.count + u" points";
      // While painting, the selected bone is the one that matters; otherwise the lines follow the
      // mouse.
      Int shown = MainMenu.isOn(u"Skeleton/Vertex Paint Mode") ? selBone : hoverBone;
      if (shown >= 0 && shown < bones) {
        const SkeletonBone &bone = skeleton.bones[shown];
        Str line = Str(u"Bone: ") + Quoted(Str(bone.name));
        // A bone stores only its parent, so the children are counted by a pass over all bones.
        Int children = 0;
        for (Int i = 0; i < bones; i++)
          if (skeleton.bones[i].parent == shown) children++;
        // A parent index not below the bone count means no parent, so this test also guards the
        // name lookup below.
        Bool parent = bone.parent < bones;
        if (parent || children) {
          line += u" (";
          if (parent) line += Str(u"Parent: ") + Quoted(Str(skeleton.bones[bone.parent].name)) + u", ";
          line += Str(u"Children: ") + children + u")";
        }
        if (bone.flags & BONE_RAGDOLL) line += u" RAGDOLL";
        a.New() = line;
      }
      if (hoverPoint >= 0 && hoverPoint < skeleton.points.count) {
        const SkeletonPoint &p = skeleton.points[hoverPoint];
        Str line = Str(u"Point: ") + Quoted(Str(p.name));
        if (p.bone < bones) line += Str(u" (Bone: ") + Quoted(Str(skeleton.bones[p.bone].name)) + u")";
        a.New() = line;
      }
      if (bones + 1 > 256)
        a.New() = Str(u"Error: Number of bones exceeds maximum (max:") + SKEL_MAX_BONES + u", exceeded by:" +
                  (bones - SKEL_MAX_BONES) + u")";
      break;
    }
    case MODE_ANIMATION:
      h = Str(u"time ") + animTime + u"/" + animation.length + u"s";
      if (animation.flags & ANIM_LOOP) h += u" looped";
      if (animation.flags & ANIM_LINEAR) h += u", linear";
      break;
    case MODE_PHYSICS: h = Str(u"density ") + physBody.density; break;
    case MODE_PARTICLE:
      if (MainMenu.isOn(u"Particle/Draw Shape"))
        if (const Shape *s = ParticlesPanelWin.selectedShape()) a.New() = s->asText(true);
      break;
    default: break;
  }
}

// --- drawing the texts ---

void ModelEditor::drawInfo() const {
  Str h;
  Memc<Str> a, b;
  infoTexts(h, a, b);
  // The extent is half the screen: x runs from -w to w and y from -sh to sh.
  Flt w = Display.extent.x, sh = Display.extent.y;
  const Rectangle &bar = MainMenu.rect;
  TextStyle header = textStyle;
  // The header hangs from the right edge and grows to the left; the lines below start at the left
  // edge and grow to the right.
  header.align = Vec2(-1, -1);
  header.size = Vec2(bar.height(), bar.height());
  header.color = Color(0, 0, 0, 255);
  if (h.length()) DrawTextW(header, w - 0.01f, bar.max.y, h.text());
  TextStyle lines = textStyle;
  lines.align = Vec2(1, -1);
  lines.size = Vec2(0.045f, 0.045f);
  // One y runs through both lists, so the yellow lines continue under the white ones: after three
  // white lines the first yellow one is 0.135 below the start.
  Flt y = toolTabs.rect.min.y;
  for (Int list = 0; list < 2; list++) {
    const Memc<Str> &l = list ? b : a;
    lines.color = list ? Color(255, 255, 0, 255) : Color(255, 255, 255, 255);
    for (Int i = 0; i < l.count; i++, y -= 0.045f) DrawTextW(lines, 0.01f - w, y, l[i].text());
  }
  if (mode == MODE_MESH && meshTool() == MESH_TOOL_LOD && MeshEditLodWin.factor1() == 1 && MeshEditLodWin.factor2() == 1) {
    Flt d = (CurrentCamera.matrix.pos - mesh.box.center()).length();
    Str t = Str(u"Mesh Distance:") + d;
    DrawTextW(DefaultTextStyle, 0, 0.05f - sh, t.text());
  }
}

// --- the timeline ---

Flt ModelEditor::timeToX(Flt t) const {
  // A length near zero would divide by nothing, so every time then falls on the left edge. With
  // length 2, time 0.5 lies a quarter along the strip.
  Flt f = animation.length > 0.000035f ? t / animation.length : 0;
  return timelineRect.min.x + (timelineRect.max.x - timelineRect.min.x) * f;
}

// Indexed by row: orientations, rotations, positions, scales. The pale set is for the hovered
// bone, the strong one for the selected bone or the root.
static const Color LightKeys[4] = {Color(255, 144, 144, 255), Color(144, 255, 144, 255), Color(144, 144, 255, 255),
                                   Color(255, 255, 144, 255)};
static const Color StrongKeys[4] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(64, 96, 255, 255),
                                    Color(255, 128, 0, 255)};

// Rows 0 to 3 from the top: 5/6, 4/6, 3/6 and 2/6 of the strip's height; the events at 1/6.
static Flt RowY(const Rectangle &r, Int row) { return r.min.y + r.height() * Flt(5 - row) / 6; }

// The order of the list is the order of drawing: the hovered bone's large pale marks first, the
// selected bone's smaller strong ones over them, then the events. So both stay visible where two
// keys share a time.
void ModelEditor::timelineMarks(Memc<TimelineMark> &marks) const {
  marks.clear();
  if (mode != MODE_ANIMATION) return;
  auto keys = [&](const AnimationKeys &k, Flt half, const Color *colors) {
    for (Int row = 0; row < 4; row++) {
      // Keys outside the current row are drawn at three quarters of their opacity.
      Color c = row == keyRow ? colors[row] : ColorAlpha(colors[row], 0.75f);
      Flt y = RowY(timelineRect, row);
      auto add = [&](Flt time) { marks.New() = TimelineMark{Vec2(timeToX(time), y), half, c}; };
      switch (row) {
        case 0: for (Int i = 0; i < k.orns.count; i++) add(k.orns[i].time); break;
        case 1: for (Int i = 0; i < k.rots.count; i++) add(k.rots[i].time); break;
        case 2: for (Int i = 0; i < k.poss.count; i++) add(k.poss[i].time); break;
        default: for (Int i = 0; i < k.scales.count; i++) add(k.scales[i].time); break;
      }
    }
  };
  auto trackOf = [&](Int bone) -> const AnimationKeys * {
    // While the skeleton's animation is bound to another one, its track numbers mean nothing here,
    // so no track is given.
    if (bone < 0 || bone >= skeleton.bones.count || skelAnim.animation != &animation) return nullptr;
    Int t = skelAnim.trackOfBone(bone);
    return t >= 0 && t < animation.tracks.count ? &animation.tracks[t].keys : nullptr;
  };
  // A bone both hovered and selected is drawn once, in the strong colours.
  if (hoverBone != -1 && hoverBone != selBone)
    if (const AnimationKeys *k = trackOf(hoverBone)) keys(*k, 0.011f, LightKeys);
  // With no bone selected the timeline shows the keys of the animation's root. A selected bone
  // without a track shows none.
  const AnimationKeys *strong = selBone == -1 ? &animation.root : trackOf(selBone);
  if (strong) keys(*strong, 0.006f, StrongKeys);
  for (Int i = 0; i < animation.events.count; i++)
    marks.New() = TimelineMark{Vec2(timeToX(animation.events[i].time), RowY(timelineRect, 4)), 0.007f,
                               Color(255, 0, 255, 255)};
}

void ModelEditor::drawTimeline() const {
  if (mode != MODE_ANIMATION) return;
  const Rectangle &r = timelineRect;
  DrawRectFilled(GreyColor(0.6f), r.min.x, r.min.y, r.max.x, r.max.y);
  Flt x = timeToX(animTime);
  DrawRectFilled(Color(0, 255, 0, 255), x - 0.0035f, r.min.y, x + 0.0035f, r.max.y);
  // A negative mark time means that no mark is set.
  if (markTime >= 0) {
    Flt m = timeToX(markTime);
    DrawRectFilled(Color(255, 255, 0, 255), m - 0.0035f, r.min.y, m + 0.0035f, r.max.y);
  }
  Flt w = Display.extent.x;
  // Five rows, the last being the events. The lines cross the whole screen, not just the strip,
  // and the current row's is darker.
  for (Int row = 0; row < 5; row++)
    DrawHLine(Color(0, 0, 0, row == keyRow ? 74 : 30), RowY(r, row), -w, w);
  Memc<TimelineMark> marks;
  timelineMarks(marks);
  for (Int i = 0; i < marks.count; i++) {
    const TimelineMark &m = marks[i];
    DrawRectFilled(m.color, m.pos.x - m.half, m.pos.y - m.half, m.pos.x + m.half, m.pos.y + m.half);
  }
  // The range is checked too, as the hovered index could outlast its event.
  if (hoverEvent >= 0 && hoverEvent < animation.events.count) {
    const AnimationEvent &e = animation.events[hoverEvent];
    DrawText8(TextStyle(), timeToX(e.time), RowY(r, 4), e.name);
  }
}

// --- the custom control ---

void ModelEditor::Custom::draw(const GuiContext &c) {
  // The control may be hidden itself or through its parents; either stops the whole overlay.
  if (hidden || c.hidden) return;
  // The texts and row lines reach across the screen, so clipping to the control is lifted first.
  SetClipRect(nullptr);
  const ModelEditor &e = *static_cast<const ModelEditor *>(user);
  e.drawInfo();
  e.drawTimeline();
}

} // namespace Edit
} // namespace KV
