// Immediate particle drawing: begin (technique, states, colour rule), quads, palette colours.
#include "graphics/ParticleDraw.h"

#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Image.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "math/Matrix.h"

namespace KV {

// Draws particles as quads straight into the shared batch. A begin call checks the renderer's
// pass, sets the blend states, picks the technique, records the colour rule in ParticleDrawCurrent
// and opens the batch. The quads added afterwards read that rule, so they belong after a begin
// that returned true and before the end call. The palette conversion stands apart from this state
// and reads only the renderer's palette image.
const Vec2 ParticleCorners[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
ParticleDrawState ParticleDrawCurrent;

// --- drawing ---

namespace {

// frames: 0 plain, 1 animated.
Bool BeginParticles(Image *image, Byte glow, Bool frames) {
  Bool palette;
  if (Renderer.drawPass == PASS_BLEND)
    palette = false;
  else if (Renderer.drawPass == PASS_PALETTE0 || Renderer.drawPass == PASS_PALETTE1)
    palette = true;
  else
    return false;
  const StateCache &states = Display.stateCache;
  const Bool soft = Display.settings.particlesSoft && Renderer.depthAvailable() && (!states.depthTestLock || states.depthTest);
  const Int animation = frames ? (Display.settings.particlesSmooth ? 2 : 1) : 0;
  ParticleDrawCurrent.palette = palette;
  ParticleDrawCurrent.soft = soft;
  // The slots form two blocks of six, each with a hard and then a soft group of three: a soft
  // palette particle with smooth animation takes 6 + 3 + 2 = 11 past the first slot.
  ParticleDrawCurrent.techSlot = SLOT_PARTICLE_TEX + 6 * palette + 3 * soft + animation;
  if (palette) {
    SetAlphaMode(3);
  } else {
    SetAlphaMode(7);
    // Mode 7 multiplies the source alpha by the blend factor's alpha, so glow decides how much
    // alpha the quads add to the target while their colour blends as usual.
    SetBlendFactor(Color(0, 0, 0, glow));
    if (glow) Renderer.glowRequested = true;
  }
  // The soft techniques read the scene's view z.
  if (soft)
    if (ShaderImage *pos = MainShader.params.image(SLOT_POS)) pos->image = &Renderer.linearDepth;
  SetDrawMatrixSingle(Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)));
  SetDepthWrite(false);
  DrawBatch.image(image);
  DrawBatch.shader(MainShader.params.tech(ParticleDrawCurrent.techSlot));
  DrawBatch.beginIfNone(frames ? VTX_PARTICLE : VTX_BILLBOARD, 0);
  return true;
}

void ResetMaterials() {
  if (RendererHooks.resetActiveMaterials) RendererHooks.resetActiveMaterials();
}

} // namespace

Bool BeginParticleDraw(Image *image, Byte glow) {
  if (!BeginParticles(image, glow, false)) return false;
  ResetMaterials();
  return true;
}

Bool BeginParticleDrawFrames(Image *image, Byte glow, Int framesX, Int framesY) {
  if (!BeginParticles(image, glow, true)) return false;
  // Grid counts below 1 are sent as 1, so the shader gets at least one frame in each direction.
  if (ShaderParam *p = MainShader.params.param(SLOT_PARTICLE_FRAMES))
    p->setVec2(Vec2(Flt(framesX > 1 ? framesX : 1), Flt(framesY > 1 ? framesY : 1)));
  ResetMaterials();
  return true;
}

// The palette passes add with factors ONE and ONE, where alpha doesn't weigh the colour, so a fade
// has to scale every channel. The blend pass multiplies by source alpha, so fading alpha is
// enough.
Color ParticleColor(const Color &color, Flt f) {
  return ParticleDrawCurrent.palette ? ColorMulRGBA(color, f) : ColorAlpha(color, f);
}

void DrawParticle(Color color, Flt alpha, Flt radius, Flt angle, const Vec &pos, const Vec &vel) {
  if (DrawBatch.kind != VTX_BILLBOARD) return; // plain vertices only after BeginParticleDraw
  Ptr p;
  UShort *indices;
  Int first = AddParticleQuad(p, indices);
  if (first < 0) return;
  ParticleVertex *v = static_cast<ParticleVertex *>(p);
  const Color c = ParticleColor(color, alpha);
  for (Int i = 0; i < 4; i++) v[i] = {pos, vel, ParticleCorners[i], radius, angle, c};
  ParticleQuadIndices(indices, first);
}

void EndParticleDraw() { DrawBatch.end(); }
Int AddParticleQuad(Ptr &vertices, UShort *&indices) { return DrawBatch.addVerticesIndexed(4, vertices, 6, indices); }

// --- palette colours ---

Color PaletteColorToColor(Color c, Byte palette) {
  // These four references stay in use when the palette image is missing, isn't four rows high or
  // can't be locked.
  Vec4 ref[4] = {Color(255, 198, 17, 213).toVec4(), Color(64, 255, 0, 213).toVec4(), Color(204, 243, 249, 213).toVec4(),
                 Color(128, 128, 128, 45).toVec4()};
  Image *image = Renderer.colorPalette[palette ? 1 : 0];
  if (image && image->h == 4 && image->lock(IMAGE_LOCK_READ)) {
    const Int x = image->w * 3 / 4;
    for (Int y = 0; y < 4; y++) ref[y] = image->getColorF(x, y);
    image->unlock();
  }
  const Vec4 w = c.toVec4();
  Vec4 sum = ref[0] * w.x + ref[1] * w.y + ref[2] * w.z + ref[3] * w.w;
  const Flt total = w.x + w.y + w.z + w.w;
  // Dividing by the total makes it a mean: c = (255, 255, 0, 0) gives the midpoint of the first
  // two references.
  if (total > 0) sum = sum / total;
  return Color::fromVec4(sum);
}

} // namespace KV
