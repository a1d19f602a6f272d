// The environment settings window and its push into the renderer.
#include "edit/world/Environment.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "mesh/Clouds.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"

namespace KV {
namespace Edit {

// Moves the environment between three places: the property rows, the staging record `values` and
// the renderer's globals. create() binds the rows to fields of the record, and fromRenderer()
// fills the record and then the rows. push() goes the other way: a group's rows are written into
// the record before its fields are handed on. A change of a box or row runs PushChange(), which
// reaches the window through the World Editor and pushes all the groups again.
void EnvironmentGroup::write() {
  for (Int i = 0; i < rows.count(); i++)
    if (!(i < elsewhere.count && elsewhere[i])) rows.elm(i).toData(rows.elm(i).target);
}

namespace {

Int Offset(const EnvironmentValues &v, const void *field) {
  // A row knows its field as a byte distance from the start of the record, so the field must lie
  // inside v.
  return Int(static_cast<const Byte *>(field) - reinterpret_cast<const Byte *>(&v));
}

} // namespace

// A change of a box or a row reaches the renderer at once, as rows bound to its settings would.
static void PushChange() { WorldEditorObj.pushEnvironment(); }

void EnvironmentWindow::create(GuiObj &parent) {
  ClosableWindow::create(u"Environment");
  setBarHeight(0.045f);
  closeButton().show();
  hide();
  parent.add(*this);
  EnvironmentValues &v = values;
  auto real = [&](EnvironmentGroup &g, CChar *name, Flt &field) -> Property & {
    // The last number is the field's size in bytes and must match its type: 4 for a Flt, 12 for a
    // Vec, 16 for a Vec4.
    return g.rows.add().create(name, MemberDesc(MEMBER_REAL, Offset(v, &field), 4));
  };
  auto color = [&](EnvironmentGroup &g, CChar *name, Vec &field) -> Property & {
    return g.rows.add().create(name, MemberDesc(MEMBER_VEC, Offset(v, &field), 12)).setColor();
  };
  auto color4 = [&](EnvironmentGroup &g, CChar *name, Vec4 &field) -> Property & {
    return g.rows.add().create(name, MemberDesc(MEMBER_VEC4, Offset(v, &field), 16)).setColor();
  };
  static CChar *const captions[ENV_GROUPS] = {u"Fog", u"Bloom", u"Ambient", u"Vertex Fog",
                                              u"Sky", u"Clouds", u"Sun", u"Water"};
  real(groups[ENV_FOG], u"Density", v.fogDensity);
  color(groups[ENV_FOG], u"Color", v.fogColor);
  real(groups[ENV_BLOOM], u"Original", v.bloomOriginal);
  real(groups[ENV_BLOOM], u"Scale", v.bloomScale);
  real(groups[ENV_BLOOM], u"Contrast", v.bloomContrast);
  color(groups[ENV_AMBIENT], u"Color", v.ambientColor);
  real(groups[ENV_AMBIENT], u"Contrast", v.ambientContrast);
  real(groups[ENV_VERTEX_FOG], u"Start", v.vertexFogStart);
  real(groups[ENV_VERTEX_FOG], u"End", v.vertexFogEnd);
  color(groups[ENV_VERTEX_FOG], u"Color", v.vertexFogColor);
  color4(groups[ENV_SKY], u"Horizon Color", v.horizonColor);
  color4(groups[ENV_SKY], u"Sky Color", v.skyColor);
  real(groups[ENV_SKY], u"Start Fraction", v.skyFraction);
  groups[ENV_CLOUDS].rows.add().create(u"Layers", MemberDesc(MEMBER_INT, Offset(v, &v.cloudLayers), 4));
  real(groups[ENV_SUN], u"Size", v.sunSize);
  color(groups[ENV_SUN], u"Light", v.sunLight);
  real(groups[ENV_WATER], u"Height", v.waterHeight);
  // y runs downwards from the window's top: the first box spans -0.06 to -0.02, and each later
  // group starts 0.01 below the rows of the one before.
  Flt y = -0.02f;
  for (Int i = 0; i < ENV_GROUPS; i++) {
    EnvironmentGroup &g = groups[i];
    // Sized after all rows were added, since write() looks up one flag per row. Each row here
    // targets `values`, so the flags stay false and write() skips none.
    g.elsewhere.resizeZeroed(g.rows.count());
    for (Int r = 0; r < g.rows.count(); r++) {
      g.elsewhere[r] = false;
      g.rows.elm(r).setTarget(&values);
    }
    g.enable.create(false).setRect(Rectangle(0.02f, y - 0.04f, 0.06f, y));
    g.enable.setCallback([](Ptr) { PushChange(); }, nullptr);
    g.caption.create(Rectangle(0.07f, y - 0.04f, 0.4f, y), captions[i]);
    add(g.enable);
    add(g.caption);
    Rectangle covered;
    AddPropertyRows(covered, g.rows, *this, Vec2(0.07f, y - 0.045f), nullptr, PushChange);
    y = covered.min.y - 0.01f;
  }
  // At the right edge under the menu bar, as high as the groups need.
  const Flt w = Display.extent.x, top = Display.extent.y - 0.06f;
  // y is negative by now, so adding it to the top gives the lower edge: top 0.9 and y -1.2 put it
  // at -0.36.
  setRect(Rectangle(w - 0.7f, top + y - 0.06f, w, top));
}

void EnvironmentWindow::fromRenderer() {
  EnvironmentValues &v = values;
  auto set = [&](Int g, Bool on) { groups[g].enable.setState(on, true); };

  v.fogDensity = Fog.density;
  v.fogColor = Fog.color;
  set(ENV_FOG, Fog.on);

  const DisplaySettings &d = Display.settings;
  v.bloomOriginal = d.bloomOriginal;
  v.bloomScale = d.bloomScale;
  v.bloomContrast = d.bloomContrast;
  set(ENV_BLOOM, !(d.bloomOriginal == 1 && d.bloomScale == 0 && d.bloomContrast == 1));
  v.ambientColor = d.ambientColor;
  v.ambientContrast = d.ambContrast;
  set(ENV_AMBIENT, d.ambientColor != Vec(0, 0, 0));

  // Read on every path: off the simple one the push clears the range, which only that path draws.
  v.vertexFogStart = Renderer.fogStart;
  v.vertexFogEnd = Renderer.fogEnd;
  v.vertexFogColor = Renderer.fogColor;
  set(ENV_VERTEX_FOG, Renderer.fogStart < 1 || Renderer.fogEnd < 1);

  v.horizonColor = Sky.horizonColor;
  v.skyColor = Sky.skyColor;
  v.skyFraction = Sky.frac;
  // No row shows the images, so references are kept here for push() to hand the same ones back.
  for (Int i = 0; i < 2; i++) skyBoxes[i] = ImageRef::Of(Sky.skyBox[i]);
  starMap = ImageRef::Of(Sky.starMap);
  // An atmosphere of the off values (or no sky at all) reads as the group off; a sky the renderer
  // does not draw cannot be kept by the push, whose off state draws the grey atmosphere.
  auto grey = [](const Vec4 &c) { return c.x == 0.42f && c.y == 0.42f && c.z == 0.42f && c.w == 0.42f; };
  // These are exactly the values push() writes for the sky group when off. Both places must change
  // together, or a sky switched off would read back as on.
  const Bool greyOff = !Sky.skyBox[0] && !Sky.skyBox[1] && !Sky.starMap && grey(Sky.horizonColor) &&
                       grey(Sky.skyColor) && Sky.frac == 1;
  set(ENV_SKY, Sky.on && !greyOff);

  v.cloudLayers = Clouds.layered.layers;
  // Layer 0 is read only when there is a layer; its image stands for the whole group, as push()
  // passes a single one.
  cloudImage = Clouds.layered.layers ? Clouds.layered.layer[0].image : ImageRef();
  set(ENV_CLOUDS, Clouds.layered.layers > 0);

  v.sunSize = Sun.size;
  v.sunLight = Sun.lightColor;
  set(ENV_SUN, Sun.draw);

  v.waterHeight = Water.planePos.y;
  set(ENV_WATER, Water.planeOn);

  // The rows must take over the new record now: push() writes rows into the record first, so stale
  // rows would overwrite what was just read.
  for (EnvironmentGroup &g : groups)
    for (Int r = 0; r < g.rows.count(); r++) g.rows.elm(r).fromData(&values);
}

void EnvironmentWindow::del() {
  for (EnvironmentGroup &g : groups) g.rows.clear();
  for (ImageRef &r : skyBoxes) r.clear();
  starMap.clear();
  cloudImage.clear();
  Window::del();
}

void EnvironmentWindow::push() {
  // A reference, not a copy: write() changes `values` through the rows, and the lines after it
  // must see the new numbers.
  const EnvironmentValues &v = values;
  auto on = [&](Int g) { return groups[g].enable.on; };

  // With the fog off its density and color stay untouched in the renderer, so fromRenderer() can
  // still read them. The sun below works the same way.
  Fog.on = on(ENV_FOG);
  if (Fog.on) {
    groups[ENV_FOG].write();
    Fog.density = v.fogDensity;
    Fog.color = v.fogColor;
  }

  if (on(ENV_BLOOM)) {
    groups[ENV_BLOOM].write();
    Display.bloomOriginal(v.bloomOriginal).bloomScale(v.bloomScale).bloomContrast(v.bloomContrast);
  } else {
    // The off values that fromRenderer() compares with; a different set here would make bloom read
    // back as on.
    Display.bloomOriginal(1).bloomScale(0).bloomContrast(1);
  }

  if (on(ENV_AMBIENT)) {
    groups[ENV_AMBIENT].write();
    Display.ambientColorVec(v.ambientColor).ambContrast(v.ambientContrast);
  } else {
    Display.ambientColor(0);
  }

  // The simple path's vertex fog: off, its range lies past the view, so nothing fogs.
  if (on(ENV_VERTEX_FOG) && Renderer.pathSetting == RENDER_SIMPLE) {
    groups[ENV_VERTEX_FOG].write();
    Renderer.fogStart = v.vertexFogStart;
    Renderer.fogEnd = v.vertexFogEnd;
    Renderer.fogColor = v.vertexFogColor;
  } else {
    // fromRenderer() takes a start or end below 1 as fog on, so both go to 1.
    Renderer.fogStart = Renderer.fogEnd = 1;
  }

  if (on(ENV_SKY)) {
    groups[ENV_SKY].write();
    Sky.setColors(v.horizonColor, v.skyColor);
    Sky.setStartFraction(v.skyFraction);
    // One image is enough for the sky box and the other may be null; with neither, the atmosphere
    // is drawn.
    if (skyBoxes[0].resource() || skyBoxes[1].resource()) Sky.useSkyBox(skyBoxes[0].resource(), skyBoxes[1].resource());
    else Sky.useAtmosphere();
    Sky.setStarMap(starMap.resource());
  } else {
    Sky.useAtmosphere();
    Sky.setColors(Vec4(0.42f, 0.42f, 0.42f, 0.42f), Vec4(0.42f, 0.42f, 0.42f, 0.42f));
    Sky.setStarMap(nullptr);
    Sky.setStartFraction(1);
  }

  if (on(ENV_CLOUDS)) {
    groups[ENV_CLOUDS].write();
    // Clamped to 0..4 before the cast to Byte: -1 becomes 0, and 300 becomes 4 where the bare cast
    // would give 44.
    Clouds.layered.configure(Byte(v.cloudLayers < 0 ? 0 : v.cloudLayers > 4 ? 4 : v.cloudLayers), cloudImage);
  } else {
    Clouds.layered.configure(0, ImageRef());
  }

  Sun.draw = on(ENV_SUN);
  if (Sun.draw) {
    groups[ENV_SUN].write();
    Sun.size = v.sunSize;
    Sun.lightColor = v.sunLight;
  }

  Water.planeOn = on(ENV_WATER);
  // Written with the box off as well, so the plane's height follows its row even while the plane
  // is not drawn.
  groups[ENV_WATER].write();
  Water.planePos.y = v.waterHeight;
}

void WorldEditor::pushEnvironment() {
  // Rows may change while no tool window is set, or one of another kind; both cases leave the
  // renderer as it is.
  if (!screen || !screen->toolWindow) return;
  if (EnvironmentWindow *env = dynamic_cast<EnvironmentWindow *>(screen->toolWindow)) env->push();
}

} // namespace Edit
} // namespace KV
