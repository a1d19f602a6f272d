// Layered and volumetric clouds (mesh/Clouds.h).
#include "mesh/Clouds.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "mesh/Material.h"
#include "mesh/Sky.h"
#include "misc/Clock.h"

namespace KV {

// Draws the volume and the scrolling layers in one renderer step. With depth available, the volume
// is marched into a smaller target and laid over the scene, and an optional sun-ray mask is bound
// as a second target; the layers follow on their dome, then the clouds pass. Layers meant for the
// sky are skipped here and share only their shader values and technique. Shader values and image
// slots are global, so each draw sets them just before use, and create has to build the dome
// before the layers can appear.
CloudsClass Clouds;

namespace {
// Leaving out the sampler stores null, which clears one set by an earlier call; a slot the shader
// lacks is skipped.
void SetImage(Int slot, Image *image, SamplerState *sampler = nullptr) {
  if (ShaderImage *i = MainShader.params.image(slot)) {
    i->image = image;
    i->sampler = sampler;
  }
}
} // namespace

// --- layers ---

void LayeredClouds::create() {
  static const struct {
    Flt scale;
    Vec2 pos, vel;
  } defaults[4] = {{0.35714287f, Vec2(0, 0), Vec2(0.01f, 0.01f)},
                   {0.41666666f, Vec2(0.25f, 0.2f), Vec2(0.008f, 0.008f)},
                   {0.5f, Vec2(0.5f, 0.1f), Vec2(0.006f, 0.006f)},
                   {0.625f, Vec2(0.75f, 0.8f), Vec2(0.004f, 0.004f)}};
  for (Int i = 0; i < 4; i++) {
    layer[i].scale = defaults[i].scale;
    layer[i].pos = defaults[i].pos;
    layer[i].vel = defaults[i].vel;
  }
  depthBlend = true;
  // The member starts at 0, so the first create sends the value and later ones skip it while it is
  // unchanged.
  if (scaleY != 1.05f) {
    scaleY = 1.05f;
    if (ShaderParam *p = FindShaderParam("LCScaleY")) p->setFlt(scaleY);
  }
  if (maskContrast != 4) {
    maskContrast = 4;
    if (ShaderParam *p = FindShaderParam("LCMaskContrast")) p->setVec2(Vec2(4, -1.5f));
  }
  dome.del();
  if (D3DDevice) {
    MeshGeometry g;
    g.createHalfBall(Ball(1, Vec(0, 0, 0)), 0, 7);
    // The camera sits at the dome's centre, so the triangles are turned to be seen from inside.
    g.reverse();
    dome.create(g, g.components(), true, false);
  }
}

void LayeredClouds::configure(Byte n, const ImageRef &image) {
  layers = n > 4 ? 4 : n;
  if (image)
    for (Int i = 0; i < layers; i++) layer[i].image = image;
}

void LayeredClouds::update() {
  Flt dt = Clock.gameDelta;
  for (Int i = 0; i < layers; i++) layer[i].pos = layer[i].pos + layer[i].vel * dt;
}

void LayeredClouds::setShaderParams() {
  LayeredCloudsShader.load();
  // The layers past the active ones get no opacity: the sky's dome draws all four.
  for (Int i = 3; i >= 0; i--)
    if (ShaderParam *p = LayeredCloudsShader.cl[i]) {
      const CloudLayer &l = layer[i];
      const Flt a = i < layers ? l.color.a / 255.0f : 0;
      // Packed as colour, opacity, scale for both axes, then offset; an active layer's alpha of
      // 128 becomes about 0.502.
      const Flt s[8] = {l.color.r / 255.0f, l.color.g / 255.0f, l.color.b / 255.0f, a, l.scale, l.scale, l.pos.x, l.pos.y};
      p->setStruct(s);
    }
  for (Int i = 0; i < 4; i++) SetImage(SLOT_COL + i, layer[i].image.resource());
  ResetActiveMaterials();
}

// Only layer 0 is tested: a missing image or zero alpha there gives false even if later layers
// have both.
Bool LayeredClouds::drawnInSky() const { return drawInSky && layers > 0 && layer[0].image && layer[0].color.a != 0; }

ShaderTech *LayeredClouds::technique() const {
  if (layers == 0) return nullptr;
  LayeredCloudsShader.load();
  Bool b = Renderer.depthAvailable() && depthBlend;
  Bool m = Sun.raysMode == 2;
  // Four techniques per layer count, with depth blending worth 2 and the sun-ray mask worth 1.
  // Three layers with depth blending and no mask give 4 * 2 + 2 + 0 = 10; the range is 0 to 15.
  return LayeredCloudsShader.clouds[4 * (layers - 1) + 2 * (b ? 1 : 0) + (m ? 1 : 0)];
}

void LayeredClouds::draw() {
  if (layers == 0 || drawInSky) return;
  setShaderParams();
  ShaderTech *t = technique();
  if (!t || !dome.is()) return;
  Flt r = ActiveView.range * (Renderer.depthAvailable() ? 0.9f : 1.0f);
  // The dome has radius 1, so r becomes its radius, and centring it on the camera keeps it equally
  // far away wherever the camera moves.
  SetDrawMatrixSingle(Matrix(Vec(r, 0, 0), Vec(0, r, 0), Vec(0, 0, r), CameraMatrix.pos));
  SetAlphaMode(2);
  SetDepthWrite(false);
  SetDepthTest(true);
  SetCullMode(1);
  ApplyTexFilterSettings();
  t->apply();
  dome.setBuffers();
  dome.drawAll();
  ResetSamplers();
  SetDepthWrite(true);
}

void LayeredClouds::del() {
  dome.del();
  for (CloudLayer &l : layer) l.image.release();
}

// --- volume ---

void VolumetricClouds::cloudValues(Flt out[18]) const {
  Flt range = ActiveView.range;
  const Vec &cam = CurrentCamera.matrix.pos;
  out[0] = param[0];
  out[1] = param[1];
  out[2] = param[2];
  // The floor keeps the march step above zero: 0 becomes 0.0002, while the default 0.03 passes
  // unchanged.
  out[3] = param[3] > 0.0002f ? param[3] : 0.0002f;
  // Height relative to the camera, as a fraction of the view range: 0.77 with the camera at y 100
  // and range 1000 gives 0.67.
  out[4] = param[4] - cam.y / range;
  out[5] = -pos.x;
  out[6] = -0.0f;
  out[7] = -pos.y;
  out[8] = color0.x, out[9] = color0.y, out[10] = color0.z;
  out[11] = color1.x, out[12] = color1.y, out[13] = color1.z;
  out[14] = range;
  out[15] = cam.x, out[16] = cam.y, out[17] = cam.z;
}

// Dividing by the range puts the offset in view-range units: speed 100, range 1000 and a 0.02 s
// step move it by 0.0005.
void VolumetricClouds::scroll(const Vec2 &vel) { pos = pos + vel / ActiveView.range * Clock.gameDelta * 0.25f; }

void VolumetricClouds::set(const ImageRef &volume, const ImageRef &detailVolume) {
  image = volume;
  detail = detailVolume;
}

void VolumetricClouds::del() {
  image.release();
  detail.release();
}

namespace {
void SetCloud(const VolumetricClouds &v) {
  Flt c[18];
  v.cloudValues(c);
  if (ShaderParam *p = FindShaderParam("Cloud")) p->setStruct(c);
}
} // namespace

void VolumetricClouds::draw() {
  if (!image || image->type == IMAGE_TYPE_NONE || Display.shaderModel == 2) return;
  VolCloudsShader.load();
  Shader *s = VolCloudsShader.shader;
  if (!s) return;
  RendererClass &r = Renderer;
  Image *work = halfRes ? &r.half0 : &r.quarter0;
  ShaderTech *march = s->lookupTech(detail ? "CloudsD" : "Clouds"), *lay = s->lookupTech("CloudsDraw");
  // Tested before any target changes, so giving up here leaves the renderer's targets as they
  // were.
  if (!work->is() || !march || !lay) return;
  // Remembered before setTarget replaces them, since the result is laid over this same colour
  // target.
  Image *colour = r.targets[0], *depth = r.depthTarget;
  r.setTarget(work, nullptr, true);
  SetAlphaMode(0);
  SetCloud(*this);
  SetImage(SLOT_VOL, image.resource(), &SamplerLinearWrap);
  SetImage(SLOT_VOL1, detail.resource(), &SamplerLinearWrap);
  march->drawQuad(&r.linearDepth);
  SetImage(SLOT_VOL, nullptr);
  SetImage(SLOT_VOL1, nullptr);
  r.setTarget(colour, depth, true);
  SetAlphaMode(2);
  // Sets the image alone; SetImage would also clear the slot's sampler.
  if (ShaderImage *i = MainShader.params.image(SLOT_COL1)) i->image = work;
  lay->drawQuad(&r.linearDepth);
}

void VolumetricClouds::drawMap() {
  if (!image || !Renderer.cloudsMap.is() || Display.shaderModel == 2) return;
  VolCloudsShader.load();
  Shader *s = VolCloudsShader.shader;
  ShaderTech *t = s ? s->lookupTech("CloudsMap") : nullptr;
  if (!t) return;
  // In the units of the main view (the shadow view in effect has its own range).
  Flt c[18];
  cloudValues(c);
  Flt range = DisplayView.range;
  // Entry 4 is a fraction of the range in entry 14, so both are replaced together; cloudValues
  // filled them from ActiveView. The quad goes to whatever target the caller has bound.
  c[4] = param[4] - CurrentCamera.matrix.pos.y / range;
  c[14] = range;
  if (ShaderParam *p = FindShaderParam("Cloud")) p->setStruct(c);
  SetImage(SLOT_VOL, image.resource(), &SamplerLinearWrap);
  t->drawQuad(nullptr);
  SetImage(SLOT_VOL, nullptr);
}

// --- both ---

Image *CloudsClass::draw() {
  RendererClass &r = Renderer;
  Bool depth = r.depthAvailable();
  Image *mask = nullptr;
  Image *colour = r.targets[0];
  if (depth) {
    volumetric.draw();
    colour = r.targets[0];
    if (Sun.raysMode == 2 && r.alphaTarget.is() && colour)
      if (ShaderTech *pre = MainShader.params.tech(179)) { // "SunRaysPre"
        mask = &r.alphaTarget;
        r.setTarget(mask, nullptr, true);
        SetAlphaMode(0);
        // Only the red channel of the mask is written by this pass; full writing returns before
        // the colour target is bound again.
        SetColorWrite(0x1, 0);
        pre->drawQuad(&r.linearDepth);
        SetColorWrite(0xF, 0);
        // The mask becomes the second target beside colour, so the layers and the clouds pass can
        // write to both, with target 1 limited to red.
        r.setTargets(colour, mask, nullptr, nullptr, &r.mainDepth, true);
        SetColorWrite(0xF, 0);
        SetColorWrite(0x1, 1);
      }
  }
  layered.draw();
  if (depth) {
    Sky.setSceneFraction(); // what pass 12 draws fades into the sky as the scene does
    SetAlphaMode(2);
    SetDepthWrite(false);
    r.setPass(PASS_CLOUDS);
    if (r.drawCallback) r.drawCallback();
    SetDepthWrite(true);
    if (mask) {
      // Undoes the two-target setup: target 1 gets all channels back and colour is bound alone
      // with the main depth. Without a mask nothing was changed, so nothing is restored.
      SetColorWrite(0xF, 1);
      r.setTarget(colour, &r.mainDepth, true);
    }
  }
  return mask;
}

} // namespace KV
