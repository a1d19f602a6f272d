// Immediate particle drawing: camera-facing quads in the drawing batch with the main shader's
// particle techniques, in the blend pass or a colour-palette pass; and the palette colour
// conversion of palette particles. Sections: vertices, drawing, palette colours.
//
// Main thread, under DisplayLock, inside the renderer's passes. The colour rule that a begin chose
// is a plain value of that thread and holds until the next begin.
#pragma once
#include "math/Color.h"
#include "math/Vec.h"
#include "misc/Types.h"

namespace KV {

struct Image;

// --- vertices ---
// The shader expands the quad about pos by radius and angle in view space; vel is for motion blur.
// The four vertices of a particle differ only in corner: (0, 1), (1, 1), (1, 0), (0, 0).
struct ParticleVertex {
  Vec pos, vel;
  Vec2 corner;
  Flt radius, angle;
  Color color;
};
struct ParticleFrameVertex {
  Vec pos, vel;
  Vec2 corner;
  Flt radius, angle, frame;
  Color color;
};
static_assert(sizeof(ParticleVertex) == 44 && sizeof(ParticleFrameVertex) == 48,
              "particle vertices are the layouts of the batch's kinds 9 and 10");

// The corners of a particle quad in vertex order.
extern const Vec2 ParticleCorners[4];
// The six indices of the quad whose first vertex is v: v, v+1, v+3, v+3, v+1, v+2.
inline void ParticleQuadIndices(UShort *i, Int v) {
  UShort a = UShort(v);
  i[0] = a, i[1] = UShort(a + 1), i[2] = UShort(a + 3), i[3] = UShort(a + 3), i[4] = UShort(a + 1), i[5] = UShort(a + 2);
}

// --- drawing ---
// Plain particles (batch kind 9) in pass 9 (colour alpha × fade, alpha mode 7, glow in the blend
// factor's alpha) or 14/15 (every channel × fade, additive); any other pass gives false and changes
// nothing. Soft particles when "ParticlesSoft" is on, the scene depth is readable and the depth test
// is unlocked or on.
Bool BeginParticleDraw(Image *image, Byte glow);
// Animated: kind 10, technique "A" ("AA" with "ParticlesSmooth"), "ParticleFrames" = the grid.
Bool BeginParticleDrawFrames(Image *image, Byte glow, Int framesX, Int framesY);
// One quad of kind 9 vertices; nothing when the batch can't take it.
void DrawParticle(Color color, Flt alpha, Flt radius, Flt angle, const Vec &pos, const Vec &vel);
void EndParticleDraw();
// Room for one quad's 4 vertices and 6 indices in the open batch: the first vertex's index, -1
// when it can't be had.
Int AddParticleQuad(Ptr &vertices, UShort *&indices);
// color by the rule of the last begin with fade f.
Color ParticleColor(const Color &color, Flt f);

// Which rule the last begin chose, and its technique slot (tests and the particle systems).
struct ParticleDrawState {
  Bool palette = false; // every channel scaled; else alpha only
  Bool soft = false;
  Int techSlot = 0;
};
extern ParticleDrawState ParticleDrawCurrent;

// --- palette colours ---
// The colour a palette particle shows in the normal passes: the mean of the palette's four
// reference colours weighted by c's channels (the plain weighted sum when they are all 0).
Color PaletteColorToColor(Color c, Byte palette);

} // namespace KV
