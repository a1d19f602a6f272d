// The area look and the sky drift (Source/AreaLook.h).
#include "Source/AreaLook.h"

#include "game/World.h"
#include "graphics/Display.h"
#include "mesh/Clouds.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"

using namespace KV;

// Switches the display, sky, clouds and water between a dungeon look and an outdoor one, and keeps
// water and clouds moving during play. The area function writes straight into shared engine
// objects, and some of its later lines read back settings that its earlier calls to Display have
// made, so the order of its steps matters.
void SetAreaLook(Bool dungeon) {
  Display.bloomOriginal(dungeon ? 0.6f : 1.4f).bloomScale(dungeon ? 0.35f : 0.5f);
  Display.bloomFlag1(dungeon).bloomFlag2(!dungeon).bloomBlurs(dungeon ? 1 : 2);
  Display.hdrExposure(0.6f);
  Display.ambientColor(dungeon ? 0.12f : 0.4f).ambContrast(dungeon ? 1.2f : 0.8f);
  if (dungeon) {
    Sun.setImage(nullptr);
  } else {
    ImageRef sun;
    sun.load(u"gfx/sky/sun.gfx");
    Sun.setImage(sun.resource());
    // Gives the sun what the ambient light leaves, so it must follow the ambientColor call: an
    // ambient of 0.4 leaves 0.6 for the sun, and the two add up to 1.
    Sun.lightColor = Vec(1, 1, 1) - Display.settings.ambientColor;
  }
  Sky.useAtmosphere();
  Sky.setStartFraction(dungeon ? 0.5f : 0.8f);
  if (dungeon) Sky.setColors(Vec4(0.09f, 0.09f, 0.09f, 0.09f), Vec4(0.06f, 0.06f, 0.06f, 0.06f));
  else Sky.setColors(Vec4(0.4f, 0.48f, 0.64f, 1), Vec4(0.27f, 0.34f, 0.49f, 1));
  if (dungeon) {
    Clouds.layered.configure(0, ImageRef());
  } else {
    ImageRef layer;
    layer.load(u"clouds/layers/0.gfx");
    Clouds.layered.configure(3, layer);
  }
  if (dungeon) {
    Water.density = 0.125f;
    Water.densityAdd = 0.41f;
    Water.densityUnder = 0.02f;
    Water.densityUnderAdd = 0.6f;
    Water.scaleColor = 4;
    Water.scaleNormal = 4;
    Water.reflectFake = 0.15f;
    Water.reflect = 0.2f;
    Water.refractUnder = 0.008f;
    Water.colorUnderSurface = Vec(0.097f, 0.131f, 0.157f);
    Water.colorUnderDepths = Vec(0.02f, 0.039f, 0.059f);
  }
  Display.viewRange(dungeon ? 30.0f : 650.0f);
  // Reads the far distance back from the settings, so it has to come after viewRange.
  TheWorld.setStreamingRange(Display.settings.viewFar);
}

void UpdateSkyDrift() {
  Display.shadowLightFlag(Display.settings.shadowMapNum <= 4);
  Water.update(Vec2(-0.01f, -0.01f));
  Clouds.layered.update();
  Clouds.volumetric.scroll(Vec2(60, 60));
}
