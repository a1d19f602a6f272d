// The Model Editor: one model at a time, made of a mesh, the skeleton it is bound to, one
// animation, a physical body, a particle system and a destructible mesh; one mode per element
// kind. One instance, ModelEditorObj.
// Sections: modes and tools, the tool windows, the undo snapshot, the rename window, the editor.
//
// The host builds the menus ("ME File", "ME Edit", "ME View" and one per mode on MainMenu), the
// captions and the tool windows' contents; this object keeps the elements and drives what is shown.
// Loading, import and saving are in ModelEditorFiles.cpp, the overlay and the timeline in
// ModelEditorInfo.cpp, the views' picking and drawing in ModelEditorViews.cpp.
//
// Threads: the Gui thread only; nothing here is guarded.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/SaveChanges.h"
#include "edit/Viewport4.h"
#include "edit/model/MeshLod.h"
#include "edit/model/ModelTools.h"
#include "edit/model/ParticlesPanel.h"
#include "edit/model/TransPanel.h"
#include "gui/CMenu.h"
#include "gui/CheckBox.h"
#include "gui/Desktop.h"
#include "gui/Tabs.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/WindowIO.h"
#include "mesh/Animation.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/DestructibleMesh.h"
#include "mesh/Mesh.h"
#include "mesh/Particles.h"
#include "physics/PhysBody.h"
#include "physics/Ragdoll.h"

namespace KV {

struct ObjectParams;

namespace Edit {

// --- modes and tools ---

enum MeshTool : Int {
  MESH_TOOL_NONE = 0,
  MESH_TOOL_TRANSFORM = 1,
  MESH_TOOL_FUR = 2,
  MESH_TOOL_CLOTH = 3,
  MESH_TOOL_TEXMAP = 4,
  MESH_TOOL_TEXTURE = 5,
  MESH_TOOL_LEAF = 6,
  MESH_TOOL_SIMPLIFY = 7,
  MESH_TOOL_LOD = 8,
  MESH_TOOL_MATERIAL = 9,
};

// --- the tool windows ---
// The windows the modes show and hide: the transform panel is in TransPanel.h, the level-of-detail
// and simplify windows in MeshLod.h, the leaf, fur, texture-mapping, destructible and
// animation-length windows in ModelTools.h, the particles panel in ParticlesPanel.h.
struct RenameWindow : ClosableWindow {
  TextLine name;
  // The closable window's update; then Enter typed while it is the active window renames and hides.
  void update(const GuiContext &c) override;
};
extern RenameWindow ModelRenameWin;

// --- the editor ---

struct ModelEditor {
  enum Mode : Int {
    MODE_MESH = 0,
    MODE_SKELETON = 1,
    MODE_ANIMATION = 2,
    MODE_PHYSICS = 3,
    MODE_PARTICLE = 4,
    MODE_DESTRUCTIBLE = 5,
    MODES = 6,
  };
  enum ChangedFlag : Int { CHANGED_MESH, CHANGED_SKELETON, CHANGED_ANIMATION, CHANGED_PHYS, CHANGED_PARTICLES };

  // Draws the timeline and the info overlay over the views.
  struct Custom : GuiCustom {
    void draw(const GuiContext &c) override;
  };

  // Runs the views' hover and clicks each frame (updateViews); never under the mouse, draws nothing.
  struct ViewInput : GuiCustom {
    void update(const GuiContext &c) override;
    GuiObj *hitTest(const GuiContext &, const Vec2 &) override { return nullptr; }
  };

  // The display's view and camera of a view as its draw sets them, restored at the end.
  struct ViewProjection {
    RectangleI pixels;
    Flt nearZ, farZ;
    Vec2 fov;
    Int mode;
    Camera camera;
    ViewProjection(Viewport4::View &view, const GuiContext &c);
    ~ViewProjection();
  };

  static constexpr Flt PICK_RADIUS = 0.03f; // screen units, for bones, points and vertexes

  struct Attachment {
    Matrix3x3 matrix = Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
    MeshRef mesh;
    Str name;
  };

  // One square of the timeline: keys of a row or an event.
  struct TimelineMark {
    Vec2 pos;
    Flt half; // half the side
    Color color;
  };

  Viewport4 views;
  Mesh mesh;
  Mesh mesh2; // bound to the edited skeleton whenever one is loaded
  Skeleton skeleton;
  SkelInstance skelInstance;
  Animation animation;
  SkelAnim skelAnim;
  Ragdoll ragdoll; // a test ragdoll; deleted when the editor is hidden
  PhysBody physBody;
  Particles particles;
  DestructibleMesh destructible;
  Byte changed[5] = {}; // ChangedFlag; the destructible mesh has none
  Int mode = -1;
  Int transformKind = -1; // 0 move, 1 scale, 2 rotate
  Int keyRow = 0;         // the highlighted key row of the timeline, 0..3
  Flt animTime = 0;       // seconds
  Flt markTime = -1;      // the second marker; -1 none
  Custom custom;
  ViewInput viewInput;
  Tabs kindTabs, toolTabs;
  TabsImage elementToolTabs, animToolTabs;
  CheckBox partOn;
  ButtonImage partPrev, partNext;
  TextLine partLine;
  Text partText;
  TextStyle textStyle;
  Int ambient = 0;
  Int selPart = -1, joinPart = -1, lod = 0;
  Int selEvent = -1, hoverEvent = -1;
  Int selBone = -1, hoverBone = -1, selPoint = -1, hoverPoint = -1, selPhysPart = -1;
  Memc<Int> selVertices, selFaces;
  Rectangle timelineRect = Rectangle(0, 0, 0, 0);
  Str meshPath, skelPath, animPath, physPath, particlesPath; // "" never saved
  Str pendingMesh, pendingSkel, pendingAnim, pendingPhys, pendingParticles, pendingImport;
  WindowIO dialogs[11]; // 0..4 save the mesh, skeleton, animation, physical body and particles
  Str importPath;
  CMenu importMenus[9]; // "b3d", "ms3d", "dae", "x", "psk", "psa", "bvh", "scene", "fbx"
  Memc<Attachment> attachments;
  // Whether the Material Editor is shown; null: it is not built.
  Bool (*materialEditorVisible)() = nullptr;
  // The material open in the Material Editor; null: none, or it is not built.
  const Material *(*materialEditorMaterial)() = nullptr;

  ModelEditor() = default;
  ModelEditor(const ModelEditor &) = delete;
  ModelEditor &operator=(const ModelEditor &) = delete;
  ~ModelEditor();

  // Builds the views, the custom control, the tabs, the part selector and the five save dialogs on
  // parent, hidden; the host gives them their captions and menus.
  void create(GuiObj &parent);
  void del();

  // --- modes (ModelEditor.cpp) ---
  void setMode(Int mode);
  void applyModeVisibility(Int mode); // -1 hides every mode's controls
  void setActive(Bool on);
  void setAmbient(Int index);
  void layout();
  MeshLevel &currentLevel();
  void selectPart(Int part, Bool quiet);
  void selectLod(Int level);
  void refreshAfterLoad();
  void refreshPose();
  void setAnimTime(Flt t);
  Bool applyMaterial(Material *material);
  void rename(const Str &name);
  MeshTool meshTool() const;
  void toggleMeshTool(MeshTool tool);
  // Puts back the elements of the undo snapshot; false when there is none.
  Bool undo();

  // --- views (ModelEditorViews.cpp) ---
  // The four cameras around the mesh's box, each from its side (front, top, side, a corner).
  void frameViews();
  // Hover and clicks in the view under the mouse (c: the views' context).
  void updateViews(const GuiContext &c);
  // Picks under the current view and camera; -1 for none. Screen positions in screen units, rays
  // as a start and a move that reaches as far as the view does.
  Int pickBone(const Vec2 &screen) const;
  Int pickPoint(const Vec2 &screen) const;
  Int pickPart(const Vec &start, const Vec &dir) const;          // of the edited level
  // face: a triangle's index, or a quad's with FACE_QUAD (so negative as an Int).
  Bool pickFace(Int part, const Vec &start, const Vec &dir, Int &face) const;
  Int pickVertex(Int part, const Vec2 &screen) const;
  Int pickPhysPart(const Vec &start, const Vec &dir) const;
  // A left click in Mesh mode: vertexes and faces of the selected part, else the part; toggle
  // (Ctrl) adds to or takes from the selection.
  void clickMesh(const Vec2 &screen, const Vec &start, const Vec &dir, Bool toggle);
  // The bone from its start to its end as posed; false for no such bone.
  Bool boneSegment(Int bone, Vec &from, Vec &to) const;
  Vec pointPos(Int point) const; // posed; point must be valid
  // Over the drawn model in the current view: the skeleton, the physical body or the selection.
  void drawHelpers() const;

  // --- files (ModelEditorFiles.cpp) ---
  Bool openFile(const Str &path);
  void loadMesh(const Str &path, Bool ask);
  void loadSkeleton(const Str &path, Bool ask);
  void loadAnimation(const Str &path, Bool ask);
  void loadPhysBody(const Str &path, Bool ask);
  void loadParticles(const Str &path, Bool ask);
  void loadDestructible(const Str &path);
  void importFile(const Str &path, Bool ask);
  void openObj(const ObjectParams &params);
  Bool saveMesh(const Str &path);
  Bool saveSkeleton(const Str &path);
  Bool saveAnimation(const Str &path);
  Bool savePhysBody(const Str &path);
  Bool saveParticles(const Str &path);
  // Duplicate tracks removed, saved, pushed into AnimationStore's copy of the file.
  static Bool saveAnimationFile(Animation &animation, const Str &path);
  void setMeshPath(const Str &path);
  void setSkelPath(const Str &path);
  void setAnimPath(const Str &path);
  void setPhysPath(const Str &path);
  void setParticlesPath(const Str &path);
  void addUnsavedMesh(Memc<SaveChanges::Elm> &list);
  void addUnsavedSkeleton(Memc<SaveChanges::Elm> &list);
  void addUnsavedAnimation(Memc<SaveChanges::Elm> &list);
  void addUnsavedPhysBody(Memc<SaveChanges::Elm> &list);
  void addUnsavedParticles(Memc<SaveChanges::Elm> &list);
  void loadSkeletonFile(const Str &path);
  // An image dropped in Particle mode: a ".gfx" is used as it is, any other image is converted
  // into a ".gfx" beside it first (ParticlesPanel.cpp).
  void setParticlesImage(const Str &path);
  void useParticlesImage(const Str &path);

  // --- overlay and timeline (ModelEditorInfo.cpp) ---
  // The header and the two line lists of the overlay, as drawInfo draws them.
  void infoTexts(Str &header, Memc<Str> &lines, Memc<Str> &lines2) const;
  void drawInfo() const;
  Flt timeToX(Flt time) const;
  // The squares of the timeline's keys and events in drawing order.
  void timelineMarks(Memc<TimelineMark> &marks) const;
  void drawTimeline() const;

 private:
  Int currentLevelIndex() const;
  void drawSkeleton() const;
  void drawPhysBody() const;
  void drawSelection() const;
};
extern ModelEditor ModelEditorObj;

// --- the undo snapshot ---

struct ModelUndoSnapshot {
  Byte valid = 0;
  Byte changed[5] = {};
  Mesh mesh;
  Skeleton skeleton;
  Animation animation;
  PhysBody physBody;
  Particles particles;
  // The destructible mesh as it was before a generation; only a generation fills it (no other
  // edit changes the destructible mesh), and every store empties it.
  DestructibleMesh destructible;
  Byte hasDestructible = 0;

  void clear();
  void store(); // of ModelEditorObj
  // Takes the editor's destructible pieces (moved, not copied) after store.
  void keepDestructible(DestructibleMesh &pieces);
};
extern ModelUndoSnapshot ModelUndo;

// A deep copy of every track, event, root key, the length and the flags.
void CopyAnimation(Animation &dest, const Animation &src);
// Where an imported animation is written: folder, '/', its name made safe for a file name (no
// separators, so it stays in the folder) and ".anim"; a name that leaves nothing usable becomes
// the imported file's base name and the animation's index.
Str ImportedAnimationPath(const Str &folder, const Str &name, const Str &baseName, Int index);

} // namespace Edit
} // namespace KV
