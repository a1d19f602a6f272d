// The particles panel and the particle image of the Model Editor.
// Sections: globals, creation, showing, to and from the record, colour rows, the image.
#include "edit/model/ParticlesPanel.h"
#include "edit/model/ModelEditor.h"
#include "graphics/Image.h"
#include "graphics/ImageType.h"
#include "gui/Gui.h"
#include "math/Ball.h"
#include "math/Box.h"
#include "misc/NumberText.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstddef>

namespace KV {
namespace Edit {

// --- globals ---

ParticlesPanel ParticlesPanelWin;

void ParticlesChanged() { ModelEditorObj.changed[ModelEditor::CHANGED_PARTICLES] = 1; }

namespace {

constexpr Flt ROW_HEIGHT = 0.045f;

// The system's size is the length of its particle list.
Str CountText(CPtr record) { return Str() + static_cast<const Particles *>(record)->particles.count; }
// The typed number is clamped to 0..PARTICLES_MAX, so "-5" empties the list. An unchanged count
// returns early and leaves the running particles alone; a changed one sets the whole list back to
// default particles, including those that were there before.
void SetCount(Ptr record, const Str &text) {
  Int n = ParseInt(text.text());
  n = n < 0 ? 0 : n > PARTICLES_MAX ? PARTICLES_MAX : n;
  Particles &p = *static_cast<Particles *>(record);
  if (n == p.particles.count) return;
  p.particles.setNum(n);
  for (Int i = 0; i < n; i++) p.particles[i] = Particle();
}

// A member's place in its record, without -Winvalid-offsetof's complaint about the record's
// non-trivial members.
template <class R, class M> Int FieldOffset(M R::*field) {
  // The offset is the member's address minus the buffer's start; no member is read from the
  // buffer. alignas gives it the alignment the record type requires.
  alignas(R) static Byte probe[sizeof(R)];
  const R *record = reinterpret_cast<const R *>(probe);
  return Int(reinterpret_cast<const Byte *>(&(record->*field)) - probe);
}
template <class M> MemberDesc Member(Int type, M Particles::*field) { return MemberDesc(type, FieldOffset(field), Int(sizeof(M))); }

// The shape of the entries that emit from no shape: a kind no record has, so that a record's
// shape never selects them.
Shape NoShape() {
  Shape s;
  s.type = -1;
  return s;
}

// The rectangle is rebuilt in screen coordinates with the viewport's screen position as its top
// left corner. y grows upwards, so a viewport 0.5 high at y 0.2 reaches down to -0.3.
void DrawPreview(Viewport &v) {
  const ParticlesPanel &p = ParticlesPanelWin;
  if (!p.image) return;
  Rectangle r = v.rect;
  Vec2 corner = v.screenPos();
  r = Rectangle(corner.x, corner.y - v.rect.height(), corner.x + v.rect.width(), corner.y);
  p.image->drawFit(r);
}

} // namespace

// --- creation ---

ParticlesPanel::~ParticlesPanel() { del(); }

void ParticlesPanel::create() {
  // On the right, off the main view (bottom left); the sub-windows overlap, a click raises one.
  Window::create(Rectangle(0.55f, -0.08f, 1.3f, 0.72f), u"Particles");
  style = TextStyle();
  static CChar *const titles[3] = {u"Emission", u"Look", u"Frames"};
  for (Int i = 0; i < 3; i++) {
    Vec2 at(0.6f + i * 0.05f, -0.12f - i * 0.05f);
    subs[i].create(Rectangle(at.x, at.y - 0.7f, at.x + 0.62f, at.y), titles[i]);
    subs[i].hide();
  }
  // Emission.
  MemvOf<Property> &e = rows[0];
  // The count is not a plain member, so offset and size are 0 and the two text functions work on
  // the record itself.
  MemberDesc count(MEMBER_INT, 0, 0);
  count.toTextFunc = CountText;
  count.fromTextFunc = SetCount;
  e.add().create(u"Count", count);
  e.add().create(u"Emit", Member(MEMBER_BOOL, &Particles::emit));
  e.add().create(u"Inside", Member(MEMBER_BOOL, &Particles::inside));
  CreateFlt(e.add(), u"Life", FieldOffset(&Particles::life));
  CreateFlt(e.add(), u"Life Total", FieldOffset(&Particles::lifeTotal));
  CreateVec(e.add(), u"Velocity", FieldOffset(&Particles::vel));
  CreateFlt(e.add(), u"Velocity Random", FieldOffset(&Particles::velRandom));
  CreateVec(e.add(), u"Acceleration", FieldOffset(&Particles::accel));
  CreateFlt(e.add(), u"Damping", FieldOffset(&Particles::damping));
  CreateFlt(e.add(), u"Follow", FieldOffset(&Particles::follow));
  CreateFlt(e.add(), u"Spin", FieldOffset(&Particles::spin));
  // Look.
  MemvOf<Property> &l = rows[1];
  CreateColor(l.add(), u"Color", FieldOffset(&Particles::color));
  l.add().create(u"Glow", Member(MEMBER_UINT, &Particles::glow));
  CreateFlt(l.add(), u"Radius", FieldOffset(&Particles::radius));
  CreateFlt(l.add(), u"Radius Growth", FieldOffset(&Particles::radiusGrowth));
  CreateFlt(l.add(), u"Radius Scale", FieldOffset(&Particles::radiusScale));
  CreateFlt(l.add(), u"Radius Scale Time", FieldOffset(&Particles::radiusScaleTime));
  static CChar *const fades[2] = {u"Peak", u"Arch"};
  l.add().create(u"Fade", Member(MEMBER_INT, &Particles::fadeMode)).setComboData(fades, 2);
  CreateFlt(l.add(), u"Fade In", FieldOffset(&Particles::fadeIn));
  CreateFlt(l.add(), u"Fade Out", FieldOffset(&Particles::fadeOut));
  CreateFlt(l.add(), u"Offset Range", FieldOffset(&Particles::offsetRange));
  CreateFlt(l.add(), u"Offset Speed", FieldOffset(&Particles::offsetSpeed));
  l.add().create(u"Palette", Member(MEMBER_BOOL, &Particles::palette));
  l.add().create(u"Palette Index", Member(MEMBER_UINT, &Particles::paletteIndex));
  // Frames.
  MemvOf<Property> &f = rows[2];
  f.add().create(u"Frames X", Member(MEMBER_UINT, &Particles::framesX));
  f.add().create(u"Frames Y", Member(MEMBER_UINT, &Particles::framesY));
  CreateFlt(f.add(), u"Frame Speed", FieldOffset(&Particles::frameSpeed));
  for (Int s = 0; s < 3; s++) {
    Rectangle covered;
    AddPropertyRows(covered, rows[s], subs[s], Vec2(0.02f, -0.02f), nullptr, ParticlesChanged, 0.25f);
    for (Int i = 0; i < rows[s].count(); i++) rows[s].elm(i).setTarget(&ModelEditorObj.particles);
  }
  preview.create(DrawPreview, this);
  preview.setRect(Rectangle(0.02f, -0.7f, 0.56f, -0.2f));
  subs[2].add(preview);

  // The panel: the source, the colours and the image's buttons.
  sourceText.create(Rectangle(0.02f, -0.08f, 0.2f, -0.02f), Str(u"Source"));
  add(sourceText);
  sources.clear();
  struct Entry {
    CChar *name;
    Shape shape;
    Int kind;
  };
  const Entry entries[5] = {{u"Point", Shape(Vec(0, 0, 0)), SOURCE_SHAPE},
                            {u"Box", Shape(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f))), SOURCE_SHAPE},
                            {u"Ball", Shape(Ball(0.5f, Vec(0, 0, 0))), SOURCE_SHAPE},
                            {u"Bones", NoShape(), SOURCE_BONES},
                            {u"Mesh", NoShape(), SOURCE_MESH}};
  static CChar *names[5];
  for (Int i = 0; i < 5; i++) {
    Source &s = sources.New();
    s.name = entries[i].name;
    s.shape = entries[i].shape;
    s.kind = entries[i].kind;
    names[i] = entries[i].name;
  }
  source.create(Rectangle(0.22f, -0.08f, 0.6f, -0.02f));
  source.setData(names, 5);
  source.selected = -1;
  source.select(0, true);
  // Set after the first select, so that building the panel does not write its values into the
  // edited record.
  source.setCallback(
      [](Ptr) {
        ParticlesPanelWin.toParticles(ModelEditorObj.particles);
        ParticlesChanged();
      },
      nullptr);
  add(source);
  useColors.create(false);
  useColors.setRect(Rectangle(0.02f, -0.15f, 0.06f, -0.11f));
  useColors.setCallback(
      [](Ptr) {
        ParticlesPanelWin.toParticles(ModelEditorObj.particles);
        ParticlesChanged();
      },
      nullptr);
  add(useColors);
  colorsText.create(Rectangle(0.08f, -0.15f, 0.3f, -0.11f), Str(u"Colors"));
  add(colorsText);
  addColor.create(Rectangle(0.32f, -0.16f, 0.6f, -0.1f), u"Add Color");
  addColor.setCallback([](Ptr) { ParticlesPanelWin.addColorPair(); }, nullptr);
  add(addColor);
  colorRegion.create();
  colorRegion.setRect(Rectangle(0.02f, -0.58f, 0.72f, -0.18f));
  add(colorRegion);
  clearImage.create(Rectangle(0.02f, -0.67f, 0.3f, -0.61f), u"No Image");
  clearImage.setCallback(
      [](Ptr) {
        ModelUndo.store();
        // The panel's image is cleared first because toParticles copies it into the record.
        ParticlesPanelWin.image.clear();
        ParticlesPanelWin.toParticles(ModelEditorObj.particles);
        ParticlesChanged();
      },
      nullptr);
  add(clearImage);
  restart.create(Rectangle(0.32f, -0.67f, 0.6f, -0.61f), u"Restart");
  restart.setCallback([](Ptr) { ModelEditorObj.particles.resetAll(); }, nullptr);
  add(restart);
  Window::hide();
}

// The widgets of the colour and property rows go before the windows that hold them. The destructor
// runs this too, so it has to cope with a panel that is already empty.
void ParticlesPanel::del() {
  colorRows.clear();
  for (MemvOf<Property> &r : rows) r.clear();
  image.clear();
  sources.del();
  for (Window &s : subs) s.del();
  Window::del();
}

// --- showing ---

void ParticlesPanel::setVisible(Bool on) {
  setHidden(!on);
  for (Window &s : subs) s.setHidden(!on);
}

// Null for the bones and mesh entries and when nothing is chosen. The pointer leads into sources,
// so it holds only while that list stays unchanged.
const Shape *ParticlesPanel::selectedShape() const {
  if (source.selected < 0 || source.selected >= sources.count) return nullptr;
  const Source &s = sources[source.selected];
  return s.kind == SOURCE_SHAPE || s.kind == SOURCE_SHAPE_PTR ? &s.shape : nullptr;
}

// --- to and from the record ---

void ParticlesPanel::toParticles(Particles &p) {
  for (MemvOf<Property> &r : rows)
    for (Int i = 0; i < r.count(); i++) r.elm(i).toData(&p);
  p.image = image;
  // Without a valid choice p keeps the source it had. Bones and mesh refer to the editor's own
  // skeleton instance and mesh, even when p is a temporary record.
  if (source.selected >= 0 && source.selected < sources.count) {
    ModelEditor &e = ModelEditorObj;
    const Source &s = sources[source.selected];
    if (s.kind == SOURCE_SHAPE || s.kind == SOURCE_SHAPE_PTR) p.setSourceShape(s.shape);
    else if (s.kind == SOURCE_BONES) p.setSourceSkel(&e.skelInstance, true);
    else if (s.kind == SOURCE_MESH) p.setSourceMesh(MeshRef::Of(&e.mesh));
  }
  // The colour widgets are read back into begin and end first, since the ranges are made from
  // these members.
  for (Int i = 0; i < colorRows.count(); i++) {
    ColorRow &c = colorRows.elm(i);
    for (Int k = 0; k < c.props.count(); k++) c.props.elm(k).toData(&c);
  }
  // With the box off the record gets no colours, while the rows stay in the panel. The test for no
  // rows also keeps &ranges[0] from addressing an empty list.
  if (!useColors.on || !colorRows.count()) {
    p.setColors(nullptr, 0);
  } else {
    Memc<ParticleColorRange> ranges;
    for (Int i = 0; i < colorRows.count(); i++) {
      ParticleColorRange &r = ranges.New();
      r.from = colorRows.elm(i).begin;
      r.to = colorRows.elm(i).end;
    }
    p.setColors(&ranges[0], ranges.count);
  }
}

void ParticlesPanel::fromParticles(const Particles &p) {
  for (MemvOf<Property> &r : rows)
    for (Int i = 0; i < r.count(); i++) r.elm(i).fromData(&p);
  image = p.image;
  // The first entry is the fallback. The search runs from the last entry down, so among several of
  // one type the lowest index ends up selected. The matching entry takes over the record's shape:
  // a ball of radius 2 replaces the entry's 0.5, and toParticles then writes the 2 back.
  source.select(0, true);
  for (Int i = sources.count - 1; i >= 0; i--)
    if (sources[i].shape.type == p.shape.type) {
      sources[i].shape = p.shape;
      source.select(i, true);
    }
  // Comes after the shape search and overrides it, because a record that emits from bones or a
  // mesh may still hold a shape whose type matched an entry.
  if (p.sourceKind == SOURCE_BONES || p.sourceKind == SOURCE_MESH)
    for (Int i = 0; i < sources.count; i++)
      if (sources[i].kind == p.sourceKind) {
        source.select(i, true);
        break;
      }
  colorRows.clear();
  Flt y = -0.01f;
  for (Int i = 0; i < p.colors.count; i++) newColorRow(p.colors[i].from, p.colors[i].to, y);
  colorRegion.setContentSize(nullptr);
}

// --- colour rows ---

ParticlesPanel::ColorRow &ParticlesPanel::newColorRow(const Color &begin, const Color &end, Flt &y) {
  // The row's address goes to its properties as their target and to the Remove button as its
  // argument, so the row must not move in memory while it is listed. y is the top of this row on
  // entry and the top of the following one on return.
  ColorRow &row = colorRows.add();
  row.panel = this;
  row.begin = begin;
  row.end = end;
  CreateColor(row.props.add(), u"Begin", FieldOffset(&ColorRow::begin));
  CreateColor(row.props.add(), u"End", FieldOffset(&ColorRow::end));
  Rectangle covered;
  AddPropertyRows(covered, row.props, colorRegion, Vec2(0.01f, y), nullptr, ParticlesChanged, 0.15f);
  for (Int k = 0; k < row.props.count(); k++) {
    row.props.elm(k).setTarget(&row);
    row.props.elm(k).fromData(&row);
  }
  // The button hangs 0.01 under the rows, is 0.045 high and is followed by a gap of 0.05. If the
  // rows end at -0.11, the button spans -0.12 to -0.165 and the next pair starts at -0.215.
  Flt top = covered.min.y - 0.01f;
  row.remove.create(Rectangle(covered.min.x, top - 0.045f, covered.min.x + 0.16f, top), u"Remove");
  row.remove.setCallback([](Ptr r) { ParticlesPanelWin.removeColor(*static_cast<ColorRow *>(r)); }, &row);
  colorRegion.add(row.remove);
  y = top - 0.045f - 0.05f;
  return row;
}

void ParticlesPanel::removeColor(ColorRow &row) {
  // A row that is not in the list is ignored before an undo step is stored.
  if (colorRows.indexOf(&row) < 0) return;
  ModelUndo.store();
  colorRows.removeElm(&row, true);
  Bool was = useColors.on;
  // A round trip through a temporary record lays the remaining rows out anew and closes the gap.
  // The box has to be on for it: with the box off toParticles writes no colours, and fromParticles
  // would rebuild an empty list. The user's setting is put back afterwards.
  useColors.setState(true);
  Particles temp;
  toParticles(temp);
  fromParticles(temp);
  useColors.setState(was);
  ParticlesChanged();
}

void ParticlesPanel::addColorPair() {
  ModelUndo.store();
  Particles temp;
  toParticles(temp);
  Flt y = -0.01f;
  // Ends up below the last row's button, with the same gap of 0.05 that newColorRow leaves.
  // Without rows the start value stays.
  for (Int i = 0; i < colorRows.count(); i++) y = colorRows.elm(i).remove.rect.min.y - 0.05f;
  newColorRow(Color(255, 255, 255, 255), Color(255, 255, 255, 0), y);
  colorRegion.setContentSize(nullptr);
  toParticles(ModelEditorObj.particles);
  ParticlesChanged();
}

// --- the image ---

void ModelEditor::setParticlesImage(const Str &path) {
  ModelUndo.store();
  if (EqualText(PathExtension(path).text(), u"gfx")) {
    useParticlesImage(path);
    return;
  }
  Image img;
  if (!img.import(path, -1, -1, -1)) return;
  const ImageTypeRow &info = ImageTypeOf(img.type);
  Vec4 low, high;
  // An image counts as opaque when its type has no alpha or its lowest alpha is at least 0.99. Its
  // alpha is then made from the colour. If the range cannot be read, the image keeps the alpha it
  // has.
  Bool opaque = !info.alpha || (img.colorRange(low, high) && low.w >= 0.99f);
  if (opaque) img.alphaFromColor().divideByAlpha();
  // The largest powers of two that fit into the image: 300 x 200 becomes 256 x 128.
  Int w = 1, h = 1;
  while (w * 2 <= img.w) w *= 2;
  while (h * 2 <= img.h) h *= 2;
  Image out;
  if (!img.copyTry(out, w, h, 1, DXT5, -1, 1)) return;
  Str gfx = PathWithoutExt(path) + u".gfx";
  if (!out.saveFile(gfx)) return;
  useParticlesImage(gfx);
}

void ModelEditor::useParticlesImage(const Str &path) {
  ImageRef img;
  img.get(path);
  if (!img) return;
  particles.image = img;
  UShort x = 1, y = 1;
  // The frame grid comes from a file named after the texture, such as "fire.gfx.imga". If it
  // cannot be read, the image is a single frame.
  if (!ReadImageFrames(path + u".imga", x, y)) x = y = 1;
  particles.framesX = x, particles.framesY = y;
  // The panel must take over the new image and frame counts; otherwise its next toParticles would
  // write the old ones back into the record.
  ParticlesPanelWin.fromParticles(particles);
  ParticlesPanelWin.subs[0].activate();
  changed[CHANGED_PARTICLES] = 1;
}

} // namespace Edit
} // namespace KV
