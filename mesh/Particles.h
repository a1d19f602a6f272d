// Particle systems: a fixed list of camera-facing quads born at a source (a shape, a point, an
// animated skeleton's bones, a mesh surface), moved, grown, spun, coloured and faded over their
// life; the "PRTC" definition file, the ".imga" frame file and ParticlesStore.
// Sections: records, Particles, the store.
//
// A Particles belongs to its object and is used on the main thread: update in the frame's update
// step, draw under DisplayLock in the render passes. ParticlesStore loads on the asking thread under
// its own lock (images are then got through ImageStore, DisplayLock inside that).

#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "math/Matrix.h"
#include "math/Shape.h"
#include "mesh/MeshBundle.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"

namespace KV {

class File;
struct SkelInstance;

// --- records ---

enum ParticleSource : Int {
  PARTICLE_SOURCE_NONE = 0,         // inactive
  PARTICLE_SOURCE_SHAPE = 1,        // the own shape, placed by matrix
  PARTICLE_SOURCE_SHAPE_PTR = 2,    // the Shape at source
  PARTICLE_SOURCE_SHAPES = 3,       // one of sourceCount Shapes at source
  PARTICLE_SOURCE_POINT = 4,        // the OrientationPos at source
  PARTICLE_SOURCE_SKELETON = 5,     // along the bones of the SkelInstance at source
  PARTICLE_SOURCE_MESH = 6,         // the surface of mesh, placed by matrix
  PARTICLE_SOURCE_SKINNED_MESH = 7, // the surface of mesh posed by the SkelInstance at source
};

enum ParticleFade : Int { PARTICLE_FADE_PEAK = 0, PARTICLE_FADE_ARCH = 1 };
typedef Flt (*ParticleFadeCurve)(Flt t);
// The curve of a mode over t = age / life; modes past the table give 0.
ParticleFadeCurve ParticleFadeFunc(Int mode);
// fade(age / life), 0 for a particle whose life is not above 0 (dead or never born).
Flt ParticleFadeOf(ParticleFadeCurve fade, Flt age, Flt life);

// Stored in files as it lies: 44 bytes.
struct Particle {
  Byte colorIndex = 0; // into the colour ranges; 0 without them
  Byte padding[3] = {};
  Flt age = 0, life = 0; // seconds
  Flt radius = 0;
  Flt spin = 0; // radians per second; the drawn angle is spin × age
  Vec pos = Vec(0, 0, 0), vel = Vec(0, 0, 0);
};
static_assert(sizeof(Particle) == 44, "a particle is a 44-byte record of the file");

struct ParticleColorRange {
  Color from = Color(0, 0, 0, 0), to = Color(0, 0, 0, 0); // at birth, at the end of life
};
static_assert(sizeof(ParticleColorRange) == 8, "a colour range is 8 bytes of the file");

// Reading limits: larger counts are damaged files.
constexpr Int PARTICLES_MAX = 1 << 20, PARTICLE_COLORS_MAX = 256;

// --- Particles ---

struct Particles {
  Mems<Particle> particles; // the system's size
  Bool emit = false;        // a particle whose life ends is reborn; else it stays dead
  Byte glow = 0;            // the blend factor's alpha in the blend pass
  Color color = Color(0, 0, 0, 0); // of every particle without colour ranges
  Int fadeMode = PARTICLE_FADE_PEAK;
  Flt radius = 0, radiusGrowth = 0; // radius × radiusGrowth^dt each update
  Flt offsetRange = 0, offsetSpeed = 0; // drawn wobble: radius (off at 0.0002 or less), radians/s
  Flt life = 0;      // base particle life, seconds
  Flt follow = 0;    // 0..1: how much living particles ride along with the source
  Flt damping = 0;   // fraction of velocity lost per second
  Flt spin = 0;      // newborn angular velocity in [-spin, spin)
  Flt velRandom = 0; // radius of the random part of the birth velocity
  Vec vel = Vec(0, 0, 0), accel = Vec(0, 0, 0);
  Flt lifeTotal = 0; // of the whole system; 0 or less: endless
  Flt time = 0;      // seconds run, advanced only with lifeTotal > 0
  Flt fadeIn = 0, fadeOut = 0;
  Flt radiusScale = 0, radiusScaleTime = 0; // drawn radius factor at time 0, its change per second
  Matrix matrix = Matrix(Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0));
  Shape shape;
  Bool inside = false; // births inside the shape's volume, else on its surface
  ImageRef image;      // nothing draws without it
  UShort framesX = 0, framesY = 0; // animated texture grid (0 or 1: not animated)
  Flt frameSpeed = 0;  // frames per second of age
  Bool palette = false;
  Byte paletteIndex = 0;
  Flt opacity = 0;     // the system's fade, from update
  Int pass = 0;        // DrawPass 9, 14 or 15 after updatePass
  Int sourceKind = PARTICLE_SOURCE_NONE;
  CPtr source = nullptr;  // borrowed outside source of kinds 2, 3, 4, 5, 7
  Int sourceCount = 0;    // shapes at source (3) or indexes in bones (5)
  MeshRef mesh;               // kinds 6 and 7; one counted reference (a copy takes its own)
  Byte *bones = nullptr;      // owned, sourceCount long; null: every bone
  Mems<ParticleColorRange> colors; // 0..256
  Matrix prevMatrix = Matrix(Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0)); // zero until the first update

  Particles() = default;
  Particles(const Particles &src) { *this = src; }
  // Every parameter, the shape, the image, mesh and source, a copy of the bone list, the particles
  // and ranges; prevMatrix stays zero, so the copy's first update carries nothing.
  Particles &operator=(const Particles &src);
  ~Particles() { del(); }
  Particles &del(); // everything released and zeroed

  void setSourceShape(const Shape &s);
  // markedOnly: the bones whose flag bit 0 is set, gathered from the last to the first.
  void setSourceSkel(SkelInstance *skel, Bool markedOnly);
  void setSourceMesh(const MeshRef &m);
  // A count outside 1..256 or null ranges clears the list; a changed count draws every colorIndex anew.
  void setColors(const ParticleColorRange *ranges, Int count);
  // The fade-weighted mean position of the particles into center, and the mean fade; 0 and
  // (0, 0, 0) when nothing is visible.
  Flt lightCenter(Vec *center) const;
  void updatePass();
  void paletteToColors();

  // --- life (ParticlesUpdate.cpp) ---
  void resetParticle(Int i);
  void resetAll(); // from the last to the first
  // One frame of Clock.gameDelta; false while inactive or once lifeTotal has run out.
  Bool update();
  Bool update(Flt dt);
  // In the system's own pass only: its particles into the batch, faded by alpha.
  void draw(Flt alpha);
  void draw(Flt alpha, Flt gameTime);

  // --- the file ---
  // path: the folder the image name is stored relative to (null: as stored).
  Bool save(File &f, Bool withParticles, CChar *path) const;
  // Atomically replaces the file; false when it can't be written.
  Bool save(const Str &name, Bool withParticles) const;
  // False for a wrong magic, a newer version, damaged or missing bytes or counts past the limits;
  // the system is then empty.
  Bool loadFile(File &f, CChar *path);
  Bool load(const Str &name); // paks first

 private:
  Bool loadBody(File &f, CChar *path);
  Matrix sourceMatrix();
};

// The ".imga" file: "IMGA", version 0, frames across and down. False changes nothing.
Bool ReadImageFrames(const Str &name, UShort &x, UShort &y);
Bool ReadImageFrames(File &f, UShort &x, UShort &y); // from the file's position

// --- the store ---
extern ResourceStoreOf<Particles> ParticlesStore;
void ShutParticles(); // every element deleted
// With the renderer: its deletion empties ParticlesStore (before the mesh and material stores).
void InstallParticlesHooks();

} // namespace KV
