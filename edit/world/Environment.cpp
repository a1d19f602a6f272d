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

void EnvironmentGroup::write() {
  for (Int i = 0; i < rows.count(); i++)
    if (!(i < elsewhere.count && elsewhere[i])) rows.elm(i).toData(rows.elm(i).target);
}

namespace {

Int Offset(const EnvironmentValues &v, const void *field) {
  return Int(static_cast<const Byte *>(field) - reinterpret_cast<const Byte *>(&v));
}

} // namespace

void EnvironmentWindow::create(GuiObj &parent) {
  Window::create(u"Environment");
  setBarHeight(0.045f);
  hide();
  parent.add(*this);
  EnvironmentValues &v = values;
  auto real = [&](EnvironmentGroup &g, CChar *name, Flt &field) -> Property & {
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
  Flt y = -0.02f;
  for (Int i = 0; i < ENV_GROUPS; i++) {
    EnvironmentGroup &g = groups[i];
    g.elsewhere.resizeZeroed(g.rows.count());
    for (Int r = 0; r < g.rows.count(); r++) {
      g.elsewhere[r] = false;
      g.rows.elm(r).setTarget(&values);
    }
    g.enable.create(false).setRect(Rectangle(0.02f, y - 0.04f, 0.06f, y));
    g.caption.create(Rectangle(0.07f, y - 0.04f, 0.4f, y), captions[i]);
    add(g.enable);
    add(g.caption);
    Rectangle covered;
    AddPropertyRows(covered, g.rows, *this, Vec2(0.07f, y - 0.045f));
    y = covered.min.y - 0.01f;
  }
  const Flt w = Display.extent.x;
  setRect(Rectangle(w - 0.7f, y - 0.06f, w, 0));
}

void EnvironmentWindow::del() {
  for (EnvironmentGroup &g : groups) g.rows.clear();
  for (ImageRef &r : skyBoxes) r.clear();
  starMap.clear();
  cloudImage.clear();
  Window::del();
}

void EnvironmentWindow::push() {
  const EnvironmentValues &v = values;
  auto on = [&](Int g) { return groups[g].enable.on; };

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
    Renderer.fogStart = Renderer.fogEnd = 1;
  }

  if (on(ENV_SKY)) {
    groups[ENV_SKY].write();
    Sky.setColors(v.horizonColor, v.skyColor);
    Sky.setStartFraction(v.skyFraction);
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
  groups[ENV_WATER].write();
  Water.planePos.y = v.waterHeight;
}

void WorldEditor::pushEnvironment() {
  if (!screen || !screen->toolWindow) return;
  if (EnvironmentWindow *env = dynamic_cast<EnvironmentWindow *>(screen->toolWindow)) env->push();
}

} // namespace Edit
} // namespace KV
